// Fixed waits of the system (host time-outs, pauses) go through ScaledWait, so that the test
// build can shorten them. The shipped library never changes the scale: the setter lives in
// waits_testing.h, which only tests include, and nothing reads it from the environment.
#pragma once
#include <cstdint>

namespace qov::platform {

// The given fixed wait in milliseconds, after the test build's scale (1 in the shipped library).
uint32_t ScaledWait(uint32_t ms);

}  // namespace qov::platform
