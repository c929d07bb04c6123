// Names are hexadecimal in lower case, extensions in upper case, as the
// mailers expect; Linux mailers find either case. The path is kept whole
// rather than cut to a fixed width: a cut path names another file, which
// no mailer would ever send.
#include "gateway/packets/outbound_path.h"

#include <cstring>

#include "platform/directory.h"

namespace glomby {

namespace {

constexpr char kSeparator = '/';

// "%0*x" at `at` without a format parse; returns the end. `value` is at
// most 16 bits, so at most max(width, 4) characters.
char* put_hex(char* at, unsigned value, int width) {
  char digits[8];
  int length = 0;
  do {
    digits[length++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = width - length; pad > 0; --pad) *at++ = '0';
  while (length > 0) *at++ = digits[--length];
  return at;
}

}  // namespace

// Everything after the outbound is built on the stack and appended once:
// this runs for every link of every message.
void build_packet_path(const std::string& outbound, const Link& link, uint16_t main_zone,
                       OutboundPath& out) {
  // ".zzzz" "/nnnnNNNN" ".PNT" "/pppppppp" ".OUT": at most 31 characters.
  char tail[40];
  char* at = tail;
  if (link.zone != main_zone) {
    *at++ = '.';
    at = put_hex(at, link.zone, 3);
  }
  out.outbound_length = outbound.size() + static_cast<size_t>(at - tail);
  *at++ = kSeparator;
  at = put_hex(at, link.net, 4);
  at = put_hex(at, link.node, 4);
  if (link.point != 0) {
    memcpy(at, ".PNT", 4);
    at += 4;
    out.point_dir_length = outbound.size() + static_cast<size_t>(at - tail);
    *at++ = kSeparator;
    at = put_hex(at, link.point, 8);
  } else {
    out.point_dir_length = 0;
  }
  memcpy(at, link.packet_kind == type_3_ascii ? ".3UT" : ".OUT", 4);
  at += 4;
  std::string& path = out.path;
  path.assign(outbound);
  path.append(tail, static_cast<size_t>(at - tail));
}

void make_packet_directories(const OutboundPath& where) {
  platform::make_directory(where.path.substr(0, where.outbound_length));
  if (where.point_dir_length != 0)
    platform::make_directory(where.path.substr(0, where.point_dir_length));
}

}  // namespace glomby
