#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/memory.h"

namespace qov::platform {
namespace {

speed_t SpeedOf(uint32_t baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

// Milliseconds left until deadline (a TickCount value), 0 when it has passed.
uint32_t LeftUntil(uint32_t start, uint32_t timeoutMs) {
  uint32_t spent = TickCount() - start;
  return spent >= timeoutMs ? 0 : timeoutMs - spent;
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& device, uint32_t baud) {
  Close();
  faulted_.store(false, std::memory_order_release);
  stopping_.store(false, std::memory_order_release);
  auto fail = [this](int fd, int err) {
    if (fd >= 0) ::close(fd);
    lastError_.store(err, std::memory_order_release);
    return false;
  };
  if (SpeedOf(baud) == B0) return fail(-1, EINVAL);
  // Without O_NOCTTY the port could become our controlling terminal, and a hang-up or an
  // interrupt byte would then signal the whole process.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(-1, errno);
  if (!::isatty(fd)) return fail(fd, ENOTTY);
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(fd, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno == EWOULDBLOCK ? EBUSY : errno;
    ::ioctl(fd, TIOCNXCL);
    return fail(fd, err);
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return fail(fd, errno);
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, SpeedOf(baud));
  ::cfsetospeed(&t, SpeedOf(baud));
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    int err = errno;
    ::ioctl(fd, TIOCNXCL);
    return fail(fd, err);
  }
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    int err = errno;
    ::ioctl(fd, TIOCNXCL);
    return fail(fd, err);
  }
  wakeFd_ = wake;
  baud_ = baud;
  device_ = device;
  lastError_.store(0, std::memory_order_release);
  fd_.store(fd, std::memory_order_release);
  return true;
}

SerialWrite SerialPort::Write(const void* data, size_t len, uint32_t timeoutMs) {
  std::lock_guard<std::mutex> lock(writeMu_);
  int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) {
    lastError_.store(EBADF, std::memory_order_release);
    return SerialWrite::Failed;
  }
  const uint32_t start = TickCount();
  const auto* p = static_cast<const unsigned char*>(data);
  size_t left = len;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      uint32_t wait = LeftUntil(start, timeoutMs);
      if (wait == 0) return SerialWrite::TimedOut;
      pollfd pfd{fd, POLLOUT, 0};
      int r = ::poll(&pfd, 1, static_cast<int>(wait));
      if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
          (pfd.revents & POLLOUT) == 0) {
        lastError_.store(EIO, std::memory_order_release);
        Fault();
        return SerialWrite::Failed;
      }
      continue;
    }
    lastError_.store(n < 0 ? errno : EIO, std::memory_order_release);
    if (n < 0 && errno == EIO) Fault();
    return SerialWrite::Failed;
  }
  // The port has taken every byte; on a real port they are sent once the queue is empty.
  return DrainOutput(LeftUntil(start, timeoutMs)) ? SerialWrite::Done : SerialWrite::TimedOut;
}

bool SerialPort::DrainOutput(uint32_t timeoutMs) {
  const uint32_t start = TickCount();
  for (;;) {
    long queued = QueuedOutput();
    if (queued <= 0) return queued == 0;
    uint32_t wait = LeftUntil(start, timeoutMs);
    if (wait == 0) return false;
    // Sleep about as long as the queued bytes take on the line (10 bit times per byte).
    uint64_t lineMs = baud_ > 0 ? static_cast<uint64_t>(queued) * 10000u / baud_ : 1;
    if (lineMs < 1) lineMs = 1;
    SleepMs(static_cast<uint32_t>(lineMs < wait ? lineMs : wait));
  }
}

bool SerialPort::PurgeInput() {
  int fd = fd_.load(std::memory_order_acquire);
  return fd >= 0 && ::tcflush(fd, TCIFLUSH) == 0;
}

long SerialPort::QueuedOutput() const {
  int fd = fd_.load(std::memory_order_acquire);
  int n = 0;
  if (fd < 0 || ::ioctl(fd, TIOCOUTQ, &n) != 0) return -1;
  return n;
}

bool SerialPort::SetDtr(bool on) {
  int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return false;
  int bits = TIOCM_DTR;
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;  // no modem lines: nothing to set
}

bool SerialPort::StartReader(DataHandler onData, FaultHandler onFault) {
  if (!IsOpen() || reader_.joinable()) return false;
  onData_ = std::move(onData);
  onFault_ = std::move(onFault);
  reader_ = std::thread([this] { ReaderLoop(); });
  return true;
}

void SerialPort::Fault() { faulted_.store(true, std::memory_order_release); }

void SerialPort::ReaderLoop() {
  const int fd = fd_.load(std::memory_order_acquire);
  // What a device sends may be a PIN: the read buffer is kept out of core dumps and cleared after
  // each delivery. Without memory for it, a small one on the stack serves, cleared alike.
  SecretBytes held(4096);
  unsigned char small[256];
  unsigned char* const buf = held.Data() != nullptr ? held.Data() : small;
  const size_t room = held.Data() != nullptr ? held.Size() : sizeof small;
  while (!stopping_.load(std::memory_order_acquire)) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      lastError_.store(errno, std::memory_order_release);
      break;
    }
    if (p[1].revents != 0 || stopping_.load(std::memory_order_acquire)) return;
    bool hangUp = (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((p[0].revents & POLLIN) != 0) {
      ssize_t n = ::read(fd, buf, room);
      if (n > 0) {
        if (onData_) onData_(buf, static_cast<size_t>(n));
        SecureWipe(buf, static_cast<size_t>(n));
        continue;  // bytes that came before a hang-up are delivered first
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        if (!hangUp) continue;
      } else if (n < 0) {
        lastError_.store(errno, std::memory_order_release);
        hangUp = true;
      }
      // n == 0 without a hang-up only means nothing was waiting.
    }
    if (hangUp) break;
  }
  if (stopping_.load(std::memory_order_acquire)) return;
  Fault();
  if (onFault_) onFault_();
}

void SerialPort::Close() {
  if (reader_.joinable() && reader_.get_id() == std::this_thread::get_id()) {
    // Called from a handler: the reader ends after it returns; the next Close joins it.
    stopping_.store(true, std::memory_order_release);
    return;
  }
  stopping_.store(true, std::memory_order_release);
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  }
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> lock(writeMu_);  // a running write ends before the descriptor goes
  int fd = fd_.exchange(-1, std::memory_order_acq_rel);
  if (fd >= 0) {
    // Lift the exclusive flag: a simulator that keeps the other end open keeps the terminal
    // alive, and the next opener must not find it still exclusive.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  onData_ = nullptr;
  onFault_ = nullptr;
}

}  // namespace qov::platform
