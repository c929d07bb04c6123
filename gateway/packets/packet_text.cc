#include "gateway/packets/packet_text.h"

#include <cstdio>

namespace glomby {

void put_address(platform::Stream& out, uint16_t zone, uint16_t net, uint16_t node,
                 uint16_t point) {
  char text[24];  // "65535:65535/65535.65535"
  int length = snprintf(text, sizeof text, "%u:%u/%u.%u", zone, net, node, point);
  out.write(text, static_cast<size_t>(length));
}

void put_path_line(platform::Stream& out, uint16_t net, uint16_t node) {
  char text[24];
  int length = snprintf(text, sizeof text, "\x01PATH: %u/%u\r", net, node);
  out.write(text, static_cast<size_t>(length));
}

}  // namespace glomby
