#include "platform/cp949.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace qov::platform {
namespace {

// Converts with iconv, replacing what cannot be converted and skipping the bytes it spans.
std::string Convert(std::string_view in, const char* to, const char* from, const char* replacement,
                    bool* exact) {
  if (exact != nullptr) *exact = true;
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (exact != nullptr) *exact = false;
    return std::string(in);
  }
  const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
  std::string out;
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char buf[1024];
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = ::iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, sizeof buf - ol);
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL (a character cut at the end): replace one input byte, or for UTF-8
    // input the whole sequence it starts, and go on.
    size_t skip = 1;
    if (fromUtf8)
      while (skip < il && (static_cast<unsigned char>(ip[skip]) & 0xC0) == 0x80) ++skip;
    out += replacement;
    if (exact != nullptr) *exact = false;
    ip += skip;
    il -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949, bool* exact) {
  return Convert(cp949, "UTF-8", "CP949", "\xEF\xBF\xBD", exact);
}

std::string Utf8ToCp949(std::string_view utf8, bool* exact) { return Convert(utf8, "CP949", "UTF-8", "?", exact); }

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char ch : latin1) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace qov::platform
