#include "gateway/packets/packet_text.h"

namespace glomby {

void put_address(platform::Stream& out, uint16_t zone, uint16_t net, uint16_t node,
                 uint16_t point) {
  char text[24];  // "65535:65535/65535.65535"
  size_t length = format_number(text, zone);
  text[length++] = ':';
  length += format_number(text + length, net);
  text[length++] = '/';
  length += format_number(text + length, node);
  text[length++] = '.';
  length += format_number(text + length, point);
  out.write(text, length);
}

void put_path_line(platform::Stream& out, uint16_t net, uint16_t node) {
  static constexpr char kPrefix[] = "\x01PATH: ";
  char text[24];  // "\x01PATH: 65535/65535\r"
  size_t length = sizeof kPrefix - 1;
  memcpy(text, kPrefix, length);
  length += format_number(text + length, net);
  text[length++] = '/';
  length += format_number(text + length, node);
  text[length++] = '\r';
  out.write(text, length);
}

}  // namespace glomby
