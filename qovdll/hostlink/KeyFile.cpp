/*
 * Reads key entries from a profile-style key file, named by QOV_KEYS or kept under the root
 * folder. KeyFileText admits only a regular file of at most 64 KiB that group and others cannot
 * read, and holds it in a buffer wiped when freed. ReadEntry then requires kKeyDigits upper-case
 * hexadecimal digits. ReadCardKey returns that text and ReadSignKey packs it into eight bytes;
 * each refusal is traced with the path.
 */
#include "qovdll/hostlink/KeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/paths.h"
#include "platform/settings.h"
#include "qovdll/hostlink/DesCipher.h"
#include "qovdll/hostlink/Helpers.h"
#include "platform/memory.h"

namespace {

constexpr size_t kMaxKeyFileBytes = 64 * 1024;

// The file's bytes in a buffer that is cleared before it is freed.
class KeyFileText {
 public:
  KeyFileStatus Load(const std::string& path) {
    // O_NONBLOCK keeps open from hanging on a FIFO, which the S_ISREG test then refuses.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? KeyFileStatus::Missing : KeyFileStatus::Unreadable;
    struct stat st{};
    KeyFileStatus status = KeyFileStatus::Ok;
    // Size and type are checked before permissions, so an oversized file that group can read
    // reports Unreadable.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxKeyFileBytes)
      status = KeyFileStatus::Unreadable;
    else if (st.st_mode & (S_IRGRP | S_IROTH))
      status = KeyFileStatus::Exposed;
    if (status == KeyFileStatus::Ok) {
      size_ = 0;
      capacity_ = static_cast<size_t>(st.st_size) + 1;  // a file that grows meanwhile is cut there
      bytes_.reset(new char[capacity_]);
      // The loop ends at capacity, at end of file (n is 0) or on a read error, and EINTR restarts
      // the read; a file that shrank meanwhile just gives a smaller size_.
      while (size_ < capacity_) {
        ssize_t n = ::read(fd, bytes_.get() + size_, capacity_ - size_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) status = KeyFileStatus::Unreadable;
        if (n <= 0) break;
        size_ += static_cast<size_t>(n);
      }
    }
    ::close(fd);
    return status;
  }
  std::string_view view() const { return bytes_ ? std::string_view(bytes_.get(), size_) : std::string_view(); }
  ~KeyFileText() {
    // The whole capacity is wiped, not only the bytes that were read.
    if (bytes_) qov::platform::SecureWipe(bytes_.get(), capacity_);
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

bool IsKeyText(std::string_view v) {
  // The length must match exactly and lower-case digits are refused, so a value with "a" in it
  // gives BadEntry.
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
    case KeyFileStatus::NoEntry: why = "key file has no such entry"; break;
    case KeyFileStatus::BadEntry: why = "key file entry is not 16 upper-case hexadecimal digits"; break;
    case KeyFileStatus::Ok: return;
  }
  DebugTrace("%s [%s]\n", why, path.c_str());
}

KeyFileStatus ReadEntry(std::string_view section, std::string_view name, KeyText* key) {
  std::string path = KeyFilePath();
  KeyFileText file;
  KeyFileStatus status = file.Load(path);
  if (status == KeyFileStatus::Ok) {
    std::string_view value;
    if (!qov::platform::FindProfileValue(file.view(), section, name, &value))
      status = KeyFileStatus::NoEntry;
    else if (!IsKeyText(value))
      status = KeyFileStatus::BadEntry;
    else
      std::memcpy(key->digits, value.data(), kKeyDigits);
  }
  TraceRefusal(status, path);
  return status;
}

}  // namespace

KeyText::~KeyText() { qov::platform::SecureWipe(digits, sizeof digits); }

std::string KeyFilePath() {
  const char* named = std::getenv("QOV_KEYS");
  // An empty QOV_KEYS counts as unset.
  if (named != nullptr && *named != '\0') return named;
  return qov::platform::QovRoot() + "/keys.ini";
}

KeyFileStatus ReadCardKey(int index, KeyText* key) {
  if (key == nullptr) return KeyFileStatus::NoEntry;
  // Wiping first means that no failure below leaves earlier digits in key.
  qov::platform::SecureWipe(key->digits, sizeof key->digits);
  if (index < 0 || index >= kCardKeyCount) return KeyFileStatus::NoEntry;
  char name[8];
  // Index 3 reads the entry named "3" in section CardKeys.
  std::snprintf(name, sizeof name, "%d", index);
  return ReadEntry("CardKeys", name, key);
}

KeyFileStatus ReadSignKey(unsigned char key[8]) {
  if (key == nullptr) return KeyFileStatus::NoEntry;
  qov::platform::SecureWipe(key, 8);
  KeyText text;
  KeyFileStatus status = ReadEntry("SignKey", "Key", &text);
  // On failure key stays wiped, and the destructor of text wipes its digits.
  if (status != KeyFileStatus::Ok) return status;
  for (int i = 0; i < 8; ++i) {
    // Two digits make one byte, high nibble first: "A5" gives (10 << 4) | 5 = 0xA5. IsKeyText has
    // already limited the digits to 0-9 and A-F.
    auto nibble = [](char c) { return static_cast<unsigned char>(c <= '9' ? c - '0' : c - 'A' + 10); };
    key[i] = static_cast<unsigned char>((nibble(text.digits[2 * i]) << 4) | nibble(text.digits[2 * i + 1]));
  }
  return status;
}
