#include "tools/devicesim/TerminalSim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/paths.h"

namespace qov::tools {
namespace {

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

TerminalSim::Step TerminalSim::ReadFrame(int timeoutMs) {
  Step s{Step::Kind::ReadFrame, {}, 0, timeoutMs, nullptr};
  return s;
}
TerminalSim::Step TerminalSim::ReadBytes(int count, int timeoutMs) {
  Step s{Step::Kind::ReadBytes, {}, count, timeoutMs, nullptr};
  return s;
}
TerminalSim::Step TerminalSim::Send(std::string bytes) {
  Step s{Step::Kind::Send, std::move(bytes), 0, 0, nullptr};
  return s;
}
TerminalSim::Step TerminalSim::Pause(int ms) {
  Step s{Step::Kind::Pause, {}, 0, ms, nullptr};
  return s;
}
TerminalSim::Step TerminalSim::HangUp() {
  Step s{Step::Kind::HangUp, {}, 0, 0, nullptr};
  return s;
}
TerminalSim::Step TerminalSim::Reply(std::function<std::string(const std::string&)> make) {
  Step s{Step::Kind::Reply, {}, 0, 0, std::move(make)};
  return s;
}

unsigned char TerminalSim::CheckByte(const std::string& frameFromStx) {
  unsigned char x = 0;
  size_t etx = frameFromStx.find('\x03', 1);
  size_t end = etx == std::string::npos ? frameFromStx.size() : etx + 1;
  for (size_t i = 1; i < end; ++i) x = static_cast<unsigned char>(x ^ static_cast<unsigned char>(frameFromStx[i]));
  return static_cast<unsigned char>(x | 0x20);
}

std::string TerminalSim::Frame(const std::string& body) {
  std::string f = "\x02" + body + "\x03";
  return f + static_cast<char>(CheckByte(f));
}

TerminalSim::TerminalSim(int comPort) {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
  slavePath_ = name;
  // Raw from the start: no echo and no line editing may touch bytes before the library opens.
  termios t{};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

  std::string root = qov::platform::QovRoot();
  ::mkdir(root.c_str(), 0700);
  ::mkdir((root + "/ports").c_str(), 0700);
  link_ = root + "/ports/COM" + std::to_string(comPort);
  ::unlink(link_.c_str());
  if (::symlink(slavePath_.c_str(), link_.c_str()) != 0) return;
  ok_ = true;
  thread_ = std::thread([this] { Loop(); });
}

TerminalSim::~TerminalSim() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (!link_.empty()) ::unlink(link_.c_str());
}

void TerminalSim::Run(Script script) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Step& s : script) steps_.push_back(std::move(s));
  }
  cv_.notify_all();
}

bool TerminalSim::WaitDone(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return steps_.empty(); });
}

bool TerminalSim::ScriptFailed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return failed_;
}

std::string TerminalSim::Received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

bool TerminalSim::WaitReceived(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

void TerminalSim::WriteAll(const std::string& bytes) {
  size_t done = 0;
  const uint64_t end = NowMs() + 5000;
  while (done < bytes.size() && master_ >= 0 && NowMs() < end) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 5);
    } else {
      return;
    }
  }
}

bool TerminalSim::Advance(std::unique_lock<std::mutex>& lock) {
  Step& s = steps_.front();
  if (!stepStarted_) {
    stepStarted_ = true;
    stepStartMs_ = NowMs();
  }
  const uint64_t spent = NowMs() - stepStartMs_;
  switch (s.kind) {
    case Step::Kind::ReadFrame: {
      size_t etx = received_.find('\x03', readPos_);
      if (etx != std::string::npos && etx + 1 < received_.size()) {
        lastRead_ = received_.substr(readPos_, etx + 2 - readPos_);
        readPos_ = etx + 2;
        return true;
      }
      break;
    }
    case Step::Kind::ReadBytes:
      if (received_.size() - readPos_ >= static_cast<size_t>(s.count)) {
        lastRead_ = received_.substr(readPos_, static_cast<size_t>(s.count));
        readPos_ += static_cast<size_t>(s.count);
        return true;
      }
      break;
    case Step::Kind::Send:
    case Step::Kind::Reply: {
      std::string bytes = s.kind == Step::Kind::Send ? s.bytes : s.reply(lastRead_);
      lock.unlock();
      WriteAll(bytes);
      lock.lock();
      return true;
    }
    case Step::Kind::Pause:
      return spent >= static_cast<uint64_t>(s.ms);
    case Step::Kind::HangUp:
      if (master_ >= 0) ::close(master_);
      master_ = -1;
      return true;
  }
  if (spent >= static_cast<uint64_t>(s.ms)) {
    failed_ = true;
    steps_.clear();
  }
  return false;
}

void TerminalSim::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    int fd = master_;
    lock.unlock();
    std::string got;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2) > 0 && (p.revents & POLLIN) != 0) {
        char buf[8192];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.assign(buf, static_cast<size_t>(n));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    lock.lock();
    received_ += got;
    while (!steps_.empty() && !stop_) {
      if (!Advance(lock)) break;
      if (!steps_.empty()) steps_.pop_front();
      stepStarted_ = false;
    }
    cv_.notify_all();
  }
}

}  // namespace qov::tools
