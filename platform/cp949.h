// Code page 949 and UTF-8, converted with iconv (the Windows code page; Qt's decoder of that
// name is a different table).
#pragma once
#include <string>
#include <string_view>

namespace qov::platform {

// CP949 bytes to UTF-8. A byte that does not start a valid character (a double-byte character
// cut short, say) becomes U+FFFD and conversion goes on; *exact, when given, tells whether that
// never happened.
std::string Cp949ToUtf8(std::string_view cp949, bool* exact = nullptr);

// UTF-8 to CP949. A character CP949 cannot hold, or invalid UTF-8, becomes '?'; *exact, when
// given, tells whether that never happened.
std::string Utf8ToCp949(std::string_view utf8, bool* exact = nullptr);

// ISO 8859-1 (the X11 STRING type) to UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);

}  // namespace qov::platform
