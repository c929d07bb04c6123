/*
 * Seconds since 1970 are kept in 32 unsigned bits, enough until 2106, and widened to time_t before
 * the reentrant localtime_r splits them into fields.
 */
#include "platform/clock.h"

#include <unistd.h>

namespace platform {

uint32_t clock_now() { return static_cast<uint32_t>(time(nullptr)); }

struct tm local_time(uint32_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm fields {};
  localtime_r(&t, &fields);
  return fields;
}

void wait_one_second() { sleep(1); }

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace platform
