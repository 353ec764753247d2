#include "qovdll/core/Log.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/cp949.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/waits.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/core/LinkBytes.h"
#include "qovdll/core/LogFolderHook.h"
#include "qovdll/core/LogMask.h"

namespace {

// Per thread, as every caller of the log may run beside another.
thread_local char gProfileDir[1025];

constexpr size_t kPathBuf = 512;

}  // namespace

// The library's own hook does nothing; a test build links a definition of its own in front of
// this one, and the version script keeps the name out of the library's exports.
__attribute__((weak)) void qov::testing::OnLogFolderLookUp() noexcept {}

int GetLogTimeStamp(char* out) {
  qov::platform::LocalTime t = qov::platform::Now();
  char buf[150] = {};
  int n = std::snprintf(buf, sizeof buf, "%.4d/%.2d/%.2d %.2d:%.2d:%.2d.%u", t.year, t.month, t.day,
                        t.hour, t.minute, t.second, static_cast<unsigned>(t.millisecond));
  if (n > 23) n = 23;
  std::memcpy(out, buf, static_cast<size_t>(n));
  return 1;
}

int GetLogDate(char* out) {
  qov::platform::LocalTime t = qov::platform::Now();
  char buf[150] = {};
  std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d", t.year % 10000, t.month, t.day);
  std::memcpy(out, buf, 8);
  return 1;
}

int GetLogBaseDir(char* out) {
  std::memset(gProfileDir, 0, sizeof gProfileDir);
  std::string home = qov::platform::HomeDir();
  std::snprintf(gProfileDir, sizeof gProfileDir, "%s", home.c_str());
  // An unknown profile folder gives an empty base, and WriteLog then drops its line rather
  // than write into whatever the current folder is.
  if (gProfileDir[0] == '\0') {
    out[0] = '\0';
    return 1;
  }
  // A profile path longer than the 512-byte buffer is cut, never written past it.
  size_t len = strnlen(gProfileDir, kPathBuf - 2);
  std::memcpy(out, gProfileDir, len);
  out[len] = '/';
  out[len + 1] = '\0';
  return 1;
}

namespace {

constexpr uint32_t kRetryMs = 1000;  // a folder that could not be made is tried again after this

// The day's log folder, found once and kept until the profile folder or the date changes. A
// folder that cannot be made (a file in its place, a read-only profile) is tried again once a
// second, not on every line, so an unwritable log costs a line nearly nothing; the trace says
// so once. Each thread reads a copy of its own, taken under the lock whenever the shared state
// has moved on, so threads that log side by side share no writes on the way.
class LogFolder {
 public:
  enum class Found { Kept, Fresh, Unwritable };

  // The day's file under base into file (kPathBuf bytes). Fresh: the folder was looked up for
  // this line; Kept: it was remembered.
  Found FileFor(const char* base, const char* date, char* file, bool lookAgain = false) {
    Copy& c = tCopy;
    const uint32_t now = qov::platform::TickCount();
    if (!lookAgain && c.generation != 0 &&
        c.generation == generation_.load(std::memory_order_acquire) &&
        std::strcmp(c.home, base) == 0 && std::memcmp(c.date, date, 8) == 0) {
      if (c.folder[0] != '\0')
        return FileName(c.folder, date, file) ? Found::Kept : Found::Unwritable;
      if (static_cast<int32_t>(now - c.retryAt) < 0) return Found::Unwritable;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    const bool sameDay = known_ && home_ == base && std::memcmp(date_, date, 8) == 0;
    const bool retryDue = folder_.empty() && static_cast<int32_t>(now - retryAt_) >= 0;
    Found found = Found::Kept;
    if (!sameDay || retryDue || lookAgain) {
      // The folder is worked out and made before anything is kept: a failure on the way (no
      // memory) leaves the state as it was, and the next line looks again.
      qov::testing::OnLogFolderLookUp();
      std::string home(base);
      std::string folder = qov::platform::ResolveUnder(base, "Log");
      // An existing folder of ours is no failure, and one looser than 0700 is narrowed to it; a
      // link, another user's folder or a path too long for the file name buffer is one.
      qov::platform::PrivateFault fault = qov::platform::PrivateFault::Failed;
      const bool usable = !folder.empty() && folder.size() < kPathBuf - 16 &&
                          qov::platform::MakePrivateFolder(folder, 0700, &fault);
      found = Found::Fresh;
      home_.swap(home);
      std::memcpy(date_, date, 8);
      known_ = true;
      folder_.swap(folder);
      if (!usable) MarkUnwritable(now, fault);
      generation_.fetch_add(1, std::memory_order_release);
    }
    c.generation = generation_.load(std::memory_order_relaxed);
    std::snprintf(c.home, sizeof c.home, "%s", home_.c_str());
    std::memcpy(c.date, date_, 8);
    std::snprintf(c.folder, sizeof c.folder, "%s", folder_.c_str());
    c.retryAt = retryAt_;
    if (folder_.empty() || !FileName(folder_.c_str(), date, file)) return Found::Unwritable;
    return found;
  }

  // A line did not reach the file: lines stop until the next look.
  void Failed(const char* base, const char* date, qov::platform::PrivateFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (known_ && home_ == base && std::memcmp(date_, date, 8) == 0) {
      MarkUnwritable(qov::platform::TickCount(), fault,
                     fault != qov::platform::PrivateFault::Failed);
      generation_.fetch_add(1, std::memory_order_release);
    }
  }

  // A line reached the file: a later failure is reported again.
  void Written() {
    if (!reported_.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    reportedHome_.clear();
    reported_.store(false, std::memory_order_relaxed);
  }

 private:
  static bool FileName(const char* folder, const char* date, char* file) {
    const int n = std::snprintf(file, kPathBuf, "%s/%.8s.log", folder, date);
    return n > 0 && static_cast<size_t>(n) < kPathBuf;
  }

  // What a thread last took of the shared state; plain bytes, so that a thread's copy needs no
  // destructor when the thread ends.
  struct Copy {
    uint64_t generation;  // 0: nothing taken yet
    char home[kPathBuf];
    char date[8];
    char folder[kPathBuf - 16];  // empty while the log cannot be written
    uint32_t retryAt;
  };
  static thread_local Copy tCopy;

  // The trace names the folder, or the day's file when the line failed there, and the reason.
  // The mark always stands; its one report is left out when there is no memory for it.
  void MarkUnwritable(uint32_t now, qov::platform::PrivateFault fault,
                      bool atFile = false) noexcept {
    std::string folder;
    folder.swap(folder_);
    retryAt_ = now + qov::platform::ScaledWait(kRetryMs);
    if (reportedHome_ == home_) return;
    try {
      std::string where = folder.empty() ? home_ + "Log" : folder;
      if (atFile && !folder.empty()) where += "/" + std::string(date_, 8) + ".log";
      reportedHome_ = home_;
      reported_.store(true, std::memory_order_relaxed);
      if (fault != qov::platform::PrivateFault::Link &&
          fault != qov::platform::PrivateFault::NotOurs)
        DebugTrace("log [%s] cannot be written: its lines are dropped until it can\n",
                   where.c_str());
      else
        DebugTrace("log [%s] refused (%s): its lines are dropped until it is mended\n",
                   where.c_str(), qov::platform::PrivateFaultText(fault));
    } catch (...) {
    }
  }

  std::mutex mutex_;
  std::atomic<uint64_t> generation_{1};  // moves on whenever the state below changes
  bool known_ = false;
  std::string home_;
  char date_[8] = {};
  std::string folder_;  // empty while the log cannot be written
  uint32_t retryAt_ = 0;
  std::string reportedHome_;  // the profile folder whose log was last reported unwritable
  std::atomic<bool> reported_{false};
};

thread_local LogFolder::Copy LogFolder::tCopy;

LogFolder gLogFolder;

void AppendLogLine(const char* text) {
  char stamp[150] = {};
  char date[150] = {};
  GetLogTimeStamp(stamp);
  GetLogDate(date);

  char base[kPathBuf] = {};
  GetLogBaseDir(base);
  if (base[0] == '\0') return;
  char file[kPathBuf] = {};
  const LogFolder::Found found = gLogFolder.FileFor(base, date, file);
  if (found == LogFolder::Found::Unwritable) return;

  // The line as Windows' text mode puts it on disk: every line feed becomes CR LF. The text is
  // cut where the line would pass 4096 bytes, so the closing bracket always stands, and the
  // cut never leaves half a character. Card numbers are masked over the whole text first.
  char line[qov::kFrameStoreSize] = {};
  int head = std::snprintf(line, sizeof line, "[%s][", stamp);
  size_t room = sizeof line - 1 - static_cast<size_t>(head) - 2;  // "]" and the line feed
  const size_t fullLen = std::strlen(text);
  const size_t textLen = fullLen > room ? room : fullLen;
  MaskCardNumbers(text, fullLen, line + head, textLen);
  if (textLen < fullLen) qov::platform::MendCp949Cut(line + head, textLen);
  size_t len = static_cast<size_t>(head) + textLen;
  line[len++] = ']';
  line[len++] = '\n';

  std::string onDisk;
  onDisk.reserve(len + 8);
  for (size_t i = 0; i < len; ++i) {
    if (line[i] == '\n') onDisk += '\r';
    onDisk += line[i];
  }

  // One open-append-close of the whole line: lines of several threads never mix. A remembered
  // folder that has gone is looked for once more before the line is given up; a day file that
  // is refused (a link, another user's) is no gone folder.
  qov::platform::PrivateFault fault = qov::platform::PrivateFault::None;
  if (qov::platform::AppendLine(file, onDisk, 0600, &fault) ||
      (found == LogFolder::Found::Kept && fault == qov::platform::PrivateFault::Failed &&
       gLogFolder.FileFor(base, date, file, true) == LogFolder::Found::Fresh &&
       qov::platform::AppendLine(file, onDisk, 0600, &fault))) {
    gLogFolder.Written();
    return;
  }
  gLogFolder.Failed(base, date, fault);
}

}  // namespace

// A line that cannot be written is dropped silently, also when memory runs out, so that no
// caller of the log ever sees a failure of its own from it.
void WriteLog(const char* text) noexcept {
  try {
    AppendLogLine(text == nullptr ? "" : text);
  } catch (...) {
  }
}

void LogFrame(const char* format, int len, const unsigned char* frame) noexcept {
  static thread_local char line[qov::kFrameStoreSize + 256];
  std::snprintf(line, sizeof line, format, len, reinterpret_cast<const char*>(frame));
  WriteLog(line);
  // The line holds the frame unmasked (a request's card number): it goes once it is written.
  qov::platform::SecureWipe(line, sizeof line);
}
