// An address is one word of the list, up to the next blank. Its fields are
// looked for inside that word only, so a stray word cannot swallow the
// address after it. A word that begins with "-" continues the list on the
// next line wherever it stands, also before the first address. The text of the list lives in the line buffer, which a
// continuation line overwrites: nothing of the old line is used after "-".
#include "gateway/config/address_list.h"

#include <optional>
#include <string>
#include <string_view>

#include "gateway/config/tokens.h"
#include "platform/console.h"

namespace glomby {

namespace {

constexpr size_t kLinkFieldWidth = 8;  // domain and password of a link

struct ParsedAddress {
  Link link;  // numbers and packet kind
  std::string_view domain;
  std::optional<std::string_view> password;  // none without "!"
};

PacketKind packet_kind_of_prefix(char c, bool* is_prefix) {
  *is_prefix = true;
  switch (c) {
    case 'S': return stoneage;
    case '+': return type_2_plus;
    case '*': return type_3_ascii;
    case '#': return type_2_3;
    default: *is_prefix = false; return type_2_2;
  }
}

std::optional<ParsedAddress> parse_address(std::string_view word) {
  ParsedAddress parsed;
  bool is_prefix;
  parsed.link.packet_kind = packet_kind_of_prefix(word[0], &is_prefix);
  size_t start = is_prefix ? 1 : 0;

  size_t colon = word.find(':', start);
  if (colon == std::string_view::npos) return std::nullopt;
  size_t slash = word.find('/', colon + 1);
  if (slash == std::string_view::npos) return std::nullopt;
  size_t dot = word.find('.', slash + 1);
  if (dot == std::string_view::npos) return std::nullopt;
  size_t at = word.find('@', dot + 1);
  if (at == std::string_view::npos) return std::nullopt;

  parsed.link.zone = parse_number(word.substr(start, colon - start));
  parsed.link.net = parse_number(word.substr(colon + 1, slash - colon - 1));
  parsed.link.node = parse_number(word.substr(slash + 1, dot - slash - 1));
  parsed.link.point = parse_number(word.substr(dot + 1, at - dot - 1));

  std::string_view rest = word.substr(at + 1);
  size_t bang = rest.find('!');
  parsed.domain = rest.substr(0, bang);
  if (bang != std::string_view::npos) parsed.password = rest.substr(bang + 1);
  return parsed;
}

void store_own_address(Config& config, const ParsedAddress& parsed) {
  Link own = parsed.link;
  own.domain = std::string(parsed.domain);
  if (parsed.password) own.password = std::string(*parsed.password);
  config.own_addresses.push_back(std::move(own));
}

void store_link(Config& config, std::vector<LinkRef>& links, const ParsedAddress& parsed) {
  Link scratch = parsed.link;
  scratch.domain = std::string(parsed.domain.substr(0, kLinkFieldWidth));
  if (parsed.password) scratch.password = std::string(parsed.password->substr(0, kLinkFieldWidth));
  links.push_back(LinkRef{intern_link(config.link_table, scratch)});
}

bool is_blank(char c) { return c == ' '; }

// Absent and empty are one value here.
bool same_text(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  std::string_view x = a ? std::string_view(*a) : std::string_view();
  std::string_view y = b ? std::string_view(*b) : std::string_view();
  return equal_ignoring_case(x, y);
}

std::optional<std::string> none_when_empty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace

void parse_address_list(TokenReader& tokens, AddressListKind kind, Config& config,
                        std::vector<LinkRef>* links) {
  std::string_view text = tokens.token();
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos == text.size()) return;
    if (text[pos] == '-') {
      // The rest of this line is ignored; the list goes on on the next one.
      text = tokens.read_rest_of_line();
      pos = 0;
      continue;
    }

    size_t end = text.find_first_of(" \n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    if (std::optional<ParsedAddress> parsed = parse_address(word)) {
      if (kind == AddressListKind::own_addresses) {
        store_own_address(config, *parsed);
      } else {
        store_link(config, *links, *parsed);
      }
    } else {
      platform::console_clear_to_end_of_line();  // over an area display
      platform::console_printf("Skipping bad address \"%.*s\"\n\r", static_cast<int>(word.size()),
                               word.data());
    }

    pos = end;
  }
}

Link* intern_link(std::deque<Link>& link_table, const Link& scratch) {
  for (Link& entry : link_table) {
    if (entry.zone == scratch.zone && entry.net == scratch.net && entry.node == scratch.node &&
        entry.point == scratch.point && entry.packet_kind == scratch.packet_kind &&
        same_text(entry.domain, scratch.domain) && same_text(entry.password, scratch.password)) {
      return &entry;
    }
  }
  Link added = scratch;
  added.domain = none_when_empty(scratch.domain);
  added.password = none_when_empty(scratch.password);
  link_table.push_back(std::move(added));
  return &link_table.back();
}

}  // namespace glomby
