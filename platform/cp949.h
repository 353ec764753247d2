// Code page 949 and UTF-8, converted with iconv (the Windows code page; Qt's decoder of that
// name is a different table).
#pragma once
#include <cstddef>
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

// Mends a fixed-width cut of CP949 bytes (the first len bytes of a text, or of a field that
// starts on a character): when its last byte is a lead byte (0x81-0xFE) that begins a
// double-byte character, read from the first byte on, that byte becomes a space, so that the
// cut keeps its width and ends on a whole character.
void MendCp949Cut(char* bytes, size_t len);

// The first width bytes of text (all of it when it is shorter), mended as above.
std::string Cp949Cut(std::string_view text, size_t width);

// ISO 8859-1 (the X11 STRING type) to UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);

}  // namespace qov::platform
