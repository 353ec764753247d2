#include "qovdll/pad/SignBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "qovdll/core/DesCipher.h"
#include "qovdll/core/KeyFile.h"
#include "platform/memory.h"

namespace qov::pad {

const char kSignOptions[9] = "TN01YYRD";

// BITMAPFILEHEADER, BITMAPINFOHEADER (128 x 64, bottom-up, 1 bit, uncompressed, 1024 bytes of
// pixels), palette black then white.
const unsigned char kSignBmpHeader[kSignBmpHeaderSize] = {
    'B',  'M',  0x3E, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x28, 0x00,
    0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00,
};

namespace {

constexpr int kMaxSignText = 2047;

int Base64Value(unsigned char c) {
  c &= 0x7F;
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Shifts on signed values as the pad's decoder does them: a -1 keeps its sign and so sets bits.
int ShiftLeft(int v, int n) { return static_cast<int>(static_cast<unsigned>(v) << n); }
int ShiftRight(int v, int n) { return v >= 0 ? v >> n : ~((~v) >> n); }

// Byte i of the options record is 'Y' (a shorter record is not read past its end).
bool OptionIsYes(const char* options, size_t i) {
  return strnlen(options, i + 1) > i && options[i] == 'Y';
}

// Frees and clears on every way out.
class Area {
 public:
  Area() { std::memset(bytes, 0, sizeof bytes); }
  ~Area() { qov::platform::SecureWipe(bytes, sizeof bytes); }
  unsigned char bytes[kSignWorkSize];
};

}  // namespace

int Base64DecodeAlloc(const char* text, unsigned char** out, int* count) {
  if (text == nullptr || out == nullptr || count == nullptr) return -1;
  size_t n = std::strlen(text);
  auto* buf = static_cast<unsigned char*>(std::calloc(n + 1, 1));
  if (buf == nullptr) return -1;
  size_t groups = n / 4;
  size_t k = 0;
  for (size_t g = 0; g < groups; ++g) {
    const char* s = text + 4 * g;
    int t0 = Base64Value(static_cast<unsigned char>(s[0]));
    int t1 = Base64Value(static_cast<unsigned char>(s[1]));
    int t2 = Base64Value(static_cast<unsigned char>(s[2]));
    int t3 = Base64Value(static_cast<unsigned char>(s[3]));
    unsigned char b0 = static_cast<unsigned char>(ShiftLeft(t0, 2) | ShiftRight(t1, 4));
    unsigned char b1 = static_cast<unsigned char>(ShiftLeft(t1, 4) | ShiftRight(t2, 2));
    unsigned char b2 = static_cast<unsigned char>(ShiftLeft(t2, 6) | t3);
    int produce = 3;
    if (g + 1 == groups) produce = s[2] == '=' ? 1 : s[3] == '=' ? 2 : 3;
    buf[k++] = b0;
    if (produce > 1) buf[k++] = b1;
    if (produce > 2) buf[k++] = b2;
  }
  auto* shrunk = static_cast<unsigned char*>(std::realloc(buf, k + 1));
  if (shrunk != nullptr) buf = shrunk;
  buf[k] = 0;
  *out = buf;
  *count = static_cast<int>(k);
  return 0;
}

void DesCryptBlock(int mode, unsigned char* out, const unsigned char* in,
                   const unsigned char* key) {
  if ((mode & 0xFF) == 1)
    qov::des::EncryptRawBlock(key, in, out);
  else
    qov::des::DecryptRawBlock(key, in, out);
}

int UnpackSignData(unsigned char* image, const unsigned char* record, int dataLen) {
  if (image == nullptr || record == nullptr || dataLen < 3) return 0;
  int recordLen = record[0] | (record[1] << 8);
  if (recordLen > dataLen) return 0;
  int f = record[2];
  if (f != 1 && f != 8 && f != 16 && f != 32 && f != 64) return 0;
  int p = recordLen - 3;
  if (p >= kSignImageSize) {
    std::memcpy(image, record + 3, kSignImageSize);
    return kSignImageSize;
  }
  if (p <= 0) return 0;
  const int rows = kSignImageSize / f;
  auto pos = [f, rows](int k) { return f == 1 ? k : (k % rows) * f + k / rows; };
  const unsigned char* s = record + 3;
  int k = 0;
  for (int i = 0; i < p; ++i) {
    if (s[i] != 0x00) {
      if (k >= kSignImageSize) return kSignImageSize;
      image[pos(k++)] = s[i];
      continue;
    }
    if (i + 1 >= p) break;  // a run without its count byte ends the stream
    int run = s[++i];
    for (int j = 0; j < run && k < kSignImageSize; ++j) image[pos(k++)] = 0x00;
  }
  return k;
}

int BuildSignBitmapWithKey(unsigned char* bmp, const char* text, const char* options,
                           const unsigned char key[8]) {
  if (bmp == nullptr || text == nullptr || options == nullptr) return 0;
  // The dialog's area holds at most 2047 characters; more would overrun the working areas.
  if (strnlen(text, kMaxSignText + 1) > static_cast<size_t>(kMaxSignText)) return 0;
  const bool packed = OptionIsYes(options, 4);
  const bool encrypted = OptionIsYes(options, 5);
  if (encrypted && key == nullptr) return 0;

  Area decoded, decrypted;
  unsigned char* buf = nullptr;
  int len = 0;
  if (Base64DecodeAlloc(text, &buf, &len) != 0) return 0;
  std::memcpy(decoded.bytes, buf, static_cast<size_t>(len));
  qov::platform::SecureWipe(buf, static_cast<size_t>(len));
  std::free(buf);

  if (encrypted) {
    // Whole blocks only; trailing bytes of a short last block stay zero.
    for (int i = 0; 8 * i + 8 <= len; ++i)
      DesCryptBlock(2, decrypted.bytes + 8 * i, decoded.bytes + 8 * i, key);
  } else {
    std::memcpy(decrypted.bytes, decoded.bytes, static_cast<size_t>(len));
  }

  // The image starts as paper: bytes the data does not reach must not show the cipher text.
  std::memset(decoded.bytes, 0, sizeof decoded.bytes);
  if (packed) {
    if (UnpackSignData(decoded.bytes, decrypted.bytes, len) == 0) return 0;
  } else {
    std::memcpy(decoded.bytes, decrypted.bytes, static_cast<size_t>(len));
  }

  unsigned char* image = decoded.bytes;
  for (int i = 0; i < kSignImageSize; ++i) image[i] = static_cast<unsigned char>(~image[i]);
  std::memcpy(bmp, kSignBmpHeader, kSignBmpHeaderSize);
  for (int r = 0; r < 64; ++r)
    std::memcpy(bmp + kSignBmpHeaderSize + 16 * (63 - r), image + 16 * r, 16);
  return 1;
}

int BuildSignBitmapFile(unsigned char* bmp, const char* text, int /*textLen*/,
                        const char* options) {
  if (bmp == nullptr || text == nullptr || options == nullptr) return 0;
  if (!OptionIsYes(options, 5)) return BuildSignBitmapWithKey(bmp, text, options, nullptr);
  unsigned char key[8] = {};
  int result = 0;
  if (ReadSignKey(key) == KeyFileStatus::Ok)
    result = BuildSignBitmapWithKey(bmp, text, options, key);
  qov::platform::SecureWipe(key, sizeof key);
  return result;
}

const char* SignBitmapWindowsPath() { return "c:\\sign.bmp"; }

bool WriteSignBitmapFile(const unsigned char* bmp) {
  if (bmp == nullptr) return false;
  std::string path = qov::platform::MapWindowsPath(SignBitmapWindowsPath());
  if (path.empty()) return false;
  std::string folder = path.substr(0, path.find_last_of('/'));
  // The drive's root folder always exists on the system this stands in for.
  if (!folder.empty() && !qov::platform::MakeFolder(folder, 0755)) return false;
  // A signature is the customer's: the picture is the user's alone, whatever stood there before.
  // The new file replaces a link at the path rather than writing through it.
  qov::platform::ReplaceRules rules;
  rules.mode = 0600;
  rules.exactMode = true;
  return qov::platform::ReplaceFile(
      path, std::string_view(reinterpret_cast<const char*>(bmp), static_cast<size_t>(kSignBmpSize)),
      rules);
}

}  // namespace qov::pad
