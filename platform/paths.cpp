#include "platform/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/paths_testing.h"
#include "platform/trace.h"

namespace qov::platform {
namespace {

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The existing entry of dir whose name equals name without regard to ASCII case, else name.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  if (Exists(dir + "/" + name)) return name;
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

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

std::atomic<testing::PasswdHomeSource> gPasswdHomeSource{nullptr};

bool PasswdHome(unsigned uid, std::string* home) {
  if (testing::PasswdHomeSource source = gPasswdHomeSource.load()) return source(uid, home);
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf, sizeof buf, &result) != 0 ||
      result == nullptr || result->pw_dir == nullptr)
    return false;
  *home = result->pw_dir;
  return true;
}

// $QOV_ROOT, else the default under the profile folder; empty when neither is known.
std::string RootOrEmpty() {
  std::string root = EnvironmentText("QOV_ROOT");
  if (root.empty()) {
    const std::string home = HomeDir();
    if (home.empty()) return std::string();
    root = home + "/.local/share/qov";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::string EnvironmentText(const char* name) {
  const char* v = ::secure_getenv(name);
  return (v != nullptr) ? std::string(v) : std::string();
}

std::string HomeDir() {
  std::string home = EnvironmentText("HOME");
  if (!home.empty()) return home;
  if (PasswdHome(static_cast<unsigned>(::getuid()), &home)) return home;
  return std::string();
}

std::string QovRoot() {
  std::string root = RootOrEmpty();
  // A shared folder such as the temporary one would let anyone plant a key file or a port
  // link there, so without a home the system has no root at all.
  if (root.empty()) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "no QOV_ROOT and no home folder (HOME unset, no passwd entry for uid %u): "
                  "no key file, port or drive is looked for\n",
                  static_cast<unsigned>(::getuid()));
    TraceOutput(line);
  }
  return root;
}

std::string ResolveUnder(const std::string& base, const std::string& relative) {
  std::string out = base;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  for (const std::string& part : SplitComponents(relative)) {
    if (part == ".") continue;
    if (part == "..") return std::string();
    out += "/" + MatchEntry(out, part);
  }
  return out;
}

std::string MapWindowsPath(const std::string& windowsPath) {
  if (windowsPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(windowsPath[0])) &&
      windowsPath[1] == ':') {
    const std::string root = QovRoot();
    if (root.empty()) return std::string();
    std::string drive = std::string("drive_") +
                        static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    return ResolveUnder(ResolveUnder(root, drive), windowsPath.substr(2));
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return std::string();
  return ResolveUnder(cwd, windowsPath);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

std::string WindowsPathOf(const std::string& hostPath) {
  // Only an inverse: without a root the path stays as it is, which is no fault to trace.
  const std::string root = RootOrEmpty();
  if (root.empty()) return hostPath;
  for (const std::string& base : {root, RealPath(root)}) {
    for (const std::string& path : {hostPath, RealPath(hostPath)}) {
      std::string rest;
      if (!Under(path, base, &rest)) continue;
      // rest: "drive_c/dir/file"
      if (rest.size() < 7 || rest.compare(0, 6, "drive_") != 0 ||
          (rest.size() > 7 && rest[7] != '/'))
        continue;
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

std::string PortDevice(const std::string& portName) {
  std::string name = portName;
  if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("//./", 0) == 0) name = name.substr(4);
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool isCom = upper.size() > 3 && upper.compare(0, 3, "COM") == 0;
  bool isLpt = upper.size() > 3 && upper.compare(0, 3, "LPT") == 0;
  if (!isCom && !isLpt) return std::string();
  long number = 0;
  for (size_t i = 3; i < upper.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(upper[i])) || number > 255) return std::string();
    number = number * 10 + (upper[i] - '0');
  }
  if (number < 1) return std::string();
  // The link (or a file standing in for the device) is opened through its own path, so the
  // kernel follows it; a dangling link then fails to open like a missing device.
  const std::string root = QovRoot();
  if (root.empty()) return std::string();  // no device rather than a guess
  std::string link = root + "/ports/" + upper;
  if (Exists(link)) return link;
  if (isCom) return "/dev/ttyS" + std::to_string(number - 1);
  return "/dev/lp" + std::to_string(number - 1);
}

namespace testing {

void SetPasswdHomeSource(PasswdHomeSource source) { gPasswdHomeSource.store(source); }

}  // namespace testing
}  // namespace qov::platform
