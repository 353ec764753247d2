/*
 * One process-wide scale in permille, 1000 by default, multiplies every fixed wait; only the
 * testing setter and the scoped guard change it, and the guard restores the value it found.
 */
#include "platform/waits.h"

#include <atomic>

#include "platform/waits_testing.h"

namespace qov::platform {
namespace {
std::atomic<uint32_t> gWaitScalePermille{1000};
}

uint32_t ScaledWait(uint32_t ms) {
  uint64_t scaled =
      static_cast<uint64_t>(ms) * gWaitScalePermille.load(std::memory_order_relaxed) / 1000u;
  // A nonzero wait never rounds to 0: 5 ms at permille 100 gives 0, kept as 1.
  if (scaled == 0 && ms != 0) scaled = 1;
  return static_cast<uint32_t>(scaled);
}

namespace testing {

void SetWaitScalePermille(uint32_t permille) {
  gWaitScalePermille.store(permille == 0 ? 1 : permille);
}

ScopedWaitScale::ScopedWaitScale(uint32_t permille) : previous_(gWaitScalePermille.load()) {
  SetWaitScalePermille(permille);
}
ScopedWaitScale::~ScopedWaitScale() { gWaitScalePermille.store(previous_); }

}  // namespace testing
}  // namespace qov::platform
