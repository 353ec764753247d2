// The pad's signature decoder on any bytes: the first byte picks the options record (packed or
// not, encrypted or not); the rest goes in three ways: as the pad's base64 text itself, as the
// image record the text decodes to (encrypted under the signature key and base64-encoded here,
// so that the whole chain reaches the unpacker), and straight to the unpacker. Output buffers
// are exactly their documented sizes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "qovdll/pad/SignBitmap.h"

namespace pad = qov::pad;

namespace {

const char* const kOptions[] = {"TN01YYRD", "TN01YNRD", "TN01NYRD", "TN01NNRD", "TN01"};

std::string Base64(const std::string& in) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? a[v & 63] : '=';
  }
  return out;
}

void Build(const std::string& text, const char* options) {
  std::unique_ptr<unsigned char[]> bmp(new unsigned char[pad::kSignBmpSize]);
  const int r = pad::BuildSignBitmapWithKey(bmp.get(), text.c_str(), options, qov::fuzz::kSignKey);
  if (r != 0 && r != 1) std::abort();
  if (r == 1 && std::memcmp(bmp.get(), pad::kSignBmpHeader, pad::kSignBmpHeaderSize) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool encrypted = (data[0] & 1) != 0;
  const char* options = kOptions[(data[0] >> 1) % 5];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  Build(bytes, options);

  std::string record = bytes;
  if (encrypted) {
    record.resize((record.size() + 7) / 8 * 8, '\0');
    for (size_t i = 0; i < record.size(); i += 8) {
      unsigned char* block = reinterpret_cast<unsigned char*>(&record[i]);
      pad::DesCryptBlock(1, block, block, qov::fuzz::kSignKey);
    }
  }
  Build(Base64(record), encrypted ? "TN01YYRD" : "TN01YNRD");

  std::unique_ptr<unsigned char[]> image(new unsigned char[pad::kSignImageSize]);
  std::memset(image.get(), 0, pad::kSignImageSize);
  std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size()]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  const int n = pad::UnpackSignData(image.get(), exact.get(), static_cast<int>(bytes.size()));
  if (n < 0 || n > pad::kSignImageSize) std::abort();

  unsigned char* decoded = nullptr;
  int count = 0;
  if (pad::Base64DecodeAlloc(bytes.c_str(), &decoded, &count) == 0) {
    if (count < 0 || static_cast<size_t>(count) > bytes.size()) std::abort();
    std::free(decoded);
  }
  return 0;
}
