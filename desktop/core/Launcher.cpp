#include "desktop/core/Launcher.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings.h"

#ifndef QOV_DESKTOP_SITE_URL
#define QOV_DESKTOP_SITE_URL "http://127.0.0.1:19978/"
#endif
#ifndef QOV_DESKTOP_CLIENT_HOST
#define QOV_DESKTOP_CLIENT_HOST "http://127.0.0.1:19978"
#endif
#ifndef QOV_DESKTOP_MAKER_HOST
#define QOV_DESKTOP_MAKER_HOST "http://127.0.0.1:19978"
#endif

namespace qov::desktop {
namespace {

std::string WithoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

constexpr char kTendroFile[] = "C:\\plumvale\\TENDRO.ini";
constexpr char kServersFile[] = "C:\\plumvale\\servers.ini";
constexpr char kBackgroundFile[] = "C:\\PlumVale\\tendro.ini";
constexpr char kLoopback[] = "127.0.0.1";

// path relative to base ("" when path is base itself), if path lies under base.
bool Under(const std::string& path, const std::string& base, std::string* rest) {
  if (base.empty() || path.compare(0, base.size(), base) != 0) return false;
  if (path.size() == base.size()) {
    rest->clear();
    return true;
  }
  if (path[base.size()] != '/') return false;
  *rest = path.substr(base.size() + 1);
  return true;
}

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace

bool StartWindowsProgram(const std::string& windowsPath) {
  return platform::SpawnDetached(platform::ProgramFileFor(windowsPath));
}

bool StartProgramIn(const std::string& appDir, const std::string& name) {
  return platform::SpawnDetached(appDir + name);
}

std::string ProductSiteUrl() { return QOV_DESKTOP_SITE_URL; }
std::string ClientPageUrl() { return WithoutTrailingSlash(QOV_DESKTOP_CLIENT_HOST) + "/client/index.jsp?cpcode=tnd"; }
std::string ManualUrl() { return WithoutTrailingSlash(QOV_DESKTOP_MAKER_HOST) + "/support/운영자메뉴얼.ppt"; }

std::vector<ProfileEntry> SingleStoreEntries() {
  std::vector<ProfileEntry> e;
  e.push_back({kTendroFile, "TENDRO", "HostIP", kLoopback});
  e.push_back({kTendroFile, "TENDRO", "NotCommSvr", "1"});
  e.push_back({kTendroFile, "TENDRO", "CommSvrPrtOnly", "0"});
  e.push_back({kTendroFile, "TENDRO", "useKitComm", "0"});
  for (int i = 1; i <= 10; ++i) e.push_back({kTendroFile, "TENDRO", "kitCommIP" + std::to_string(i), ""});
  e.push_back({kServersFile, "POS", "address", kLoopback});
  return e;
}

ProfileEntry BackgroundEntry(const std::string& picturePath) {
  return {kBackgroundFile, "TENDRO", "Desktop", picturePath};
}

bool WriteEntries(const std::vector<ProfileEntry>& entries, std::string* failedFile) {
  for (const ProfileEntry& e : entries) {
    const std::string path = platform::MapWindowsPath(e.file);
    if (path.empty() || !platform::WriteProfileString(path, e.section, e.key, e.value)) {
      if (failedFile != nullptr) *failedFile = e.file;
      return false;
    }
  }
  return true;
}

std::string WindowsPathOf(const std::string& hostPath) {
  const std::string root = platform::QovRoot();
  for (const std::string& base : {root, RealPath(root)}) {
    for (const std::string& path : {hostPath, RealPath(hostPath)}) {
      std::string rest;
      if (!Under(path, base, &rest)) continue;
      // rest: "drive_c/dir/file"
      if (rest.size() < 7 || rest.compare(0, 6, "drive_") != 0 || (rest.size() > 7 && rest[7] != '/')) continue;
      const char letter = rest[6];
      if (letter < 'a' || letter > 'z') continue;
      std::string windows(1, static_cast<char>(letter - 'a' + 'A'));
      windows += ":\\";
      for (size_t i = 8; i < rest.size(); ++i) windows += rest[i] == '/' ? '\\' : rest[i];
      return windows;
    }
  }
  return hostPath;
}

std::string UnableToWriteMessage(const std::string& file) { return "Unable to write to " + file; }
std::string FailedToSetDataMessage(const std::string& valueName) { return "Failed to set data for '" + valueName + "'"; }
std::string FailedToDeleteMessage(const std::string& valueName) { return "Failed to delete '" + valueName + "'"; }
std::string PictureExtensionMessage(const std::string& extension) {
  return "Unknown picture file extension (." + extension + ")";
}
std::string PictureLoadMessage(const std::string& path, const std::string& reason) {
  return "Cannot load the picture " + path + " (" + reason + ")";
}
std::string PathNotCp949Message(const std::string& path) {
  return "The picture's path cannot be written in the settings file: " + path;
}
std::string PowerOffRefusedLine(const std::string& reason) { return "Power off refused: " + reason + "\n"; }

void WriteDiagnosticLine(const std::string& line) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A SIGPIPE raised by that write is taken here, unless one was already pending before.
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
    const timespec zero{0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &zero);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace qov::desktop
