// The description of an error number as the system shows it to a person: English, free of the
// locale, so that it can stand inside a CP949 text.
#pragma once
#include <string>

namespace qov::platform {

// "No such file or directory" for ENOENT; "error N" for a number the C library does not know.
std::string ErrorDescription(int error);

}  // namespace qov::platform
