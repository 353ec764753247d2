#include "qovdll/hostlink/Log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Per thread, as every caller of the log may run beside another.
thread_local char gProfileDir[1025];

constexpr size_t kPathBuf = 512;
constexpr size_t kLineBuf = 4096;

}  // namespace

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

void AppendLogLine(const char* text) {
  char stamp[150] = {};
  char date[150] = {};
  GetLogTimeStamp(stamp);
  GetLogDate(date);

  char base[kPathBuf] = {};
  GetLogBaseDir(base);
  if (base[0] == '\0') return;
  std::string folder = qov::platform::ResolveUnder(base, "Log");
  if (folder.empty() || folder.size() >= kPathBuf) return;
  // An existing folder, or one that cannot be made, is not reported.
  qov::platform::MakeFolder(folder, 0700);

  char file[kPathBuf] = {};
  int fn = std::snprintf(file, sizeof file, "%s/%.8s.log", folder.c_str(), date);
  if (fn < 0 || static_cast<size_t>(fn) >= sizeof file) return;

  // The line as Windows' text mode puts it on disk: every line feed becomes CR LF. The text is
  // cut where the line would pass 4096 bytes, so the closing bracket always stands.
  char line[kLineBuf] = {};
  int head = std::snprintf(line, sizeof line, "[%s][", stamp);
  size_t room = sizeof line - 1 - static_cast<size_t>(head) - 2;  // "]" and the line feed
  size_t textLen = std::strlen(text);
  if (textLen > room) textLen = room;
  std::memcpy(line + head, text, textLen);
  size_t len = static_cast<size_t>(head) + textLen;
  line[len++] = ']';
  line[len++] = '\n';

  std::string onDisk;
  onDisk.reserve(len + 8);
  for (size_t i = 0; i < len; ++i) {
    if (line[i] == '\n') onDisk += '\r';
    onDisk += line[i];
  }

  // One open-append-close of the whole line: lines of several threads never mix.
  qov::platform::AppendLine(file, onDisk, 0600);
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
