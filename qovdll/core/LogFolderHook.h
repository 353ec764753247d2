// Test-only hook of the daily log: called once for each look-up of its folder (the folder's
// name resolved and the folder made or checked). The library's own definition does nothing; a
// test that counts links a definition of its own (tests/hostlink/LogFolderLookUps.cpp). Only
// Log.cpp and tests include this.
#pragma once

namespace qov::testing {

void OnLogFolderLookUp() noexcept;

}  // namespace qov::testing
