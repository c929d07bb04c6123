// The log file: one line per event in the fixed form
// "  DD Mon hh:mm:ss GLMB message\r\n". No failure of the log stops a run.
#pragma once

namespace glomby {

struct Run;

// Formats and writes one log line (or drops it when the log cannot be
// opened). The message is cut to 255 characters.
void log_line(Run& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same for a ready text, which is not used as a format.
void log_text(Run& run, const char* text);

}  // namespace glomby
