/*
 * Keeps each Run value as one entry file in the autostart folder, whose path AutostartFolder
 * derives from XDG_CONFIG_HOME or the home folder. RunValueNames lists the entry files whose stem
 * is a valid name. FindStored uses that listing to turn a requested name into the stored spelling,
 * so reading, writing and deleting reach the same file whatever letter case the caller uses. A
 * write builds the whole entry text first and then replaces the file in one step.
 */
#include "platform/autostart.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/cp949.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace qov::platform {
namespace {

constexpr char kSuffix[] = ".desktop";
// sizeof counts the terminating zero, so this is 8, the length of ".desktop".
constexpr size_t kSuffixLen = sizeof kSuffix - 1;
constexpr char kDataKey[] = "X-QOV-RunValue";

bool ValidName(const std::string& name) {
  // The name plus ".desktop" must stay under 256 bytes: a 247-byte name gives 255 and passes, a
  // 248-byte name gives 256 and fails.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() + kSuffixLen < 256;
}

// The escapes of a string value in a desktop entry.
std::string EscapeValue(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

std::string UnescapeValue(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    if (n == 's')
      out += ' ';
    else if (n == 'n')
      out += '\n';
    else if (n == 't')
      out += '\t';
    else if (n == 'r')
      out += '\r';
    else
      out += n;
  }
  return out;
}

// One quoted argument of an Exec line: inside double quotes '"', '`', '$' and '\' take a
// backslash, '%' is doubled (field codes), and then the value's own escapes apply.
std::string ExecArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The backslashes added while quoting are doubled again here: the argument x$ becomes "x\$",
  // which is stored as "x\\$".
  return EscapeValue(quoted);
}

// The stored name of a value matching name without regard to ASCII case, if any.
bool FindStored(const std::string& name, std::string* stored) {
  std::vector<std::string> names;
  if (!RunValueNames(&names)) return false;
  for (const std::string& n : names) {
    // Exact matches are checked first, so if both "Run" and "run" exist, the exact spelling wins.
    if (n == name) {
      *stored = n;
      return true;
    }
  }
  // Otherwise the first case-insensitive match in the sorted listing is taken.
  for (const std::string& n : names) {
    if (n.size() == name.size() && ::strcasecmp(n.c_str(), name.c_str()) == 0) {
      *stored = n;
      return true;
    }
  }
  return false;
}

std::string EntryPath(const std::string& name) { return AutostartFolder() + "/" + name + kSuffix; }

}  // namespace

std::string AutostartFolder() {
  const std::string config = EnvironmentText("XDG_CONFIG_HOME");
  std::string base;
  // The entry format only honours an absolute XDG_CONFIG_HOME.
  if (!config.empty() && config[0] == '/') {
    base = config;
  } else {
    std::string home = HomeDir();
    if (home.empty()) return std::string();
    base = home + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/autostart";
}

bool RunKeyOpens() {
  std::string folder = AutostartFolder();
  if (folder.empty()) return false;
  struct stat st {};
  // A missing folder counts as an open key with no values; any other stat failure does not.
  if (::stat(folder.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISDIR(st.st_mode);
}

bool RunValueNames(std::vector<std::string>* names) {
  names->clear();
  if (!RunKeyOpens()) return false;
  std::string folder = AutostartFolder();
  DIR* d = ::opendir(folder.c_str());
  // If the folder is gone by now, the result is an empty listing that still succeeds.
  if (d == nullptr) return errno == ENOENT;
  while (dirent* e = ::readdir(d)) {
    std::string file = e->d_name;
    if (file.size() <= kSuffixLen ||
        file.compare(file.size() - kSuffixLen, kSuffixLen, kSuffix) != 0)
      continue;
    std::string name = file.substr(0, file.size() - kSuffixLen);
    if (ValidName(name)) names->push_back(name);
  }
  ::closedir(d);
  std::sort(names->begin(), names->end());
  return true;
}

bool ReadRunValue(const std::string& name, std::string* data) {
  std::string stored;
  if (!ValidName(name) || !FindStored(name, &stored)) return false;
  std::string text;
  // Entry files larger than 1 MiB (1 << 20 bytes) count as unreadable.
  if (ReadWholeFile(EntryPath(stored), &text, ReadRules{size_t{1} << 20}) != ReadStatus::Ok)
    return false;
  const std::string prefix = std::string(kDataKey) + "=";
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    // Only a line that starts with the key at its first column counts, and the first such line
    // wins.
    if (line.compare(0, prefix.size(), prefix) == 0) {
      *data = Utf8ToCp949(UnescapeValue(line.substr(prefix.size())));
      return true;
    }
  }
  return false;
}

bool WriteRunValue(const std::string& name, const std::string& data) {
  if (!ValidName(name) || !RunKeyOpens()) return false;
  const std::string program = ProgramFileFor(data);
  if (program.empty()) return false;
  // A program path containing any control byte or DEL is refused before anything is written.
  for (char c : program)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  const std::string text = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=" +
                           EscapeValue(Cp949ToUtf8(name)) +
                           "\n"
                           "Exec=" +
                           ExecArgument(program) + "\n" + kDataKey + "=" +
                           EscapeValue(Cp949ToUtf8(data)) + "\n";
  const std::string folder = AutostartFolder();
  if (!MakeFolders(folder, 0700)) return false;  // private, like a profile folder
  std::string stored;
  // An existing entry in another letter case is rewritten under its stored file name, so no second
  // file appears; the Name line still carries the name as given.
  const std::string target = EntryPath(FindStored(name, &stored) ? stored : name);
  // Replaced whole, so that a failed write never leaves half an entry.
  ReplaceRules rules;
  rules.mode = 0644;
  // The mode is applied exactly as 0644.
  rules.exactMode = true;
  return ReplaceFile(target, text, rules);
}

bool DeleteRunValue(const std::string& name) {
  std::string stored;
  if (!ValidName(name) || !FindStored(name, &stored)) return false;
  // The file removed is the one with the stored spelling, not the spelling the caller passed.
  return ::unlink(EntryPath(stored).c_str()) == 0;
}

}  // namespace qov::platform
