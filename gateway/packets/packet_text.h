// Small pieces of text that the message writers put into the open packet.
// Numbers are formatted on the stack: writing a message allocates nothing.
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

// Gathers the short pieces of a message (header strings, address lines) on
// the stack and hands them to the stream in one write instead of one call
// per piece. Whatever is gathered goes out at flush(); a piece that does not
// fit the room left goes out after what came before it, so the bytes are
// the same as writing every piece on its own.
struct TextGather {
  static constexpr size_t kRoom = 512;
  platform::Stream& out;
  size_t used = 0;
  char room[kRoom];

  explicit TextGather(platform::Stream& stream) : out(stream) {}
  TextGather(const TextGather&) = delete;
  TextGather& operator=(const TextGather&) = delete;

  void flush();
  void add(const char* text, size_t length) {
    if (length > kRoom - used) {
      add_past_room(text, length);
      return;
    }
    memcpy(room + used, text, length);
    used += length;
  }
  // What does not fit: the gathered bytes go first, then `text`, gathered
  // or written on its own when it is longer than the room.
  void add_past_room(const char* text, size_t length);
  void add(char c) {
    if (used == kRoom) flush();
    room[used++] = c;
  }
  void add_text(const char* text) { add(text, strlen(text)); }
  // `text` cut to `most` characters, then its zero byte.
  void add_cut_string(const char* text, size_t most) {
    add(text, strnlen(text, most));
    add('\0');
  }
  void add_number(uint16_t value) {
    if (kRoom - used < 5) flush();
    used += platform::put_decimal(room + used, value);
  }
  // zone:net/node.point in decimal.
  void add_address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
    add_number(zone);
    add(':');
    add_number(net);
    add('/');
    add_number(node);
    add('.');
    add_number(point);
  }
  // "\x01PATH: net/node\r".
  void add_path_line(uint16_t net, uint16_t node) {
    add("\x01PATH: ", 7);
    add_number(net);
    add('/');
    add_number(node);
    add('\r');
  }
};

}  // namespace glomby
