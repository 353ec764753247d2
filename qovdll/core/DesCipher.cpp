/*
 * Implements the DES block cipher on 64-bit values, with a per-thread entry point that works on
 * 16-character hex text. The printed tables are turned at compile time into byte lookup tables for
 * the initial and final permutations and into combined S-box-and-P tables. ScheduleKey expands a
 * key into 16 rounds of eight 6-bit groups, and Crypt uses them in order to encrypt or in reverse
 * to decrypt. RawBlock schedules, runs and wipes within one call. DesCipher keeps one schedule per
 * thread: a successful key mode must come before any encrypt or decrypt mode, and clear mode wipes
 * it so blocks fail until a new key is set.
 */
#include "qovdll/core/DesCipher.h"

#include <array>
#include <cstring>
#include "platform/memory.h"

namespace qov::des {
namespace {

// The tables as FIPS 46-3 prints them: 1-based bit numbers, bit 1 the most significant.
constexpr uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kFp[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                             38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                             36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                             34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                            12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                            22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kS[8][4][16] = {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
                                   {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
                                   {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
                                   {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
                                  {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
                                   {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
                                   {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
                                   {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
                                  {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
                                   {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
                                   {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
                                   {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
                                  {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
                                   {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
                                   {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
                                   {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
                                  {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
                                   {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
                                   {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
                                   {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
                                  {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
                                   {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
                                   {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
                                   {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
                                  {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
                                   {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
                                   {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
                                   {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
                                  {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
                                   {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
                                   {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
                                   {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Output bit i (1-based, of outBits) takes input bit table[i-1] (1-based, of inBits).
constexpr uint64_t Permute(uint64_t in, const uint8_t* table, int inBits, int outBits) {
  uint64_t out = 0;
  // The output is built most significant bit first; table value n selects input bit n counted from
  // the top, so kIp[0] = 58 takes (in >> 6) & 1 as output bit 1.
  for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
  return out;
}

// A 64-bit permutation is linear over XOR, so it is the XOR of one table entry per input byte.
using ByteTables = std::array<std::array<uint64_t, 256>, 8>;
// Each input bit is permuted alone as a single set bit, and its image is ORed into every byte
// value having that bit, so t[byte][v] is the permutation of v placed at that byte; byte 0 bit 0
// is input bit 1, the value 1 << 63.
constexpr ByteTables MakeByteTables(const uint8_t* table) {
  ByteTables t{};
  for (int byte = 0; byte < 8; ++byte)
    for (int bit = 0; bit < 8; ++bit) {
      uint64_t one = Permute(uint64_t{1} << (63 - (8 * byte + bit)), table, 64, 64);
      for (int v = 0; v < 256; ++v)
        if (v & (0x80 >> bit)) t[byte][v] |= one;
    }
  return t;
}

// S-box j and the permutation P together: the 32-bit contribution of group j's 6 input bits.
using SpTables = std::array<std::array<uint32_t, 64>, 8>;
// The row comes from the group's outer bits and the column from its middle four: six = 33 (100001)
// gives row 3, col 0. The S-box output sits in nibble j from the top before P, so the eight
// entries XOR into one full round output.
constexpr SpTables MakeSpTables() {
  SpTables t{};
  for (int j = 0; j < 8; ++j)
    for (int six = 0; six < 64; ++six) {
      int row = ((six >> 4) & 2) | (six & 1);
      int col = (six >> 1) & 15;
      uint64_t s = static_cast<uint64_t>(kS[j][row][col]) << (28 - 4 * j);
      t[j][six] = static_cast<uint32_t>(Permute(s, kP, 32, 32));
    }
  return t;
}

constexpr ByteTables kIpBytes = MakeByteTables(kIp);
constexpr ByteTables kFpBytes = MakeByteTables(kFp);
constexpr SpTables kSp = MakeSpTables();

// The zero case is needed because v >> 32 on a 32-bit value is undefined.
constexpr uint32_t Rotl32(uint32_t v, int n) { return n == 0 ? v : (v << n) | (v >> (32 - n)); }

// Expansion group j of R is the six bits that begin one place before bit 4j+1, cyclically: the
// top six bits of R rotated left by 4j-1.
constexpr uint32_t ExpansionGroup(uint32_t r, int j) { return Rotl32(r, (4 * j + 31) % 32) >> 26; }

// Both sides are linear over XOR, so matching on each single-bit R proves them equal for all R;
// for j = 0 the rotation is 31, one place right, giving bits 32,1,2,3,4,5 as kE begins.
constexpr bool ExpansionMatchesTable() {
  for (int bit = 0; bit < 32; ++bit) {
    uint32_t r = uint32_t{1} << (31 - bit);
    uint64_t e = Permute(r, kE, 32, 48);
    for (int j = 0; j < 8; ++j)
      if (ExpansionGroup(r, j) != ((e >> (42 - 6 * j)) & 63)) return false;
  }
  return true;
}
static_assert(ExpansionMatchesTable(), "the expansion shortcut must give the E table");

// Byte 0 is the most significant byte of v, matching how MakeByteTables indexed its rows.
uint64_t ApplyBytes(const ByteTables& t, uint64_t v) {
  uint64_t out = 0;
  for (int byte = 0; byte < 8; ++byte) out ^= t[byte][(v >> (56 - 8 * byte)) & 0xFF];
  return out;
}

uint32_t RoundFunction(uint32_t r, const uint8_t* groups) {
  uint32_t f = 0;
  // XOR with the subkey group happens before the lookup, so expansion, key mixing, S-boxes and P
  // take one pass of eight lookups.
  for (int j = 0; j < 8; ++j) f ^= kSp[j][ExpansionGroup(r, j) ^ groups[j]];
  return f;
}

// Sixteen Feistel rounds; decryption only reverses the subkey order. After the loop the halves go
// out swapped, r high and l low, which cancels the exchange done by the last round.
uint64_t Crypt(const KeySchedule& schedule, uint64_t block, bool decrypt) {
  uint64_t ip = ApplyBytes(kIpBytes, block);
  // The high 32 bits after the initial permutation are the left half.
  uint32_t l = static_cast<uint32_t>(ip >> 32), r = static_cast<uint32_t>(ip);
  for (int round = 0; round < 16; ++round) {
    uint32_t next = l ^ RoundFunction(r, schedule.groups[decrypt ? 15 - round : round]);
    l = r;
    r = next;
  }
  return ApplyBytes(kFpBytes, (static_cast<uint64_t>(r) << 32) | l);
}

// Big-endian: b[0] becomes the most significant byte, and Store writes it back the same way.
uint64_t Load(const uint8_t b[8]) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
  return v;
}

void Store(uint64_t v, uint8_t b[8]) {
  for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<uint8_t>(v);
}

}  // namespace

// Nothing is read from schedule, so every one of the 16 rounds is overwritten.
void ScheduleKey(uint64_t key, KeySchedule* schedule) {
  uint64_t cd = Permute(key, kPc1, 64, 56);  // the parity bits have no place and drop out
  // After PC-1 the 56 bits are two 28-bit halves, C on top and D below.
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF,
           d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    // Rotations are within 28 bits, hence the mask and the carry from bit 27; kShifts adds up to
    // 28, so after round 16 C and D are back where they began.
    for (int s = 0; s < kShifts[round]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    uint64_t subkey = Permute((static_cast<uint64_t>(c) << 28) | d, kPc2, 56, 48);
    for (int j = 0; j < 8; ++j)
      schedule->groups[round][j] = static_cast<uint8_t>((subkey >> (42 - 6 * j)) & 63);
    // The subkey and the halves are key material, so they are wiped once no longer needed.
    qov::platform::SecureWipe(&subkey, sizeof subkey);
  }
  qov::platform::SecureWipe(&cd, sizeof cd);
  qov::platform::SecureWipe(&c, sizeof c);
  qov::platform::SecureWipe(&d, sizeof d);
}

uint64_t EncryptBlock(const KeySchedule& schedule, uint64_t block) {
  return Crypt(schedule, block, false);
}
uint64_t DecryptBlock(const KeySchedule& schedule, uint64_t block) {
  return Crypt(schedule, block, true);
}

namespace {
// Works on its own local schedule, so it neither reads nor changes the thread's schedule used by
// DesCipher.
void RawBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8], bool decrypt) {
  KeySchedule schedule;
  uint64_t k = Load(key);
  ScheduleKey(k, &schedule);
  Store(Crypt(schedule, Load(in), decrypt), out);
  // The expanded schedule and the loaded key are wiped before returning; out already holds the
  // result.
  qov::platform::SecureWipe(&schedule, sizeof schedule);
  qov::platform::SecureWipe(&k, sizeof k);
}
}  // namespace

void EncryptRawBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) {
  RawBlock(key, in, out, false);
}
void DecryptRawBlock(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) {
  RawBlock(key, in, out, true);
}

}  // namespace qov::des

namespace {

// The schedule of this thread's last successful mode 1: each thread keeps its own, so that a
// caller's blocks always run under the key it scheduled itself.
thread_local qov::des::KeySchedule gDesSchedule;
// Set only by a successful key mode and cleared by clear mode; a key mode whose text fails to
// parse returns before scheduling, so an earlier schedule and this flag stay as they were.
thread_local bool gDesScheduled = false;

// The 16 characters as a 64-bit value; false at the first one that is not '0'-'9' or 'A'-'F'
// (nothing after it is read).
bool ParseHex16(const char* text, uint64_t* value) {
  // Exactly 16 characters are read with no terminator checked, and only upper-case hex is
  // accepted, so 'a' fails; *value is left unchanged on failure.
  uint64_t v = 0;
  for (int i = 0; i < 16; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      qov::platform::SecureWipe(&v, sizeof v);
      return false;
    }
    // Each digit shifts in below the earlier ones, so text[0] becomes the top nibble.
    v = (v << 4) | digit;
  }
  *value = v;
  qov::platform::SecureWipe(&v, sizeof v);
  return true;
}

}  // namespace

// The mode is checked against the range from key mode to clear mode; clear mode needs no text,
// while key, encrypt and decrypt modes need 16 readable characters of input.
short DesCipher(const char* input, char* output, const short* mode) {
  if (mode == nullptr) return DES_BAD_MODE;
  const short m = *mode;
  // Any in-range mode other than key or clear takes the block path below, where only
  // DES_MODE_ENCRYPT encrypts and every other such mode decrypts.
  if (m < DES_MODE_KEY || m > DES_MODE_CLEAR) return DES_BAD_MODE;
  if (m == DES_MODE_CLEAR) {
    qov::platform::SecureWipe(&gDesSchedule, sizeof gDesSchedule);
    gDesScheduled = false;
    return DES_OK;
  }
  if (input == nullptr) return DES_BAD_TEXT;
  uint64_t value = 0;
  if (m == DES_MODE_KEY) {
    if (!ParseHex16(input, &value)) return DES_BAD_TEXT;
    qov::des::ScheduleKey(value, &gDesSchedule);
    qov::platform::SecureWipe(&value, sizeof value);
    gDesScheduled = true;
    return DES_OK;
  }
  // Output and the schedule flag are checked before the text is parsed, and each failure gives the
  // same DES_BAD_TEXT code.
  if (output == nullptr || !gDesScheduled || !ParseHex16(input, &value)) return DES_BAD_TEXT;
  value = m == DES_MODE_ENCRYPT ? qov::des::EncryptBlock(gDesSchedule, value)
                                : qov::des::DecryptBlock(gDesSchedule, value);
  static const char kDigits[] = "0123456789ABCDEF";
  // Exactly 16 upper-case digits are written and no terminator, so output needs room for 16
  // characters; the lowest nibble goes last, so a value ending in 0xAB gives 'A' at output[14] and
  // 'B' at output[15].
  for (int i = 15; i >= 0; --i, value >>= 4) output[i] = kDigits[value & 15];
  return DES_OK;
}
