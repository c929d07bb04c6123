// Little-endian fields of the binary formats (packets, Squish bases), filled
// into byte buffers one field at a time so that no struct layout or host
// byte order ever reaches a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

inline void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

inline void put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

inline uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint32_t get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Copies at most `width` bytes of `text` into a field of `width` bytes and
// zero-fills the rest: a text of `width` characters fills the field without
// terminator, as the fixed fields of these formats allow.
inline void put_text(uint8_t* field, size_t width, const char* text) {
  size_t length = strnlen(text, width);
  memcpy(field, text, length);
  memset(field + length, 0, width - length);
}

}  // namespace platform
