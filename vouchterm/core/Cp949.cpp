#include "vouchterm/core/Cp949.h"

#include <iconv.h>

#include <cerrno>

namespace qov::vouchterm {
namespace {

// Converts with iconv, replacing what cannot be converted and skipping the bytes it spans.
std::string Convert(const std::string& in, const char* to, const char* from, const std::string& replacement) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char buf[1024];
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = ::iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, sizeof buf - ol);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a character cut at the end): replace one input byte, or for UTF-8
    // input the whole sequence it starts, and go on.
    size_t skip = 1;
    if (std::string(from) == "UTF-8") {
      while (skip < il && (static_cast<unsigned char>(ip[skip]) & 0xC0) == 0x80) ++skip;
    }
    out += replacement;
    ip += skip;
    il -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string Cp949ToUtf8(const std::string& cp949) { return Convert(cp949, "UTF-8", "CP949", "\xEF\xBF\xBD"); }

std::string Utf8ToCp949(const std::string& utf8) { return Convert(utf8, "CP949", "UTF-8", "?"); }

}  // namespace qov::vouchterm
