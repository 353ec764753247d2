/*
 * Runs a loopback TCP server for tests that plays one script of steps on each accepted connection.
 * An acceptor thread gives each connection an index and a server thread; the server takes the
 * oldest pushed script or a copy of the default. A reader thread per connection appends every
 * byte, with its arrival time, to shared records under mu_, and cv_ wakes the script steps waiting
 * on them. Stop sets stopping_ and signals wakeFd_, which ends the acceptor and all readers.
 */
#include "tools/scripthost/ScriptedHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qov::tools {

Step Send(std::string bytes) { return Step{Step::Kind::Send, std::move(bytes), 0, 0, nullptr}; }
Step ReadFrame(int timeoutMs) { return Step{Step::Kind::ReadFrame, {}, 0, timeoutMs, nullptr}; }
Step ReadBytes(int count, int timeoutMs) {
  return Step{Step::Kind::ReadBytes, {}, count, timeoutMs, nullptr};
}
Step Pause(int ms) { return Step{Step::Kind::Pause, {}, 0, ms, nullptr}; }
Step Close() { return Step{Step::Kind::Close, {}, 0, 0, nullptr}; }
Step Reset() { return Step{Step::Kind::Reset, {}, 0, 0, nullptr}; }
Step Reply(std::function<std::string(const std::string&)> make) {
  return Step{Step::Kind::Reply, {}, 0, 0, std::move(make)};
}

// Unlike the pad's check byte, the XOR from byte 1 onward has 0x20 set in the result.
unsigned char CheckByte(const std::string& frame) {
  unsigned char lrc = 0;
  for (size_t i = 1; i < frame.size(); ++i) lrc ^= static_cast<unsigned char>(frame[i]);
  // Setting 0x20 is not the same as adding it: a XOR of 0x21 stays 0x21, while 0x05 becomes 0x25.
  return static_cast<unsigned char>(lrc | 0x20);
}

std::string Frame(const std::string& body) {
  std::string f = "\x02" + body + "\x03";
  f += static_cast<char>(CheckByte(f));
  return f;
}

// The default script used before any SetDefault call greets, reads one frame and closes.
ScriptedHost::ScriptedHost(uint16_t port) : start_(std::chrono::steady_clock::now()) {
  default_ = {Send("\x05\x05\x05"), ReadFrame(), Close()};
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose the port, and getsockname below reads back the one actually
  // bound.
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  // This eventfd is never read, so once written it stays readable, and every poll on it, acceptor
  // or reader, wakes for good.
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedHost::~ScriptedHost() { Stop(); }

void ScriptedHost::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Only the first call stops the host, so the destructor calling this again after an explicit
    // Stop does nothing.
    if (stopping_) return;
    stopping_ = true;
  }
  cv_.notify_all();
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  }
  // The acceptor is joined before servers_ is walked, because the acceptor is the only thread that
  // adds to servers_.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : servers_)
    if (t.joinable()) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  // Both descriptors are set to -1 so that a later call, or the destructor's call, never closes
  // them twice.
  listenFd_ = wakeFd_ = -1;
}

double ScriptedHost::Elapsed() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
      .count();
}

void ScriptedHost::Push(Script script) {
  std::lock_guard<std::mutex> lock(mu_);
  queued_.push_back(std::move(script));
}

void ScriptedHost::SetDefault(Script script) {
  std::lock_guard<std::mutex> lock(mu_);
  default_ = std::move(script);
}

int ScriptedHost::Connections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(received_.size());
}

std::string ScriptedHost::Received(int connection) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (connection < 0 || connection >= static_cast<int>(received_.size())) return {};
  return received_[static_cast<size_t>(connection)];
}

std::vector<Arrival> ScriptedHost::Arrivals() const {
  std::lock_guard<std::mutex> lock(mu_);
  return arrivals_;
}

double ScriptedHost::AcceptedAt(int connection) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (connection < 0 || connection >= static_cast<int>(acceptedAt_.size())) return -1;
  return acceptedAt_[static_cast<size_t>(connection)];
}

bool ScriptedHost::WaitFinished(int n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished_ >= n; });
}

void ScriptedHost::AcceptLoop() {
  for (;;) {
    // Polling the wake descriptor next to the listener lets Stop interrupt a wait that has no
    // timeout.
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (p[1].revents & POLLIN)) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int connection;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The index is taken before the push, so received_, acceptedAt_ and peerClosed_ grow
      // together and one index finds the same connection in each.
      connection = static_cast<int>(received_.size());
      received_.emplace_back();
      acceptedAt_.push_back(Elapsed());
      peerClosed_.push_back(false);
    }
    servers_.emplace_back([this, connection, fd] { Serve(connection, fd); });
  }
}

void ScriptedHost::Serve(int connection, int fd) {
  Script script;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Pushed scripts are used in the order they were pushed, one per connection; when none are
    // left, each connection gets a copy of the default.
    if (!queued_.empty()) {
      script = std::move(queued_.front());
      queued_.erase(queued_.begin());
    } else {
      script = default_;
    }
  }
  const size_t c = static_cast<size_t>(connection);
  int stopReader = ::eventfd(0, EFD_CLOEXEC);
  // The reader records every byte with its arrival time until the peer closes or we stop.
  std::thread reader([&] {
    for (;;) {
      pollfd p[3] = {{fd, POLLIN, 0}, {stopReader, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      int r = ::poll(p, 3, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (p[1].revents & POLLIN) || (p[2].revents & POLLIN)) break;
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(mu_);
      // A receive of zero bytes (orderly close) or an error both count as the peer having closed.
      if (n <= 0) {
        peerClosed_[c] = true;
        cv_.notify_all();
        break;
      }
      double t = Elapsed();
      received_[c].append(buf, static_cast<size_t>(n));
      for (ssize_t i = 0; i < n; ++i)
        arrivals_.push_back({connection, t, static_cast<unsigned char>(buf[i])});
      cv_.notify_all();
    }
  });

  size_t cursor = 0;
  std::string lastRead;
  bool reset = false;
  bool closed = false;
  for (const Step& step : script) {
    if (closed) break;
    switch (step.kind) {
      case Step::Kind::Send:
        (void)!::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
        break;
      case Step::Kind::Reply: {
        std::string out = step.reply(lastRead);
        (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        break;
      }
      case Step::Kind::ReadFrame:
      case Step::Kind::ReadBytes: {
        std::unique_lock<std::mutex> lock(mu_);
        size_t end = 0;
        // ready also sets end as a side effect; end stays 0 while the data is too short, so 0
        // means no read.
        auto ready = [&] {
          const std::string& got = received_[c];
          if (step.kind == Step::Kind::ReadBytes) {
            if (got.size() >= cursor + static_cast<size_t>(step.count))
              end = cursor + static_cast<size_t>(step.count);
          } else {
            size_t etx = got.find('\x03', cursor);
            // A frame ends one byte after ETX, where the check byte is, so end = etx + 2: with
            // "\x02AB\x03X" and a cursor of 0, ETX is at 3 and end is 5.
            if (etx != std::string::npos && etx + 1 < got.size()) end = etx + 2;
          }
          return end != 0 || peerClosed_[c] || stopping_;
        };
        cv_.wait_for(lock, std::chrono::milliseconds(step.ms), ready);
        if (end != 0) {
          lastRead = received_[c].substr(cursor, end - cursor);
          cursor = end;
        } else {
          // On a timeout or a close, the cursor stays put and the next Reply is given an empty
          // string.
          lastRead.clear();
        }
        break;
      }
      case Step::Kind::Pause: {
        std::unique_lock<std::mutex> lock(mu_);
        // A pause ends early when the peer has gone: nothing is left to wait for.
        cv_.wait_for(lock, std::chrono::milliseconds(step.ms),
                     [&] { return stopping_ || peerClosed_[c]; });
        break;
      }
      case Step::Kind::Close: closed = true; break;
      case Step::Kind::Reset: reset = closed = true; break;
    }
  }
  if (!closed) {
    // Script done: keep the line open until the peer closes (bounded), as a host would.
    std::unique_lock<std::mutex> lock(mu_);
    // The wait ends after 120 seconds at most, so a peer that never closes cannot keep the host
    // waiting forever.
    cv_.wait_for(lock, std::chrono::seconds(120), [&] { return peerClosed_[c] || stopping_; });
  }
  uint64_t one = 1;
  (void)!::write(stopReader, &one, sizeof one);
  reader.join();
  if (reset) {
    // A linger time of zero makes close abort the connection with a reset instead of the usual
    // orderly close.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ::close(fd);
  ::close(stopReader);
  std::lock_guard<std::mutex> lock(mu_);
  // finished_ counts ended connections, which WaitFinished waits on; it is raised only after the
  // socket is closed.
  ++finished_;
  cv_.notify_all();
}

}  // namespace qov::tools
