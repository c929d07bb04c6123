// The Squish name hash of the index: ASCII capitals count as small letters,
// every other byte (0x80 and up included) as it is.
#include "gateway/squish/squish_writer.h"

namespace glomby {

uint32_t squish_hash(const char* text) {
  uint32_t h = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    uint32_t byte = *c;
    if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
    h = (h << 4) + byte;
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h |= g >> 24;
  }
  return h & 0x7FFFFFFFu;
}

}  // namespace glomby
