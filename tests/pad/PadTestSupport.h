// Shared by the pad tests: byte texts written as hex, and a private root with a key file.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

namespace qov::test {

// "02 00 04 A0" -> the bytes.
inline std::string Hex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

inline std::string ToHex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

inline const std::string kTestSignKey = "0123456789ABCDEF";

// A private root ($HOME, $QOV_ROOT) with the key file at its default place and QOV_KEYS unset.
class PadRootTest : public ::testing::Test {
 public:
  PadRootTest() {
    if (const char* k = std::getenv("QOV_KEYS")) hadKeys_ = true, oldKeys_ = k;
    ::unsetenv("QOV_KEYS");
    WriteKeys(kTestSignKey);
  }
  ~PadRootTest() override {
    if (hadKeys_)
      ::setenv("QOV_KEYS", oldKeys_.c_str(), 1);
    else
      ::unsetenv("QOV_KEYS");
  }
  std::string KeyPath() const { return root_.root() + "/keys.ini"; }
  void WriteKeys(const std::string& signKey) {
    WriteFile(KeyPath(), "[CardKeys]\r\n1=7A3F19C4E5082BD6\r\n[SignKey]\r\nKey=" + signKey + "\r\n",
              0600);
  }
  void RemoveKeys() { std::remove(KeyPath().c_str()); }

 protected:
  TempRoot root_;
  bool hadKeys_ = false;
  std::string oldKeys_;
};

}  // namespace qov::test
