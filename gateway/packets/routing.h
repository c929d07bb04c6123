// Which links of an area receive an article, and from which own address.
#pragma once
#include "gateway/config/config.h"

namespace glomby {

struct Run;

// Serves run.current_area's links with the current message: all links of a
// gateway area; for other areas only when one link is the article's origin,
// and never back to it.
void route_article(Run& run);

// The own address (AKA) that fits `target` best: by domain, then zone, net
// and node; the first record of the highest level wins. Only zone, net,
// node and domain of the target are read. `own` must not be empty.
const Link& choose_own_address(const Link& target, const std::vector<Link>& own);

}  // namespace glomby
