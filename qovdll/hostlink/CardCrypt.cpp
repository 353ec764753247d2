#include "qovdll/hostlink/CardCrypt.h"

#include <cstring>

#include "qovdll/core/DesCipher.h"
#include "qovdll/core/ExportGuard.h"
#include "qovdll/core/KeyFile.h"
#include "qovdll/core/LinkBytes.h"
#include "platform/memory.h"

namespace {

constexpr int kCardTextLimit = 40;
constexpr int kCashTextLimit = 39;
constexpr int kBlockDigits = 16;
constexpr int kExpiryLen = 4;
constexpr int kRemainderLen = 19;
constexpr int kModeEncrypt = 1, kModeDecrypt = 2;
constexpr int kDone = 0, kBadMode = -1, kFailed = -2;

// The exports' work storage: one set per thread, so that calls from different threads never
// see each other's number, block or key; cleared before every export returns.
struct CryptWork {
  char text[kCardTextLimit + 1];  // the input as taken, zero beyond it
  char work[kCardTextLimit + 1];  // the text after its clear prefix, zero beyond it
  char block[kBlockDigits];       // the DES block (padded number, or unmasked symbols)
  char expiry[kExpiryLen];
  char out[kCardTextLimit];
};
thread_local CryptWork gCryptWork;

char Mask(char x, char key) {
  return Mod36Char(Mod36Value(static_cast<unsigned char>(x)) +
                   Mod36Value(static_cast<unsigned char>(key)));
}
char Unmask(char m, char key) {
  return Mod36Char(Mod36Value(static_cast<unsigned char>(m)) -
                   Mod36Value(static_cast<unsigned char>(key)) + 36);
}

// Schedules the key and runs one DES block in place; false when DES refuses the block or key.
bool DesStep(const KeyText& key, char* block, short mode) {
  const short keyMode = DES_MODE_KEY;
  return DesCipher(key.digits, nullptr, &keyMode) == DES_OK &&
         DesCipher(block, block, &mode) == DES_OK;
}

// Ends every call that got as far as the key: the schedule and the work storage are cleared.
int Finish(int result) {
  const short clear = DES_MODE_CLEAR;
  DesCipher(nullptr, nullptr, &clear);
  qov::platform::SecureWipe(&gCryptWork, sizeof gCryptWork);
  return result;
}

int LengthWithoutPad(const char* digits) {
  int len = kBlockDigits;
  while (len > 0 && digits[len - 1] == 'F') --len;
  return len;
}

// cryptCard and cryptCard_QOV_IC once the input's length n is known (n <= 40).
int CryptCardText(int mode, const char* input, int n, char* output) {
  KeyText key;
  if (ReadCardKey(1, &key) != KeyFileStatus::Ok) return kFailed;
  CryptWork& w = gCryptWork;
  qov::platform::SecureWipe(&w, sizeof w);
  std::memcpy(w.text, input, static_cast<size_t>(n));

  int s = 0;  // the separator: the first '=' (in mode 1 also 'D'), else the text's end
  while (s < n && w.text[s] != '=' && !(mode == kModeEncrypt && w.text[s] == 'D')) ++s;
  if (s < n) w.text[s] = '=';
  const int p = s > kBlockDigits ? s - kBlockDigits : 0;  // the clear prefix
  std::memcpy(w.work, w.text + p, static_cast<size_t>(n - p));
  int len = 0;  // the number field: up to the first '=', at most 16 bytes
  while (len < kBlockDigits && w.work[len] != '=') ++len;

  std::memcpy(w.out, w.text, static_cast<size_t>(p));
  int at = p;
  auto put = [&](const char* bytes, int count) {
    int room = kCardTextLimit - at;
    if (count > room) count = room;
    if (count <= 0) return;
    std::memcpy(w.out + at, bytes, static_cast<size_t>(count));
    at += count;
  };

  if (mode == kModeEncrypt) {
    std::memset(w.block, 'F', sizeof w.block);
    std::memcpy(w.block, w.work, static_cast<size_t>(len));
    if (!DesStep(key, w.block, DES_MODE_ENCRYPT)) return Finish(kFailed);
    for (int k = 0; k < kBlockDigits; ++k) w.block[k] = Mask(w.block[k], key.digits[k]);
    for (int k = 0; k < kExpiryLen; ++k) w.expiry[k] = Mask(w.work[len + 1 + k], key.digits[k]);
    put(w.block, kBlockDigits);
    put("=", 1);
    put(w.expiry, kExpiryLen);
    put(w.work + len + 1 + kExpiryLen, kRemainderLen);
  } else {
    for (int k = 0; k < kBlockDigits; ++k) w.block[k] = Unmask(w.work[k], key.digits[k]);
    for (int k = 0; k < kExpiryLen; ++k) w.expiry[k] = Unmask(w.work[len + 1 + k], key.digits[k]);
    if (!DesStep(key, w.block, DES_MODE_DECRYPT)) return Finish(kFailed);
    put(w.block, LengthWithoutPad(w.block));
    put("=", 1);
    put(w.expiry, kExpiryLen);
    put(w.work + kBlockDigits + 1 + kExpiryLen, kRemainderLen);
  }
  std::memcpy(output, w.out, kCardTextLimit);  // the rest of out is zero
  return Finish(kDone);
}

}  // namespace

char Mod36Char(int value) { return kMod36Alphabet[((value % 36) + 36) % 36]; }

int Mod36Value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return c % 36;
}

namespace {

int CryptCard(int mode, const char* input, char* output) {
  if (mode != kModeEncrypt && mode != kModeDecrypt) return kBadMode;
  if (input == nullptr || output == nullptr) return kFailed;
  size_t n = strnlen(input, kCardTextLimit + 1);
  if (n > static_cast<size_t>(kCardTextLimit)) return kFailed;
  return CryptCardText(mode, input, static_cast<int>(n), output);
}

int CryptCardIc(int mode, const char* input, char* output) {
  if (mode != kModeEncrypt && mode != kModeDecrypt) return kBadMode;
  if (input == nullptr || output == nullptr) return kFailed;
  return CryptCardText(mode, input, static_cast<int>(strnlen(input, kCardTextLimit)), output);
}

int CryptCash(int mode, const char* input, char* output) {
  if (mode != kModeEncrypt && mode != kModeDecrypt) return kBadMode;
  if (input == nullptr || output == nullptr) return kFailed;
  const size_t inputLen = strnlen(input, kCashTextLimit + 1);
  if (inputLen > static_cast<size_t>(kCashTextLimit)) return kFailed;
  const int n = static_cast<int>(inputLen);
  KeyText key;
  if (ReadCardKey(1, &key) != KeyFileStatus::Ok) return kFailed;
  CryptWork& w = gCryptWork;
  qov::platform::SecureWipe(&w, sizeof w);
  std::memcpy(w.text, input, inputLen);

  int s = 0;  // the separator: the first '=' or space, else the text's end
  while (s < n && w.text[s] != '=' && w.text[s] != ' ') ++s;
  const int p = s > kBlockDigits ? s - kBlockDigits : 0;
  const int len = s - p;
  int written;
  std::memcpy(w.out, w.text, static_cast<size_t>(p));
  if (mode == kModeEncrypt) {
    std::memset(w.block, 'F', sizeof w.block);
    std::memcpy(w.block, w.text + p, static_cast<size_t>(len));
    if (!DesStep(key, w.block, DES_MODE_ENCRYPT)) return Finish(kFailed);
    for (int k = 0; k < kBlockDigits; ++k) w.out[p + k] = Mask(w.block[k], key.digits[k]);
    written = kBlockDigits;
    if (p > 0) {  // the separator and what followed it come out as spaces
      std::memset(w.out + p + kBlockDigits, ' ', static_cast<size_t>(n - p - kBlockDigits));
      written = n;
    }
  } else {
    for (int k = 0; k < kBlockDigits; ++k) w.block[k] = Unmask(w.text[p + k], key.digits[k]);
    if (!DesStep(key, w.block, DES_MODE_DECRYPT)) return Finish(kFailed);
    const int restored = LengthWithoutPad(w.block);
    std::memcpy(w.out + p, w.block, static_cast<size_t>(restored));
    written = p > 0 ? n : restored;  // with a prefix, zeros up to the input's length
  }
  std::memcpy(output, w.out, static_cast<size_t>(written));
  return Finish(kDone);
}

}  // namespace

// The output is written only as a call's last step, so a failure inside the library (no
// memory for the key file's path) has written nothing and gives -2 with the work cleared.
QOV_EXPORT int cryptCard(int mode, const char* input, char* output) {
  return qov::GuardExport(
      kFailed, [] { Finish(kFailed); }, [&] { return CryptCard(mode, input, output); });
}
QOV_EXPORT int cryptCard_QOV_IC(int mode, const char* input, char* output) {
  return qov::GuardExport(
      kFailed, [] { Finish(kFailed); }, [&] { return CryptCardIc(mode, input, output); });
}
QOV_EXPORT int cryptCard_QOV_Cash(int mode, const char* input, char* output) {
  return qov::GuardExport(
      kFailed, [] { Finish(kFailed); }, [&] { return CryptCash(mode, input, output); });
}
