/*
 * Hands gathered text to the stream in order; a piece longer than the buffer bypasses it.
 */
#include "gateway/packets/packet_text.h"

namespace glomby {

void TextGather::flush() {
  if (used != 0) out.write(room, used);
  used = 0;
}

void TextGather::add_past_room(const char* text, size_t length) {
  flush();
  if (length > kRoom) {
    out.write(text, length);
    return;
  }
  memcpy(room, text, length);
  used = length;
}

}  // namespace glomby
