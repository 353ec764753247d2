#include "qovdll/core/DeviceTurns.h"

namespace qov {

bool DeviceTurns::Take(const std::function<bool(std::thread::id holder)>& refuse) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_ && refuse && refuse(holder_)) return false;
  const uint64_t ticket = nextTicket_++;
  turn_.wait(lock, [&] { return serving_ == ticket; });
  held_ = true;
  holder_ = std::this_thread::get_id();
  return true;
}

void DeviceTurns::Give() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    holder_ = std::thread::id();
    ++serving_;
  }
  // Every waiter looks at the number; only the one whose ticket it is goes on.
  turn_.notify_all();
}

int DeviceTurns::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(nextTicket_ - serving_) - (held_ ? 1 : 0);
}

}  // namespace qov
