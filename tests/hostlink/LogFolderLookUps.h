// Counts the daily log's folder look-ups through the log's test-only hook: a test program that
// links LogFolderLookUps.cpp gets this definition of the hook in place of the library's empty one.
#pragma once

namespace qov::test {

// Look-ups since the last call; the count starts again at 0.
int TakeLogFolderLookUps();

}  // namespace qov::test
