#include "platform/cp949.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace qov::platform {
namespace {

// UTF-8 to another code with iconv, replacing what cannot be converted and skipping the bytes it
// spans.
std::string FromUtf8(std::string_view in, const char* to, const char* replacement, bool* exact) {
  if (exact != nullptr) *exact = true;
  iconv_t cd = ::iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (exact != nullptr) *exact = false;
    return std::string(in);
  }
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
    // EILSEQ or EINVAL (a sequence cut at the end): replace the sequence it starts and go on,
    // never past the end of the input.
    out += replacement;
    if (exact != nullptr) *exact = false;
    if (il == 0) break;
    size_t skip = 1;
    while (skip < il && (static_cast<unsigned char>(ip[skip]) & 0xC0) == 0x80) ++skip;
    ip += skip;
    il -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  return out;
}

// Whether a byte can start a double-byte CP949 character.
bool IsCp949Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

// glibc's CP949 decoder reports some invalid pairs only after it has consumed both bytes, so
// where an error lies cannot be read from iconv's pointers. The text is cut into characters
// here instead (a lead byte and the byte after it, or one byte) and each is converted on its
// own: a character that does not convert becomes U+FFFD for its first byte only, and the next
// byte starts the next character, as the Windows code page reads a broken pair.
std::string Cp949ToUtf8(std::string_view cp949, bool* exact) {
  if (exact != nullptr) *exact = true;
  iconv_t cd = ::iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (exact != nullptr) *exact = false;
    return std::string(cp949);
  }
  std::string out;
  out.reserve(cp949.size() + cp949.size() / 2);
  for (size_t i = 0; i < cp949.size();) {
    const unsigned char c = static_cast<unsigned char>(cp949[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t len = (IsCp949Lead(c) && i + 1 < cp949.size()) ? 2 : 1;
    char unit[2] = {cp949[i], len == 2 ? cp949[i + 1] : '\0'};
    char* ip = unit;
    size_t il = len;
    char buf[8];
    char* op = buf;
    size_t ol = sizeof buf;
    if (::iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) {
      out.append(buf, sizeof buf - ol);
      i += len;
      continue;
    }
    out += "\xEF\xBF\xBD";
    if (exact != nullptr) *exact = false;
    ++i;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  return out;
}

std::string Utf8ToCp949(std::string_view utf8, bool* exact) {
  return FromUtf8(utf8, "CP949", "?", exact);
}

void MendCp949Cut(char* bytes, size_t len) {
  if (bytes == nullptr || len == 0) return;
  // A lead byte takes the byte after it, whatever that is: a byte that cannot be a second byte
  // lies below 0x81 and is never a lead byte either, so the pairs after a broken one stay.
  size_t i = 0;
  while (i + 1 < len) i += IsCp949Lead(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
  if (i == len - 1 && IsCp949Lead(static_cast<unsigned char>(bytes[i]))) bytes[i] = ' ';
}

std::string Cp949Cut(std::string_view text, size_t width) {
  std::string cut(text.substr(0, width));
  MendCp949Cut(cut.data(), cut.size());
  return cut;
}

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
