// A scan of this process's own writable memory for a secret, after a call that used it. The test
// holds the secret XOR-masked only and compares on the fly, so its own copy is never found; the
// scan's working buffers are its own mappings, left out of what it reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qov::test {

class MaskedSecret {
 public:
  // clear: a zero-terminated literal (it stays in read-only memory, which the scan does not read).
  explicit MaskedSecret(const char* clear);
  ~MaskedSecret();
  MaskedSecret(const MaskedSecret&) = delete;
  MaskedSecret& operator=(const MaskedSecret&) = delete;

  size_t size() const { return size_; }
  // Writes the clear bytes to out (size() of them, then a zero when room is given); the test
  // wipes out before it scans.
  void Reveal(char* out, size_t room) const;
  // The clear byte at i, for a comparison that keeps it in a register.
  unsigned char At(size_t i) const { return static_cast<unsigned char>(masked_[i] ^ key_[i]); }

 private:
  unsigned char* masked_ = nullptr;
  unsigned char* key_ = nullptr;
  size_t size_ = 0;
};

struct SecretHit {
  uintptr_t address;
  bool utf16;           // found as UTF-16 text (each byte followed by a zero)
  std::string mapping;  // the mapping's line of /proc/self/maps
  bool leftOutOfDumps;  // its mapping has "dd" in its VmFlags
};

// Every place in a readable and writable mapping of this process that holds the secret, as its
// bytes or as UTF-16 text.
std::vector<SecretHit> FindSecret(const MaskedSecret& secret);

// The hits as lines, for a failure message.
std::string Describe(const std::vector<SecretHit>& hits);

// Whether the mapping that holds address has "dd" (left out of core dumps) in its VmFlags.
bool LeftOutOfDumps(const void* address);

// Fills the bytes with zeros through a store the compiler keeps.
void WipeTestBytes(void* data, size_t len);

}  // namespace qov::test
