// The plain-ASCII case is the common one and is checked eight bytes at a
// time before any character is decoded.
#include "gateway/news/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace glomby {

namespace {

// The length of the well-formed sequence at `p` (of `left` bytes), or 0.
size_t sequence_length(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < n) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return n;
}

size_t expected_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

size_t utf8_character_length(const char* text, size_t length) {
  if (length == 0) return 0;
  return sequence_length(reinterpret_cast<const unsigned char*>(text), length);
}

void append_repaired_utf8(const char* text, size_t length, std::string* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    size_t n = sequence_length(p + i, length - i);
    if (n == 0) {
      out->push_back('?');
      ++i;
    } else {
      out->append(text + i, n);
      i += n;
    }
  }
}

bool is_ascii(const char* text, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, text + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) > 0x7F) return false;
  return true;
}

void drop_unfinished_tail(char* field) {
  size_t length = strlen(field);
  field[length - utf8_unfinished_tail(field, length)] = '\0';
}

bool is_valid_utf8(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  while (p < end) {
    if (end - p >= 8) {
      uint64_t word;
      memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    size_t n = sequence_length(p, static_cast<size_t>(end - p));
    if (n == 0) return false;
    p += n;
  }
  return true;
}

size_t utf8_cut(const char* text, size_t length, size_t most) {
  if (length <= most) return length;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // Walk back over at most three continuation bytes to the lead byte; cut
  // before it unless its character ends exactly at the cut.
  size_t at = most;
  size_t back = 0;
  while (at > 0 && back < 3 && (p[at] & 0xC0) == 0x80) {
    --at;
    ++back;
  }
  if (back == 0) return most;  // p[most] begins a character
  if (p[at] < 0xC0) return most;  // continuation bytes without a lead
  if (sequence_length(p + at, length - at) == 0) return most;  // malformed
  return at;
}

size_t utf8_unfinished_tail(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t back = 1; back <= 3 && back <= length; ++back) {
    unsigned char c = p[length - back];
    if ((c & 0xC0) == 0x80) continue;
    if (c >= 0xC2 && expected_length(c) > back) {
      // The bytes after the lead must be fitting continuations.
      unsigned char low = 0x80, high = 0xBF;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
      if (back >= 2 && (p[length - back + 1] < low || p[length - back + 1] > high)) return 0;
      return back;
    }
    return 0;
  }
  return 0;
}

}  // namespace glomby
