// The signature chain: base64, DES under the key file's signature key, the zero-run packing
// with its interleave, into the 1086-byte bitmap file. Outside oracles: OpenSSL's DES and
// base64 encode the test signatures, Qt's image reader reads the file.
#include <openssl/des.h>
#include <openssl/evp.h>

#include <QImage>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "qovdll/pad/SignBitmap.h"
#include "tests/pad/PadTestSupport.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // OpenSSL's one-block DES, as oracle

namespace {

using namespace qov::pad;
using Bytes = std::vector<unsigned char>;

// A signature as the pad sees it: 128 x 64, a set bit is ink.
struct Picture {
  // Sixty-four rows of 16 bytes each, so 128 pixels to a row; the high bit of each byte is the
  // leftmost pixel of its eight.
  Bytes image = Bytes(1024, 0);
  void Ink(int x, int y) {
    // For example, x = 10 and y = 2 give byte 2*16 + 1 = 33 with mask 0x80 >> 2 = 0x20.
    image[static_cast<size_t>(y * 16 + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
  }
  bool At(int x, int y) const {
    return (image[static_cast<size_t>(y * 16 + x / 8)] & (0x80 >> (x % 8))) != 0;
  }
};

Picture Scribble() {
  Picture p;
  // The row wraps at the right edge: x = 127 gives 4699 / 73 = 64, and 64 % 64 = 0.
  for (int x = 0; x < 128; ++x) p.Ink(x, (x * 37 / 73) % 64);  // a slanted line
  for (int x = 10; x < 40; ++x) p.Ink(x, 5), p.Ink(x, 50);     // two bars
  for (int y = 5; y <= 50; ++y) p.Ink(10, y), p.Ink(127, y);
  // The two corner dots check the first bit of the first byte and the last bit of the last byte.
  p.Ink(0, 0);
  p.Ink(127, 63);
  return p;
}

// The pad's packing, written from the format: image bytes in interleave order, zero runs as
// 0x00 and a count.
Bytes Pack(const Bytes& image, int factor) {
  // The image is read as factor columns of rows bytes each; factor 16 gives 64 rows, one byte per
  // picture row.
  const int rows = 1024 / factor;
  Bytes stream;
  int zeros = 0;
  auto flush = [&] {
    // A run longer than 255 is split into several pairs: 600 zeros become 00 FF 00 FF 00 5A.
    while (zeros > 0) {
      int n = zeros > 255 ? 255 : zeros;
      stream.push_back(0);
      stream.push_back(static_cast<unsigned char>(n));
      zeros -= n;
    }
  };
  for (int k = 0; k < 1024; ++k) {
    // The stream walks down each column before moving right. With factor 16, k = 0, 1 and 64 read
    // bytes 0, 16 and 1.
    int pos = factor == 1 ? k : (k % rows) * factor + k / rows;
    if (image[static_cast<size_t>(pos)] == 0) {
      ++zeros;
    } else {
      flush();
      stream.push_back(image[static_cast<size_t>(pos)]);
    }
  }
  // This flush emits a zero run that reaches the end of the image, which would otherwise be lost.
  flush();
  // The length counts the three header bytes too: a 16-bit little-endian length, then the factor
  // byte.
  size_t len = stream.size() + 3;
  stream.insert(stream.begin(),
                {static_cast<unsigned char>(len & 0xFF), static_cast<unsigned char>(len >> 8),
                 static_cast<unsigned char>(factor)});
  return stream;
}

// Reads only the first 16 hex digits, as 8 key bytes; a shorter string makes substr or stoi throw.
Bytes KeyBytes(const std::string& hex) {
  Bytes k;
  for (size_t i = 0; i < 16; i += 2)
    k.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return k;
}

// Zero-pads the data to whole 8-byte blocks, then encrypts each block on its own (ECB). The
// unchecked key setup accepts a key whatever its parity bits.
Bytes OpenSslEncrypt(Bytes data, const std::string& keyHex) {
  while (data.size() % 8 != 0) data.push_back(0);
  Bytes key = KeyBytes(keyHex);
  DES_cblock k;
  std::memcpy(k, key.data(), 8);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&k, &schedule);
  for (size_t i = 0; i < data.size(); i += 8) {
    DES_cblock in, out;
    std::memcpy(in, &data[i], 8);
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    std::memcpy(&data[i], out, 8);
  }
  return data;
}

std::string OpenSslBase64(const Bytes& data) {
  // 4 * ceil(n/3) characters plus one for the NUL that EVP_EncodeBlock appends; n = 5 gives 9. The
  // resize then drops the NUL, using the count that EVP_EncodeBlock returns.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data.data(),
                          static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

uint32_t Le32(const std::string& f, size_t at) {
  // The top byte is widened to uint32_t before the 24-bit shift, so the shift cannot reach the
  // sign bit of an int.
  return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8 |
         static_cast<unsigned char>(f[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(f[at + 3])) << 24;
}
uint32_t Le16(const std::string& f, size_t at) {
  return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8;
}

class SignBitmap : public qov::test::PadRootTest {
 protected:
  std::string FilePath() const { return qov::platform::MapWindowsPath("c:\\sign.bmp"); }
  // The text the pad would send for a picture.
  static std::string SignText(const Picture& p, int factor,
                              const std::string& key = qov::test::kTestSignKey) {
    // The steps run in reverse of how the builder undoes them: pack, then encrypt, then base64.
    return OpenSslBase64(OpenSslEncrypt(Pack(p.image, factor), key));
  }
  static std::string SignTextOfRecord(const Bytes& record) {
    return OpenSslBase64(OpenSslEncrypt(record, qov::test::kTestSignKey));
  }
  // Decodes a text into a bitmap buffer (1 or 0, as the builder says).
  static int Build(const std::string& text, std::string* bmp, const char* options = "TN01YYRD") {
    // The buffer is zeroed and larger than the bitmap; only its first kSignBmpSize bytes are
    // copied out.
    unsigned char buf[1800] = {};
    int r = BuildSignBitmapFile(buf, text.c_str(), static_cast<int>(text.size()), options);
    bmp->assign(reinterpret_cast<char*>(buf), kSignBmpSize);
    return r;
  }
  // Ink in the bitmap: palette entry 0 (black); rows stored bottom-up.
  static bool InkInBmp(const std::string& bmp, int x, int y) {
    // Pixel data starts at 62, which is the 54 header bytes plus two 4-byte palette entries. Row y
    // is stored at 63 - y, so (0, 0) is byte 62 + 1008 = 1070.
    unsigned char b =
        static_cast<unsigned char>(bmp[static_cast<size_t>(62 + 16 * (63 - y) + x / 8)]);
    return (b & (0x80 >> (x % 8))) == 0;
  }
};

TEST_F(SignBitmap, SignatureFileIsAWindowsBitmapThatAnImageReaderReads) {
  Picture p = Scribble();
  std::string bmp;
  ASSERT_EQ(Build(SignText(p, 16), &bmp), 1);
  ASSERT_TRUE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(bmp.data())));
  EXPECT_EQ(FilePath(), root_.root() + "/drive_c/sign.bmp");
  std::string file = qov::test::ReadFile(FilePath());
  ASSERT_EQ(file.size(), 1086u);

  EXPECT_EQ(file.substr(0, 2), "BM");
  // These are the standard BMP header fields: file size, reserved, pixel offset 62, a 40-byte info
  // header, 128 x 64 with a positive height (so rows run bottom-up), one plane, 1 bit per pixel,
  // no compression, and 1024 image bytes.
  EXPECT_EQ(Le32(file, 2), 1086u);
  EXPECT_EQ(Le32(file, 6), 0u);
  EXPECT_EQ(Le32(file, 10), 62u);
  EXPECT_EQ(Le32(file, 14), 40u);
  EXPECT_EQ(Le32(file, 18), 128u);
  EXPECT_EQ(Le32(file, 22), 64u);
  EXPECT_EQ(Le16(file, 26), 1u);
  EXPECT_EQ(Le16(file, 28), 1u);
  EXPECT_EQ(Le32(file, 30), 0u);
  EXPECT_EQ(Le32(file, 34), 1024u);
  for (size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(Le32(file, at), 0u) << at;
  // Palette entry 0 is black and entry 1 is white, each stored as blue, green, red and a spare
  // byte.
  EXPECT_EQ(qov::test::ToHex(file.substr(54, 8)), "00 00 00 00 FF FF FF 00");

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(FilePath()), "BMP"));
  ASSERT_EQ(image.width(), 128);
  ASSERT_EQ(image.height(), 64);
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      QRgb px = image.pixel(x, y);
      bool black = qRed(px) == 0 && qGreen(px) == 0 && qBlue(px) == 0;
      bool white = qRed(px) == 255 && qGreen(px) == 255 && qBlue(px) == 255;
      // A pixel counts as wrong if it is any grey or colour, or if its black/white value disagrees
      // with the picture.
      if (!(black || white) || black != p.At(x, y)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SignBitmap, EveryInterleaveFactorGivesThePicture) {
  Picture p = Scribble();
  // Each factor divides 1024, so Pack's column walk covers every byte exactly once.
  for (int factor : {1, 8, 16, 32, 64}) {
    std::string bmp;
    ASSERT_EQ(Build(SignText(p, factor), &bmp), 1) << factor;
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x) wrong += InkInBmp(bmp, x, y) != p.At(x, y);
    EXPECT_EQ(wrong, 0) << factor;
  }
}

TEST_F(SignBitmap, WithoutTheSignatureKeyNothingIsBuilt) {
  // The text is made while the key is still present, so only the build runs without it.
  const std::string text = SignText(Scribble(), 16);
  RemoveKeys();
  std::string bmp;
  EXPECT_EQ(Build(text, &bmp), 0);
  // Data marked as not encrypted needs no key.
  Picture p = Scribble();
  std::string plain = OpenSslBase64(Pack(p.image, 16));
  // Per the comment above, the sixth option character marks the data as not encrypted; the stream
  // is still packed.
  EXPECT_EQ(Build(plain, &bmp, "TN01YNRD"), 1);
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) wrong += InkInBmp(bmp, x, y) != p.At(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(SignBitmap, RawImageBytesAreInvertedAndUnreachedBytesArePaper) {
  // Not packed, not encrypted: the bytes are the image; 0x00 becomes white, 0xFF black.
  Bytes raw(1024, 0);
  // Image byte 0 is the top-left of row 0, which the bitmap holds at the start of its last stored
  // row (offset 1070).
  raw[0] = 0xFF;
  // Image byte 17 is row 1, byte 1; bottom-up it sits at row 62, and inverting 0x0F gives 0xF0.
  raw[17] = 0x0F;
  std::string bmp;
  ASSERT_EQ(Build(OpenSslBase64(raw), &bmp, "TN01NNRD"), 1);
  EXPECT_EQ(static_cast<unsigned char>(bmp[62 + 16 * 63]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(bmp[62 + 16 * 62 + 1]), 0xF0);
  EXPECT_EQ(static_cast<unsigned char>(bmp[62 + 16 * 62 + 2]), 0xFF);
  // A short packed stream leaves the rest of the picture white, not the cipher text.
  Bytes record = {7, 0, 1, 0xAA, 0xBB, 0xCC, 0xDD};
  ASSERT_EQ(Build(SignTextOfRecord(record), &bmp), 1);
  // 0xDD is the fourth literal, at image byte 3; inverted it is 0x22.
  EXPECT_EQ(static_cast<unsigned char>(bmp[62 + 16 * 63 + 3]), 0x22);
  for (size_t i = 62 + 16 * 63 + 4; i < 1086; ++i)
    ASSERT_EQ(static_cast<unsigned char>(bmp[i]), 0xFF) << i;
  // Every other row, above the bottom stored row, must be white as well.
  for (size_t i = 62; i < 62 + 16 * 63; ++i)
    ASSERT_EQ(static_cast<unsigned char>(bmp[i]), 0xFF) << i;
}

TEST_F(SignBitmap, TextsTheChainRefuses) {
  std::string bmp;
  EXPECT_EQ(Build("", &bmp), 0);
  EXPECT_EQ(Build("QUJ", &bmp), 0);  // fewer than four characters: nothing decoded
  // The first record is a header with no stream. In the next, length 200 exceeds the five bytes
  // sent. In the third, 0x80 is a factor the unpacker refuses.
  EXPECT_EQ(Build(SignTextOfRecord({3, 0, 16}), &bmp), 0);          // empty stream
  EXPECT_EQ(Build(SignTextOfRecord({200, 0, 16, 1, 2}), &bmp), 0);  // longer than the data
  EXPECT_EQ(Build(SignTextOfRecord({6, 0, 0x80, 1, 2, 3}), &bmp), 0);
  // Longer than the dialog's 2047 characters: refused, the working areas are not overrun.
  std::string huge(4000, 'A');
  EXPECT_EQ(Build(huge, &bmp), 0);
  // 2044 characters decode to 1533 bytes and are accepted, even though the not-packed path sees
  // fewer than 1024 image bytes.
  EXPECT_EQ(Build(huge.substr(0, 2044), &bmp, "TN01NNRD"), 1);
  unsigned char buf[1800] = {};
  EXPECT_EQ(BuildSignBitmapFile(buf, nullptr, 0, "TN01YYRD"), 0);
  EXPECT_EQ(BuildSignBitmapFile(buf, "QUJD", 4, nullptr), 0);
  // With a four-character options string, the build still returns 1.
  EXPECT_EQ(BuildSignBitmapFile(buf, "QUJD", 4, "TN01"), 1);  // a short record is read no further
}

TEST(SignUnpack, StreamRulesAndLimits) {
  struct Case {
    const char* name;
    Bytes record;
    int dataLen;  // 0: the record's size
    // This is the count of image bytes the unpacker reports writing; 0 means the record is
    // refused.
    int result;
    std::vector<std::pair<int, int>> bytes;  // image position, value
  } cases[] = {
      {"literal and run",
       {7, 0, 1, 0x11, 0, 3, 0x22},
       0,
       5,
       {{0, 0x11}, {1, 0}, {3, 0}, {4, 0x22}, {5, 0xEE}}},
      {"00 00 is nothing", {8, 0, 1, 0, 0, 0x33, 0, 0}, 0, 1, {{0, 0x33}, {1, 0xEE}}},
      {"factor 16 column order",
       {0, 0, 16},
       -1,
       65,
       {{0, 0xA0}, {16, 0xA1}, {1008, 0xDF}, {1, 0xE0}}},
      {"factor 8 column order", {0, 0, 8}, -2, 129, {{0, 0xA0}, {8, 0xA1}, {1, 0x20}}},
      {"runs of 255", {9, 0, 1, 0, 255, 0, 255, 0, 255}, 0, 765, {{764, 0}, {765, 0xEE}}},
      {"literal past 1024 ends",
       {16, 0, 1, 0, 255, 0, 255, 0, 255, 0, 255, 1, 2, 3, 4, 5},
       0,
       1024,
       {{1020, 1}, {1023, 4}}},
      {"trailing zero without count", {5, 0, 1, 0x44, 0}, 0, 1, {{0, 0x44}, {1, 0xEE}}},
      {"length field over data", {9, 0, 1, 1, 2}, 0, 0, {{0, 0xEE}}},
      {"length 3", {3, 0, 1, 1, 2}, 0, 0, {}},
      {"shorter than header", {3, 0}, 0, 0, {}},
      {"factor 0x80", {5, 0, 0x80, 1, 2}, 0, 0, {}},
      {"factor 2", {5, 0, 2, 1, 2}, 0, 0, {}},
      {"bytes after the record ignored", {4, 0, 1, 0x55, 0x66, 0x77}, 0, 1, {{0, 0x55}, {1, 0xEE}}},
  };
  for (auto& c : cases) {
    Bytes rec = c.record;
    // The 64 literals fill column 0 at positions 0, 16, …, 1008; the 65th literal, 0xE0, starts
    // column 1 at position 1.
    if (c.dataLen == -1) {  // 65 literals A0, A1, ... for factor 16
      for (int i = 0; i < 64; ++i) rec.push_back(static_cast<unsigned char>(0xA0 + i));
      rec.push_back(0xE0);
    }
    // With factor 8 there are 128 rows per column, so the 129th literal lands at position 1.
    if (c.dataLen == -2) {  // 128 literals then one more for factor 8
      for (int i = 0; i < 128; ++i) rec.push_back(static_cast<unsigned char>(0xA0 + (i & 0x3F)));
      rec.push_back(0x20);
    }
    // The header length is rewritten to the record's final size once the tail is added.
    if (c.dataLen < 0) {
      rec[0] = static_cast<unsigned char>(rec.size() & 0xFF);
      rec[1] = static_cast<unsigned char>(rec.size() >> 8);
    }
    Bytes image(1024, 0xEE);
    // A non-positive dataLen means the whole record is passed in.
    int len = c.dataLen > 0 ? c.dataLen : static_cast<int>(rec.size());
    EXPECT_EQ(UnpackSignData(image.data(), rec.data(), len), c.result) << c.name;
    for (auto [at, value] : c.bytes)
      EXPECT_EQ(image[static_cast<size_t>(at)], value) << c.name << " @" << at;
  }
}

TEST(SignUnpack, OutputEndsAt1024AndLongRecordsAreTheImage) {
  // A record of more than 1024 stream bytes is the image as it stands.
  Bytes rec = {0, 0, 1};
  // The record is 3 + 1025 + 2 = 1030 bytes, so the header holds 6 and 4.
  for (int i = 0; i < 1025; ++i) rec.push_back(static_cast<unsigned char>(1 + i % 200));
  rec.push_back(0);
  rec.push_back(9);
  rec[0] = static_cast<unsigned char>(rec.size() & 0xFF);
  rec[1] = static_cast<unsigned char>(rec.size() >> 8);
  Bytes image(1024, 0xEE);
  EXPECT_EQ(UnpackSignData(image.data(), rec.data(), static_cast<int>(rec.size())), 1024);
  // The image is the stream's first 1024 bytes copied in order. rec[1026] is the 1024th stream
  // byte, and the zero pair after it is never used.
  EXPECT_EQ(image[0], rec[3]);
  EXPECT_EQ(image[1023], rec[1026]);
  // A stream shorter than 1024 bytes that produces more: runs stop at 1024, literals end it.
  Bytes runs = {0, 0, 1, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0x77};
  runs[0] = static_cast<unsigned char>(runs.size());
  std::fill(image.begin(), image.end(), 0xEE);
  EXPECT_EQ(UnpackSignData(image.data(), runs.data(), static_cast<int>(runs.size())), 1024);
  EXPECT_EQ(image[1023], 0);
}

TEST(SignBase64, MatchesOpenSslAndKeepsTheDecodersQuirks) {
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 100u, 1533u}) {
    Bytes data;
    for (size_t i = 0; i < n; ++i) data.push_back(static_cast<unsigned char>(i * 13 + 7));
    std::string text = OpenSslBase64(data);
    unsigned char* out = nullptr;
    int count = -1;
    ASSERT_EQ(Base64DecodeAlloc(text.c_str(), &out, &count), 0);
    EXPECT_EQ(Bytes(out, out + count), data) << n;
    // The decoder also writes a zero byte just past the decoded data.
    EXPECT_EQ(out[count], 0);
    std::free(out);
  }
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA", "ABC"},  // characters after the last whole group are ignored
      {"QUI=QUJD", "AB\xFF"
                   "ABC"},                       // "=" counts only in the last group
      {"A!AA", std::string("\xFF\xF0\x00", 3)},  // -1 kept with its sign sets bits
      {"AA!A", std::string("\x00\xFF\xC0", 3)},
      {"!AAA", std::string("\xFC\x00\x00", 3)},
      {"QUJ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    unsigned char* out = nullptr;
    int count = -1;
    ASSERT_EQ(Base64DecodeAlloc(c.text.c_str(), &out, &count), 0) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(count)), c.bytes)
        << c.text;
    std::free(out);
  }
  unsigned char* out = nullptr;
  int count = 0;
  EXPECT_EQ(Base64DecodeAlloc(nullptr, &out, &count), -1);
}

// This is a well-known DES key, plaintext and ciphertext triple, in hex.
TEST(SignDes, PublishedVectorAndModes) {
  const Bytes key = KeyBytes("133457799BBCDFF1"), plain = KeyBytes("0123456789ABCDEF"),
              cipher = KeyBytes("85E813540F0AB405");
  unsigned char out[8];
  for (int mode : {1, 0x101}) {
    DesCryptBlock(mode, out, plain.data(), key.data());
    EXPECT_EQ(Bytes(out, out + 8), cipher) << mode;
  }
  for (int mode : {2, 0, 3, 0x100}) {
    DesCryptBlock(mode, out, cipher.data(), key.data());
    EXPECT_EQ(Bytes(out, out + 8), plain) << mode;
  }
  // Passing the same pointer as input and output shows the function reads the block before it
  // overwrites it.
  Bytes same = cipher;  // in and out may be one block
  DesCryptBlock(2, same.data(), same.data(), key.data());
  EXPECT_EQ(same, plain);
}

TEST_F(SignBitmap, FileIsReplacedWholeAndAFailedWriteLeavesNoDebris) {
  std::string first, second;
  Picture a = Scribble(), b;
  b.Ink(64, 32);
  ASSERT_EQ(Build(SignText(a, 16), &first), 1);
  ASSERT_EQ(Build(SignText(b, 16), &second), 1);
  ASSERT_TRUE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(first.data())));
  // The second write must replace the first outright; the file then holds exactly the second
  // picture's bytes.
  ASSERT_TRUE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(second.data())));
  EXPECT_EQ(qov::test::ReadFile(FilePath()), second);

  // The place is taken by a folder: the write fails and leaves nothing behind.
  ::unlink(FilePath().c_str());
  // With a folder at the file's path, the write has to fail.
  ASSERT_EQ(::mkdir(FilePath().c_str(), 0755), 0);
  EXPECT_FALSE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(first.data())));
  std::vector<std::string> names;
  if (DIR* d = ::opendir((root_.root() + "/drive_c").c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    ::closedir(d);
  }
  // Only the folder remains; any temporary file made during the failed write has been removed.
  EXPECT_EQ(names, std::vector<std::string>{"sign.bmp"});
  struct stat st {};
  ASSERT_EQ(::stat(FilePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A name beside the file that someone else put there, even one a process of ours might make, is
// never written through.
TEST_F(SignBitmap, APlantedLinkBesideTheFileIsNotWrittenThrough) {
  std::string bmp;
  ASSERT_EQ(Build(SignText(Scribble(), 16), &bmp), 1);
  ASSERT_TRUE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(bmp.data())));
  const std::string victim = root_.path() + "/victim";
  qov::test::WriteFile(victim, "not a picture", 0600);
  // The suffix uses this test process's own pid, so the name is one this process could produce
  // beside the file.
  const std::string planted = FilePath() + ".tmp" + std::to_string(::getpid());
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  ASSERT_TRUE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(bmp.data())));
  // The link's target is unchanged, and the picture still reaches its own path.
  EXPECT_EQ(qov::test::ReadFile(victim), "not a picture");
  EXPECT_EQ(qov::test::ReadFile(FilePath()), bmp);
  struct stat st {};
  // lstat checks the planted name itself: it is still a link and was not replaced.
  ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// The signature picture is the user's alone (0600), whatever stood at its place before: a file
// of looser mode is replaced by one of 0600, and a link there is replaced, never written through.
TEST_F(SignBitmap, ThePictureIsTheUsersAloneAndALinkIsReplacedNotFollowed) {
  std::string bmp;
  ASSERT_EQ(Build(SignText(Scribble(), 16), &bmp), 1);
  const std::string victim = root_.path() + "/victim";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> setup;
  } cases[] = {
      {"no earlier file", [](const std::string&) {}},
      {"an earlier file of 0666",
       [](const std::string& path) {
         // The mode given at creation is reduced by the umask, so chmod sets 0666 exactly.
         qov::test::WriteFile(path, "earlier", 0666);
         ::chmod(path.c_str(), 0666);
       }},
      {"a link to another file",
       [&](const std::string& path) {
         qov::test::WriteFile(victim, "not a picture", 0644);
         EXPECT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
       }},
      {"a dangling link",
       [&](const std::string& path) { EXPECT_EQ(::symlink(victim.c_str(), path.c_str()), 0); }},
  };
  // A first write creates the drive_c folder before any case puts something at the file's path.
  ASSERT_TRUE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(bmp.data())));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(FilePath().c_str());
    ::unlink(victim.c_str());
    c.setup(FilePath());
    // In the dangling-link case there is no target, and the write must not create one through the
    // link.
    const bool hadVictim = qov::test::FileExists(victim);
    ASSERT_TRUE(WriteSignBitmapFile(reinterpret_cast<const unsigned char*>(bmp.data())));
    struct stat st {};
    // lstat, not stat, makes sure a regular file now stands at the path itself rather than a link.
    ASSERT_EQ(::lstat(FilePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Whatever mode the earlier file had, the result is exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(qov::test::ReadFile(FilePath()), bmp);
    EXPECT_EQ(qov::test::FileExists(victim), hadVictim);
    if (hadVictim) {
      EXPECT_EQ(qov::test::ReadFile(victim), "not a picture");
    }
  }
}

}  // namespace
