// The one record of the article part being imported. It exists once for
// the run and is reset for every article; every text field is a
// NUL-terminated string cut to its field.
#pragma once
#include <cstdint>

namespace glomby {

constexpr unsigned kBodySize = 65535;
constexpr unsigned kGroupCount = 40;
constexpr unsigned kGroupSize = 100;
constexpr unsigned kMessageIdSize = 256;
// MSGID and REPLY lines: 0x01, the keyword, an address of at most 23
// characters and a domain, the serial number, a carriage return each.
constexpr unsigned kKludgesSize = 256;
// The tear line and an Origin line of at most 79 characters.
constexpr unsigned kOriginLinesSize = 96;

struct Address {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

struct Message {
  char* body = nullptr;      // kBodySize bytes, owned by the run
  uint32_t body_length = 0;  // strlen(body), kept so no writer has to scan
  uint16_t header_length = 0;
  char groups[kGroupCount][kGroupSize] = {};
  int8_t group_index = 0;
  char area_tag[128] = {};
  char from_text[128] = {};
  char from_name[36] = {};
  char to_text[128] = {};
  char to_name[36] = {};
  char subject[128] = {};
  char date_text[20] = {};
  Address orig;
  Address dest;
  uint16_t attributes = 0x0100;
  uint8_t source_kind = 1;
  uint8_t pkt_header[58] = {};

  // The article's Message-ID and the last entry of its References, as read,
  // and which part of the article this is (0 for the first).
  char message_id[kMessageIdSize] = {};
  char reference[kMessageIdSize] = {};
  uint16_t part_number = 0;

  // What dispatch adds for the area being served, for MSGID and ORIGIN:
  // kludge lines that come before the text, and the tear and Origin lines
  // that end it (echomail only). Empty when they are not configured.
  char kludges[kKludgesSize] = {};
  uint16_t kludges_length = 0;
  char origin_lines[kOriginLinesSize] = {};
  uint16_t origin_length = 0;
  // The serial number of the MSGID line stands at kludges + msgid_serial_at
  // (0: no MSGID line); msgid_hash is the CRC it was made from, which a
  // writer that cuts the part into pieces carries on for each later piece.
  uint16_t msgid_serial_at = 0;
  uint32_t msgid_hash = 0;
};

// The length of the text a writer stores: kludges, body and origin lines.
inline uint32_t stored_text_length(const Message& m) {
  return m.kludges_length + m.body_length + m.origin_length;
}

}  // namespace glomby
