// Shared by the DES, card-encryption and key-file tests: a key file in a private root, and
// bytes placed at the very end of a readable page so that reading one byte too far faults.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/TestSupport.h"

namespace qov::test {

inline const std::string kTestCardKey = "7A3F19C4E5082BD6";

inline std::string KeyFileText(const std::string& cardKey1) {
  return "[CardKeys]\r\n0=0000000000000000\r\n1=" + cardKey1 +
         "\r\n2=FFFFFFFFFFFFFFFF\r\n[SignKey]\r\nKey=" + "0123456789ABCDEF\r\n";
}

// Two pages, the second one inaccessible: At(bytes) copies bytes so that they end exactly at
// the boundary.
class GuardedBytes {
 public:
  GuardedBytes() {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* p =
        ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = static_cast<char*>(p);
    ::mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~GuardedBytes() { ::munmap(base_, 2 * page_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  char* At(const std::string& bytes) {
    char* start = base_ + page_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
  }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

// A private root with the key file at its default place ($QOV_ROOT/keys.ini, mode 0600) and
// QOV_KEYS unset, restored afterwards.
class KeyFileTest : public ::testing::Test {
 public:
  KeyFileTest() {
    if (const char* k = std::getenv("QOV_KEYS")) hadKeys_ = true, oldKeys_ = k;
    ::unsetenv("QOV_KEYS");
    WriteKeys(KeyFileText(kTestCardKey));
  }
  ~KeyFileTest() override {
    if (hadKeys_)
      ::setenv("QOV_KEYS", oldKeys_.c_str(), 1);
    else
      ::unsetenv("QOV_KEYS");
  }
  std::string KeyPath() const { return root_.root() + "/keys.ini"; }
  void WriteKeys(const std::string& text, int mode = 0600) { WriteFile(KeyPath(), text, mode); }

 protected:
  TempRoot root_;
  bool hadKeys_ = false;
  std::string oldKeys_;
};

}  // namespace qov::test
