// Names are hexadecimal in lower case, extensions in upper case, as the
// mailers expect; Linux mailers find either case. The path is kept whole
// rather than cut to a fixed width: a cut path names another file, which
// no mailer would ever send.
#include "gateway/packets/outbound_path.h"


#include "platform/directory.h"

namespace glomby {

namespace {

constexpr char kSeparator = '/';

// "%0*x" without a format parse: this runs for every link of every message.
void append_hex(std::string& out, unsigned value, int width) {
  char text[16];
  int length = 0;
  do {
    text[sizeof text - 1 - length++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (length < width) text[sizeof text - 1 - length++] = '0';
  out.append(text + sizeof text - length, static_cast<size_t>(length));
}

}  // namespace

void build_packet_path(const std::string& outbound, const Link& link, uint16_t main_zone,
                       OutboundPath& out) {
  std::string& path = out.path;
  path.assign(outbound);
  if (link.zone != main_zone) {
    path += '.';
    append_hex(path, link.zone, 3);
  }
  out.outbound_length = path.size();
  path += kSeparator;
  append_hex(path, link.net, 4);
  append_hex(path, link.node, 4);
  if (link.point != 0) {
    path += ".PNT";
    out.point_dir_length = path.size();
    path += kSeparator;
    append_hex(path, link.point, 8);
  } else {
    out.point_dir_length = 0;
  }
  path += link.packet_kind == type_3_ascii ? ".3UT" : ".OUT";
}

void make_packet_directories(const OutboundPath& where) {
  platform::make_directory(where.path.substr(0, where.outbound_length));
  if (where.point_dir_length != 0)
    platform::make_directory(where.path.substr(0, where.point_dir_length));
}

}  // namespace glomby
