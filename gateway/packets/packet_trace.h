// What open_packet shows of a served link: its address on the console, and
// for areas with the header trace bit a log line of the packet's kind and
// both addresses. The packet password is never shown.
#pragma once
#include <cstddef>

#include "gateway/config/config.h"

namespace glomby {

struct Run;

// What the console shows of a link: "%u:%u/%u.%u" in 20 columns, then 20
// backspaces so that the next address overwrites it. Made once for a link
// and kept with its packet, since it is shown for every message.
struct LinkText {
  static constexpr size_t kSize = 40;
  char text[kSize];
};

LinkText link_text(const Link& link);

void show_link(const LinkText& shown);

// "Type 2.2: To:...", "Type 2+: To:..." and the others, with an empty
// password field.
void log_header_trace(Run& run, const Link& link, const Link& own);

}  // namespace glomby
