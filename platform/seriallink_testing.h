// Test-only seam of the serial link. Never include this from shipped code.
#pragma once

namespace qov::platform::testing {

// The next SerialLink::Open finds that its reader thread cannot be started (std::system_error).
void FailNextReaderStart();

}  // namespace qov::platform::testing
