// Tick count, sleep and local time, as the Windows code expects them.
#pragma once
#include <cstdint>

namespace qov::platform {

// Milliseconds of CLOCK_MONOTONIC, wrapping as an unsigned 32-bit count.
uint32_t TickCount();

// Sleeps for the given milliseconds, resuming after signals.
void SleepMs(uint32_t ms);

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

// The local wall-clock time with its milliseconds.
LocalTime Now();

}  // namespace qov::platform
