// The PIN typed on the dialog's keypad: its digits in memory of its own, left out of core dumps
// and cleared when a digit goes and when the store ends. It is never text of a widget: the edit
// shows one mask character per digit.
#pragma once
#include <cstddef>

#include "platform/memory.h"

namespace qov::pad {

class TypedPin {
 public:
  static constexpr size_t kMaxDigits = 20;  // the edit's text limit

  // False when the store is full (the digit is dropped) or had no memory.
  bool Append(char digit) {
    if (store_.Data() == nullptr || length_ >= kMaxDigits) return false;
    store_[length_++] = static_cast<unsigned char>(digit);
    return true;
  }
  void Chop() {
    if (length_ > 0) store_[--length_] = 0;
  }
  void Clear() {
    store_.Wipe();
    length_ = 0;
  }
  size_t Length() const { return length_; }
  const char* Digits() const { return reinterpret_cast<const char*>(store_.Data()); }

 private:
  qov::platform::SecretBytes store_{kMaxDigits + 1};
  size_t length_ = 0;
};

}  // namespace qov::pad
