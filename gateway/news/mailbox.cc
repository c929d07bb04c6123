// Only the two shapes of RFC 5322 that carry a name are told apart; group
// syntax and several addresses on one line are rare in news and fall into
// the first shape that matches.
#include "gateway/news/mailbox.h"

namespace glomby {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view unquoted(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return trimmed(s.substr(1, s.size() - 2));
  return s;
}

}  // namespace

Mailbox split_mailbox(std::string_view value) {
  value = trimmed(value);
  Mailbox m{value, {}};
  size_t open = value.find('<');
  size_t close = open == std::string_view::npos ? open : value.find('>', open);
  if (close != std::string_view::npos) {
    m.address = trimmed(value.substr(open + 1, close - open - 1));
    m.name = unquoted(trimmed(value.substr(0, open)));
    if (m.name.empty()) m.name = m.address;
    if (m.name.empty()) m.name = value;
    return m;
  }
  open = value.find('(');
  close = open == std::string_view::npos ? open : value.rfind(')');
  if (close != std::string_view::npos && close > open) {
    m.address = trimmed(value.substr(0, open));
    m.name = unquoted(trimmed(value.substr(open + 1, close - open - 1)));
    if (m.name.empty()) m.name = m.address;
    if (m.name.empty()) m.name = value;
    return m;
  }
  if (value.find('@') != std::string_view::npos) m.address = value;
  return m;
}

}  // namespace glomby
