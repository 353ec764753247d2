// Helpers shared by the tests: iconv conversion, a private temporary root, file reading.
#pragma once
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

}  // namespace qov::test
