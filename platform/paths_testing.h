// Test-only seam: the password database's answer for the profile folder. Never include this
// from shipped code.
#pragma once
#include <string>

namespace qov::platform::testing {

// source(uid, &home) answers in place of the database: true with the entry's home folder,
// false for a uid without an entry. A null source restores the database.
using PasswdHomeSource = bool (*)(unsigned uid, std::string* home);
void SetPasswdHomeSource(PasswdHomeSource source);

}  // namespace qov::platform::testing
