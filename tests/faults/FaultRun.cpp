/*
 * Puts a call through each of its allocation failures in turn. A first run without any failure
 * must give the expected normal outcome and supplies the log lines that count as known. Then, for
 * n = 1, 2 and so on, the nth allocation is armed and the outcome must be normal or a listed
 * failure, every log line must be known, and a following unfailed run must be normal again. Every
 * run starts from arrange() and a removed log. The loop ends at the first n whose armed allocation
 * never came.
 */
#include "tests/faults/FaultRun.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "tests/faults/FailingNew.h"

namespace qov::test {

namespace {

// More runs than any call makes allocations: a call that still fails after them loops.
constexpr long kMostRuns = 5000;

// The buffers for a message: their bytes up to the run of one byte that fills their end.
std::string Shown(const std::string& outputs) {
  // Cuts off the run of the last byte but keeps at least one byte. "ab" followed by three zero
  // bytes shows as "ab" and 3 bytes of 0; "aaa" shows as "a" and 2 bytes of 97; empty shows as ""
  // and 0 bytes of 0.
  size_t end = outputs.size();
  while (end > 1 && outputs[end - 1] == outputs.back()) --end;
  return ::testing::PrintToString(outputs.substr(0, end)) + " and " +
         std::to_string(outputs.size() - end) + " bytes of " +
         std::to_string(static_cast<unsigned char>(outputs.empty() ? 0 : outputs.back()));
}

// The same call's outcome, told in a message.
::testing::AssertionResult Same(const char*, const char*, const CallOutcome& got,
                                const CallOutcome& want) {
  // A formatter for EXPECT_PRED_FORMAT2. The two expression texts go unused.
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "result " << got.result << " (not " << want.result << "), buffers "
         << Shown(got.outputs) << "\n  not " << Shown(want.outputs);
}

bool Known(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// Splits the log at each CRLF. Every line must be a bracketed timestamp followed by bracketed
// text, and the texts are returned in order. A missing log gives no texts.
std::vector<std::string> WholeLogTexts(const TempRoot& root) {
  const std::string log = FileExists(root.TodaysLog()) ? ReadFile(root.TodaysLog()) : "";
  static const std::regex line(R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{1,3}\]\[([^]*)\])");
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the log ends in half a line: " << log.substr(at);
      break;
    }
    const std::string one = log.substr(at, end - at);
    std::smatch m;
    if (std::regex_match(one, m, line))
      texts.push_back(m[1]);
    else
      ADD_FAILURE() << "a log line without the log's shape: " << one;
    // Skips the two bytes of the CRLF.
    at = end + 2;
  }
  return texts;
}

void ClearLog(const TempRoot& root) { std::remove(root.TodaysLog().c_str()); }

// Returns how many allocations the call makes, or 0 when the unfailed reference run already goes
// wrong.
int FailEveryAllocation(const ExportRun& run, const TempRoot& root) {
  run.arrange();
  ClearLog(root);
  CallOutcome reference;
  reference.result = run.call();
  reference.outputs = run.outputs();
  EXPECT_PRED_FORMAT2(Same, reference, run.normal) << "the call without a failure";
  std::vector<std::string> known = WholeLogTexts(root);
  known.insert(known.end(), run.failureLog.begin(), run.failureLog.end());
  // HasFailure covers the whole test so far, not just this call.
  if (::testing::Test::HasFailure()) return 0;

  for (long n = 1; n <= kMostRuns; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
    run.arrange();
    ClearLog(root);
    CallOutcome got;
    FailNthAllocation(n);
    got.result = run.call();
    // Disarmed right after the call, so outputs() and the checks below allocate without any
    // failure.
    const bool failed = StopFailingAllocations();
    got.outputs = run.outputs();
    // The armed allocation never came, so the call makes n - 1 allocations, each of which has now
    // failed once.
    if (!failed) {
      EXPECT_PRED_FORMAT2(Same, got, run.normal) << "the first call without a failure";
      std::printf("%s: %ld allocations of the calling thread, each failed in turn\n",
                  run.name.c_str(), n - 1);
      return static_cast<int>(n - 1);
    }
    // A normal outcome is accepted too, since the call may absorb the failure.
    if (!(got == run.normal)) {
      const bool documented =
          std::find(run.failures.begin(), run.failures.end(), got) != run.failures.end();
      EXPECT_TRUE(documented) << "result " << got.result << ", buffers " << Shown(got.outputs)
                              << "\n  neither the normal outcome nor a failure's";
    }
    for (const std::string& text : WholeLogTexts(root))
      EXPECT_TRUE(Known(known, text)) << "a log line no call writes: " << text;

    // The next call, without a failure, finds the device, the socket and the lock free.
    run.arrange();
    ClearLog(root);
    CallOutcome next;
    next.result = run.call();
    next.outputs = run.outputs();
    EXPECT_PRED_FORMAT2(Same, next, run.normal) << "the call after the failure";
    // Stops at the first n that left a failure, so one fault is not reported thousands of times.
    if (::testing::Test::HasFailure()) return static_cast<int>(n);
  }
  ADD_FAILURE() << "the call still met a failing allocation after " << kMostRuns << " runs";
  return static_cast<int>(kMostRuns);
}

// The same loop without a reference run or log checks. check learns whether the armed allocation
// fired, and the count of allocations is returned when it did not.
int FailEachAllocationOf(const std::function<void()>& body,
                         const std::function<void(bool failed)>& check) {
  for (long n = 1; n <= kMostRuns; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
    FailNthAllocation(n);
    body();
    const bool failed = StopFailingAllocations();
    check(failed);
    if (!failed) return static_cast<int>(n - 1);
    if (::testing::Test::HasFailure()) return static_cast<int>(n);
  }
  ADD_FAILURE() << "the call still met a failing allocation after " << kMostRuns << " runs";
  return static_cast<int>(kMostRuns);
}

}  // namespace qov::test
