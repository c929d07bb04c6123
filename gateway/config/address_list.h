// Address lists: the own addresses of an "address" line and the links of
// an area line, and the table of distinct links they share.
#pragma once
#include <deque>
#include <string_view>
#include <vector>

#include "gateway/config/config.h"
#include "gateway/config/config_reader.h"

namespace glomby {

class TokenReader;

// Parses the address text that `tokens` holds as its last token, reading
// the next line of the file wherever a word of the list begins with "-". Own
// addresses are appended to config.own_addresses with domain and password
// whole; for a link list each address is interned in config.link_table
// (domain and password cut to 8 characters) and a cell for it is appended
// to `links`. An address is written [zone:]net/node[.point][@domain]
// [!password] after its packet-kind prefix; without a zone it takes the
// zone of the address read before it in the file. A word that is no such
// address (a field that is no number, or one that does not fit its 16
// bits) is noted as a problem of its line (note_problem) and makes no entry.
void parse_address_list(TokenReader& tokens, AddressListKind kind, Config& config,
                        std::vector<LinkRef>* links);

// The first entry of `link_table` equal to `scratch` (numbers and packet
// kind equal; domains, and passwords, equal without regard to case, where
// none equals empty), or a copy of it appended at the end, with an empty
// domain or password stored as none.
// Whether `word` reads as an address (a zone taken as known).
bool is_address(std::string_view word);

Link* intern_link(std::deque<Link>& link_table, const Link& scratch);

}  // namespace glomby
