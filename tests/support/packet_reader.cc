/*
 * Walks packets by offset and stops quietly at the first thing that does not fit, leaving whole
 * false and keeping the messages found so far. packed_messages relies on binary_layout to have
 * checked each message before it cuts out the strings.
 */
#include "tests/support/packet_reader.h"

namespace testing_support {

namespace {

// Past the zero byte that ends the string at `at`, or npos.
size_t past_string(const std::string& bytes, size_t at) {
  size_t zero = bytes.find('\0', at);
  return zero == std::string::npos ? zero : zero + 1;
}

}  // namespace

PacketLayout binary_layout(const std::string& packet) {
  PacketLayout layout;
  size_t at = 58;
  while (at + 2 <= packet.size()) {
    layout.end = at;
    if (packet[at] == 0 && packet[at + 1] == 0) {
      layout.whole = at + 2 == packet.size();
      return layout;
    }
    // The two type bytes choose the header size: 2, 0 gives 34 bytes and 2, 3 gives 60; others end
    // the walk.
    size_t header = packet[at] == 2 && packet[at + 1] == 0   ? 34
                    : packet[at] == 2 && packet[at + 1] == 3 ? 60
                                                             : 0;
    if (header == 0) return layout;
    size_t next = at + header;
    for (int i = 0; i < 4 && next != std::string::npos && next <= packet.size(); ++i)
      next = past_string(packet, next);
    if (next == std::string::npos || next > packet.size()) return layout;
    // Listed only once all four strings have found their zero, so a cut-off message is left out.
    layout.messages.push_back(at);
    at = next;
  }
  // Fewer than two bytes remain here, so there was no end marker and whole stays false.
  layout.end = at;
  return layout;
}

std::vector<PackedMessage> packed_messages(const std::string& packet) {
  std::vector<PackedMessage> messages;
  for (size_t at : binary_layout(packet).messages) {
    PackedMessage m;
    m.offset = at;
    size_t field = at + (packet[at + 1] == 3 ? 60 : 34);
    std::string* strings[] = {&m.to, &m.from, &m.subject, &m.text};
    for (std::string* s : strings) {
      // This find cannot fail, since binary_layout lists only messages with four terminated
      // strings.
      size_t zero = packet.find('\0', field);
      *s = packet.substr(field, zero - field);
      field = zero + 1;
    }
    messages.push_back(m);
  }
  return messages;
}

// After the header, "a\0b\0\0" gives messages a and b and whole true; without the last zero whole
// is false. A zero where a message would start counts as the end marker.
AsciiLayout ascii_layout(const std::string& packet) {
  AsciiLayout layout;
  size_t at = 0;
  for (int line = 0; line < 8; ++line) {
    size_t cr = packet.find('\r', at);
    if (cr == std::string::npos) return layout;
    at = cr + 1;
  }
  layout.header = packet.substr(0, at);
  while (at < packet.size()) {
    if (packet[at] == '\0') {
      layout.whole = at + 1 == packet.size();
      return layout;
    }
    size_t zero = packet.find('\0', at);
    if (zero == std::string::npos) return layout;
    layout.messages.push_back(packet.substr(at, zero - at));
    at = zero + 1;
  }
  return layout;
}

}  // namespace testing_support
