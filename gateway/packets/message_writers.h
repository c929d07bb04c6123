// The two writers of a message into the current packet, over its end marker.
#pragma once
#include <cstdint>

#include "gateway/config/config.h"

namespace glomby {

struct Run;

// What the packed writer finds in the message's text that is the same for
// every link of the area: looked for at the first link that needs it and
// kept for the others (the header lines of an article are kludge lines, so
// every text holds 0x01 bytes to look at).
struct TextScan {
  static constexpr uint32_t kNotYet = UINT32_MAX;
  uint32_t first_path = kNotYet;  // the first PATH kludge; the text's length when none
};

// Packed messages for the four binary kinds: AREA line, text in pieces of
// breaklen bytes, SEEN-BY and PATH lines. Reads run.current_link.
void write_packed_message(Run& run, Area& area, TextScan& scan);

// A message of an ASCII packet, its kludge lines moved into the header.
void write_ascii_message(Run& run, Link& link);

}  // namespace glomby
