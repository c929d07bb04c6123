// Small pieces of text that the message writers put into the open packet.
// Each goes straight into the stream's buffer (a piece that fits is copied
// there without a call), so the pieces of a message are copied once and
// never gathered first. Numbers are formatted on the stack: writing a
// message allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/decimal.h"
#include "platform/stream.h"

namespace glomby {

inline void put_text(platform::Stream& out, const char* text) { out.write(text, strlen(text)); }

// `text` cut to `most` characters, then its zero byte.
inline void put_cut_string(platform::Stream& out, const char* text, size_t most) {
  out.write(text, strnlen(text, most));
  out.put('\0');
}

inline void put_number(platform::Stream& out, uint16_t value) {
  if (char* room = out.room_for(5)) {
    out.wrote(platform::put_decimal(room, value));
    return;
  }
  char digits[5];
  out.write(digits, platform::put_decimal(digits, value));
}

// zone:net/node.point in decimal.
inline void put_address(platform::Stream& out, uint16_t zone, uint16_t net, uint16_t node,
                        uint16_t point) {
  put_number(out, zone);
  out.put(':');
  put_number(out, net);
  out.put('/');
  put_number(out, node);
  out.put('.');
  put_number(out, point);
}

// "\x01PATH: net/node\r".
inline void put_path_line(platform::Stream& out, uint16_t net, uint16_t node) {
  out.write("\x01PATH: ", 7);
  put_number(out, net);
  out.put('/');
  put_number(out, node);
  out.put('\r');
}

}  // namespace glomby
