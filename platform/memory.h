// Memory that held a key, a PIN or a card number is cleared through this one routine, which the
// compiler may not drop as a dead store.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace qov::platform {

void SecureWipe(void* data, size_t len);

// Clears the stack below the caller's frame, where the frames of the calls it has just made
// lived: their locals and spilled registers may have held a secret. Call it after the work, from
// the frame that called it.
void WipeStackBelow();

// Storage for secrets: whole pages of their own, left out of core dumps, cleared before they are
// given back. The bytes start zeroed. Without memory the size is 0 and Data() is null.
class SecretBytes {
 public:
  explicit SecretBytes(size_t size);
  ~SecretBytes();
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  unsigned char* Data() const { return data_; }
  size_t Size() const { return size_; }
  unsigned char& operator[](size_t i) const { return data_[i]; }
  void Wipe() { SecureWipe(data_, size_); }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
};

// An allocator that clears what it gives back, so that a string or vector of secrets leaves
// nothing behind when it grows or ends. Its member names are the ones the standard library calls.
template <class T>
struct WipingAllocator {
  using value_type = T;  // NOLINT(readability-identifier-naming)
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(size_t n) {  // NOLINT(readability-identifier-naming)
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {  // NOLINT(readability-identifier-naming)
    SecureWipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const WipingAllocator<U>&) const {
    return false;
  }
};

// A text that holds a card number or track data. Its short form lives inside the object: on the
// stack that is cleared by WipeStackBelow, elsewhere cleared by its owner.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

}  // namespace qov::platform
