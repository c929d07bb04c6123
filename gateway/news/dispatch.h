// Area dispatch: every part reaches every area of each of its newsgroups.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace glomby {

struct Run;

// Articles that no area took, and how many of them each of their groups
// had; counted with the "stats" keyword only.
struct NoAreaCounts {
  uint32_t articles = 0;
  std::map<std::string, uint32_t, std::less<>> groups;
};

// Serves the message's newsgroups from the last named to the first.
// Leaves group_index at 0.
void dispatch_article(Run& run);

// Serves the areas of the newsgroup in area_tag. Returns whether any area
// took it.
bool dispatch_group(Run& run);

}  // namespace glomby
