// A card reader simulated on COM3 in a private root, a trace file, and result buffers with a
// guard area after the documented length.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/devicesim/CardReaderSim.h"

namespace qov::test {

constexpr int kReaderPort = 3;
constexpr unsigned char kGuard = 0xEE;
// The end frame, as the reader must see it after every exchange but the logon response.
const std::string kEndFrame("\x6B\x00\x00\x00\x0C\x67", 6);
const std::string kAck("\x06", 1);
const std::string kNak("\x15", 1);

// A caller's buffer: size bytes for the result, then guard bytes that must stay untouched.
struct ResultBuffer {
  explicit ResultBuffer(size_t size = 4200)
      : bytes(size + 64, static_cast<char>(kGuard)), size(size) {}
  char* data() { return bytes.data(); }
  std::string Text(int len) const {
    return len > 0 ? std::string(bytes.data(), static_cast<size_t>(len)) : "";
  }
  // True when no byte from `from` to the end of the buffer was written.
  bool UntouchedFrom(size_t from) const {
    for (size_t i = from; i < bytes.size(); ++i)
      if (static_cast<unsigned char>(bytes[i]) != kGuard) return false;
    return true;
  }
  std::vector<char> bytes;
  size_t size;
};

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tracePath_ = root_.path() + "/trace.txt";
    ::setenv("QOV_TRACE", tracePath_.c_str(), 1);
    sim_ = std::make_unique<qov::tools::CardReaderSim>(kReaderPort);
    ASSERT_TRUE(sim_->ok());
  }
  void TearDown() override {
    sim_.reset();
    ::unsetenv("QOV_TRACE");
  }
  std::string Trace() const { return ReadFile(tracePath_); }
  // What the library sent, once at least count bytes have come (bounded wait).
  std::string Wire(size_t count) {
    sim_->WaitBytes(count, 10000);
    return sim_->ReceivedBytes();
  }

  TempRoot root_;
  std::string tracePath_;
  std::unique_ptr<qov::tools::CardReaderSim> sim_;
};

// Request frames as the reader must receive them, built here byte by byte.
inline std::string RequestFrame(unsigned char cmd, const std::string& payload) {
  std::string f = std::string("\x6B\x00\x00", 3) + static_cast<char>(payload.size()) +
                  static_cast<char>(cmd) + payload;
  unsigned char x = 0;
  for (char c : f) x ^= static_cast<unsigned char>(c);
  return f + static_cast<char>(x);
}

}  // namespace qov::test
