// Every frame the library sends to the pad, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadParser.h"
#include "tests/pad/PadTestSupport.h"

namespace {

using namespace qov::pad;
using qov::test::Cp949;
using qov::test::Hex;
using qov::test::ToHex;

// The sign requests as the dialog builds them: with the key file's key, none without it.
bool BuildSignReq(const char* line1, PadFrame* frame) {
  SignKeyText key;
  // The length is cleared before the key is read, so a missing or invalid key file leaves a
  // zero-length frame; the key-file test checks f.length == 0 after each failed build.
  frame->length = 0;
  if (!ReadSignKeyText(&key)) return false;
  BuildSignReqWithKey(key.digits, line1, frame);
  return true;
}
bool BuildSignPrintReq(const char* line1, const char* line2, const char* line3, const char* line4,
                       PadFrame* frame) {
  SignKeyText key;
  frame->length = 0;
  if (!ReadSignKeyText(&key)) return false;
  BuildSignPrintReqWithKey(key.digits, line1, line2, line3, line4, frame);
  return true;
}

// Copies exactly f.length bytes, so zero bytes such as the LEN high byte 0x00 stay in the string
// instead of ending it.
std::string Bytes(const PadFrame& f) {
  return std::string(f.data(), static_cast<size_t>(f.length));
}

// Independent check of a frame's envelope: STX, LEN = bytes from CMD through ETX, ETX, XOR.
void ExpectEnvelope(const std::string& f) {
  // Six bytes is the smallest envelope: STX, two LEN bytes, CMD, ETX and the XOR byte.
  ASSERT_GE(f.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(f[0]), 0x02);
  size_t len = static_cast<unsigned char>(f[1]) * 256u + static_cast<unsigned char>(f[2]);
  // LEN counts CMD through ETX, so the frame is LEN plus STX, both LEN bytes and the XOR byte; "02
  // 00 02 A2 03 A3" has LEN 2 and size 6.
  EXPECT_EQ(len + 4, f.size());
  EXPECT_EQ(static_cast<unsigned char>(f[f.size() - 2]), 0x03);
  unsigned char x = 0;
  // The XOR runs from the first LEN byte through ETX, skipping STX and itself: for "02 00 02 A2 03
  // A3", 00^02^A2^03 = A3.
  for (size_t i = 1; i + 1 < f.size(); ++i) x ^= static_cast<unsigned char>(f[i]);
  EXPECT_EQ(static_cast<unsigned char>(f.back()), x);
}

// Appends 16 spaces and cuts to 16, so short text is space-filled and long text truncated: "L1"
// becomes "L1" plus 14 spaces.
std::string Pad16(const std::string& s) { return (s + std::string(16, ' ')).substr(0, 16); }

TEST(PadFrames, FixedFramesAreTheirPublishedBytes) {
  PadFrame f;
  BuildPadInit(&f);
  // 00^04^A0^31^39^03 gives the final AF; BuildCatReset below yields the same eight bytes.
  EXPECT_EQ(ToHex(Bytes(f)), "02 00 04 A0 31 39 03 AF");
  BuildSignSend(&f);
  EXPECT_EQ(ToHex(Bytes(f)), "02 00 02 A2 03 A3");
  BuildSignEnd(&f);
  EXPECT_EQ(ToHex(Bytes(f)), "02 00 02 04 03 05");
  BuildCatReset(&f);
  EXPECT_EQ(ToHex(Bytes(f)), "02 00 04 A0 31 39 03 AF");
}

TEST(PadFrames, SignRequestCarriesKeyTextAndPaddedLines) {
  const std::string key = "0123456789ABCDEF";
  PadFrame f;
  BuildSignReqWithKey(key.c_str(), "abc", &f);
  std::string got = Bytes(f);
  // 59 is LEN 0x37 (55) plus 4: the head at 0..3, "0B" at 4, the key at 6..21, the line at 22..37,
  // 19 bytes from 38, then ETX at 57 and XOR at 58.
  ASSERT_EQ(got.size(), 59u);
  ExpectEnvelope(got);
  EXPECT_EQ(ToHex(got.substr(0, 4)), "02 00 37 A1");
  EXPECT_EQ(got.substr(4, 2), "0B");
  EXPECT_EQ(got.substr(6, 16), key);
  EXPECT_EQ(got.substr(22, 16), "abc" + std::string(13, ' '));
  EXPECT_EQ(got.substr(38, 19), "\x1c" + Cp949("서명후확인키입력") + "\x1c\x1c");

  BuildSignReqWithKey(key.c_str(), "ABCDEFGHIJKLMNOPQRST", &f);
  // A 20-character line keeps only its first 16 bytes at offset 22.
  EXPECT_EQ(std::string(f.data() + 22, 16), "ABCDEFGHIJKLMNOP");

  BuildSignPrintReqWithKey(key.c_str(), "L1", "L2", Cp949("두번째줄입니다아주긴줄").c_str(),
                           nullptr, &f);
  got = Bytes(f);
  // 91 is LEN 0x57 (87) plus 4. A null fourth line goes out as 16 spaces, and the tail compare
  // borrows got's own ETX and XOR from offset 89, leaving them to ExpectEnvelope.
  ASSERT_EQ(got.size(), 91u);
  ExpectEnvelope(got);
  EXPECT_EQ(ToHex(got.substr(0, 4)), "02 00 57 A1");
  EXPECT_EQ(got.substr(22, 16), Pad16("L1"));
  EXPECT_EQ(got.substr(38), "\x1c" + Pad16("L2") + "\x1c" +
                                Cp949("두번째줄입니다아주긴줄").substr(0, 16) + "\x1c" +
                                std::string(16, ' ') + got.substr(89));
}

using SignKeyFile = qov::test::PadRootTest;

TEST_F(SignKeyFile, SignRequestsTakeTheKeyFromTheKeyFileAndFailWithoutOne) {
  WriteKeys("FEDCBA9876543210");
  PadFrame f;
  ASSERT_TRUE(BuildSignReq("x", &f));
  EXPECT_EQ(std::string(f.data() + 6, 16), "FEDCBA9876543210");
  ASSERT_TRUE(BuildSignPrintReq("x", "", "", "", &f));
  EXPECT_EQ(std::string(f.data() + 6, 16), "FEDCBA9876543210");

  RemoveKeys();
  EXPECT_FALSE(BuildSignReq("x", &f));
  EXPECT_EQ(f.length, 0);
  EXPECT_FALSE(BuildSignPrintReq("x", "", "", "", &f));
  EXPECT_EQ(f.length, 0);
  // The key file is rewritten with lower-case hex, which ReadSignKeyText rejects.
  WriteKeys("0123456789abcdef");  // lower case is not a key
  EXPECT_FALSE(BuildSignReq("x", &f));
}

TEST(PadFrames, PinRequestOfTheDialog) {
  PadFrame f;
  BuildGetPin(Cp949("결제금액 12,000원입니다").c_str(), 5, &f);
  std::string got = Bytes(f);
  // 79 is LEN 0x4B (75) plus 4: the line at 7..22, then 54 bytes at 23..76, ETX at 77 and XOR at
  // 78. With 5 passed, offsets 4..6 hold "120" and the 5 shows only as the trailing "05".
  ASSERT_EQ(got.size(), 79u);
  ExpectEnvelope(got);
  EXPECT_EQ(ToHex(got.substr(0, 4)), "02 00 4B A3");
  EXPECT_EQ(got.substr(4, 3), "120");
  // The 16-byte cut falls inside "원": its lead byte goes out as a space.
  EXPECT_EQ(got.substr(7, 16), Cp949("결제금액 12,000 "));
  EXPECT_EQ(got.substr(23, 54), "\x1c" + Cp949("입력후확인키입력") + "\x1c" +
                                    Cp949("개인정보 처리중 ") + "\x1c" + Cp949("잠시 기다리세요 ") +
                                    "\x1c" + "05");
  // Two characters of "%02d": 120 seconds go out as "12", whatever the line's length.
  BuildGetPin("", 120, &f);
  EXPECT_EQ(f.length, 79);
  EXPECT_EQ(std::string(f.data() + 7, 16), std::string(16, ' '));
  EXPECT_EQ(std::string(f.data() + 75, 2), "12");
}

TEST(PadFrames, EncryptedPinRequestCutsCardDataAt19Bytes) {
  struct Case {
    std::string card;
    int size;
    std::string sent;
  } cases[] = {
      {"12345678", 107, "12345678"},
      {"1234567890123456789012345", 118, "1234567890123456789"},
      {"", 99, ""},
  };
  for (const auto& c : cases) {
    PadFrame f;
    // Card data is cut to 19 bytes: 99 bytes with no card, 107 with eight, 118 for 25 (only 19
    // sent).
    BuildGetPinEnc(c.card.c_str(), 7, "FIELD", "line", 30, &f);
    std::string got = Bytes(f);
    ASSERT_EQ(static_cast<int>(got.size()), c.size) << c.card;
    ExpectEnvelope(got);
    // n is the count of card bytes actually sent, so the fixed remainder starts at offset 4 + n.
    size_t n = c.sent.size();
    EXPECT_EQ(static_cast<unsigned char>(got[3]), 0xA4);
    EXPECT_EQ(got.substr(4, n), c.sent);
    EXPECT_EQ(got.substr(4 + n),
              "\x1c"
              "07" +
                  Pad16("FIELD") + "0406" + Pad16("line") + "\x1c" + Cp949("입력후확인키입력") +
                  "\x1c" + Cp949("비밀번호 처리중 ") + "\x1c" + Cp949("잠시 기다리세요 ") +
                  "\x1c"
                  "30"
                  "\x03" +
                  got.substr(got.size() - 1));
  }
}

TEST(PadFrames, PinRequestOfTheLinkWithoutDialog) {
  const std::string line2 = Cp949("입력후확인키입력");
  PadFrame f;
  BuildCatPinRequest(1, 20, "", line2.c_str(), "", "", 2, &f);
  // An empty first line adds no bytes: LEN 0x1B (27) gives 31 in all, with 20 sent as "120" after
  // the flag "1".
  EXPECT_EQ(ToHex(Bytes(f)), "02 00 1B A3 31 32 30 1C " + ToHex(line2) + " 1C 1C 1C 30 32 03 9B");
  BuildCatPinRequest(1, 20, "PIN", line2.c_str(), "", "", 2, &f);
  // "PIN" adds three bytes, so LEN becomes 0x1E, the frame 34 bytes and the check byte 0xC9.
  EXPECT_EQ(f.length, 34);
  EXPECT_EQ(ToHex(std::string(f.data(), 3)), "02 00 1E");
  EXPECT_EQ(static_cast<unsigned char>(f.bytes[33]), 0xC9);
  // Lines are their first 16 bytes at most, not filled up; a zero flag sends "0".
  BuildCatPinRequest(0, 7, "ABCDEFGHIJKLMNOPQRST", "", "x", nullptr, 99, &f);
  std::string got = Bytes(f);
  ExpectEnvelope(got);
  // substr(3, size - 5) drops STX, both LEN bytes, ETX and XOR; the null fourth line appears as an
  // empty field.
  EXPECT_EQ(got.substr(3, got.size() - 5), "\xA3"
                                           "007ABCDEFGHIJKLMNOP\x1c\x1cx\x1c\x1c"
                                           "99");
}

TEST(PadFrames, CommandTable) {
  // Only the PadInit text carries the CP949 suffix; SignPrintReq and SignEnd give the bare
  // bracketed name.
  EXPECT_EQ(std::string(PadCommandFailureText(PadCommand::PadInit)),
            Cp949("Error: [QovPad_PadInit] 실패!"));
  EXPECT_STREQ(PadCommandFailureText(PadCommand::SignPrintReq), "Error: [QovPad_SignPrintReq]");
  EXPECT_STREQ(PadCommandFailureText(PadCommand::SignEnd), "Error: [QovPad_SignEnd]");
  EXPECT_EQ(PadCommandRequest(PadCommand::SignPrintReq), PAD_REQ_SIGN);
  EXPECT_EQ(PadCommandRequest(PadCommand::SignSend), PAD_REQ_SIGNDATA);
  EXPECT_EQ(PadCommandRequest(PadCommand::GetPinEnc), PAD_REQ_PINENC);
  // SignEnd has no request to wait on, so its request code is -1.
  EXPECT_EQ(PadCommandRequest(PadCommand::SignEnd), -1);
}

}  // namespace
