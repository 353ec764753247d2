// A device or host simulator in a child process of its own: what it holds (the secret it sends,
// the bytes it records) is then no part of the memory the test scans.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace qov::test {

class SimChild {
 public:
  // Ready tells the parent the simulator is up (with a text such as a port), then waits until
  // the parent ends the child; the body's simulator lives until it returns.
  using Ready = std::function<void(const std::string& info)>;

  explicit SimChild(const std::function<void(const Ready&)>& body) {
    int up[2], down[2];
    if (::pipe2(up, O_CLOEXEC) != 0 || ::pipe2(down, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      body([&](const std::string& info) {
        std::string line = info + "\n";
        (void)!::write(up[1], line.data(), line.size());
        char c;
        while (::read(down[0], &c, 1) > 0) {
        }
      });
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    stop_ = down[1];
    char c;
    while (::read(up[0], &c, 1) == 1 && c != '\n') info_ += c;
    ::close(up[0]);
  }
  ~SimChild() {
    ::close(stop_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  SimChild(const SimChild&) = delete;
  SimChild& operator=(const SimChild&) = delete;

  const std::string& Info() const { return info_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  std::string info_;
};

}  // namespace qov::test
