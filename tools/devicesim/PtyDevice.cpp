/*
 * Implements the simulator base. The constructor opens a raw pseudo-terminal pair, links its slave
 * under the ports folder and creates the eventfd that wakes the worker, and Start runs Loop on a
 * thread. Script calls and readers on test threads share every recorded and scheduled field with
 * Loop under mu_, and cv_ wakes the Wait methods. Loop sends the due entries of pending_, then
 * reads the master and feeds each byte to the derived Take. Take calls Received, which picks an
 * answer, and Schedule turns that answer into timed pending_ entries.
 */
#include "tools/devicesim/PtyDevice.h"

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

using SteadyClock = std::chrono::steady_clock;

namespace {
// A command byte that came as a plain (signed) char names the same key as its unsigned value.
int KeyOf(int key) { return key < 0 && key >= -128 ? key + 256 : key; }
}  // namespace

// On any failure ok_ stays false, so Start never launches the thread.
PtyDevice::PtyDevice(int comPort) : start_(SteadyClock::now()) {
  char name[256] = {};
  // Raw from the start, so nothing is echoed or translated before the library opens the port.
  termios raw{};
  ::cfmakeraw(&raw);
  // The master is made non-blocking so that SendNow sees EAGAIN on a full buffer and Loop's reads
  // never block. FD_CLOEXEC keeps these descriptors out of processes started later.
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // mkdir results are ignored because the folders may already exist. Only a failed symlink or
  // eventfd makes the device unusable.
  std::string ports = qov::platform::QovRoot();
  ::mkdir(ports.c_str(), 0700);
  ports += "/ports";
  ::mkdir(ports.c_str(), 0700);
  // Any link left at this path is removed first, so that symlink can succeed.
  link_ = ports + "/COM" + std::to_string(comPort);
  ::unlink(link_.c_str());
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // link_ is cleared so the destructor does not unlink a path this object never created. The pty
  // descriptors stay open until the destructor closes them.
  if (::symlink(slavePath_.c_str(), link_.c_str()) != 0 || wake_ < 0) {
    link_.clear();
    return;
  }
  ok_ = true;
}

// Stopping first keeps the thread from polling descriptors that are about to close. A second Stop
// after the derived one is harmless because join only runs while the thread is joinable.
PtyDevice::~PtyDevice() {
  Stop();
  if (!link_.empty()) ::unlink(link_.c_str());
  CloseLine();
  if (wake_ >= 0) ::close(wake_);
}

void PtyDevice::Start() {
  if (ok_) thread_ = std::thread([this] { Loop(); });
}

void PtyDevice::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // stop_ is set under the lock and then Wake makes poll return, so Loop sees the flag without
    // waiting for line traffic.
    stop_ = true;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
}

void PtyDevice::Wake() {
  uint64_t one = 1;
  // Adds 1 to the eventfd counter, which makes it readable for Loop's poll. A failed write is
  // ignored.
  if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

// With mu_ held (or once the thread has ended).
void PtyDevice::CloseLine() {
  // Closing both ends, including our own slave, is what lets the library's side see a hang-up.
  // Resetting to -1 makes later closes and sends skip the line.
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

double PtyDevice::Now() const {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start_).count();
}

void PtyDevice::Answer(int key, DeviceAnswer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  // KeyOf lets a command byte passed as a signed char share a queue with its unsigned value. For
  // example, -6 and 250 use the same queue.
  queued_[KeyOf(key)].push_back(std::move(answer));
}
void PtyDevice::Answer(int key, std::string bytes, int delayMs) {
  DeviceAnswer a;
  a.bytes = std::move(bytes);
  a.delayMs = delayMs;
  Answer(key, std::move(a));
}
void PtyDevice::Always(int key, DeviceAnswer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  // Replaces any earlier standing answer for the key. Queued answers still take precedence over
  // it.
  standing_[KeyOf(key)] = std::move(answer);
}
void PtyDevice::Always(int key, std::string bytes, int delayMs) {
  DeviceAnswer a;
  a.bytes = std::move(bytes);
  a.delayMs = delayMs;
  Always(key, std::move(a));
}
void PtyDevice::Silence(int key) {
  std::lock_guard<std::mutex> lock(mu_);
  queued_.erase(KeyOf(key));
  standing_.erase(KeyOf(key));
}

void PtyDevice::Send(std::string bytes, int delayMs) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Entries are appended, not sorted, and Loop only sends entries from the front. So Send(a,
    // 500) followed by Send(b, 0) sends b right after a, at about 500 ms.
    pending_.push_back(
        {SteadyClock::now() + std::chrono::milliseconds(delayMs), std::move(bytes), false});
  }
  Wake();
}

void PtyDevice::HangUp() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Loop then sees master_ at -1 and polls only the eventfd until the device is destroyed.
    CloseLine();
  }
  Wake();
}

std::vector<DeviceFrame> PtyDevice::Frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

std::vector<DeviceFrame> PtyDevice::FramesOf(int key) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<DeviceFrame> out;
  for (const auto& f : frames_)
    if (f.key == KeyOf(key)) out.push_back(f);
  return out;
}

std::vector<DeviceByte> PtyDevice::Bytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return bytes_;
}

std::string PtyDevice::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::string s;
  for (const auto& b : bytes_)
    if (!b.fromPad) s += static_cast<char>(b.byte);
  return s;
}

bool PtyDevice::WaitFrames(size_t count, int timeoutMs, int key) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    size_t n = 0;
    for (const auto& f : frames_)
      if (key == -1 || f.key == KeyOf(key)) ++n;
    return n >= count;
  });
}

bool PtyDevice::WaitBytes(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return received_ >= count; });
}

bool PtyDevice::WaitDone(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // Standing answers never count as outstanding. Only pending sends and non-empty queues keep
    // this waiting.
    if (!pending_.empty()) return false;
    for (const auto& q : queued_)
      if (!q.second.empty()) return false;
    return true;
  });
}

void PtyDevice::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  // Scripted answers and pending sends survive Clear; only the records are forgotten.
  frames_.clear();
  bytes_.clear();
  received_ = 0;
}

// With mu_ held.
void PtyDevice::Schedule(const DeviceAnswer& a, const DeviceFrame& unit,
                         SteadyClock::time_point from) {
  SteadyClock::time_point at = from + std::chrono::milliseconds(a.delayMs);
  // make is called now, at scheduling time, with the unit that triggered the answer.
  pending_.push_back({at, a.make ? a.make(unit) : a.bytes, a.hangUp});
  for (const DeviceAnswer& next : a.then) {
    Schedule(next, unit, at);
    // Each then answer counts its delay from the last entry scheduled before it. With delay 10 and
    // then-delays 20 and 30 from time t, sends happen at t+10, t+30 and t+60.
    at = pending_.back().at;
  }
}

// With mu_ held: one complete unit from the library.
void PtyDevice::Received(DeviceFrame unit) {
  unit.ms = Now();
  frames_.push_back(unit);
  // Waiters on WaitFrames are woken as soon as the unit is recorded, before its answer is
  // scheduled.
  cv_.notify_all();
  const DeviceAnswer* answer = nullptr;
  DeviceAnswer taken;
  auto q = queued_.find(unit.key);
  if (q != queued_.end() && !q->second.empty()) {
    // A queued answer is moved out and popped so it serves one arrival only. A standing answer is
    // used in place and stays. With neither, the unit gets no reply.
    taken = std::move(q->second.front());
    q->second.pop_front();
    answer = &taken;
  } else {
    auto s = standing_.find(unit.key);
    if (s != standing_.end()) answer = &s->second;
  }
  if (answer != nullptr) Schedule(*answer, unit, SteadyClock::now());
}

// With mu_ held.
void PtyDevice::SendNow(const std::string& bytes) {
  if (master_ < 0) return;
  double at = Now();
  size_t done = 0;
  // Writing gives up after 10 seconds, or at once on an error other than EAGAIN or EINTR. Only the
  // bytes actually written are recorded, all stamped with the time the send began.
  auto end = SteadyClock::now() + std::chrono::seconds(10);
  while (done < bytes.size() && SteadyClock::now() < end) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    // The library reads what is waiting (its reader runs freely), so room comes soon.
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  for (size_t i = 0; i < done; ++i)
    bytes_.push_back({at, true, static_cast<unsigned char>(bytes[i])});
}

void PtyDevice::Loop() {
  for (;;) {
    // -1 makes poll wait until the line has input or Wake is called, so the thread sleeps while
    // nothing is due.
    int timeout = -1;
    int fd = -1;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stop_) return;
      // Due sends go out in order; the first one not yet due sets the wait.
      auto now = SteadyClock::now();
      bool sent = false;
      while (!pending_.empty() && pending_.front().at <= now) {
        SendNow(pending_.front().bytes);
        if (pending_.front().hangUp) CloseLine();
        pending_.pop_front();
        sent = true;
      }
      if (sent) cv_.notify_all();
      // The extra millisecond keeps poll from returning just before the due time and spinning. For
      // example, 0.4 ms left truncates to 0 and becomes 1.
      if (!pending_.empty())
        timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       pending_.front().at - now)
                                       .count()) +
                  1;
      fd = master_;
    }
    pollfd p[2] = {{wake_, POLLIN, 0}, {fd, POLLIN, 0}};
    // With the line closed, only the eventfd is polled.
    int r = ::poll(p, fd >= 0 ? 2 : 1, timeout);
    // Any poll error other than an interrupted call ends the thread.
    if (r < 0 && errno != EINTR) return;
    if (p[0].revents & POLLIN) {
      uint64_t v;
      (void)!::read(wake_, &v, sizeof v);
    }
    if (fd >= 0 && (p[1].revents & POLLIN)) {
      unsigned char buf[4096];
      std::lock_guard<std::mutex> lock(mu_);
      // The master is checked again under the lock because HangUp may have closed it between poll
      // and here.
      if (master_ < 0) continue;
      // A failed read leaves n negative, so nothing is recorded for it.
      ssize_t n = ::read(master_, buf, sizeof buf);
      double at = Now();
      for (ssize_t i = 0; i < n; ++i) {
        bytes_.push_back({at, false, buf[i]});
        ++received_;
        Take(buf[i]);
      }
      cv_.notify_all();
    } else if (fd >= 0 && (p[1].revents & (POLLHUP | POLLERR))) {
      // Our own slave descriptor keeps the line up; a hang-up here is brief. Wait without spinning.
      ::usleep(5000);
    }
  }
}

}  // namespace qov::tools
