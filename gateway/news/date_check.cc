#include "gateway/news/date_check.h"

#include <cstdio>

#include "gateway/run/run.h"
#include "platform/clock.h"

namespace glomby {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_fts_date(const char* t) {
  // d = digit, a = letter, ' ' = blank, ':' = colon
  static const char kShape[] = "dd aaa dd  dd:dd:dd";
  for (int i = 0; i < 19; ++i) {
    char c = t[i];
    switch (kShape[i]) {
      case 'd':
        if (c < '0' || c > '9') return false;
        break;
      case 'a':
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        break;
      default:
        if (c != kShape[i]) return false;
    }
  }
  return true;
}

void make_current_date(Run& run, char out[20]) {
  run.now_time = platform::clock_now();
  struct tm t = platform::local_time(run.now_time);
  snprintf(out, 20, "%02u %3.3s %02u  %02u:%02u:%02u", static_cast<unsigned>(t.tm_mday),
           kMonthNames[t.tm_mon % 12], static_cast<unsigned>(t.tm_year % 100),
           static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min),
           static_cast<unsigned>(t.tm_sec));
}

}  // namespace glomby
