// Little-endian readers for checking the bytes a program left, shared by
// the test support and the independent Squish reader (which squish-dump
// builds without the rest of the test support).
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace testing_support {

inline uint16_t le16(const std::string& b, size_t o) {
  if (o + 2 > b.size()) throw std::out_of_range("le16 past the end");
  return static_cast<uint16_t>(static_cast<uint8_t>(b[o]) | static_cast<uint8_t>(b[o + 1]) << 8);
}

inline uint32_t le32(const std::string& b, size_t o) {
  return static_cast<uint32_t>(le16(b, o)) | static_cast<uint32_t>(le16(b, o + 2)) << 16;
}

// Writers for tests that change the bytes a program left.
inline void put_le16(std::string& b, size_t o, uint16_t value) {
  b.at(o) = static_cast<char>(value & 0xFF);
  b.at(o + 1) = static_cast<char>(value >> 8);
}

inline void put_le32(std::string& b, size_t o, uint32_t value) {
  put_le16(b, o, static_cast<uint16_t>(value & 0xFFFF));
  put_le16(b, o + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace testing_support
