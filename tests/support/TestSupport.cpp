/*
 * Helpers for tests: iconv conversion between UTF-8 and CP949, small file utilities, polling,
 * tying a forked child to its parent's life, a temporary root that redirects HOME and QOV_ROOT,
 * and reading back the day's log lines. TempRoot saves the old environment in its constructor, and
 * its destructor restores it before deleting the folder.
 */
#include "tests/support/TestSupport.h"

#include <ftw.h>
#include <iconv.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qov::test {
namespace {

// Converts in one iconv call into a buffer of four bytes per input byte plus eight, then trims it
// to what was written; input iconv cannot convert throws.
std::string Convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv could not convert");
  out.resize(out.size() - ol);
  return out;
}

// Used by nftw with FTW_DEPTH, so a folder's entries go before the folder, and FTW_PHYS, so a
// symlink is removed itself rather than followed.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

void EndWithParent(int parent, int signal) {
  ::prctl(PR_SET_PDEATHSIG, signal);
  // The parent may have ended before the request was made.
  if (::getppid() != parent) ::_exit(1);
}

// The condition is checked before the deadline, so it is tried at least once even with a timeout
// of zero.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string Cp949(const std::string& utf8) { return Convert(utf8, "CP949", "UTF-8"); }
std::string Utf8(const std::string& cp949) { return Convert(cp949, "UTF-8", "CP949"); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes, int mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int FileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  // Keeps the set-id and sticky bits as well as the permission bits.
  return static_cast<int>(st.st_mode & 07777);
}

TempRoot::TempRoot() {
  char tmpl[] = "/tmp/qovtest.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  ::mkdir(home().c_str(), 0700);
  ::mkdir(root().c_str(), 0700);
  // Whether each variable was set is kept apart from its value, so the destructor can unset one
  // that did not exist rather than set it empty.
  if (const char* h = std::getenv("HOME")) hadHome_ = true, oldHome_ = h;
  if (const char* r = std::getenv("QOV_ROOT")) hadRoot_ = true, oldRoot_ = r;
  ::setenv("HOME", home().c_str(), 1);
  ::setenv("QOV_ROOT", root().c_str(), 1);
}

TempRoot::~TempRoot() {
  if (hadHome_)
    ::setenv("HOME", oldHome_.c_str(), 1);
  else
    ::unsetenv("HOME");
  if (hadRoot_)
    ::setenv("QOV_ROOT", oldRoot_.c_str(), 1);
  else
    ::unsetenv("QOV_ROOT");
  ::nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempRoot::TodaysLog() const {
  time_t now = std::time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char name[64];
  // The name is the local year, month and day as eight digits, YYYYMMDD.log, under home's Log
  // folder.
  std::snprintf(name, sizeof name, "/Log/%04d%02d%02d.log", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday);
  return home() + name;
}

std::vector<std::string> LogTexts(const TempRoot& root) {
  // The milliseconds have one to three digits with no leading zero unless they are just 0, and the
  // text is matched lazily up to the first "]\r\n".
  static const std::regex line(
      R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.(0|[1-9]\d{0,2})\]\[([\s\S]*?)\]\r\n)");
  std::string log = ReadFile(root.TodaysLog());
  std::vector<std::string> texts;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    texts.push_back((*it)[2].str());
  return texts;
}

}  // namespace qov::test
