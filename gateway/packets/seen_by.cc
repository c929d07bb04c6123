// The table lives for one call only (one entry per link, plus the own
// address), on the stack for the usual areas. The lines are printed into a
// buffer and written at once: kept for the next message when the table is
// small, made for the call when it is not.
#include "gateway/packets/seen_by.h"

#include <algorithm>
#include <memory>
#include <new>

#include "gateway/packets/packet_file.h"
#include "gateway/packets/routing.h"
#include "gateway/run/run.h"
#include "platform/decimal.h"

namespace glomby {

namespace {

constexpr size_t kWrapAfter = 65;

bool same_entries(const SeenByEntry* a, const SeenByEntry* b, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (a[i].net != b[i].net || a[i].node != b[i].node) return false;
  return true;
}

void write_lines(Run& run, const char* text, size_t length) {
  if (!packet_state(run).stream->write(text, length)) packet_write_failed(run);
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

// A table is sorted for every packed message, and most hold a few entries:
// std::sort moves them with a call to memmove per step, which costs more
// than comparing them, so the few are sorted in place by hand.
void sort_seen_by(SeenByTable& table) {
  auto before = [](const SeenByEntry& a, const SeenByEntry& b) {
    return a.net != b.net ? a.net < b.net : a.node < b.node;
  };
  SeenByEntry* entries = table.entries;
  if (table.count > SeenByTable::kOnStack) {
    std::sort(entries, entries + table.count, before);
    return;
  }
  for (size_t i = 1; i < table.count; ++i) {
    const SeenByEntry entry = entries[i];
    size_t at = i;
    for (; at > 0 && before(entry, entries[at - 1]); --at) entries[at] = entries[at - 1];
    entries[at] = entry;
  }
}

size_t print_seen_by(const SeenByTable& table, char* out) {
  static constexpr char kPrefix[] = "SEEN-BY: ";
  char* line = out;  // the line being printed
  size_t length = 0;
  uint16_t last_net = 0;
  for (size_t i = 0; i < table.count; ++i) {
    const SeenByEntry& entry = table.entries[i];
    if (length > kWrapAfter) {
      line[length] = '\r';
      line += length + 1;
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
  if (length == 0) return static_cast<size_t>(line - out);
  line[length] = '\r';
  return static_cast<size_t>(line - out) + length + 1;
}

void write_seen_by(Run& run, const Area& area) {
  SeenByLines& kept = packet_state(run).seen_by;
  SeenByTable table;
  // One entry per link and the own address; a failed allocation costs the
  // message its SEEN-BY lines, not the run.
  const bool small = area.links.size() + 1 <= SeenByTable::kOnStack;
  if (!small) {
    table.allocated.reset(new (std::nothrow) SeenByEntry[area.links.size() + 1]);
    if (!table.allocated) return;
    table.entries = table.allocated.get();
  }
  collect_seen_by(run, area, table);
  if (small) {
    if (table.count != kept.count || !same_entries(table.entries, kept.from, table.count)) {
      std::copy(table.entries, table.entries + table.count, kept.from);
      kept.count = table.count;
      sort_seen_by(table);
      kept.length = print_seen_by(table, kept.text);
    }
    write_lines(run, kept.text, kept.length);
    return;
  }
  std::unique_ptr<char[]> text(new (std::nothrow) char[seen_by_room(table.count)]);
  if (!text) return;
  sort_seen_by(table);
  write_lines(run, text.get(), print_seen_by(table, text.get()));
}

}  // namespace glomby
