/*
 * Reads the card keys and the signature key from a settings file named by QOV_KEYS or found under
 * the root. Each read loads the whole file into a buffer that is wiped when it is freed, looks up
 * one entry in one section, and checks that it is exactly 16 upper-case hexadecimal digits before
 * copying it into a self-wiping KeyText. The file's load result becomes a KeyFileStatus, and every
 * outcome but Ok is traced with the path only. ReadSignKey then packs the 16 digits into 8 bytes.
 */
#include "qovdll/core/KeyFile.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "qovdll/core/DesCipher.h"
#include "qovdll/core/Helpers.h"
#include "platform/memory.h"

namespace {

// A file larger than this fails in ReadWholeFile and falls to the default case, Unreadable.
constexpr size_t kMaxKeyFileBytes = 64 * 1024;

// The file's bytes in a buffer that is cleared before it is freed.
class KeyFileText {
 public:
  KeyFileStatus Load(const std::string& path) {
    qov::platform::ReadRules rules;
    rules.maxBytes = kMaxKeyFileBytes;
    rules.refuseExposed = true;
    switch (qov::platform::ReadWholeFile(path, &bytes_, rules)) {
      case qov::platform::ReadStatus::Ok: return KeyFileStatus::Ok;
      case qov::platform::ReadStatus::Missing: return KeyFileStatus::Missing;
      case qov::platform::ReadStatus::Exposed: return KeyFileStatus::Exposed;
      case qov::platform::ReadStatus::Writable: return KeyFileStatus::Writable;
      case qov::platform::ReadStatus::Foreign: return KeyFileStatus::Foreign;
      default: return KeyFileStatus::Unreadable;  // not a plain file, too large, or a read error
    }
  }
  // The view points into bytes_, so it is valid only while this object lives; ReadEntry copies the
  // digits out before the file is destroyed.
  std::string_view view() const { return bytes_; }
  ~KeyFileText() { qov::platform::SecureWipe(bytes_.data(), bytes_.size()); }

 private:
  std::string bytes_;
};

// Lower-case digits are refused, so "0123456789abcdef" is a BadEntry, as is any length but 16.
bool IsKeyText(std::string_view v) {
  if (v.size() != kKeyDigits) return false;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The reason goes to the trace so that an installer can see why no key was found; the path is
// no secret, and nothing of the file's contents is ever traced.
void TraceRefusal(KeyFileStatus status, const std::string& path) {
  const char* why = nullptr;
  switch (status) {
    case KeyFileStatus::Missing: why = "no key file"; break;
    case KeyFileStatus::Unreadable: why = "key file unreadable"; break;
    case KeyFileStatus::Exposed: why = "key file refused: readable by group or others"; break;
    case KeyFileStatus::Writable: why = "key file refused: writable by group or others"; break;
    case KeyFileStatus::Foreign:
      why = "key file refused: owned by neither this user nor root";
      break;
    case KeyFileStatus::NoEntry: why = "key file has no such entry"; break;
    case KeyFileStatus::BadEntry:
      why = "key file entry is not 16 upper-case hexadecimal digits";
      break;
    case KeyFileStatus::Ok: return;
  }
  DebugTrace("%s [%s]\n", why, path.c_str());
}

KeyFileStatus ReadEntry(std::string_view section, std::string_view name, KeyText* key) {
  std::string path = KeyFilePath();
  // Without a root the key file has no place; QovRoot has traced that already.
  if (path.empty()) return KeyFileStatus::Missing;
  KeyFileText file;
  KeyFileStatus status = file.Load(path);
  // Only a loaded file is searched; a load failure keeps its own status and the key stays as the
  // caller cleared it.
  if (status == KeyFileStatus::Ok) {
    std::string_view value;
    if (!qov::platform::FindProfileValue(file.view(), section, name, &value))
      status = KeyFileStatus::NoEntry;
    else if (!IsKeyText(value))
      status = KeyFileStatus::BadEntry;
    else
      std::memcpy(key->digits, value.data(), kKeyDigits);
  }
  // Runs for every status; Ok returns without tracing.
  TraceRefusal(status, path);
  return status;
}

}  // namespace

// Every KeyText is wiped here, including ReadSignKey's temporary copy of the text.
KeyText::~KeyText() { qov::platform::SecureWipe(digits, sizeof digits); }

// A non-empty QOV_KEYS wins even when a root is known; with neither, the empty path makes
// ReadEntry report Missing.
std::string KeyFilePath() {
  std::string named = qov::platform::EnvironmentText("QOV_KEYS");
  if (!named.empty()) return named;
  const std::string root = qov::platform::QovRoot();
  return root.empty() ? std::string() : root + "/keys.ini";
}

KeyFileStatus ReadCardKey(int index, KeyText* key) {
  if (key == nullptr) return KeyFileStatus::NoEntry;
  // Cleared before the index check, so an out-of-range index also leaves the key empty.
  qov::platform::SecureWipe(key->digits, sizeof key->digits);
  if (index < 0 || index >= kCardKeyCount) return KeyFileStatus::NoEntry;
  char name[8];
  // The index is already 0 to 99, so the name is one or two digits, for example "7", and fits the
  // buffer.
  std::snprintf(name, sizeof name, "%d", index);
  return ReadEntry("CardKeys", name, key);
}

KeyFileStatus ReadSignKey(unsigned char key[8]) {
  if (key == nullptr) return KeyFileStatus::NoEntry;
  qov::platform::SecureWipe(key, 8);
  // Its destructor wipes the hex text on both return paths.
  KeyText text;
  KeyFileStatus status = ReadEntry("SignKey", "Key", &text);
  if (status != KeyFileStatus::Ok) return status;
  for (int i = 0; i < 8; ++i) {
    // Only checked upper-case digits reach this: '7' gives 7, 'A' 10, 'F' 15.
    auto nibble = [](char c) {
      return static_cast<unsigned char>(c <= '9' ? c - '0' : c - 'A' + 10);
    };
    // The high nibble comes first: digits "0123…" give key[0] = 0x01 and key[1] = 0x23.
    key[i] = static_cast<unsigned char>((nibble(text.digits[2 * i]) << 4) |
                                        nibble(text.digits[2 * i + 1]));
  }
  return status;
}
