#include "platform/settings.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/files.h"

namespace qov::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) {
  return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0xFE);
}
unsigned char FoldAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// ASCII letters match in either case; a CP949 double-byte character must match exactly, since
// its trail byte may look like an ASCII letter. A lead byte without a valid trail is one byte.
bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (IsLead(ca) && i + 1 < a.size() && IsTrail(static_cast<unsigned char>(a[i + 1]))) {
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      i += 2;
    } else {
      if (FoldAscii(ca) != FoldAscii(cb)) return false;
      ++i;
    }
  }
  return true;
}

struct Line {
  size_t start = 0;       // first byte of the line
  size_t contentEnd = 0;  // where its CR LF or LF begins
  size_t end = 0;         // first byte of the next line
  enum class Kind { Other, Section, Key } kind = Kind::Other;
  std::string_view name;   // the section's or key's name, trimmed
  std::string_view value;  // a key's value, trimmed
};

Line ParseLine(std::string_view text, size_t start) {
  Line line;
  line.start = start;
  size_t nl = text.find('\n', start);
  line.end = nl == std::string_view::npos ? text.size() : nl + 1;
  line.contentEnd = nl == std::string_view::npos ? text.size() : nl;
  if (line.contentEnd > start && text[line.contentEnd - 1] == '\r') --line.contentEnd;
  std::string_view content = Trim(text.substr(start, line.contentEnd - start));
  if (content.empty() || content.front() == ';') return line;
  if (content.front() == '[') {
    std::string_view inner = content.substr(1);
    size_t close = inner.rfind(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    line.kind = Line::Kind::Section;
    line.name = Trim(inner);
    return line;
  }
  size_t eq = content.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = Line::Kind::Key;
  line.name = Trim(content.substr(0, eq));
  std::string_view value = Trim(content.substr(eq + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  line.value = value;
  return line;
}

// Whether a line is the file's last and has no LF of its own: nothing at all, or a lone CR,
// which ends no line here (only LF does), so a key written after it needs a line end first.
bool EndsWithoutLf(std::string_view text, const Line& line) { return text[line.end - 1] != '\n'; }

// Where a key lives, or would go, in a text.
struct Place {
  bool sectionFound = false;
  bool keyFound = false;
  Line key;                     // the key's line when found
  size_t insertAt = 0;          // after the last non-blank line of the first matching section
  bool insertNeedsEol = false;  // that line has no line end of its own (end of file)
};

Place Locate(std::string_view text, std::string_view section, std::string_view key) {
  Place place;
  bool inSection = false;
  bool firstSection = false;  // inside the first section of that name, where new keys go
  for (size_t pos = 0; pos < text.size();) {
    Line line = ParseLine(text, pos);
    pos = line.end;
    if (line.kind == Line::Kind::Section) {
      inSection = NamesMatch(line.name, section);
      firstSection = inSection && !place.sectionFound;
      if (firstSection) {
        place.sectionFound = true;
        place.insertAt = line.end;
        place.insertNeedsEol = EndsWithoutLf(text, line);
      }
      continue;
    }
    if (!inSection) continue;
    if (line.kind == Line::Kind::Key && NamesMatch(line.name, key)) {
      place.keyFound = true;
      place.key = line;
      return place;
    }
    if (firstSection && !Trim(text.substr(line.start, line.contentEnd - line.start)).empty()) {
      place.insertAt = line.end;
      place.insertNeedsEol = EndsWithoutLf(text, line);
    }
  }
  return place;
}

bool HasLineBreak(std::string_view s) {
  return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

}  // namespace

bool FindProfileValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view* value) {
  Place place = Locate(text, Trim(section), Trim(key));
  if (!place.keyFound) return false;
  if (value != nullptr) *value = place.key.value;
  return true;
}

int ProfileValueToInt(std::string_view value, int fallback) {
  value = Trim(value);
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    uint64_t v = 0;
    for (char c : value.substr(2)) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return fallback;
      v = v * 16 + static_cast<uint64_t>(digit);
      if (v > 0xFFFFFFFFu) return fallback;
    }
    return static_cast<int>(static_cast<uint32_t>(v));
  }
  bool negative = false;
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
    negative = value[0] == '-';
    value.remove_prefix(1);
  }
  if (value.empty()) return fallback;
  int64_t v = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
    if (v > static_cast<int64_t>(INT32_MAX) + 1) return fallback;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return fallback;
  return static_cast<int>(v);
}

ProfileFile::ProfileFile(const std::string& path) {
  loaded_ = ReadWholeFile(path, &text_) == ReadStatus::Ok;
}

bool ProfileFile::Has(std::string_view section, std::string_view key) const {
  return FindProfileValue(text_, section, key, nullptr);
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
  std::string_view value;
  if (!FindProfileValue(text_, section, key, &value)) value = fallback;
  return std::string(value);
}

int ProfileFile::ReadInt(std::string_view section, std::string_view key, int fallback) const {
  std::string_view value;
  if (!FindProfileValue(text_, section, key, &value)) return fallback;
  return ProfileValueToInt(value, fallback);
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback) {
  return ProfileFile(path).ReadString(section, key, fallback);
}

int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                   int fallback) {
  return ProfileFile(path).ReadInt(section, key, fallback);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (key.empty() || key.front() == '[' || key.front() == ';' ||
      key.find('=') != std::string_view::npos || section.find(']') != std::string_view::npos ||
      HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
    return false;
  std::string text;
  const ReadStatus read = ReadWholeFile(path, &text);
  if (read != ReadStatus::Ok && read != ReadStatus::Missing) return false;

  size_t firstLf = text.find('\n');
  std::string eol =
      (firstLf != std::string::npos && (firstLf == 0 || text[firstLf - 1] != '\r')) ? "\n" : "\r\n";
  std::string entry = std::string(key) + "=" + std::string(value);

  // A last line without LF gets one before anything goes after it; one ending in a lone CR
  // only needs the LF, which keeps its value as it read.
  const std::string endLastLine = (!text.empty() && text.back() == '\r') ? "\n" : eol;

  Place place = Locate(text, section, key);
  std::string updated;
  if (place.keyFound) {
    // The key keeps its indentation and spelling; only the rest of its line changes.
    std::string_view line(text.data() + place.key.start, place.key.contentEnd - place.key.start);
    size_t keyEnd = line.find_first_not_of(" \t") + place.key.name.size();
    std::string replaced = std::string(line.substr(0, keyEnd)) + "=" + std::string(value);
    updated = text.substr(0, place.key.start) + replaced + text.substr(place.key.contentEnd);
  } else if (place.sectionFound) {
    updated = text.substr(0, place.insertAt) + (place.insertNeedsEol ? endLastLine : "") + entry +
              eol + text.substr(place.insertAt);
  } else {
    updated = text;
    if (!updated.empty() && updated.back() != '\n') updated += endLastLine;
    updated += "[" + std::string(section) + "]" + eol + entry + eol;
  }
  // Written through a link to the file it names; the file keeps its permission bits (a new one
  // gets 0666 less the umask).
  ReplaceRules rules;
  rules.keepExistingMode = true;
  rules.throughLink = true;
  return ReplaceFile(path, updated, rules);
}

}  // namespace qov::platform
