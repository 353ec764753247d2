#include "tools/devicesim/CardReaderSim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace qov::tools {

CardReaderSim::CardReaderSim(int comPort) {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  slavePath_ = name;
  // Raw from the start, so nothing is echoed or translated before the library opens the port.
  termios t{};
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  std::string ports = qov::platform::QovRoot() + "/ports";
  ::mkdir(qov::platform::QovRoot().c_str(), 0700);
  ::mkdir(ports.c_str(), 0700);
  link_ = ports + "/COM" + std::to_string(comPort);
  ::unlink(link_.c_str());
  if (::symlink(slavePath_.c_str(), link_.c_str()) != 0) {
    ::close(master_);
    ::close(slave_);
    master_ = slave_ = -1;
    return;
  }
  thread_ = std::thread([this] { Loop(); });
}

CardReaderSim::~CardReaderSim() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
  CloseMaster();
  if (slave_ >= 0) ::close(slave_);
  if (!link_.empty()) ::unlink(link_.c_str());
}

void CardReaderSim::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void CardReaderSim::Answer(unsigned char cmd, ReaderAnswer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_[cmd].push_back(std::move(answer));
}

void CardReaderSim::Answer(unsigned char cmd, std::string bytes, int delayMs) {
  Answer(cmd, ReaderAnswer{std::move(bytes), delayMs, false});
}

void CardReaderSim::Send(std::string bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  pending_.push_back({std::chrono::steady_clock::now(), std::move(bytes), false});
}

void CardReaderSim::HangUp() {
  std::unique_lock<std::mutex> lock(mu_);
  hangUpNow_ = true;
  // The loop closes the master; wait for it so the caller knows the line is down.
  cv_.wait_for(lock, std::chrono::seconds(10), [this] { return !hangUpNow_; });
}

std::string CardReaderSim::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

std::vector<ReaderFrame> CardReaderSim::Frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

bool CardReaderSim::WaitBytes(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

void CardReaderSim::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  received_.clear();
  frames_.clear();
  partial_.clear();
}

unsigned char CardReaderSim::CheckByte(const std::string& bytes) {
  unsigned char x = 0;
  for (char c : bytes) x ^= static_cast<unsigned char>(c);
  return x;
}

std::string CardReaderSim::Frame(unsigned char cmd, const std::string& payload) {
  std::string f;
  f += static_cast<char>(0x6B);
  f += '\0';
  f += static_cast<char>((payload.size() >> 8) & 0xFF);
  f += static_cast<char>(payload.size() & 0xFF);
  f += static_cast<char>(cmd);
  f += payload;
  f += static_cast<char>(CheckByte(f));
  return f;
}

std::string CardReaderSim::Reply(const std::string& data, unsigned char cmd) {
  return Frame(cmd, std::string("\x00\x00\x00\x00", 4) + data);
}

// Called with mu_ held.
void CardReaderSim::Take(unsigned char b) {
  received_ += static_cast<char>(b);
  if (partial_.empty() && b != 0x6B) return;  // an ACK or a stray byte between frames
  partial_ += static_cast<char>(b);
  if (partial_.size() < 5) return;
  size_t len = (static_cast<unsigned char>(partial_[2]) << 8) | static_cast<unsigned char>(partial_[3]);
  if (partial_.size() < len + 6) return;
  ReaderFrame f;
  f.cmd = static_cast<unsigned char>(partial_[4]);
  f.payload = partial_.substr(5, len);
  f.bytes = partial_;
  f.checkOk = CheckByte(partial_.substr(0, partial_.size() - 1)) == static_cast<unsigned char>(partial_.back());
  frames_.push_back(f);
  partial_.clear();
  auto it = answers_.find(f.cmd);
  if (it != answers_.end() && !it->second.empty()) {
    ReaderAnswer a = std::move(it->second.front());
    it->second.pop_front();
    pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(a.delayMs),
                        std::move(a.bytes), a.hangUp});
  }
}

void CardReaderSim::WriteAll(const std::string& bytes) {
  size_t done = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done < bytes.size() && master_ >= 0 && std::chrono::steady_clock::now() < end) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, 20);
  }
}

void CardReaderSim::Loop() {
  for (;;) {
    std::vector<Pending> due;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stop_) return;
      if (hangUpNow_) {
        CloseMaster();
        hangUpNow_ = false;
        cv_.notify_all();
      }
      auto now = std::chrono::steady_clock::now();
      // In order: a later answer never overtakes an earlier one.
      while (!pending_.empty() && pending_.front().due <= now) {
        due.push_back(std::move(pending_.front()));
        pending_.pop_front();
      }
    }
    for (Pending& p : due) {
      WriteAll(p.bytes);
      if (p.hangUp) {
        std::lock_guard<std::mutex> lock(mu_);
        CloseMaster();
      }
    }
    if (master_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 2) > 0 && (p.revents & POLLIN) != 0) {
      unsigned char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        for (ssize_t i = 0; i < n; ++i) Take(buf[i]);
        cv_.notify_all();
      }
    }
  }
}

}  // namespace qov::tools
