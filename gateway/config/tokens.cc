// Only the blank and the line feed separate: tabs and every other byte,
// NUL included, are token characters. The token is kept with its length, so
// no byte of the file can make it longer than the buffer or cut it short.
#include "gateway/config/tokens.h"

#include "gateway/run/run.h"
#include "platform/stream.h"

namespace glomby {

int TokenReader::next() {
  if (held_ >= 0) {
    int c = held_;
    held_ = -1;
    return c;
  }
  int c = stream_.get();
  if (c < 0) at_end_ = true;
  return c;
}

std::string_view TokenReader::read_token(char delimiter) {
  int c;
  do {
    c = next();
  } while (c == ' ' || c == '\n');

  length_ = 0;
  while (c >= 0 && c != delimiter && c != '\n') {
    if (length_ == kLineSize) {
      held_ = c;
      break;
    }
    if (c == ';') {
      do {
        c = next();
      } while (c >= 0 && c != '\n');
      break;
    }
    buffer_[length_++] = static_cast<char>(c);
    c = next();
  }
  buffer_[length_] = '\0';
  return token();
}

std::string_view TokenReader::read_rest_of_line() {
  std::string_view value = read_token('\n');
  while (value.empty() && !at_end_) value = read_token('\n');
  return value;
}

uint16_t parse_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<uint16_t>(value);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace glomby
