/*
 * Counts calls to the log-folder test hook; TakeLogFolderLookUps returns the count and resets it.
 */
#include "tests/hostlink/LogFolderLookUps.h"

#include <atomic>

#include "qovdll/core/LogFolderHook.h"

namespace {
std::atomic<int> gLookUps{0};
}  // namespace

void qov::testing::OnLogFolderLookUp() noexcept { gLookUps.fetch_add(1); }

int qov::test::TakeLogFolderLookUps() { return gLookUps.exchange(0); }
