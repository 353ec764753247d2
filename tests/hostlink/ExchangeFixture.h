// Runs QOVDataProcPos against a scripted host on 127.0.0.1 with the fixed waits at a tenth.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/waits_testing.h"
#include "qovdll/hostlink/HostExchange.h"
#include "tests/support/TestSupport.h"
#include "tools/scripthost/ScriptedHost.h"

namespace qov::test {

inline const std::string kEnq3 = "\x05\x05\x05";
inline const std::string kNak = "\x15";
inline const std::string kEot = "\x04";
inline const std::string kAckEot = "\x06\x04";

// A cashier-style request: STX, header, FS, type, FS, fields, ETX.
inline std::string Request(const std::string& type, const std::string& fields = "F2\x1c"
                                                                                "F3") {
  return "\x02"
         "HDR1\x1c" +
         type + "\x1c" + fields + "\x03";
}
inline std::string WithCheckByte(const std::string& text) {
  return text + static_cast<char>(qov::tools::CheckByte(text));
}
// An answer frame whose bytes 12 to 15 hold the result code.
inline std::string Answer(const std::string& code, const std::string& rest = "MSG") {
  return qov::tools::Frame("1234567890\x1c" + code + "\x1c" + rest);
}
inline std::string WrongCheckByte(std::string frame) {
  frame.back() = static_cast<char>(frame.back() ^ 0x01);
  return frame;
}

class ExchangeTest : public ::testing::Test {
 protected:
  static constexpr size_t kGuard = 16;

  int Run(const std::string& request, const char* address = "127.0.0.1") {
    std::memset(answer_, 0, 4096);
    std::memset(answer_ + 4096, 0xEE, kGuard);
    return QOVDataProcPos(address, host_.port(), request.c_str(), answer_);
  }
  // The answer buffer up to its first zero byte (the export writes no terminator).
  std::string AnswerText() const { return std::string(answer_, strnlen(answer_, 4096)); }
  bool GuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (static_cast<unsigned char>(answer_[4096 + i]) != 0xEE) return false;
    return true;
  }
  std::vector<std::string> Log() const { return LogTexts(root_); }

  TempRoot root_;
  qov::platform::testing::ScopedWaitScale scale_{100};
  qov::tools::ScriptedHost host_;
  char answer_[4096 + kGuard];
};

}  // namespace qov::test
