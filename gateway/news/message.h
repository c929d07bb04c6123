// The one record of the article part being imported. It exists once for
// the run and is reset for every article; every text field is a
// NUL-terminated string cut to its field.
#pragma once
#include <cstdint>

namespace glomby {

constexpr unsigned kBodySize = 65535;
constexpr unsigned kGroupCount = 40;
constexpr unsigned kGroupSize = 100;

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
};

}  // namespace glomby
