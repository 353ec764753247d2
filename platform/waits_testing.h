// Test-only seam: scales every fixed wait by permille / 1000. Never include this from shipped code.
#pragma once
#include <cstdint>

namespace qov::platform::testing {

void SetWaitScalePermille(uint32_t permille);

// Restores the previous scale when it goes out of scope.
class ScopedWaitScale {
 public:
  explicit ScopedWaitScale(uint32_t permille);
  ~ScopedWaitScale();
  ScopedWaitScale(const ScopedWaitScale&) = delete;
  ScopedWaitScale& operator=(const ScopedWaitScale&) = delete;

 private:
  uint32_t previous_;
};

}  // namespace qov::platform::testing
