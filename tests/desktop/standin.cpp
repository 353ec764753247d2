// A stand-in for a program the launcher starts: appends one record of how it was started to
// the file named by QOV_STANDIN_LOG (its executable, its argument list, whether it runs in a
// session other than its caller's (QOV_STANDIN_CALLER_SID) and whether its parent is the process
// named by QOV_STANDIN_CALLER), then ends. One write with O_APPEND, so records of copies started
// together never interleave.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* log = std::getenv("QOV_STANDIN_LOG");
  if (log == nullptr) return 1;
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string record = "exe=" + std::string(exe, n > 0 ? static_cast<size_t>(n) : 0) + "\n";
  record += "argc=" + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) record += "argv[" + std::to_string(i) + "]=" + argv[i] + "\n";
  const char* callerSession = std::getenv("QOV_STANDIN_CALLER_SID");
  const bool shared = callerSession != nullptr && std::to_string(::getsid(0)) == callerSession;
  record += std::string("session=") + (shared ? "shared" : "own") + "\n";
  const char* caller = std::getenv("QOV_STANDIN_CALLER");
  const bool childOfCaller = caller != nullptr && std::to_string(::getppid()) == caller;
  record += std::string("parent=") + (childOfCaller ? "caller" : "other") + "\n--\n";
  int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  bool ok = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  ::close(fd);
  return ok ? 0 : 1;
}
