// TEMPORARY SEAM: replaced by link routing.
#include "gateway/packets/routing.h"
#include "gateway/run/run.h"
namespace glomby {
void route_article(Run&) {}
const Link& choose_own_address(const Link&, const std::vector<Link>& own) { return own.front(); }
}  // namespace glomby
