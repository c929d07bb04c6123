// The date text has passed the dispatch date check, so its digits stand
// where they should; a month name outside the table is packed as 13. Years
// outside what seven bits over 1980 can hold are pinned to the nearest end
// rather than wrapped into another century.
#include "gateway/squish/squish_stamp.h"

#include <cstring>
#include <ctime>

#include "platform/clock.h"

namespace glomby {

namespace {

unsigned two_digits(const char* at) {
  unsigned value = 0;
  for (int i = 0; i < 2; ++i)
    if (at[i] >= '0' && at[i] <= '9') value = value * 10 + static_cast<unsigned>(at[i] - '0');
  return value;
}

Stamp pack(unsigned year, unsigned month, unsigned day, unsigned hours, unsigned minutes,
           unsigned seconds) {
  unsigned years = year < 1980 ? 0 : year - 1980;
  if (years > 127) years = 127;
  Stamp stamp;
  stamp.date = static_cast<uint16_t>((day & 0x1F) | (month & 0x0F) << 5 | years << 9);
  stamp.time = static_cast<uint16_t>(((seconds / 2) & 0x1F) | (minutes & 0x3F) << 5 |
                                     (hours & 0x1F) << 11);
  return stamp;
}

}  // namespace

Stamp stamp_from_date_text(const char* text) {
  unsigned month = 13;
  for (unsigned i = 0; i < 12; ++i) {
    if (strncmp(text + 3, platform::kMonthNames[i], 3) == 0) {
      month = i + 1;
      break;
    }
  }
  unsigned year = two_digits(text + 7);
  year += year < 80 ? 2000 : 1900;
  return pack(year, month, two_digits(text), two_digits(text + 11), two_digits(text + 14),
              two_digits(text + 17));
}

Stamp stamp_from_time(uint32_t seconds) {
  struct tm t = platform::local_time(seconds);
  return pack(static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
              static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour),
              static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec));
}

}  // namespace glomby
