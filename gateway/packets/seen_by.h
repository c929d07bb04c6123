// SEEN-BY lines of an echomail message: the net/node of every link of the
// area and of one own address, sorted, several to a line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gateway/config/config.h"

namespace glomby {

struct Run;

struct SeenByEntry {
  uint16_t net = 0;
  uint16_t node = 0;
};

// The entries of one call. An area of up to kOnStack links keeps them on the
// stack; a larger one has them allocated for the call and freed with it. The
// count, not an entry of net 0, ends the table, so an address in net 0 is
// listed like any other.
struct SeenByTable {
  static constexpr size_t kOnStack = 32;
  SeenByEntry on_stack[kOnStack];
  std::unique_ptr<SeenByEntry[]> allocated;
  SeenByEntry* entries = on_stack;
  size_t count = 0;

  SeenByTable() = default;
  SeenByTable(const SeenByTable&) = delete;  // entries may point into itself
  SeenByTable& operator=(const SeenByTable&) = delete;
};

// The most the SEEN-BY lines of `count` entries can take: each entry at
// most " 65535/65535", and at most one line (its "SEEN-BY: " and carriage
// return) per entry.
constexpr size_t seen_by_room(size_t count) { return count * (12 + 10); }

// The SEEN-BY lines last written and the table they were made from, as
// collected: the lines depend on nothing but the area's links and own
// address, so the messages of an area write them again instead of sorting
// and printing the same table for every message and link. Kept for tables
// of up to kOnStack entries.
struct SeenByLines {
  static constexpr size_t kRoom = seen_by_room(SeenByTable::kOnStack);
  SeenByEntry from[SeenByTable::kOnStack];
  size_t count = 0;  // entries in `from`
  size_t length = 0;
  char text[kRoom];
};

// Builds, sorts and writes the area's SEEN-BY lines at the packet's current
// position: the lines kept in the packets' state when they were made from
// the same table. Writes nothing when the table cannot be allocated.
void write_seen_by(Run& run, const Area& area);

// Fills `table` (room for the area's links and one more) with every link of
// the area in list order, then the own address chosen for its first link.
void collect_seen_by(Run& run, const Area& area, SeenByTable& table);

// Ascending order of net, then node.
void sort_seen_by(SeenByTable& table);

// Prints the lines "SEEN-BY: " + entries + CR at `out`, which has room for
// seen_by_room(table.count) bytes, and returns their length; a line is
// ended once it is longer than 65 characters and another entry follows. A
// net repeated from the entry before it on the same line is left out.
size_t print_seen_by(const SeenByTable& table, char* out);

}  // namespace glomby
