// The pad dialog's serial port against the pad simulator on a pseudo-terminal pair: its frames,
// its notices, its queue of 8191 bytes, its pause and a hang-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadSerialPort.h"
#include "tests/pad/PadTestSupport.h"
#include "tools/padsim/PadSim.h"

namespace {

using namespace qov::pad;
using qov::tools::PadSim;

std::string Take(CPadSerialPort& port) {
  std::string s;
  unsigned char buf[512];
  for (int n = port.Take(buf, sizeof buf); n > 0; n = port.Take(buf, sizeof buf))
    s.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  return s;
}

std::string Pattern(size_t n, int seed = 0) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
  return s;
}

// Waits for a condition with a generous bound: a bound against hangs, not a timing check.
template <typename F>
bool WaitFor(F done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A port with its notices counted, as the dialog's window would receive them.
class PadPort : public qov::test::PadRootTest {
 protected:
  PadPort() {
    ghPadWnd.store(&window_);
    port_.SetNoticePoster([this](void* w) {
      if (w == &window_) notices_.fetch_add(1);
    });
    port_.SetQueueFullHandler([this] { full_.fetch_add(1); });
  }
  ~PadPort() override {
    if (port_.IsOpen()) port_.Close();
    ghPadWnd.store(nullptr);
  }
  // Waits until the reader has taken n bytes from the device since Open.
  bool WaitRead(long long n) {
    return WaitFor([&] { return port_.BytesRead() >= n; });
  }

  int window_ = 0;
  std::atomic<int> notices_{0}, full_{0};
  CPadSerialPort port_;
};

TEST_F(PadPort, OpensByNumberWritesFramesAndQueuesAnswers) {
  PadSim pad(10);
  ASSERT_TRUE(pad.ok());
  ASSERT_EQ(port_.Open(10), 1);
  EXPECT_TRUE(port_.IsOpen());
  PadFrame f;
  BuildPadInit(&f);
  pad.Answer(CMD_PAD_INIT, PadSim::Frame(0x06));
  EXPECT_EQ(port_.Write(f.data(), f.length), 8);
  ASSERT_TRUE(pad.WaitFrames(1, 10000));
  EXPECT_EQ(pad.ReceivedBytes(), std::string(f.data(), 8));
  ASSERT_TRUE(WaitFor([&] { return notices_.load() > 0; }));
  EXPECT_EQ(Take(port_), PadSim::Frame(0x06));

  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(port_.Write(f.data(), f.length), 0);
  // The port is free again for the next call.
  EXPECT_EQ(port_.Open(10), 1);
}

TEST_F(PadPort, OpenFailuresLeaveNothingOpen) {
  EXPECT_EQ(port_.Open(7), 0);  // no device behind COM7 in this root
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(port_.Open(0), 0);
  EXPECT_EQ(port_.Write("x", 1), 0);
  PadSim pad(3);
  ASSERT_TRUE(pad.ok());
  CPadSerialPort other;
  ASSERT_EQ(other.Open(3), 1);
  EXPECT_EQ(port_.Open(3), 0);  // held by the other opener
  other.Close();
  EXPECT_EQ(port_.Open(3), 1);
}

TEST_F(PadPort, StaleInputIsDroppedAtOpen) {
  PadSim pad(4);
  pad.Send("stale bytes");
  ASSERT_TRUE(WaitFor([&] { return pad.Bytes().size() == 11; }));
  ASSERT_EQ(port_.Open(4), 1);
  pad.Send("fresh");
  ASSERT_TRUE(WaitRead(5));
  EXPECT_EQ(Take(port_), "fresh");
}

TEST_F(PadPort, PausedPortDropsWhatArrivesAndPostsNothing) {
  PadSim pad(5);
  ASSERT_EQ(port_.Open(5), 1);
  pad.Send("kept");
  ASSERT_TRUE(WaitRead(4));
  // The reader gives its notice just after it has queued the bytes.
  ASSERT_TRUE(WaitFor([&] { return notices_.load() >= 1; }));
  int before = notices_.load();
  port_.Pause();
  pad.Send("dropped");
  ASSERT_TRUE(WaitRead(11));
  EXPECT_EQ(notices_.load(), before);
  port_.Resume();
  pad.Send("after");
  ASSERT_TRUE(WaitRead(16));
  EXPECT_TRUE(WaitFor([&] { return notices_.load() > before; }));
  EXPECT_EQ(Take(port_), "keptafter");
}

TEST_F(PadPort, ChunkThatDoesNotFitIsDroppedWholeAndQueuedBytesStay) {
  PadSim pad(6);
  ASSERT_EQ(port_.Open(6), 1);
  const std::string fill = Pattern(8190);
  pad.Send(fill);
  ASSERT_TRUE(WaitRead(8190));
  EXPECT_EQ(full_.load(), 0);
  pad.Send("XY");  // two bytes for one free cell
  ASSERT_TRUE(WaitRead(8192));
  EXPECT_EQ(full_.load(), 1);
  EXPECT_EQ(port_.DroppedChunks(), 1);
  pad.Send("Z");  // exactly the free space
  ASSERT_TRUE(WaitRead(8193));
  EXPECT_EQ(full_.load(), 1);
  EXPECT_EQ(Take(port_), fill + "Z");
}

TEST_F(PadPort, ManyBytesArriveInOrderWithFewNotices) {
  PadSim pad(8);
  ASSERT_EQ(port_.Open(8), 1);
  // Two chunks' worth in one wake-up and more while the owner takes bytes.
  std::string all = Pattern(6000, 3), got;
  pad.Send(all.substr(0, 5000));
  pad.Send(all.substr(5000));
  ASSERT_TRUE(WaitFor([&] {
    got += Take(port_);
    return got.size() >= all.size();
  }));
  EXPECT_EQ(got, all);
  // One notice per wake-up of the reader, which pauses 50 ms after each: a handful at most for
  // what is three 2048-byte chunks, never one per chunk read or per byte.
  EXPECT_GE(notices_.load(), 1);
  EXPECT_LE(notices_.load(), 10);
}

TEST_F(PadPort, HangUpFailsLaterWritesAndCloseStillWorks) {
  PadSim pad(2);
  ASSERT_EQ(port_.Open(2), 1);
  pad.HangUp();
  ASSERT_TRUE(WaitFor([&] { return port_.Faulted(); }));
  EXPECT_EQ(port_.Write("abc", 3), 0);
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
}

}  // namespace
