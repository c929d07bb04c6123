// The blank, the tab and the line feed separate; every other byte, NUL
// included, is a token character. A tab counts as a blank because people
// line their files up with tabs, and a tab kept inside a word turned
// "ADDRESS<tab>2:5020/1.0" into no keyword at all. The token is kept with
// its length, so no byte of the file can make it longer than the buffer or
// cut it short.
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
  int c;
  if (given_back_at_ < given_back_.size()) {
    c = static_cast<unsigned char>(given_back_[given_back_at_++]);
  } else {
    c = stream_.get();
  }
  if (c < 0) at_end_ = true;
  if (c == '\n') ++line_;
  return c;
}

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view TokenReader::read_token(char delimiter) {
  int c;
  do {
    c = next();
  } while (is_blank(c) || c == '\n');
  token_line_ = line_;

  length_ = 0;
  const bool blank_ends = delimiter == ' ';
  while (c >= 0 && c != '\n' && !(blank_ends && is_blank(c))) {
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
  ended_by_ = c == ';' ? '\n' : c;
  buffer_[length_] = '\0';
  return token();
}

void TokenReader::give_back() {
  std::string text(buffer_, length_);
  if (held_ >= 0) {
    text += static_cast<char>(held_);
    held_ = -1;
  } else if (ended_by_ >= 0) {
    text += static_cast<char>(ended_by_);
  }
  text.append(given_back_, given_back_at_, std::string::npos);
  given_back_ = std::move(text);
  given_back_at_ = 0;
  line_ = token_line_;  // its line feeds are counted again
  length_ = 0;
  buffer_[0] = '\0';
}

std::string_view TokenReader::read_rest_of_line() {
  std::string_view value = read_token('\n');
  while (value.empty() && !at_end()) value = read_token('\n');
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

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace glomby
