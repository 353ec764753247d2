// The one-device lock the pad, the card reader and the payment terminal share: callers are
// served in the order they came, also when the holder calls again the moment it is done, and
// a caller that would wait for itself is turned away without a turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qovdll/core/DeviceTurns.h"

namespace {

using qov::DeviceTurn;
using qov::DeviceTurns;

// Waits (bounded) until count callers are lined up behind the holder.
bool LinedUp(const DeviceTurns& turns, int count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (turns.Waiting() != count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(DeviceTurns, CallersAreServedInTheOrderTheyCame) {
  DeviceTurns turns;
  std::mutex mu;
  std::vector<std::string> served;
  auto record = [&](const std::string& who) {
    std::lock_guard<std::mutex> lock(mu);
    served.push_back(who);
  };
  ASSERT_TRUE(turns.Take());
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      DeviceTurn turn(turns);
      ASSERT_TRUE(turn.Held());
      record("waiter" + std::to_string(i));
    });
    EXPECT_TRUE(LinedUp(turns, i + 1));  // no early return: every thread is joined
  }
  // The holder is done and calls again at once: it lines up behind the three.
  turns.Give();
  {
    DeviceTurn again(turns);
    record("holder again");
  }
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(served, (std::vector<std::string>{"waiter0", "waiter1", "waiter2", "holder again"}));
  EXPECT_EQ(turns.Waiting(), 0);
}

TEST(DeviceTurns, ACallerThatWouldWaitForItselfGetsNoTurn) {
  DeviceTurns turns;
  const std::thread::id self = std::this_thread::get_id();
  ASSERT_TRUE(turns.Take());
  // The same thread again, under the rule: turned away at once, having been shown the holder.
  std::thread::id seen;
  EXPECT_FALSE(turns.Take([&](std::thread::id holder) {
    seen = holder;
    return holder == self;
  }));
  EXPECT_EQ(seen, self);
  EXPECT_EQ(turns.Waiting(), 0);
  // Another thread under its own such rule is no self-wait: it waits for its turn, which comes
  // only when the holder gives its own (being turned away took nothing from it).
  std::atomic<bool> ran{false};
  std::thread other([&] {
    const std::thread::id me = std::this_thread::get_id();
    DeviceTurn turn(turns, [me](std::thread::id holder) { return holder == me; });
    ran = turn.Held();
  });
  EXPECT_TRUE(LinedUp(turns, 1));
  EXPECT_FALSE(ran.load());
  turns.Give();
  other.join();
  EXPECT_TRUE(ran.load());
  // With the device free the rule is not asked: the turn is taken.
  bool asked = false;
  EXPECT_TRUE(turns.Take([&](std::thread::id) { return asked = true; }));
  EXPECT_FALSE(asked);
  turns.Give();
}

}  // namespace
