// Runs one export call again and again with the calling thread's nth allocation failing, for
// n = 1, 2, ... until a run in which none failed, and checks every run: the export gives its
// normal result with its normal output (the failure was absorbed: a log line dropped) or one of
// its failure outcomes; the caller's buffers hold either of those whole, never a part; the log
// has only whole lines, each one the call writes; and the next call, without a failure, gives
// the normal result and output again (nothing of the device, the socket or the lock is held).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace qov::test {

// What a call gives back: its result and every byte of the caller's buffers after it.
struct CallOutcome {
  int result = 0;
  std::string outputs;
  bool operator==(const CallOutcome& o) const { return result == o.result && outputs == o.outputs; }
};

// One export as a cashier program calls it. arrange readies the device for one normal call
// and fills the caller's buffers with a sentinel; call makes the call alone (it must allocate
// nothing of its own); outputs reads the buffers afterwards.
struct ExportRun {
  std::string name;  // for the count of allocations the test prints
  std::function<void()> arrange;
  std::function<int()> call;
  std::function<std::string()> outputs;
  CallOutcome normal;                   // the call without a failure
  std::vector<CallOutcome> failures;    // what a failure inside may end it with
  std::vector<std::string> failureLog;  // log texts a failure may write besides the normal ones
};

// The texts of the day's log lines. A line without the log's whole shape (stamp, text, closing
// bracket, CR LF) is a fault, reported through ADD_FAILURE.
std::vector<std::string> WholeLogTexts(const TempRoot& root);

// Removes the day's log file, so that the next call's lines stand alone.
void ClearLog(const TempRoot& root);

// The checks above over every allocation of the call; returns the number of runs in which an
// allocation failed, and prints it. A run that breaks a check ends the loop.
int FailEveryAllocation(const ExportRun& run, const TempRoot& root);

// For calls that are not exports (the log, the trace): runs body with allocation n failing
// for n = 1, 2, ... until a run in which none failed, and check(failed) after each run.
// Returns the number of runs in which an allocation failed.
int FailEachAllocationOf(const std::function<void()>& body,
                         const std::function<void(bool failed)>& check);

}  // namespace qov::test
