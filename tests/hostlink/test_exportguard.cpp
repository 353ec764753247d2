#include "qovdll/core/ExportGuard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Records the order in which a hold, a body, a clean-up and a release happen.
struct Trace {
  std::vector<std::string> steps;
};

class Held {
 public:
  explicit Held(Trace& trace) : trace_(trace) { trace_.steps.push_back("hold"); }
  ~Held() { trace_.steps.push_back("release"); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Trace& trace_;
};

TEST(ExportGuard, BodyResultPassesAndNoCleanUpRuns) {
  int cleanUps = 0;
  EXPECT_EQ(7, qov::GuardExport(
                   -2, [&] { ++cleanUps; }, [] { return 7; }));
  EXPECT_EQ(0, cleanUps);
}

TEST(ExportGuard, AnyExceptionGivesTheFailureAfterTheCleanUp) {
  Trace trace;
  auto cleanUp = [&] { trace.steps.push_back("clean"); };
  auto failure = [&] {
    trace.steps.push_back("fail");
    return -3;
  };
  EXPECT_EQ(-3, qov::GuardExport(failure, cleanUp, []() -> int { throw std::bad_alloc(); }));
  EXPECT_EQ(-3, qov::GuardExport(failure, cleanUp, []() -> int { throw 5; }));
  EXPECT_EQ((std::vector<std::string>{"clean", "fail", "clean", "fail"}), trace.steps);
  EXPECT_EQ(-2, qov::GuardExport(
                    -2, [] {}, []() -> int { throw std::runtime_error("x"); }));
}

// The clean-up of a held export runs before the device is given back, so a second caller
// never finds the link of a call that failed.
TEST(ExportGuard, HeldCleanUpRunsBeforeTheRelease) {
  Trace trace;
  const int result =
      qov::GuardHeldExport([&] { return Held(trace); }, -4, [&] { trace.steps.push_back("clean"); },
                           [&](Held&) -> int {
                             trace.steps.push_back("body");
                             throw std::bad_alloc();
                           });
  EXPECT_EQ(-4, result);
  EXPECT_EQ((std::vector<std::string>{"hold", "body", "clean", "release"}), trace.steps);
}

// A clean-up that fails in turn still leaves the caller the failure result, never a terminate.
TEST(ExportGuard, ACleanUpThatThrowsStillGivesTheFailure) {
  EXPECT_EQ(-2, qov::GuardExport(
                    -2, []() { throw std::bad_alloc(); }, []() -> int { throw std::bad_alloc(); }));
}

TEST(ExportGuard, AHoldThatFailsGivesTheFailureWithoutCleanUp) {
  int cleanUps = 0, bodies = 0;
  const int result = qov::GuardHeldExport(
      []() -> Held {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      },
      -3, [&] { ++cleanUps; }, [&](Held&) { return ++bodies; });
  EXPECT_EQ(-3, result);
  EXPECT_EQ(0, cleanUps);
  EXPECT_EQ(0, bodies);
}

}  // namespace
