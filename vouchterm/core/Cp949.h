// Conversion at the screen: CP949 bytes to UTF-8 for display, UTF-8 typed text to CP949.
#pragma once
#include <string>

namespace qov::vouchterm {

// CP949 to UTF-8. A byte that does not start a valid character (a double-byte character cut
// by a byte window, say) becomes U+FFFD; conversion goes on after it.
std::string Cp949ToUtf8(const std::string& cp949);

// UTF-8 to CP949; a character CP949 cannot hold (or invalid UTF-8) becomes '?'.
std::string Utf8ToCp949(const std::string& utf8);

}  // namespace qov::vouchterm
