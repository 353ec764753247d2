// The card-number encryption exports: exact bytes against vectors worked out independently
// (OpenSSL's DES and the mod-36 alphabet), with a guard after the documented length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qovdll/hostlink/CardCrypt.h"
#include "tests/crypto/CryptoFixture.h"

namespace {

using qov::test::GuardedBytes;
using qov::test::KeyFileTest;

using Export = int (*)(int, const char*, char*);

// Every output buffer is filled with this byte before a call. Any byte that still holds it
// afterwards was not written, so comparing the whole buffer shows exactly where the export stopped
// writing.
constexpr unsigned char kGuardByte = 0xEE;
// 64 bytes is more than the longest expected output, which is 40 bytes in the rows below. A write
// past the expected end therefore lands on guard bytes inside the buffer, where the comparison
// sees it.
constexpr size_t kBuf = 64;

// Pairs the return code with the complete buffer image, embedded zeros included.
struct Call {
  int result;
  std::string out;  // the whole buffer after the call
};

// Pre-fills a local buffer with the guard, calls the export, then copies all kBuf bytes. The
// assign with an explicit length does not stop at the first '\0', so zero padding written by the
// export is kept for comparison.
Call Invoke(Export fn, int mode, const char* input) {
  Call c;
  char buf[kBuf];
  std::memset(buf, kGuardByte, sizeof buf);
  c.result = fn(mode, input, buf);
  c.out.assign(buf, sizeof buf);
  return c;
}

// expected, then the guard from there to the end of the buffer.
std::string Written(const std::string& expected) {
  // Builds the buffer image a row expects; expected must be at most kBuf bytes long. For example,
  // Written("") is 64 guard bytes, and the 40-byte kCardEnc is followed by 24 guard bytes.
  return expected + std::string(kBuf - expected.size(), static_cast<char>(kGuardByte));
}

// Successful card rows are padded with NUL bytes. For example, the 24-character kCardEnc plus
// Zeros(16) makes 40 bytes.
std::string Zeros(size_t n) { return std::string(n, '\0'); }

// One table row. An empty written means the buffer must come back entirely as guard bytes.
struct Case {
  const char* name;
  Export fn;
  int mode;
  std::string input;
  int result;
  std::string written;  // exact bytes written; the byte after them keeps the guard
};

// Inherits the key-file setup, so every test here starts with kTestCardKey as entry 1 and QOV_KEYS
// unset.
class CardCryptTest : public KeyFileTest {};

TEST_F(CardCryptTest, EdgeCases) {
  // The 24 encrypted characters of the 16-digit card text, followed by the 16 zeros the export
  // writes after them.
  const std::string kCardEnc = "GDFK4AMGFJDG8QIA=9F4H101" + Zeros(16);
  // Lengthens inputs so that outputs reach 40 characters. For example, "AL3TEBNCP8EB5EOL=9F4H" is
  // 21 characters, and adding 19 gives 40.
  const std::string kRemainder19 = "1234567890123456789";
  // Every successful cryptCard and cryptCard_QOV_IC row expects exactly 40 written bytes, while
  // cash rows vary in length. A mode-2 row usually decrypts the output of the row above it.
  const Case cases[] = {
      {"16-digit card", cryptCard, 1, "4512345678901234=2512101", 0, kCardEnc},
      {"16-digit card back", cryptCard, 2, kCardEnc.substr(0, 24), 0,
       "4512345678901234=2512101" + Zeros(16)},
      {"D separator reads as '='", cryptCard, 1, "4512345678901234D2512101", 0, kCardEnc},
      {"D is no separator in mode 2", cryptCard, 2, "4512345678901234D2512101", -2, ""},
      {"15 digits: one pad character", cryptCard, 1, "451234567890123=2512" + kRemainder19, 0,
       "AL3TEBNCP8EB5EOL=9F4H" + kRemainder19},
      {"15 digits back", cryptCard, 2, "AL3TEBNCP8EB5EOL=9F4H" + kRemainder19, 0,
       "451234567890123=2512" + kRemainder19 + Zeros(1)},
      {"19 digits: three in the clear", cryptCard, 1, "4512345678901234567=2512101", 0,
       "451FGEFGGDIOJED4ESL=9F4H101" + Zeros(13)},
      {"19 digits back", cryptCard, 2, "451FGEFGGDIOJED4ESL=9F4H101", 0,
       "4512345678901234567=2512101" + Zeros(13)},
      {"12 digits: 19 of 23 remainder characters kept", cryptCard, 1,
       "451234567890=2512" + kRemainder19 + "0123", 0, "7D5O9AP6H74J2FQF=9F4H" + kRemainder19},
      {"12 digits back", cryptCard, 2, "7D5O9AP6H74J2FQF=9F4H" + kRemainder19, 0,
       "451234567890=2512" + kRemainder19 + Zeros(4)},
      {"lower-case expiry", cryptCard, 1, "4512345678901234=25ab101", 0,
       "GDFK4AMGFJDG8QIA=9FDQ101" + Zeros(16)},
      {"lower-case expiry comes back upper", cryptCard, 2, "GDFK4AMGFJDG8QIA=9FDQ101", 0,
       "4512345678901234=25AB101" + Zeros(16)},
      {"IC variant, same text", cryptCard_QOV_IC, 1, "4512345678901234=2512101", 0, kCardEnc},
      {"IC variant takes 40 of 45 characters", cryptCard_QOV_IC, 1,
       "451234567890123=2512" + kRemainder19 + "XYZ" + "ABCDEF", 0,
       "AL3TEBNCP8EB5EOL=9F4H" + kRemainder19},
      {"cash: empty text encrypts sixteen F", cryptCard_QOV_Cash, 1, "", 0, "8K4IFGJGO739BHQJ"},
      {"cash: sixteen F come back as nothing", cryptCard_QOV_Cash, 2, "8K4IFGJGO739BHQJ", 0, ""},
      {"cash: 16 bytes, not 17", cryptCard_QOV_Cash, 1, "01012345678", 0, "KD8FCGPCOFDCHJLB"},
      {"cash: what follows '=' is dropped", cryptCard_QOV_Cash, 1, "01012345678=99", 0,
       "KD8FCGPCOFDCHJLB"},
      {"cash back", cryptCard_QOV_Cash, 2, "KD8FCGPCOFDCHJLB", 0, "01012345678"},
      {"cash: 20 digits, 4 in the clear", cryptCard_QOV_Cash, 1, "12345678901234567890", 0,
       "1234DEAL3ERAHFCHDMLG"},
      {"cash: 20 digits back", cryptCard_QOV_Cash, 2, "1234DEAL3ERAHFCHDMLG", 0,
       "12345678901234567890"},
      {"cash: 17 digits, space, more", cryptCard_QOV_Cash, 1, "12345678901234567 ABC", 0,
       "1FGEFGGDIOJED4ESL    "},
      {"cash: prefix back, zeros to the length", cryptCard_QOV_Cash, 2, "1FGEFGGDIOJED4ESL    ", 0,
       "12345678901234567" + Zeros(4)},
      // Failures write nothing at all.
      {"mode 0", cryptCard, 0, "4512345678901234=2512101", -1, ""},
      {"mode 3", cryptCard_QOV_Cash, 3, "01012345678", -1, ""},
      {"mode 3 IC", cryptCard_QOV_IC, 3, "4512345678901234=2512101", -1, ""},
      {"card text of 15 characters without separator", cryptCard, 1, "451234567890123", -2, ""},
      {"empty card text", cryptCard, 1, "", -2, ""},
      {"number with a non-hexadecimal character", cryptCard, 1, "45123456789O1234=2512", -2, ""},
      {"text not encrypted under this key", cryptCard, 2, "4512345678901234=2512101", -2, ""},
      {"cash text not encrypted under this key", cryptCard_QOV_Cash, 2, "1234567890123456", -2, ""},
      {"card text of 41 characters", cryptCard, 1, "451234567890123=2512" + kRemainder19 + "XY", -2,
       ""},
      {"cash text of 40 characters", cryptCard_QOV_Cash, 1, std::string(40, '1'), -2, ""},
      {"cash text of 39 characters", cryptCard_QOV_Cash, 1,
       "1234567890123456789012 " + std::string(16, 'A'), 0,
       "123456MDDSFBQ9GJ9J6OHK" + std::string(17, ' ')},
  };
  // SCOPED_TRACE labels any failure with the row name. Comparing the full 64-byte image catches
  // both wrong bytes and bytes written past the expected end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call = Invoke(c.fn, c.mode, c.input.c_str());
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.out, Written(c.written));
  }
}

// A null input or a null output gives -2, but mode 7 with both null gives -1. So in that case the
// mode is judged before the pointers.
TEST_F(CardCryptTest, NullPointersAreRefused) {
  char buf[kBuf];
  std::memset(buf, kGuardByte, sizeof buf);
  for (Export fn : {cryptCard, cryptCard_QOV_Cash, cryptCard_QOV_IC}) {
    EXPECT_EQ(fn(1, nullptr, buf), -2);
    EXPECT_EQ(fn(2, "4512345678901234=2512101", nullptr), -2);
    EXPECT_EQ(fn(7, nullptr, nullptr), -1);
  }
  // After all nine refused calls the shared buffer still holds only guard bytes, so no refusal
  // wrote anything.
  EXPECT_EQ(std::string(buf, sizeof buf), Written(""));
}

TEST_F(CardCryptTest, RoundTripsOfManyNumbers) {
  // Lengths 0 to 32 digits, with the digit at i set to (i*7+len)%10. For example, len 3 gives
  // "307", so each length yields a different sequence.
  for (int len = 0; len <= 32; ++len) {
    std::string number;
    for (int i = 0; i < len; ++i) number += static_cast<char>('0' + (i * 7 + len) % 10);
    SCOPED_TRACE(number);
    // Adds 8 characters, so 32 digits make exactly 40.
    const std::string card = number + "=3012987";
    if (card.size() <= 40) {
      char enc[41] = {}, dec[41] = {};
      ASSERT_EQ(cryptCard(1, card.c_str(), enc), 0);
      // Decrypts cryptCard output through the IC variant, so the two must agree on the card
      // format.
      ASSERT_EQ(cryptCard_QOV_IC(2, enc, dec), 0);
      EXPECT_EQ(std::string(dec), card);
    }
    char enc[41] = {}, dec[41] = {};
    // The cash export round-trips the bare number, including the empty one at len 0.
    ASSERT_EQ(cryptCard_QOV_Cash(1, number.c_str(), enc), 0);
    ASSERT_EQ(cryptCard_QOV_Cash(2, enc, dec), 0);
    EXPECT_EQ(std::string(dec), number);
  }
}

// Each text is placed so that the byte after it is on a page with no access. Any read beyond the
// text faults and ends the test.
TEST_F(CardCryptTest, NothingIsReadPastTheTextOrPastFortyCharacters) {
  GuardedBytes page;
  char out[kBuf];
  // Texts that end with their terminating zero at the last readable byte.
  EXPECT_EQ(cryptCard(1, page.At(std::string("4512345678901234=2512101", 25)), out), 0);
  EXPECT_EQ(cryptCard_QOV_Cash(1, page.At(std::string("01012345678", 12)), out), 0);
  // A 45-character text is refused with -2 without reading past its terminator.
  EXPECT_EQ(cryptCard(1, page.At(std::string(45, '1') + '\0'), out), -2);
  // The IC variant decrypts 40 bytes that carry no terminator.
  std::string enc = "AL3TEBNCP8EB5EOL=9F4H1234567890123456789";
  // Exactly 40 bytes are placed, so a read of a 41st byte would fault.
  ASSERT_EQ(enc.size(), 40u);
  std::memset(out, 0, sizeof out);
  ASSERT_EQ(cryptCard_QOV_IC(2, page.At(enc), out), 0);
  // The decrypted text is 39 characters followed by one zero, making 40 bytes.
  EXPECT_EQ(std::string(out, 40), "451234567890123=25121234567890123456789" + Zeros(1));
}

// Rewriting the key file between calls changes the ciphertext, so the key is not kept from one
// call to the next. Text encrypted under the old key then fails to decrypt with -2.
TEST_F(CardCryptTest, KeyIsReadAtEveryCall) {
  char first[41] = {}, second[41] = {};
  ASSERT_EQ(cryptCard(1, "4512345678901234=2512101", first), 0);
  WriteKeys(qov::test::KeyFileText("0123456789ABCDEF"));
  ASSERT_EQ(cryptCard(1, "4512345678901234=2512101", second), 0);
  EXPECT_NE(std::string(first), std::string(second));
  char back[41] = {};
  EXPECT_EQ(cryptCard(2, first, back), -2);  // not under the new key
  ASSERT_EQ(cryptCard(2, second, back), 0);
  EXPECT_STREQ(back, "4512345678901234=2512101");
}

// Letters of either case map to their alphabet position. Any other byte maps to its value modulo
// 36, so '=' (61) gives 25 and 0xFF (255) gives 3.
TEST(Mod36, AlphabetAndValuesOfOtherBytes) {
  EXPECT_STREQ(kMod36Alphabet, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  for (int v = 0; v < 36; ++v) {
    EXPECT_EQ(Mod36Value(static_cast<unsigned char>(kMod36Alphabet[v])), v);
    EXPECT_EQ(Mod36Char(v), kMod36Alphabet[v]);
  }
  EXPECT_EQ(Mod36Value('q'), Mod36Value('Q'));
  EXPECT_EQ(Mod36Value('='), '=' % 36);
  EXPECT_EQ(Mod36Value(0xFF), 0xFF % 36);
  EXPECT_EQ(Mod36Value(0), 0);
}

}  // namespace
