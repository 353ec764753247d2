// Test-only seam: the random part of ReplaceFile's temporary names. Never include this from
// shipped code.
#pragma once
#include <string>

namespace qov::platform::testing {

// source(attempt) gives the part for each attempt of one ReplaceFile call (0, 1, ...) instead
// of the random one; a null source restores the random part.
using TempNameSource = std::string (*)(int attempt);
void SetTempNameSource(TempNameSource source);

// The temporary file that ReplaceFile(target, ...) tries for a given part.
std::string TemporaryPathFor(const std::string& target, const std::string& part);

}  // namespace qov::platform::testing
