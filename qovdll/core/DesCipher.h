// Single DES (FIPS 46-3): one core on 64-bit blocks, with two faces. DesCipher works on texts
// of 16 upper-case hexadecimal digits and keeps its key schedule from one call to the next, as
// the card-number exports expect; the raw block functions below serve callers that hold 8-byte
// keys and blocks (the pad's signature decoding).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qov::des {

// The 16 round subkeys, each as eight 6-bit groups (the S-box inputs), round 1 first.
struct KeySchedule {
  uint8_t groups[16][8];
};

// Bit 1 of a block or key (FIPS numbering) is the most significant bit of the 64-bit value.
void ScheduleKey(uint64_t key, KeySchedule* schedule);
uint64_t EncryptBlock(const KeySchedule& schedule, uint64_t block);
uint64_t DecryptBlock(const KeySchedule& schedule, uint64_t block);

// One 8-byte block under an 8-byte key (byte 0 holds bits 1 to 8); out may be in. The schedule
// is cleared before the function returns.
void EncryptRawBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);
void DecryptRawBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);

}  // namespace qov::des

// DesCipher modes: schedule the key, encrypt, decrypt, clear the schedule.
constexpr short DES_MODE_KEY = 1, DES_MODE_ENCRYPT = 2, DES_MODE_DECRYPT = 3, DES_MODE_CLEAR = 4;
// DesCipher results: done, a character that is not an upper-case hexadecimal digit (or no key
// scheduled for modes 2 and 3), a mode outside 1 to 4.
constexpr short DES_OK = 0, DES_BAD_TEXT = 2, DES_BAD_MODE = 3;

// input: 16 characters (only these are read; the first one that is not '0'-'9' or 'A'-'F' ends
// the call with DES_BAD_TEXT). output: a 16-character area that modes 2 and 3 fill with exactly
// 16 upper-case digits, only on success; input may be the same area. A failed mode 1 keeps the
// schedule in force; modes 2 and 3 without a schedule (before the first mode 1, after a mode 4)
// are refused with DES_BAD_TEXT and write nothing. The schedule is the calling thread's own.
short DesCipher(const char* input, char* output, const short* mode);
