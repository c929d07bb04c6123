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

// Builds, sorts and writes the area's SEEN-BY lines at the packet's current
// position. Writes nothing when the table cannot be allocated.
void write_seen_by(Run& run, const Area& area);

// Fills `table` (room for the area's links and one more) with every link of
// the area in list order, then the own address chosen for its first link.
void collect_seen_by(Run& run, const Area& area, SeenByTable& table);

// Ascending order of net, then node.
void sort_seen_by(SeenByTable& table);

// Writes the lines "SEEN-BY: " + entries + CR; a line is ended once it is
// longer than 65 characters and another entry follows. A net repeated from
// the entry before it on the same line is left out.
void print_seen_by(Run& run, const SeenByTable& table);

}  // namespace glomby
