#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/paths.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace qov::platform {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithExe(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".exe";
}

// Writes the whole of errno's value to the error pipe; only async-signal-safe calls.
void ReportAndExit(int fd, int err) {
  ssize_t n;
  do n = ::write(fd, &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::_exit(127);
}

}  // namespace

std::string ProgramFileFor(const std::string& windowsPath) {
  std::string mapped = MapWindowsPath(windowsPath);
  if (mapped.empty() || IsFile(mapped) || !EndsWithExe(mapped)) return mapped;
  // Without ".exe", resolved again: the last component may match in another letter case.
  std::string bare = MapWindowsPath(windowsPath.substr(0, windowsPath.size() - 4));
  return (!bare.empty() && IsFile(bare)) ? bare : mapped;
}

bool SpawnDetached(const std::string& path, const std::vector<std::string>& args) {
  if (path.empty() || path.find('\0') != std::string::npos || ::access(path.c_str(), X_OK) != 0)
    return false;
  // Everything the children need is made before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t middle = ::fork();
  if (middle == 0) {
    // The middle child makes a new session and leaves at once, so the program is reparented
    // and never becomes our zombie.
    ::close(pipefd[0]);
    ::setsid();
    pid_t program = ::fork();
    if (program < 0) ReportAndExit(pipefd[1], errno);
    if (program > 0) ::_exit(0);
    // Only the error pipe may stay open past exec; every other descriptor we hold closes.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), environ);
    ReportAndExit(pipefd[1], errno);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(pipefd[1]);
  if (middle < 0) {
    ::close(pipefd[0]);
    return false;
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; a start that failed writes its errno first.
  int err = 0;
  ssize_t n;
  do n = ::read(pipefd[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(pipefd[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

void RunWithoutSigpipe(const std::function<void()>& work) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  work();
  // A SIGPIPE raised by the work is taken here, unless one was already pending before.
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) && !sigismember(&pendingBefore, SIGPIPE)) {
    const timespec zero{0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &zero);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void WriteStandardOutput(std::string_view text) {
  RunWithoutSigpipe([&] { WriteAll(STDOUT_FILENO, text.data(), text.size()); });
}

std::string RunningProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace qov::platform
