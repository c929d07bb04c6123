// Calendar time, local time and the one-second wait of the retry loops.
#pragma once
#include <cstdint>
#include <ctime>

namespace platform {

uint32_t clock_now();
struct tm local_time(uint32_t seconds);
// "Jan" to "Dec", the English abbreviations that FidoNet dates and the log
// use whatever the locale, indexed by tm_mon.
extern const char* const kMonthNames[12];
void wait_one_second();

}  // namespace platform
