// Small pieces of text that the message writers put into the open packet.
// Numbers are formatted on the stack: writing a message allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/stream.h"

namespace glomby {

inline void put_text(platform::Stream& out, const char* text) { out.write(text, strlen(text)); }

// `text` cut to `most` characters, then its zero byte.
inline void put_cut_string(platform::Stream& out, const char* text, size_t most) {
  out.write(text, strnlen(text, most));
  out.put('\0');
}

// zone:net/node.point in decimal.
void put_address(platform::Stream& out, uint16_t zone, uint16_t net, uint16_t node,
                 uint16_t point);

// "\x01PATH: net/node\r".
void put_path_line(platform::Stream& out, uint16_t net, uint16_t node);

}  // namespace glomby
