// Tokens of the configuration file and the numbers read from them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Stream;
}

namespace glomby {

// Reads tokens from the open configuration into the run's line buffer
// (kLineSize characters and a terminator), which holds the token last read.
class TokenReader {
 public:
  TokenReader(char* line_buffer, platform::Stream& stream) : buffer_(line_buffer), stream_(stream) {}

  // Skips blanks (and tabs) and line feeds, then collects up to the
  // delimiter (blank, which includes the tab, or line feed), a line feed or
  // the end. A semicolon ends the token and the
  // rest of its line is skipped; at most kLineSize characters are taken, and
  // the next token begins right after them. Empty for a comment and at the
  // end of the file.
  std::string_view read_token(char delimiter);

  // The value of a keyword: a token with the line feed as delimiter, taken
  // from the next line that is neither empty nor a comment. Empty only at
  // the end of the file.
  std::string_view read_rest_of_line();

  // Puts the token last read back, to be read again by the next read: an
  // area line that lacks a field leaves the next line whole this way.
  void give_back();

  std::string_view token() const { return {buffer_, length_}; }
  bool at_end() const { return at_end_ && given_back_at_ == given_back_.size(); }
  // The line, counted from 1, on which the token last read began.
  unsigned token_line() const { return token_line_; }

 private:
  int next();

  char* buffer_;
  platform::Stream& stream_;
  size_t length_ = 0;
  int held_ = -1;  // the character after a token cut at kLineSize, or -1
  bool at_end_ = false;
  int ended_by_ = -1;        // the character that ended the token last read
  std::string given_back_;   // read again before the stream
  size_t given_back_at_ = 0;
  unsigned line_ = 1;        // of the character next() returns next
  unsigned token_line_ = 1;
};

// A number as the file gives it: leading white space, an optional sign and
// decimal digits, read as a signed 32-bit value (wrapping, never overflowing)
// of which the low 16 bits are used; 0 when there is no digit. So 63000 is
// 63000 and -1 is 65535.
uint16_t parse_number(std::string_view text);

// ASCII letters lowered, every other byte kept.
inline char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace glomby
