// The lines a message gets beside its text when the configuration asks for
// them: MSGID and REPLY kludges (FTS-0009) in front, a tear line and an
// Origin line at the end of echomail. They depend on the area served (its
// own address), so dispatch makes them for each area.
#pragma once

namespace glomby {

struct Run;
struct Area;

// Fills the Message's kludges and origin_lines for `area` by the settings
// msgid and origin.
void make_echomail_lines(Run& run, const Area& area);

}  // namespace glomby
