#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/clock_testing.h"

namespace qov::platform {
namespace {
std::atomic<int64_t> gShiftSeconds{0};
}  // namespace

namespace testing {
void SetClockShiftSeconds(int64_t seconds) { gShiftSeconds.store(seconds); }
}  // namespace testing

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  timespec rem{};
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

LocalTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t secs =
      ts.tv_sec + static_cast<time_t>(gShiftSeconds.load(std::memory_order_relaxed));
  // The local time of a second is worked out once per thread: the C library's conversion takes
  // a process-wide lock, and the log asks for it twice a line from every thread.
  thread_local time_t tSecs = -1;
  thread_local tm tParts{};
  if (secs != tSecs) {
    localtime_r(&secs, &tParts);
    tSecs = secs;
  }
  const tm& parts = tParts;
  return LocalTime{parts.tm_year + 1900,
                   parts.tm_mon + 1,
                   parts.tm_mday,
                   parts.tm_hour,
                   parts.tm_min,
                   parts.tm_sec,
                   static_cast<int>(ts.tv_nsec / 1000000L)};
}

}  // namespace qov::platform
