// Drives the terminal exports through a simulated payment terminal on a pseudo-terminal pair,
// with guard bytes around the caller's buffers and the day's log read back line by line.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/devicesim/TerminalSim.h"

namespace qov::test {

inline const std::string kAck = "\x06";
inline const std::string kNak = "\x15";
inline const std::string kEot = "\x04";
inline const std::string kEnded = "\xbc";
inline const std::string kLinkFailed = "\xa1";

using AuthFn = int (*)(int, char*, char*);
using Sim = qov::tools::TerminalSim;

// STX, body, ETX: a request as the cashier program builds it.
inline std::string Req(const std::string& body) { return "\x02" + body + "\x03"; }
// The request as it goes out: with its check byte, computed by the simulator (apart from the
// library).
inline std::string WithCheck(const std::string& frame) {
  return frame + static_cast<char>(Sim::CheckByte(frame));
}
// A response frame as the caller receives it: STX .. ETX, no check byte.
inline std::string Unchecked(const std::string& frame) { return frame.substr(0, frame.size() - 1); }

using qov::tools::DeviceAnswer;
// An answer: bytes after a delay, then the answers that follow it, each after its own delay.
inline DeviceAnswer Say(std::string bytes, int delayMs = 0, std::vector<DeviceAnswer> then = {}) {
  DeviceAnswer a;
  a.bytes = std::move(bytes);
  a.delayMs = delayMs;
  a.then = std::move(then);
  return a;
}
// Bytes, and then the line closed.
inline DeviceAnswer SayAndHangUp(std::string bytes, int delayMs = 0) {
  DeviceAnswer a = Say(std::move(bytes), delayMs);
  a.hangUp = true;
  return a;
}
// The terminal's side of an exchange: what it sends when the request arrives, and what when
// the library's ACK of the response arrives.
inline void OnRequest(Sim& sim, DeviceAnswer a) { sim.Answer(Sim::kFrame, std::move(a)); }
inline void OnAck(Sim& sim, DeviceAnswer a) { sim.Answer(Sim::Byte(0x06), std::move(a)); }
// A good exchange: ACK and the response to the request, EOT to the library's ACK.
inline void GoodTerminal(Sim& sim, const std::string& response) {
  OnRequest(sim, Say(kAck + response));
  OnAck(sim, Say(kEot));
}

class TermTest : public ::testing::Test {
 protected:
  static constexpr int kPort = 4;
  static constexpr size_t kGuard = 16;
  static constexpr unsigned char kFill = 0xAA;  // the response buffer's bytes before the call
  static constexpr unsigned char kGuardByte = 0xEE;

  // Places the request with two zero bytes after it and guard bytes after those; fills the
  // response buffer with a pattern so that every byte the export writes can be seen.
  int Call(const std::string& request, AuthFn fn, int port = kPort) {
    requestLen_ = request.size();
    std::memset(request_, 0, sizeof request_);
    std::memcpy(request_, request.data(), request.size());
    std::memset(request_ + request.size() + 2, kGuardByte, kGuard);
    std::memset(response_, kFill, 4096);
    std::memset(response_ + 4096, kGuardByte, kGuard);
    auto before = std::chrono::steady_clock::now();
    int r = fn(port, request_, response_);
    spentMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - before)
                   .count();
    return r;
  }

  // The response buffer as written: the given bytes, then the untouched pattern to the end.
  std::string ResponseWith(const std::string& written) const {
    std::string b = written;
    b.resize(4096, static_cast<char>(kFill));
    return b;
  }
  std::string Response() const { return std::string(response_, 4096); }
  bool ResponseGuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (static_cast<unsigned char>(response_[4096 + i]) != kGuardByte) return false;
    return true;
  }
  // The request buffer after the call: the text, its check byte, the zero, the guard.
  std::string RequestArea() const { return std::string(request_, requestLen_ + 2 + kGuard); }
  std::string RequestAreaWith(const std::string& afterText) const {
    std::string r(request_, requestLen_);
    r += afterText;
    r.resize(requestLen_ + 2, '\0');
    r += std::string(kGuard, static_cast<char>(kGuardByte));
    return r;
  }

  std::vector<std::string> Log() const { return LogTexts(root_); }

  TempRoot root_;
  Sim sim_{kPort};
  char request_[4096 + 2 + kGuard];
  char response_[4096 + kGuard];
  size_t requestLen_ = 0;
  long long spentMs_ = 0;
};

}  // namespace qov::test
