// An address is one word of the list, up to the next blank. Its fields are
// looked for inside that word only, so a stray word cannot swallow the
// address after it. A word that begins with "-" continues the list on the
// next line wherever it stands, also before the first address. The text of
// the list lives in the line buffer, which a continuation line overwrites:
// nothing of the old line is used after "-".
#include "gateway/config/address_list.h"

#include <optional>
#include <string>
#include <string_view>

#include "gateway/config/tokens.h"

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

// A field of an address: decimal digits only, and a value that fits its
// 16 bits. Anything else makes the address bad instead of wrapping (70000
// is no node 4464) or reading as 0 ("x" is no point).
bool parse_field(std::string_view text, uint16_t* value) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n > 0xFFFF) return false;
  *value = static_cast<uint16_t>(n);
  return true;
}

// [prefix][zone:]net/node[.point][@domain][!password]: the 2D, 3D, 4D and
// 5D forms FidoNet writes. Without a zone, `zone` gives it (the zone of an
// earlier address); with none known the address is bad.
std::optional<ParsedAddress> parse_address(std::string_view word, std::optional<uint16_t> zone) {
  ParsedAddress parsed;
  bool is_prefix;
  parsed.link.packet_kind = packet_kind_of_prefix(word[0], &is_prefix);
  std::string_view rest = word.substr(is_prefix ? 1 : 0);

  size_t bang = rest.find('!');
  if (bang != std::string_view::npos) {
    parsed.password = rest.substr(bang + 1);
    rest = rest.substr(0, bang);
  }
  size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    parsed.domain = rest.substr(at + 1);
    rest = rest.substr(0, at);
  }

  size_t colon = rest.find(':');
  if (colon != std::string_view::npos) {
    if (!parse_field(rest.substr(0, colon), &parsed.link.zone)) return std::nullopt;
    rest = rest.substr(colon + 1);
  } else if (zone) {
    parsed.link.zone = *zone;
  } else {
    return std::nullopt;
  }
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (!parse_field(rest.substr(0, slash), &parsed.link.net)) return std::nullopt;
  rest = rest.substr(slash + 1);
  size_t dot = rest.find('.');
  if (!parse_field(rest.substr(0, dot), &parsed.link.node)) return std::nullopt;
  if (dot != std::string_view::npos && !parse_field(rest.substr(dot + 1), &parsed.link.point))
    return std::nullopt;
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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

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

    size_t end = text.find_first_of(" \t\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    if (std::optional<ParsedAddress> parsed = parse_address(word, config.zone_so_far)) {
      config.zone_so_far = parsed->link.zone;
      if (kind == AddressListKind::own_addresses) {
        store_own_address(config, *parsed);
      } else {
        store_link(config, *links, *parsed);
      }
    } else {
      note_problem(config, tokens.token_line(), "bad address \"" + std::string(word) + "\" skipped");
    }

    pos = end;
  }
}

bool is_address(std::string_view word) {
  return !word.empty() && parse_address(word, uint16_t{0}).has_value();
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
