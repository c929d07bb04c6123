// Where a link's packet lives in a BinkleyTerm-style outbound: the zone
// outbound, the point directory and the file name built from the address.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "gateway/config/config.h"

namespace glomby {

// A packet path and the two directories it needs, as prefixes of it.
struct OutboundPath {
  std::string path;
  size_t outbound_length = 0;   // path[0, n) is the (zone) outbound
  size_t point_dir_length = 0;  // path[0, n) is the point directory; 0 for a node
};

// Builds the path of `link`'s packet into `out` (reusing its storage):
// outbound, ".%03x" of the zone unless it is `main_zone`, then
// "/%04x%04x.PNT/%08x" for a point or "/%04x%04x" for a node, then ".3UT"
// for ASCII packets and ".OUT" for the binary kinds.
void build_packet_path(const std::string& outbound, const Link& link, uint16_t main_zone,
                       OutboundPath& out);

// Creates the outbound and the point directory of `where`; failures are
// left to show as a failed open.
void make_packet_directories(const OutboundPath& where);

}  // namespace glomby
