/*
 * Keeps a sorted, lower-cased copy of the area names and answers a lookup with two binary searches
 * over it. Entries hold positions, not areas, so the index must be filled again when Config::areas
 * changes.
 */
#include "gateway/news/area_index.h"

#include <algorithm>

#include "gateway/config/config.h"
#include "gateway/config/tokens.h"

namespace glomby {

namespace {

// Orders a lower-case name against a name of any case, as the lower-case
// forms compare, so that a lookup lowers nothing into a copy.
int compare_lowered(std::string_view lowered, std::string_view name) {
  size_t n = std::min(lowered.size(), name.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, because std::string::compare, which orders the entries, ranks bytes above 0x7F
    // that way; the searches need the same order as the sort.
    unsigned char a = static_cast<unsigned char>(lowered[i]);
    unsigned char b = static_cast<unsigned char>(ascii_lower(name[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  if (lowered.size() == name.size()) return 0;
  return lowered.size() < name.size() ? -1 : 1;
}

}  // namespace

void index_areas(AreaIndex& index, const Config& config) {
  index.entries.clear();
  index.entries.reserve(config.areas.size());
  for (size_t i = 0; i < config.areas.size(); ++i)
    index.entries.push_back({ascii_lower(config.areas[i].name), static_cast<uint32_t>(i)});
  std::sort(index.entries.begin(), index.entries.end(),
            [](const AreaIndex::Entry& a, const AreaIndex::Entry& b) {
              int order = a.name.compare(b.name);
              // std::sort is not stable, so equal names need the position to stay in file order.
              return order != 0 ? order < 0 : a.position < b.position;
            });
  index.built = true;
}

std::span<const AreaIndex::Entry> find_areas(const AreaIndex& index, std::string_view name) {
  auto first = std::partition_point(
      index.entries.begin(), index.entries.end(),
      [name](const AreaIndex::Entry& e) { return compare_lowered(e.name, name) < 0; });
  auto last = std::partition_point(first, index.entries.end(), [name](const AreaIndex::Entry& e) {
    return compare_lowered(e.name, name) == 0;
  });
  // Empty when no name matches; the span points into index.entries and is valid only until the
  // next index_areas.
  return {first, last};
}

}  // namespace glomby
