// What --check finds in a configuration beyond what the reader notes:
// directories that do not exist, groups configured twice, links with a
// packet kind that Debian's tossers do not read, an own address left at the
// converter's placeholder. And the table of the areas that --check shows.
#pragma once
#include <string>
#include <vector>

#include "gateway/config/config.h"

namespace glomby {

// Every problem of `config`, those the reader noted included, in the order
// of their lines. A problem of the file as a whole has line 0 and comes
// first.
std::vector<ConfigProblem> check_config(const Config& config);

// One line per area: its line, group, base, alias and links with their
// packet kinds, under a heading line.
std::string area_table(const Config& config);

// "2:5020/1.0@fidonet" with the packet kind's prefix in front.
std::string address_text(const Link& link);

// The packet kind as the log names it ("Type 2+").
const char* packet_kind_name(PacketKind kind);

}  // namespace glomby
