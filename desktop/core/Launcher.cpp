/*
 * Builds the launcher's web addresses from hosts fixed at build time, starts outside programs
 * detached, and writes settings-file entries. SingleStoreEntries and BackgroundEntry only build
 * ProfileEntry values. WriteEntries is the only step that touches disk: it maps each entry's
 * Windows path to a host file before writing. The message helpers only join fixed texts around a
 * caller's name.
 */
#include "desktop/core/Launcher.h"

#include <ctime>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings.h"

#ifndef QOV_DESKTOP_SITE_URL
// Each address falls back to the loopback host when the build does not define it. The site address
// is used whole; the two hosts have their trailing slashes stripped and a path appended.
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

// Removes every trailing slash, so a join with a path that starts with '/' never gives "//". For
// example, "h//" becomes "h", and a string of only slashes becomes empty.
std::string WithoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

constexpr char kTendroFile[] = "C:\\plumvale\\TENDRO.ini";
constexpr char kServersFile[] = "C:\\plumvale\\servers.ini";
constexpr char kBackgroundFile[] = "C:\\PlumVale\\tendro.ini";
constexpr char kLoopback[] = "127.0.0.1";

}  // namespace

bool StartWindowsProgram(const std::string& windowsPath) {
  return platform::SpawnDetached(platform::ProgramFileFor(windowsPath));
}

bool StartProgramIn(const std::string& appDir, const std::string& name) {
  // Plain concatenation: appDir must already end in '/', or the name runs into the folder's last
  // component.
  return platform::SpawnDetached(appDir + name);
}

std::string ProductSiteUrl() { return QOV_DESKTOP_SITE_URL; }
std::string ClientPageUrl() {
  return WithoutTrailingSlash(QOV_DESKTOP_CLIENT_HOST) + "/client/index.jsp?cpcode=tnd";
}
std::string ManualUrl() {
  return WithoutTrailingSlash(QOV_DESKTOP_MAKER_HOST) + "/support/운영자메뉴얼.ppt";
}

std::vector<ProfileEntry> SingleStoreEntries() {
  std::vector<ProfileEntry> e;
  e.push_back({kTendroFile, "TENDRO", "HostIP", kLoopback});
  e.push_back({kTendroFile, "TENDRO", "NotCommSvr", "1"});
  e.push_back({kTendroFile, "TENDRO", "CommSvrPrtOnly", "0"});
  e.push_back({kTendroFile, "TENDRO", "useKitComm", "0"});
  // Writes ten keys, kitCommIP1 to kitCommIP10, all empty. They come after the four TENDRO flags
  // and before the POS address, 15 entries in all.
  for (int i = 1; i <= 10; ++i)
    e.push_back({kTendroFile, "TENDRO", "kitCommIP" + std::to_string(i), ""});
  e.push_back({kServersFile, "POS", "address", kLoopback});
  return e;
}

ProfileEntry BackgroundEntry(const std::string& picturePath) {
  return {kBackgroundFile, "TENDRO", "Desktop", picturePath};
}

bool WriteEntries(const std::vector<ProfileEntry>& entries, std::string* failedFile) {
  for (const ProfileEntry& e : entries) {
    const std::string path = platform::MapWindowsPath(e.file);
    // An empty mapped path counts as a failure without any write being tried.
    if (path.empty() || !platform::WriteProfileString(path, e.section, e.key, e.value)) {
      if (failedFile != nullptr) *failedFile = e.file;
      return false;
    }
  }
  return true;
}

std::string UnableToWriteMessage(const std::string& file) { return "Unable to write to " + file; }
std::string FailedToSetDataMessage(const std::string& valueName) {
  return "Failed to set data for '" + valueName + "'";
}
std::string FailedToDeleteMessage(const std::string& valueName) {
  return "Failed to delete '" + valueName + "'";
}
std::string PowerOffRefusedLine(const std::string& reason) {
  return "Power off refused: " + reason + "\n";
}

void WriteDiagnosticLine(const std::string& line) { platform::WriteStandardOutput(line); }

}  // namespace qov::desktop
