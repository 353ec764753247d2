#include "tools/padsim/PadSim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace qov::tools {
namespace {

constexpr unsigned char kStx = 0x02, kEtx = 0x03;

void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

}  // namespace

PadSim::PadSim(int comPort) : start_(std::chrono::steady_clock::now()) {
  char name[256] = {};
  termios raw{};
  ::cfmakeraw(&raw);
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  std::string ports = qov::platform::QovRoot();
  MakeFolder(ports);
  ports += "/ports";
  MakeFolder(ports);
  link_ = ports + "/COM" + std::to_string(comPort);
  ::unlink(link_.c_str());
  if (::symlink(slavePath_.c_str(), link_.c_str()) != 0) link_.clear();
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Loop(); });
}

PadSim::~PadSim() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  if (wake_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (!link_.empty()) ::unlink(link_.c_str());
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (wake_ >= 0) ::close(wake_);
}

double PadSim::Now() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

unsigned char PadSim::CheckByte(const std::string& frameUpToEtx) {
  unsigned char x = 0;
  for (size_t i = 1; i < frameUpToEtx.size(); ++i) x ^= static_cast<unsigned char>(frameUpToEtx[i]);
  return x;
}

std::string PadSim::Frame(unsigned char cmd, const std::string& data) {
  size_t len = data.size() + 2;
  std::string f;
  f += static_cast<char>(kStx);
  f += static_cast<char>((len >> 8) & 0xFF);
  f += static_cast<char>(len & 0xFF);
  f += static_cast<char>(cmd);
  f += data;
  f += static_cast<char>(kEtx);
  f += static_cast<char>(CheckByte(f));
  return f;
}

std::string PadSim::ShortFrame(unsigned char first, unsigned char second) {
  std::string f;
  f += static_cast<char>(kStx);
  f += static_cast<char>(0xB1);
  f += static_cast<char>(first);
  f += static_cast<char>(second);
  f += static_cast<char>(kEtx);
  f += static_cast<char>(CheckByte(f));
  return f;
}

void PadSim::Answer(unsigned char cmd, PadSimAnswer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  queued_[cmd].push_back(std::move(answer));
}
void PadSim::Answer(unsigned char cmd, std::string bytes, int delayMs) {
  Answer(cmd, PadSimAnswer{std::move(bytes), delayMs, nullptr});
}
void PadSim::Always(unsigned char cmd, PadSimAnswer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  standing_[cmd] = std::move(answer);
}
void PadSim::Always(unsigned char cmd, std::string bytes, int delayMs) {
  Always(cmd, PadSimAnswer{std::move(bytes), delayMs, nullptr});
}
void PadSim::Silence(unsigned char cmd) {
  std::lock_guard<std::mutex> lock(mu_);
  queued_.erase(cmd);
  standing_.erase(cmd);
}

void PadSim::Send(std::string bytes, int delayMs) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(bytes)});
  }
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void PadSim::HangUp() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    // Without our slave descriptor the library's side sees the hang-up.
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

std::vector<PadSimFrame> PadSim::Frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

std::vector<PadSimFrame> PadSim::FramesOf(unsigned char cmd) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<PadSimFrame> out;
  for (const auto& f : frames_)
    if (f.cmd == cmd) out.push_back(f);
  return out;
}

std::vector<PadSimByte> PadSim::Bytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return bytes_;
}

std::string PadSim::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::string s;
  for (const auto& b : bytes_)
    if (!b.fromPad) s += static_cast<char>(b.byte);
  return s;
}

bool PadSim::WaitFrames(size_t count, int timeoutMs, int cmd) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    size_t n = 0;
    for (const auto& f : frames_)
      if (cmd < 0 || f.cmd == cmd) ++n;
    return n >= count;
  });
}

void PadSim::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  frames_.clear();
  bytes_.clear();
}

// Called with mu_ held.
void PadSim::SendNow(const std::string& bytes) {
  if (master_ < 0) return;
  double at = Now();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    break;
  }
  for (size_t i = 0; i < done; ++i) bytes_.push_back({at, true, static_cast<unsigned char>(bytes[i])});
}

// Called with mu_ held: one complete frame from the library.
void PadSim::Dispatch(const PadSimFrame& frame) {
  frames_.push_back(frame);
  cv_.notify_all();
  PadSimAnswer answer;
  bool have = false;
  auto q = queued_.find(frame.cmd);
  if (q != queued_.end() && !q->second.empty()) {
    answer = q->second.front();
    q->second.pop_front();
    have = true;
  } else {
    auto s = standing_.find(frame.cmd);
    if (s != standing_.end()) answer = s->second, have = true;
  }
  if (!have) return;
  std::string bytes = answer.make ? answer.make(frame) : answer.bytes;
  pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs), bytes});
}

// Called with mu_ held: frames are taken apart by their length field.
void PadSim::Parse(unsigned char c) {
  if (parse_.empty() && c != kStx) return;  // noise between frames
  parse_ += static_cast<char>(c);
  if (parse_.size() < 3) return;
  size_t len = static_cast<unsigned char>(parse_[1]) * 256u + static_cast<unsigned char>(parse_[2]);
  if (parse_.size() < len + 4) return;
  PadSimFrame f;
  f.ms = Now();
  f.bytes = parse_;
  f.cmd = len >= 1 ? static_cast<unsigned char>(parse_[3]) : 0;
  if (len >= 2) f.data = parse_.substr(4, len - 2);
  f.checkOk = static_cast<unsigned char>(parse_.back()) == CheckByte(parse_.substr(0, parse_.size() - 1));
  parse_.clear();
  Dispatch(f);
}

void PadSim::Loop() {
  for (;;) {
    int timeout = -1;
    int fd = -1;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stop_) return;
      fd = master_;
      // Due sends go out in order; the first one not yet due sets the wait.
      auto now = std::chrono::steady_clock::now();
      while (!pending_.empty() && pending_.front().at <= now) {
        SendNow(pending_.front().bytes);
        pending_.pop_front();
      }
      if (!pending_.empty())
        timeout = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(pending_.front().at - now).count()) + 1;
    }
    pollfd p[2] = {{wake_, POLLIN, 0}, {fd, POLLIN, 0}};
    int r = ::poll(p, fd >= 0 ? 2 : 1, timeout);
    if (r < 0 && errno != EINTR) return;
    if (p[0].revents & POLLIN) {
      uint64_t v;
      (void)!::read(wake_, &v, sizeof v);
    }
    if (fd >= 0 && (p[1].revents & POLLIN)) {
      unsigned char buf[4096];
      std::lock_guard<std::mutex> lock(mu_);
      if (master_ < 0) continue;
      ssize_t n = ::read(master_, buf, sizeof buf);
      double at = Now();
      for (ssize_t i = 0; i < n; ++i) {
        bytes_.push_back({at, false, buf[i]});
        Parse(buf[i]);
      }
      cv_.notify_all();
    } else if (fd >= 0 && (p[1].revents & (POLLHUP | POLLERR))) {
      // The library's side is closed for now; wait for it to open again without spinning.
      ::usleep(5000);
    }
  }
}

}  // namespace qov::tools
