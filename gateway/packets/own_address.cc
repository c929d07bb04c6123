// The own address (AKA) toward a target, graded 0 to 4 by domain, zone,
// net and node. Ties go to the earlier record, so the configuration's order
// decides among equals; points never count.
#include "gateway/packets/routing.h"

#include <cstring>

namespace glomby {

namespace {

constexpr size_t kDomainCompared = 8;

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal over the first 8 characters, ASCII letters without regard to case.
bool same_domain(const std::string& a, const std::string& b) {
  // The usual case, the same domain written the same way, without the walk.
  if (a.size() == b.size() && memcmp(a.data(), b.data(), a.size()) == 0) return true;
  for (size_t i = 0; i < kDomainCompared; ++i) {
    char x = i < a.size() ? lower_ascii(a[i]) : '\0';
    char y = i < b.size() ? lower_ascii(b[i]) : '\0';
    if (x != y) return false;
    if (x == '\0') return true;
  }
  return true;
}

}  // namespace

const Link& choose_own_address(const Link& target, const std::vector<Link>& own) {
  const Link* result = &own.front();
  int level = 0;
  for (const Link& r : own) {
    auto reach = [&](int grade) {
      if (level < grade) {
        level = grade;
        result = &r;
      }
    };
    if (target.domain && r.domain) {
      if (!same_domain(*target.domain, *r.domain)) continue;
      reach(1);
    }
    if (r.zone != target.zone) continue;
    reach(2);
    if (r.net != target.net) continue;
    reach(3);
    if (r.node != target.node) continue;
    reach(4);
  }
  return *result;
}

}  // namespace glomby
