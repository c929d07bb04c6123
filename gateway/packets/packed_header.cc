// Each header is filled field by field in the order of its table, so the
// code can be held against the format line by line.
#include "gateway/packets/packed_header.h"

#include <cstring>

#include "platform/little_endian.h"

namespace glomby {

namespace {

using platform::put16;
using platform::put_text;

size_t build_packed_header_2(const Message& m, uint8_t* h) {
  memset(h, 0, kPackedHeaderSize);
  put16(h + 0, 2);  // message type
  put16(h + 2, m.orig.node);
  put16(h + 4, m.dest.node);
  put16(h + 6, m.orig.net);
  put16(h + 8, m.dest.net);
  put16(h + 10, m.attributes);
  put16(h + 12, 0);  // cost
  put_text(h + 14, 20, m.date_text);
  return kPackedHeaderSize;
}

size_t build_packed_header_23(const Message& m, const Link& served, uint8_t* h) {
  const char* domain = served.domain ? served.domain->c_str() : "Fidonet";
  memset(h, 0, kPackedHeader23Size);
  h[0] = 2;  // message type
  h[1] = 3;
  put16(h + 2, m.orig.node);
  put16(h + 4, m.dest.node);
  put16(h + 6, m.orig.net);
  put16(h + 8, m.dest.net);
  put16(h + 10, m.orig.point);
  put16(h + 12, m.dest.point);
  put16(h + 14, m.orig.zone);
  put16(h + 16, m.dest.zone);
  put_text(h + 18, 8, domain);  // origin domain
  put_text(h + 26, 8, domain);  // destination domain: the same
  // 34..37 reserved, zero
  put16(h + 38, m.attributes);
  put_text(h + 40, 20, m.date_text);
  return kPackedHeader23Size;
}

}  // namespace

size_t build_packed_header(const Message& message, const Link& served, uint8_t* block) {
  if (served.packet_kind == type_2_3) return build_packed_header_23(message, served, block);
  return build_packed_header_2(message, block);
}

}  // namespace glomby
