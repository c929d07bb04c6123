// Gateway areas send to every link. Any other area forwards only what came
// from one of its own links, and never back to it.
//
// The origin is read from the message's packet header block, which the
// reader clears (a news article comes from 0:0/0.0). Creating a type 2.2 or
// 2.3 packet builds that packet's header in the same block; left there, it
// would turn the origin into one of our own addresses halfway through the
// links, so that a link passed over as the origin (the 0:0/0.0 that opens
// the gate) would be served after all, and the next newsgroup of the same
// article would be gated differently depending on whether its packets were
// new. So the origin is taken once per call and the block is put back
// afterwards, as the addresses are.
#include "gateway/packets/routing.h"

#include "gateway/packets/outbound_path.h"

#include <cstring>

#include "gateway/packets/message_writers.h"
#include "gateway/packets/packet_file.h"
#include "gateway/run/run.h"
#include "platform/little_endian.h"

namespace glomby {

namespace {

// The node an article arrived from. Bag articles (source kind 1) carry it
// in the origin fields of the type 2.2 layout of pkt_header; the reader
// clears that block, so a news article comes from 0:0/0.0.
Address origin_of(const Message& m) {
  Address origin;
  origin.zone = platform::get16(m.pkt_header + 34);
  origin.net = platform::get16(m.pkt_header + 20);
  origin.node = platform::get16(m.pkt_header + 0);
  origin.point = platform::get16(m.pkt_header + 4);
  return origin;
}

bool is_origin(const Link& link, const Address& origin) {
  return link.zone == origin.zone && link.net == origin.net && link.node == origin.node &&
         link.point == origin.point;
}

// Left in the link's packet by a crashed or stopped run (commit.h).
bool packet_delivery_skipped(const Run& run, const Link& link) {
  if (!run.config.settings.outbound) return false;
  Link at_zone = link;
  if (at_zone.zone == 0) at_zone.zone = 1;
  OutboundPath path;
  build_packet_path(*run.config.settings.outbound, at_zone, run.config.own_addresses.front().zone,
                    path);
  return delivery_skipped(run, path.path);
}

}  // namespace

void route_article(Run& run) {
  Area& area = *run.current_area;
  Message& m = run.message;
  const bool gateway = is_gateway_area(area);
  const Address origin = origin_of(m);

  if (!gateway) {
    bool from_a_link = false;
    for (LinkRef& ref : area.links) {
      run.current_link = ref.link;
      if (is_origin(*ref.link, origin)) {
        from_a_link = true;
        break;
      }
    }
    if (!from_a_link) return;
  }

  TextScan scan;
  uint8_t kept_header[sizeof m.pkt_header];
  memcpy(kept_header, m.pkt_header, sizeof kept_header);
  for (LinkRef& ref : area.links) {
    Link& link = *ref.link;
    run.current_link = &link;
    if (!gateway && is_origin(link, origin)) continue;
    if (!run.commit.skips.empty() && packet_delivery_skipped(run, link)) continue;
    open_packet(run, link);
    ++run.total_imported;
    ++link.sent;

    const Address kept_orig = m.orig;
    const Address kept_dest = m.dest;
    m.dest = Address{link.zone, link.net, link.node, link.point};
    Link target;  // no domain: routing's own choice ignores domains
    target.zone = link.zone;
    target.net = link.net;
    target.node = link.node;
    target.point = link.point;
    const Link& own = choose_own_address(target, run.config.own_addresses);
    m.orig = Address{own.zone, own.net, own.node, own.point};

    if (link.packet_kind == type_3_ascii)
      write_ascii_message(run, link);
    else
      write_packed_message(run, area, scan);

    m.orig = kept_orig;
    m.dest = kept_dest;
  }
  memcpy(m.pkt_header, kept_header, sizeof kept_header);
}

}  // namespace glomby
