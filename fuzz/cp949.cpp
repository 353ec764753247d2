// The CP949 conversions on any bytes: both directions, the pad's zero-terminated variant, and
// what must hold whatever the input: the screen text is valid UTF-8, and an exact conversion
// goes back to the same bytes. A fixed-width cut keeps its width, changes at most its last byte
// (a lead byte, to a space) and never ends in the first byte of a pair.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp949.h"
#include "qovdll/pad/PadDialogResult.h"

namespace {

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool exact = false;
  const std::string utf8 = qov::platform::Cp949ToUtf8(bytes, &exact);
  if (!ValidUtf8(utf8)) std::abort();
  if (exact && qov::platform::Utf8ToCp949(utf8) != bytes) std::abort();

  // The same bytes read as UTF-8 typed by a user.
  bool exactBack = false;
  const std::string cp949 = qov::platform::Utf8ToCp949(bytes, &exactBack);
  if (exactBack && qov::platform::Cp949ToUtf8(cp949) != bytes) std::abort();

  // The pad's titles: the text up to its first zero.
  const std::string title = qov::pad::PadTextToUtf8(bytes.c_str());
  if (title != qov::platform::Cp949ToUtf8(bytes.c_str())) std::abort();

  const size_t width = size / 2;
  const std::string cut = qov::platform::Cp949Cut(bytes, width);
  if (cut.size() != std::min(width, size)) std::abort();
  if (!cut.empty()) {
    const size_t last = cut.size() - 1;
    if (cut.compare(0, last, bytes, 0, last) != 0) std::abort();
    const unsigned char was = static_cast<unsigned char>(bytes[last]);
    if (cut[last] != bytes[last] && !(cut[last] == ' ' && was >= 0x81 && was <= 0xFE)) std::abort();
    size_t i = 0;
    while (i < last) {
      const unsigned char c = static_cast<unsigned char>(cut[i]);
      i += c >= 0x81 && c <= 0xFE ? 2 : 1;
    }
    const unsigned char end = static_cast<unsigned char>(cut[last]);
    if (i == last && end >= 0x81 && end <= 0xFE) std::abort();
  }
  return 0;
}
