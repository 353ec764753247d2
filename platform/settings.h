// Settings files (profile strings) with the rules Windows applies to them:
// - section and key names match without regard to ASCII letter case (a double-byte CP949
//   character is compared exactly, so its trail byte is never folded); a section name in
//   brackets may be padded with blanks;
// - keys and values are trimmed of blanks and tabs, and a value in matching single or double
//   quotes loses the quotes; lines that begin with ';' are comments, lines without '=' are no keys;
// - the first of duplicate keys wins (a section that appears twice is searched in file order);
// - a write replaces the one line of its key in place and keeps every other byte of the file;
//   a missing key goes after the last line of its section, a missing section at the end of the
//   file, a missing file is created; a missing folder is not. New lines take the file's line
//   end (CR LF for a new file).
// Texts are CP949 bytes and are never converted; any byte, valid or not, is safe.
#pragma once
#include <string>
#include <string_view>

namespace qov::platform {

// The value of key in section of a settings text, as a view into text. False when absent.
bool FindProfileValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view* value);

// A value read as an integer the way a Delphi settings object reads it: decimal with an optional
// sign, or hexadecimal after "0x" (up to 32 bits, 0xFFFFFFFF being -1). Anything else, a value
// beyond 32 bits or an empty value gives fallback.
int ProfileValueToInt(std::string_view value, int fallback);

// A settings file loaded once; a missing or unreadable file reads as empty.
class ProfileFile {
 public:
  explicit ProfileFile(const std::string& path);
  bool loaded() const { return loaded_; }
  bool Has(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  int ReadInt(std::string_view section, std::string_view key, int fallback) const;

 private:
  std::string text_;
  bool loaded_ = false;
};

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view fallback);
int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                   int fallback);

// Writes key=value into section. False, with the file unchanged, when the file or its folder
// cannot be read or written, or when a name or the value would break the line structure (a line
// end anywhere, '=' in the key, ']' in the section, an empty key).
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace qov::platform
