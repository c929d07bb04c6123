// Calendar time, local time and the one-second wait of the retry loops.
#pragma once
#include <cstdint>
#include <ctime>

namespace platform {

uint32_t clock_now();
struct tm local_time(uint32_t seconds);
void wait_one_second();

}  // namespace platform
