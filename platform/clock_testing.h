// Test-only seam: moves the local time that Now() reports. Never include this from shipped code.
#pragma once
#include <cstdint>

namespace qov::platform::testing {

// Now() reports the wall-clock time plus this many seconds (0: the real time).
void SetClockShiftSeconds(int64_t seconds);

}  // namespace qov::platform::testing
