// Areas by newsgroup name: a part's groups are looked up in a table sorted
// by lower-case name instead of a scan of the whole area list, which on a
// configuration of hundreds of areas cost more than reading the bags.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glomby {

struct Config;

struct AreaIndex {
  struct Entry {
    std::string name;   // the area's name in lower case
    uint32_t position;  // its place in Config::areas
  };
  std::vector<Entry> entries;  // by name, then by position
  bool built = false;
};

// Fills the index from the configuration's areas.
void index_areas(AreaIndex& index, const Config& config);

// The entries of the areas named `name` (case ignored), in the order of the
// configuration file.
std::span<const AreaIndex::Entry> find_areas(const AreaIndex& index, std::string_view name);

}  // namespace glomby
