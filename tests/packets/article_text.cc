/*
 * Turns one pair of header and body lists into both an input article and the message text expected
 * from it, so that a test states its lines once.
 */
#include "tests/packets/article_text.h"

#include <cstring>
#include <strings.h>

namespace testing_support {

std::string article(const std::vector<std::string>& header, const std::vector<std::string>& body) {
  std::string text;
  for (const std::string& line : header) text += line + "\n";
  text += "\n";
  for (const std::string& line : body) text += line + "\n";
  return text;
}

std::string article_text(const std::vector<std::string>& header,
                         const std::vector<std::string>& body) {
  static const char* const kCopied[] = {"Newsgroups", "Subject", "From", "To"};
  std::string text;
  for (const std::string& line : header) {
    if (strncasecmp(line.c_str(), "lines", 5) == 0) continue;
    bool copied = false;
    // Matches prefixes in any case and without the colon, so "To" also takes in "Topic: x", which
    // then gets no 0x01.
    for (const char* keyword : kCopied)
      if (strncasecmp(line.c_str(), keyword, strlen(keyword)) == 0) copied = true;
    text += (copied ? "" : "\x01") + line + "\r";
  }
  for (const std::string& line : body) text += line + "\r";
  return text;
}

}  // namespace testing_support
