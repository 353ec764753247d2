// One device, one call at a time, served in the order the callers came. Each caller draws a
// ticket and runs when its number comes up, so a thread that calls again the moment its call
// has ended lines up behind the callers already waiting instead of passing them: a waiting call
// blocks for at most the calls that came before it. The pad, the card reader and the payment
// terminal each keep one.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace qov {

class DeviceTurns {
 public:
  DeviceTurns() = default;
  DeviceTurns(const DeviceTurns&) = delete;
  DeviceTurns& operator=(const DeviceTurns&) = delete;

  // Waits for the caller's turn and returns true. When the device is held and refuse(holder)
  // is true for the holding call's thread, returns false at once without a turn: for a caller
  // that would wait for itself.
  bool Take(const std::function<bool(std::thread::id holder)>& refuse = nullptr);
  // Ends the turn taken with Take; the next caller in line runs.
  void Give();
  // Callers lined up behind the call that holds the device.
  int Waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t nextTicket_ = 0;  // the ticket the next caller draws
  uint64_t serving_ = 0;     // the ticket whose call runs, or runs next
  bool held_ = false;
  std::thread::id holder_;
};

// A turn for the life of the object (Held() false when it was refused).
class DeviceTurn {
 public:
  explicit DeviceTurn(DeviceTurns& turns,
                      const std::function<bool(std::thread::id holder)>& refuse = nullptr)
      : turns_(turns), held_(turns.Take(refuse)) {}
  ~DeviceTurn() {
    if (held_) turns_.Give();
  }
  DeviceTurn(const DeviceTurn&) = delete;
  DeviceTurn& operator=(const DeviceTurn&) = delete;
  bool Held() const { return held_; }

 private:
  DeviceTurns& turns_;
  bool held_;
};

}  // namespace qov
