// Shared by the pad dialog tests: the pad simulator's frames and signature texts built with
// OpenSSL's DES; the private root with its key file is the pad tests' PadRootTest.
#pragma once
#include <gtest/gtest.h>

// OpenSSL 3 keeps its DES functions as deprecated; they are the oracle here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/waits_testing.h"
#include "tests/pad/PadTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/padsim/PadSim.h"

namespace qov::test {

constexpr int kSimPort = 5;
inline std::string PadAck() { return qov::tools::PadSim::Frame(0x06); }

// Base64 of bytes (the alphabet of RFC 4648, with '=' filling).
inline std::string Base64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += a[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += a[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// The 1024-byte image of a test signature: ink (set bits) in the top row's first byte and in
// the last byte of the bottom row, everything else paper.
inline std::string TestSignatureImage() {
  std::string img(1024, '\0');
  img[0] = static_cast<char>(0xFF);
  img[1023] = static_cast<char>(0x81);
  return img;
}

// The pad's signature text for that image: packed record (factor 1, literal bytes and zero
// runs), DES-encrypted under the test key with OpenSSL, then base64.
inline std::string TestSignatureText(const std::string& keyHex = kTestSignKey) {
  std::string stream;
  stream += static_cast<char>(0xFF);
  int zeros = 1022;
  while (zeros > 0) {
    const int n = zeros > 255 ? 255 : zeros;
    stream += '\0';
    stream += static_cast<char>(n);
    zeros -= n;
  }
  stream += static_cast<char>(0x81);
  const int len = static_cast<int>(stream.size()) + 3;
  std::string record;
  record += static_cast<char>(len & 0xFF);
  record += static_cast<char>(len >> 8);
  record += static_cast<char>(1);
  record += stream;
  while (record.size() % 8 != 0) record += '\0';
  DES_cblock key;
  for (int i = 0; i < 8; ++i)
    key[i] = static_cast<unsigned char>(std::stoi(keyHex.substr(2 * i, 2), nullptr, 16));
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  std::string cipher(record.size(), '\0');
  for (size_t i = 0; i < record.size(); i += 8) {
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(&record[i]),
                    reinterpret_cast<DES_cblock*>(&cipher[i]), &schedule, DES_ENCRYPT);
  }
  return Base64(cipher);
}

// The pad's 0xB2 answer carrying a signature text.
inline std::string SignDataFrame(const std::string& text) {
  std::string data(16, '0');
  data += static_cast<char>((text.size() >> 8) & 0xFF);
  data += static_cast<char>(text.size() & 0xFF);
  data += text;
  return qov::tools::PadSim::Frame(0xB2, data);
}

// n point frames inside the pad area.
inline std::string Points(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += qov::tools::PadSim::ShortFrame(static_cast<unsigned char>(10 + i % 100),
                                        static_cast<unsigned char>(20 + i % 40));
  return s;
}

}  // namespace qov::test
