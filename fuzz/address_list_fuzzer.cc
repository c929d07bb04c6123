// The input is the text of a configuration file from the value of an
// "address" keyword or the link text of an area line on: its first line is
// the list, and a "-" continues it on the lines that follow. It is parsed
// once as own addresses and once as an area's links.
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "gateway/config/address_list.h"
#include "gateway/config/tokens.h"
#include "gateway/run/run.h"

namespace {

using fuzzing::check;

// An absent text counts as equal to an empty one, and letter case makes no difference: no domain
// matches "", and "FidoNet" matches "fidonet".
bool same_text(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  std::string x = a.value_or(""), y = b.value_or("");
  return glomby::equal_ignoring_case(x, y);
}

// Every field takes part, so two links to 2:280/10 that differ only in password or packet kind are
// different links and may both stand in the table.
bool same_link(const glomby::Link& a, const glomby::Link& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         a.packet_kind == b.packet_kind && same_text(a.domain, b.domain) &&
         same_text(a.password, b.password);
}

// Takes the table and the cells one parse produced: first each cell is traced to the table, then
// each entry is checked by itself and against the entries before it.
void check_links(const glomby::Config& config, const std::vector<glomby::LinkRef>& links) {
  for (const glomby::LinkRef& ref : links) {
    bool in_table = false;
    // Addresses are compared, not contents, so a cell pointing at an equal copy elsewhere fails,
    // and a stale pointer is caught without being followed.
    for (const glomby::Link& entry : config.link_table) in_table = in_table || &entry == ref.link;
    check(in_table, "every cell points into link_table");
  }
  for (size_t i = 0; i < config.link_table.size(); ++i) {
    const glomby::Link& entry = config.link_table[i];
    check(entry.packet_kind <= glomby::type_2_3, "packet kind 0 to 4");
    check(!entry.domain || (!entry.domain->empty() && entry.domain->size() <= 8),
          "a link's domain is none or 1 to 8 characters");
    check(!entry.password || (!entry.password->empty() && entry.password->size() <= 8),
          "a link's password is none or 1 to 8 characters");
    // Comparing only with earlier entries meets each pair once and never an entry with itself.
    for (size_t j = 0; j < i; ++j)
      check(!same_link(config.link_table[j], entry), "link_table holds each link once");
  }
  // Cells may share an entry, so three cells over two entries pass; three entries over two cells
  // mean that one entry is used by no cell.
  check(config.link_table.size() <= links.size(), "no entry without a cell");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silence_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (glomby::AddressListKind kind :
       {glomby::AddressListKind::own_addresses, glomby::AddressListKind::links}) {
    // Each kind gets a fresh run. Addresses left from the first pass would otherwise fail the
    // check that a link list adds none.
    auto run = std::make_unique<glomby::Run>();
    auto file = fuzzing::stream_over(data, size, true);
    glomby::TokenReader tokens(run->line_buffer, *file);
    tokens.read_rest_of_line();
    std::vector<glomby::LinkRef> links;
    // Own addresses go into the configuration alone, so there is no cell list to hand over and
    // null stands in its place.
    glomby::parse_address_list(tokens, kind, run->config,
                               kind == glomby::AddressListKind::links ? &links : nullptr);
    check(tokens.token().size() <= glomby::kLineSize, "token within the line buffer");
    if (kind == glomby::AddressListKind::links) {
      check(run->config.own_addresses.empty(), "a link list adds no own address");
      check_links(run->config, links);
    } else {
      // The counterpart of the link case: each kind may fill only its own table.
      check(run->config.link_table.empty(), "an own-address list adds no link");
      for (const glomby::Link& own : run->config.own_addresses) {
        check(own.domain.has_value(), "an own address always has a domain text");
        check(own.packet_kind <= glomby::type_2_3, "packet kind 0 to 4");
      }
    }
  }
  return 0;
}
