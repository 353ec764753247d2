// The serial port on pseudo-terminal pairs: the test holds the master and keeps its own slave
// descriptor open (as the device simulators do), the port opens the slave by its path.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/serial.h"
#include "tests/platform/PtyPair.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::platform::SerialPort;
using qov::platform::SerialWrite;

using qov::test::Pty;

// Holds each byte value 0 to 255 once, in order, so one round trip shows that no value is
// translated, stripped or dropped: NUL, CR, LF, the flow-control characters and the high-bit bytes
// all included.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Collects what the reader thread delivers.
struct Sink {
  // mu guards data and faults; the reader thread writes both through the handlers, so a test that
  // reads them outside WaitFor must take the lock too.
  std::mutex mu;
  std::condition_variable cv;
  std::string data;
  int faults = 0;
  // The handler captures this, so the Sink must outlive any reader that may still call it; each
  // call appends the n bytes and wakes every waiter.
  SerialPort::DataHandler OnData() {
    return [this](const unsigned char* d, size_t n) {
      std::lock_guard<std::mutex> lock(mu);
      data.append(reinterpret_cast<const char*>(d), n);
      cv.notify_all();
    };
  }
  // Counts fault reports; the hang-up test relies on this count to see that one hang-up is
  // reported once only.
  SerialPort::FaultHandler OnFault() {
    return [this] {
      std::lock_guard<std::mutex> lock(mu);
      ++faults;
      cv.notify_all();
    };
  }
  template <class Pred>
  bool WaitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mu);
    // With a predicate, wait_for checks pred under the lock before sleeping and after each wake,
    // so it returns true as soon as pred holds and false only after ten seconds with pred still
    // false.
    return cv.wait_for(lock, std::chrono::seconds(10), pred);
  }
};

// The port's settings are read back through the test's own slave descriptor; termios settings
// belong to the terminal, not to a descriptor, so both see the same values.
TEST(SerialPort, OpensRaw8N1WithoutFlowControlAtTheGivenBaud) {
  struct Case {
    uint32_t baud;
    speed_t speed;
  };
  for (Case c :
       {Case{1200, B1200}, Case{9600, B9600}, Case{38400, B38400}, Case{115200, B115200}}) {
    // Each rate gets a fresh pair, so no setting from the previous case can carry over.
    Pty pty;
    // Start from a cooked terminal so that every setting below is one the port made.
    termios cooked{};
    ASSERT_EQ(::tcgetattr(pty.slave, &cooked), 0);
    // Sets flags that a raw 8N1 line must not have (canonical input, echo, signals, CR
    // translation, XON flow, output processing, parity, two stop bits), so their absence
    // afterwards proves the port cleared them.
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_cflag |= PARENB | CSTOPB;
    ::tcsetattr(pty.slave, TCSANOW, &cooked);

    SerialPort port;
    ASSERT_TRUE(port.Open(pty.path, c.baud)) << c.baud << " errno " << port.LastError();
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
    // CSIZE masks the character-size bits, which must be exactly CS8.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver; both must be set.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // With VMIN 0 and VTIME 0 a read returns at once with whatever is queued, possibly nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST(SerialPort, ReopeningChangesTheLineAndRefusesUnknownRates) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  // Open on a port that is already open succeeds and applies the new rate, although a second port
  // object is refused while this one holds the line.
  ASSERT_TRUE(port.Open(pty.path, 38400));
  termios t{};
  ::tcgetattr(pty.slave, &t);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
  // 12345 has no termios speed constant, so Open fails both on a port that is already open and on
  // a fresh object.
  EXPECT_FALSE(port.Open(pty.path, 12345));
  EXPECT_FALSE(SerialPort().Open(pty.path, 12345));
}

TEST(SerialPort, EveryByteValuePassesUnchangedBothWays) {
  Pty pty;
  SerialPort port;
  Sink sink;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  ASSERT_TRUE(port.StartReader(sink.OnData(), sink.OnFault()));
  const std::string all = AllBytes();

  ASSERT_EQ(port.Write(all.data(), all.size(), 1000), SerialWrite::Done);
  EXPECT_EQ(pty.Read(all.size()), all);

  // Bytes written on the master arrive on the slave, and the reader may deliver them in several
  // pieces; the wait compares sizes so that it ends once every piece is in.
  ASSERT_EQ(::write(pty.master, all.data(), all.size()), static_cast<ssize_t>(all.size()));
  ASSERT_TRUE(sink.WaitFor([&] { return sink.data.size() >= all.size(); }));
  EXPECT_EQ(sink.data, all);
  EXPECT_EQ(sink.faults, 0);
}

TEST(SerialPort, IsExclusiveWhileOpenAndFreeAfterClose) {
  Pty pty;
  SerialPort first, second;
  ASSERT_TRUE(first.Open(pty.path, 9600));
  // The second object is refused while the first holds the terminal, and LastError then holds a
  // nonzero code.
  EXPECT_FALSE(second.Open(pty.path, 9600));
  EXPECT_NE(second.LastError(), 0);
  first.Close();
  // Once the first object closes, the object that was refused can open the same line.
  EXPECT_TRUE(second.Open(pty.path, 9600));
}

TEST(SerialPort, RefusesWhatIsNotATerminal) {
  qov::test::TempRoot tmp;
  std::string file = tmp.path() + "/plain";
  qov::test::WriteFile(file, "x");
  SerialPort port;
  // A regular file and a missing path both fail, neither leaves the port open, and Write on the
  // closed port returns Failed.
  EXPECT_FALSE(port.Open(file, 9600));
  EXPECT_FALSE(port.Open(tmp.path() + "/missing", 9600));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Write("a", 1, 100), SerialWrite::Failed);
}

TEST(SerialPort, AWriteThePortCannotTakeInTimeTimesOutAndTheNextOneWorks) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  // Nobody reads the master: far more than the terminal buffers hold cannot go out.
  std::string big(4 << 20, 'x');
  // 4 << 20 is 4 MiB, far more than the pseudo-terminal buffers, so the write cannot finish within
  // 200 ms.
  EXPECT_EQ(port.Write(big.data(), big.size(), 200), SerialWrite::TimedOut);
  pty.Drain();
  // Bytes the terminal still held from the failed write may come first; the new ones follow.
  port.PurgeInput();
  pty.Drain();
  ASSERT_EQ(port.Write("END", 3, 1000), SerialWrite::Done);
  std::string tail;
  // Reads one byte at a time, at most 100 times, until END appears, since leftover x bytes may
  // come before it.
  for (int i = 0; i < 100 && tail.find("END") == std::string::npos; ++i) tail += pty.Read(1);
  EXPECT_NE(tail.find("END"), std::string::npos);
}

TEST(SerialPort, HangUpEndsTheLinkAsADeviceFault) {
  Pty pty;
  SerialPort port;
  Sink sink;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  ASSERT_TRUE(port.StartReader(sink.OnData(), sink.OnFault()));
  // The 20 ms pause gives the reader thread time to deliver anything it wrongly reports before the
  // empty check below.
  usleep(20000);
  {
    std::lock_guard<std::mutex> lock(sink.mu);
    EXPECT_EQ(sink.data, "");  // nothing is reported before the device sends
  }
  ASSERT_EQ(::write(pty.master, "AB", 2), 2);
  ASSERT_TRUE(sink.WaitFor([&] { return sink.data == "AB"; }));
  // Closing the master hangs up the slave, which the reader must report through the fault handler.
  pty.CloseMaster();
  ASSERT_TRUE(sink.WaitFor([&] { return sink.faults > 0; }));
  EXPECT_TRUE(port.Faulted());
  EXPECT_EQ(port.Write("x", 1, 200), SerialWrite::Failed);
  port.Close();
  // Close after the fault does not report it again: the count stays at one.
  EXPECT_EQ(sink.faults, 1);
}

TEST(SerialPort, CloseStopsAWaitingReaderAndNoHandlerRunsAfterIt) {
  Pty pty;
  Sink sink;
  {
    // The port lives in an inner scope so that its destructor also runs before the late write,
    // while the sink outlives it.
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.path, 9600));
    ASSERT_TRUE(port.StartReader(sink.OnData(), sink.OnFault()));
    // A second StartReader while a reader runs is refused.
    EXPECT_FALSE(port.StartReader(sink.OnData(), sink.OnFault()));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Close();
  }
  ASSERT_EQ(::write(pty.master, "late", 4), 4);
  // The bytes reach the line and stay there unread: no reader is left to take them.
  EXPECT_TRUE(qov::test::WaitUntil(
      [&] {
        int n = 0;
        // FIONREAD on the slave gives the bytes waiting to be read; exactly 4 means no reader
        // consumed any of them.
        return ::ioctl(pty.slave, FIONREAD, &n) == 0 && n == 4;
      },
      10000))
      << "the late bytes did not wait on the line";
  // Taking the lock orders these checks after any handler call the reader could have made.
  std::lock_guard<std::mutex> lock(sink.mu);
  EXPECT_EQ(sink.data, "");
  EXPECT_EQ(sink.faults, 0);
}

// What the line holds for the port to read: the slave's input queue, whichever descriptor asks.
long QueuedInput(const Pty& pty) {
  int n = 0;
  // Returns -1 when the query fails, so a failed ioctl never matches an expected count.
  return ::ioctl(pty.slave, FIONREAD, &n) == 0 ? n : -1;
}

TEST(SerialPort, PurgeSendsWhatWasWrittenAndDropsPendingInput) {
  Pty pty;
  SerialPort port;
  ASSERT_TRUE(port.Open(pty.path, 9600));
  ASSERT_EQ(::write(pty.master, "stale", 5), 5);
  // Polls each millisecond, for up to a second, until all five stale bytes wait on the line, so
  // the purge has input to drop.
  for (int i = 0; i < 1000 && QueuedInput(pty) < 5; ++i) usleep(1000);
  ASSERT_EQ(QueuedInput(pty), 5);
  ASSERT_EQ(port.Write("kept", 4, 1000), SerialWrite::Done);
  // DrainOutput waits up to 1000 ms for the written bytes to leave; because of &&, PurgeInput runs
  // only if the drain succeeded.
  EXPECT_TRUE(port.DrainOutput(1000) && port.PurgeInput());
  EXPECT_EQ(QueuedInput(pty), 0);
  // The written bytes survive the purge and reach the master, while the stale input is gone.
  EXPECT_EQ(pty.Read(4), "kept");
  EXPECT_EQ(port.QueuedOutput(), 0);
}

TEST(SerialPort, DtrOnAPseudoTerminalCountsAsDone) {
  Pty pty;
  SerialPort port;
  // SetDtr fails while no port is open.
  EXPECT_FALSE(port.SetDtr(true));
  ASSERT_TRUE(port.Open(pty.path, 9600));
  // On a pseudo-terminal both raising and lowering DTR return true.
  EXPECT_TRUE(port.SetDtr(true));
  EXPECT_TRUE(port.SetDtr(false));
}

}  // namespace
