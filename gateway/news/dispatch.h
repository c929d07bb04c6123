// Area dispatch: every part reaches every area of each of its newsgroups.
#pragma once

namespace glomby {

struct Run;

// Serves the message's newsgroups from the last named to the first.
// Leaves group_index at 0.
void dispatch_article(Run& run);

// Serves the areas of the newsgroup in area_tag.
void dispatch_group(Run& run);

}  // namespace glomby
