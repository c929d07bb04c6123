// The two writers of a message into the current packet, over its end marker.
#pragma once
#include "gateway/config/config.h"

namespace glomby {

struct Run;

// Packed messages for the four binary kinds: AREA line, text in pieces of
// breaklen bytes, SEEN-BY and PATH lines. Reads run.current_link.
void write_packed_message(Run& run, Area& area);

// A message of an ASCII packet, its kludge lines moved into the header.
void write_ascii_message(Run& run, Link& link);

}  // namespace glomby
