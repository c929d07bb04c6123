// Decimal numbers written by hand: the texts built for every message and
// every link would otherwise spend much of their time in printf.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// How many decimal digits `value` has.
inline size_t decimal_length(uint32_t value) {
  size_t n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

// Writes `value` in decimal at `at`, with zeros in front of it up to
// `min_digits` digits; returns how many characters it wrote (at most ten,
// or `min_digits`).
inline size_t put_decimal(char* at, uint32_t value, size_t min_digits = 1) {
  const size_t digits = decimal_length(value);
  size_t length = 0;
  while (length + digits < min_digits) at[length++] = '0';
  for (size_t i = digits; i > 0; --i) {
    at[length + i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return length + digits;
}

// Writes `value` as eight lower-case hexadecimal digits at `at` (the
// serial number of a MSGID line).
inline void put_hex8(char* at, uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i) {
    at[i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

}  // namespace platform
