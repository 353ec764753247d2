// Helpers shared by the tests: iconv conversion, a private temporary root, file reading.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace qov::test {

// The CP949 bytes of a UTF-8 text, converted by iconv (an oracle independent of the compiler).
std::string Cp949(const std::string& utf8);
// UTF-8 of CP949 bytes.
std::string Utf8(const std::string& cp949);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes, int mode = 0600);
bool FileExists(const std::string& path);
// The permission bits of a file, or -1.
int FileMode(const std::string& path);

// Called first in a child just forked from the test process: the child gets signal when the
// test process ends, also when it dies without running destructors (a crash, a fatal signal,
// ctest's time limit), so no server or program a test started outlives it. parent is the
// test's own pid, taken before the fork. The kernel sends signal when the forking thread ends,
// so a child meant to outlive a thread is forked from the test's main thread.
void EndWithParent(int parent, int signal);

// Polls condition every few milliseconds until it holds or timeoutMs pass; whether it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// A fresh folder under /tmp, removed with everything in it at the end. While it lives, HOME
// and QOV_ROOT point into it (home/ and root/), so logs, ports and drive files stay private.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return path_; }
  std::string home() const { return path_ + "/home"; }
  std::string root() const { return path_ + "/root"; }
  // Today's log file of the library, by the local date.
  std::string TodaysLog() const;

 private:
  std::string path_;
  std::string oldHome_, oldRoot_;
  bool hadHome_ = false, hadRoot_ = false;
};

// The texts of the library's log lines today (between the stamp's brackets and the closing
// bracket), in order; lines that do not have the log's shape are not taken.
std::vector<std::string> LogTexts(const TempRoot& root);

// For each call of a second caller (the times it came, in cameAt), how many requests of a busy
// caller reached the device after it came and before its own request: frames in the order they
// arrived, each with its arrival time in ms; isSecond tells the second caller's requests. Stops
// once every call of the second caller is found, so fewer entries than cameAt mean one was lost.
template <typename Frame, typename IsSecond>
std::vector<int> RequestsThatPassed(const std::vector<Frame>& frames,
                                    const std::vector<double>& cameAt, IsSecond isSecond) {
  std::vector<int> passedBy;
  int count = 0;
  for (const Frame& f : frames) {
    if (passedBy.size() == cameAt.size()) break;
    if (isSecond(f)) {
      passedBy.push_back(count);
      count = 0;
    } else if (f.ms > cameAt[passedBy.size()]) {
      ++count;
    }
  }
  return passedBy;
}

}  // namespace qov::test
