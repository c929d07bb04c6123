// The table lives for one call only (one entry per link, plus the own
// address), on the stack for the usual areas, and a line is built in a fixed buffer: the longest line is 65
// characters plus one more entry of at most 12 (" 65535/65535"), so 77
// characters and the carriage return fit 78 bytes.
#include "gateway/packets/seen_by.h"

#include <algorithm>
#include <new>

#include "gateway/packets/packet_file.h"
#include "gateway/packets/packet_text.h"
#include "gateway/packets/routing.h"
#include "gateway/run/run.h"
#include "platform/decimal.h"

namespace glomby {

namespace {

constexpr size_t kWrapAfter = 65;
constexpr size_t kLineRoom = 78;

void write_line(Run& run, char* line, size_t length) {
  line[length] = '\r';
  if (!packet_state(run).stream->write(line, length + 1)) packet_write_failed(run);
}

}  // namespace

void collect_seen_by(Run& run, const Area& area, SeenByTable& table) {
  table.count = 0;
  for (const LinkRef& ref : area.links) {
    table.entries[table.count++] = {ref.link->net, ref.link->node};
  }
  if (!area.links.empty()) {
    const Link& own = choose_own_address(*area.links.front().link, run.config.own_addresses);
    table.entries[table.count++] = {own.net, own.node};
  }
}

void sort_seen_by(SeenByTable& table) {
  std::sort(table.entries, table.entries + table.count,
            [](const SeenByEntry& a, const SeenByEntry& b) {
              return a.net != b.net ? a.net < b.net : a.node < b.node;
            });
}

void print_seen_by(Run& run, const SeenByTable& table) {
  static constexpr char kPrefix[] = "SEEN-BY: ";
  char line[kLineRoom];
  size_t length = 0;
  uint16_t last_net = 0;
  for (size_t i = 0; i < table.count; ++i) {
    const SeenByEntry& entry = table.entries[i];
    if (length > kWrapAfter) {
      write_line(run, line, length);
      length = 0;
    }
    if (length == 0) {
      std::copy(kPrefix, kPrefix + sizeof kPrefix - 1, line);
      length = sizeof kPrefix - 1;
      length += platform::put_decimal(line + length, entry.net);
      line[length++] = '/';
    } else if (entry.net == last_net) {
      line[length++] = ' ';
    } else {
      line[length++] = ' ';
      length += platform::put_decimal(line + length, entry.net);
      line[length++] = '/';
    }
    length += platform::put_decimal(line + length, entry.node);
    last_net = entry.net;
  }
  if (length != 0) write_line(run, line, length);
}

void write_seen_by(Run& run, const Area& area) {
  SeenByTable table;
  // One entry per link and the own address; a failed allocation costs the
  // message its SEEN-BY lines, not the run.
  if (area.links.size() + 1 > SeenByTable::kOnStack) {
    table.allocated.reset(new (std::nothrow) SeenByEntry[area.links.size() + 1]);
    if (!table.allocated) return;
    table.entries = table.allocated.get();
  }
  collect_seen_by(run, area, table);
  sort_seen_by(table);
  print_seen_by(run, table);
}

}  // namespace glomby
