// A pseudo-terminal pair for the serial tests: the test holds the master and keeps its own slave
// descriptor open (as the device simulators do); the port under test opens the slave by path, or
// by its number through $QOV_ROOT/ports/COMn (PtyPort).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/paths.h"

namespace qov::test {

struct Pty {
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    path = name;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    CloseMaster();
    if (slave >= 0) ::close(slave);
  }
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  // Reads from the master until count bytes came or 10 s passed (a bound, not a timing check).
  std::string Read(size_t count) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[65536];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  void Drain() {
    char buf[65536];
    while (::read(master, buf, sizeof buf) > 0) {
    }
  }
};

// A pair whose slave $QOV_ROOT/ports/COMn links to, raw from the start as a device's line:
// nothing sent before the opening is echoed back.
struct PtyPort : Pty {
  std::string link;
  explicit PtyPort(int com) {
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    std::string ports = qov::platform::QovRoot() + "/ports";
    ::mkdir(qov::platform::QovRoot().c_str(), 0700);
    ::mkdir(ports.c_str(), 0700);
    link = ports + "/COM" + std::to_string(com);
    ::unlink(link.c_str());
    if (::symlink(path.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink");
  }
  ~PtyPort() { ::unlink(link.c_str()); }
  void Send(const std::string& s) {
    ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
};

}  // namespace qov::test
