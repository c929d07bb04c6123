// Squish date stamps: a DOS date word and a DOS time word. Two-digit years
// below 80 are taken as 20xx, so that the stamps last past 1999.
#pragma once
#include <cstdint>

namespace glomby {

struct Stamp {
  uint16_t date = 0;
  uint16_t time = 0;
};

// The stamp of an FTS-0001 date text 'DD Mon YY  HH:MM:SS'.
Stamp stamp_from_date_text(const char* date_text);

// The stamp of a calendar time, in local time.
Stamp stamp_from_time(uint32_t seconds);

}  // namespace glomby
