// The library's key file: the card key table and the signature key, given to the library by
// the installation and never built into it. $QOV_KEYS names the file, default
// $QOV_ROOT/keys.ini; it is a settings file
//   [CardKeys]
//   1=0123456789ABCDEF      (entries 0 to 99)
//   [SignKey]
//   Key=0123456789ABCDEF
// owned by the user or root, that only its owner may read or write (mode 0600 or 0400). It is
// read when a key is needed, never at load; no key is logged or traced, and every copy is
// cleared once the call that needed it ends.
#pragma once
#include <string>

constexpr int kCardKeyCount = 100;
constexpr int kKeyDigits = 16;

enum class KeyFileStatus {
  Ok,
  Missing,     // no file at the path
  Unreadable,  // not a regular file, too large, or a read error
  Exposed,     // readable by group or others
  Writable,    // writable by group or others: whoever may write it chooses the key
  Foreign,     // owned by neither this user nor root
  NoEntry,     // the entry is not there
  BadEntry,    // the entry is not 16 upper-case hexadecimal digits
};

// 16 key digits and a zero, cleared when it goes out of scope.
struct KeyText {
  char digits[kKeyDigits + 1] = {};
  KeyText() = default;
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
  ~KeyText();
};

// $QOV_KEYS, else $QOV_ROOT/keys.ini; empty when neither is known (QovRoot traces that).
std::string KeyFilePath();

// Entry index (0 to 99) of [CardKeys]. On any status but Ok the key is left empty.
KeyFileStatus ReadCardKey(int index, KeyText* key);

// The signature key of [SignKey] as its 8 bytes (byte i from digits 2i and 2i+1). On any
// status but Ok the bytes are zero.
KeyFileStatus ReadSignKey(unsigned char key[8]);
