/*
 * Tests whether a message's date text has the fixed 19-character shape and builds such text from
 * numbers. Dispatch runs the test first and, when it fails, overwrites the text with the current
 * local time, which also updates the run's stored time.
 */
#include "gateway/news/date_check.h"

#include <cstring>

#include "gateway/run/run.h"
#include "platform/clock.h"
#include "platform/decimal.h"

namespace glomby {

bool is_fts_date(const char* t) {
  // d = digit, a = letter, ' ' = blank, ':' = colon
  static const char kShape[] = "dd aaa dd  dd:dd:dd";
  // A text that is too short fails at its zero byte, so nothing beyond that is read. Only the
  // shape counts: "99 xxx 99  99:99:99" passes.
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

void format_fts_date(char out[20], unsigned day, const char* month, unsigned year, unsigned hour,
                     unsigned minutes, unsigned seconds) {
  char text[80];  // five numbers of up to ten digits and the rest
  size_t n = platform::put_decimal(text, day, 2);
  text[n++] = ' ';
  // A short month name is padded on the left, as %3.3s does.
  const size_t month_length = strnlen(month, 3);
  for (size_t i = month_length; i < 3; ++i) text[n++] = ' ';
  memcpy(text + n, month, month_length);
  n += month_length;
  text[n++] = ' ';
  n += platform::put_decimal(text + n, year, 2);
  text[n++] = ' ';
  text[n++] = ' ';
  n += platform::put_decimal(text + n, hour, 2);
  text[n++] = ':';
  n += platform::put_decimal(text + n, minutes, 2);
  text[n++] = ':';
  n += platform::put_decimal(text + n, seconds, 2);
  // Wider numbers lengthen the text: day 100 makes 20 characters, and the last digit of the
  // seconds is dropped.
  const size_t kept = n < 19 ? n : 19;
  memcpy(out, text, kept);
  out[kept] = '\0';
}

void make_current_date(Run& run, char out[20]) {
  run.now_time = platform::clock_now();
  struct tm t = platform::local_time(run.now_time);
  // tm_year counts from 1900, so 2005 arrives as 105 and is written "05".
  format_fts_date(out, static_cast<unsigned>(t.tm_mday), platform::kMonthNames[t.tm_mon % 12],
                  static_cast<unsigned>(t.tm_year % 100), static_cast<unsigned>(t.tm_hour),
                  static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec));
}

}  // namespace glomby
