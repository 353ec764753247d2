// CP949 conversions against Python's cp949 codec, a table of its own that shares nothing with
// iconv (which the converter uses): every single byte and every pair of a lead byte 0x81-0xFE
// with a trail 0x41-0xFE, both ways. Also the broken pairs that glibc's decoder reports only
// after it has consumed them, and the places where such bytes reach the screen.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp949.h"
#include "qovdll/pad/PadDialogResult.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::platform::Cp949ToUtf8;
using qov::platform::Utf8ToCp949;

const std::string kReplacement = "\xEF\xBF\xBD";

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Python's reading of one unit: the UTF-8 of its decoding with U+FFFD for what it cannot read,
// and whether it read the unit as one valid character.
struct Reading {
  std::string utf8;
  bool valid = false;
};

// Every unit of the comparison, read by Python's codec.
std::map<std::string, Reading> PythonReadings() {
  const char* script =
      "import sys\n"
      "units = [bytes([b]) for b in range(256)]\n"
      "units += [bytes([l, t]) for l in range(0x81, 0xFF) for t in range(0x41, 0xFF)]\n"
      "for u in units:\n"
      "    try:\n"
      "        u.decode('cp949'); ok = 1\n"
      "    except UnicodeDecodeError:\n"
      "        ok = 0\n"
      "    print(u.hex(), u.decode('cp949', 'replace').encode('utf-8').hex(), ok)\n";
  const std::string command = "python3 -c \"" + std::string(script) + "\"";
  std::map<std::string, Reading> readings;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return readings;
  std::string all;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  if (::pclose(p) != 0) return {};
  std::istringstream lines(all);
  std::string unit, utf8;
  int ok = 0;
  while (lines >> unit >> utf8 >> ok) readings[Unhex(unit)] = Reading{Unhex(utf8), ok == 1};
  return readings;
}

TEST(Cp949Codec, EverySingleByteAndPairAgreesWithAnIndependentCodecBothWays) {
  const std::map<std::string, Reading> readings = PythonReadings();
  ASSERT_EQ(readings.size(), 256u + 126u * 190u) << "python3 with its cp949 codec is needed";
  size_t characters = 0;
  std::string validText, validUtf8;
  for (const auto& [unit, python] : readings) {
    SCOPED_TRACE(Hex(unit));
    bool exact = false;
    EXPECT_EQ(Hex(Cp949ToUtf8(unit, &exact)), Hex(python.utf8));
    EXPECT_EQ(exact, python.valid);
    if (!python.valid) continue;
    ++characters;
    EXPECT_EQ(Hex(Utf8ToCp949(python.utf8, &exact)), Hex(unit));
    EXPECT_TRUE(exact);
    validText += unit;
    validUtf8 += python.utf8;
  }
  EXPECT_EQ(characters, 128u + 17048u);
  // All of them in one text, longer than any buffer of the converter.
  bool exact = false;
  EXPECT_TRUE(Cp949ToUtf8(validText, &exact) == validUtf8);
  EXPECT_TRUE(exact);
  EXPECT_TRUE(Utf8ToCp949(validUtf8, &exact) == validText);
  EXPECT_TRUE(exact);
}

// Pairs that glibc's decoder consumes whole before it reports them: the converter must neither
// read past the text nor drop the byte that follows.
struct BrokenCase {
  std::string cp949;
  std::string utf8;
};
const BrokenCase kBroken[] = {
    {"\xA2\xE8", kReplacement + kReplacement},
    {"\xA2\xE8"
     "ab",
     kReplacement + kReplacement + "ab"},
    // The byte after a refused lead starts the next character (E8 B0), as the independent
    // codec reads it too.
    {"x\xA2\xE8\xB0\xA1", "x" + kReplacement + "\xE7\x98\x9F" + kReplacement},
    {"\xC9\xA1", kReplacement + kReplacement},
    {"\xA2 A\xB0", kReplacement + " A" + kReplacement},
};

TEST(Cp949Codec, PairsReportedAfterTheyWereConsumedBecomeReplacementsAndTextGoesOn) {
  for (const BrokenCase& c : kBroken) {
    SCOPED_TRACE(Hex(c.cp949));
    bool exact = true;
    EXPECT_EQ(Hex(Cp949ToUtf8(c.cp949, &exact)), Hex(c.utf8));
    EXPECT_FALSE(exact);
    // The pad dialog's titles go through the same converter.
    EXPECT_EQ(Hex(qov::pad::PadTextToUtf8(c.cp949.c_str())), Hex(c.utf8));
  }
  EXPECT_EQ(qov::pad::PadTextToUtf8(nullptr), "");
}

}  // namespace

namespace {

// iconv's strict reading: true when every byte of the text belongs to a whole character.
bool DecodesCleanly(const std::string& cp949) {
  iconv_t cd = ::iconv_open("UTF-8", "CP949");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = cp949;
  char* ip = in.data();
  size_t il = in.size();
  std::string out(in.size() * 4 + 4, '\0');
  char* op = out.data();
  size_t ol = out.size();
  const size_t r = ::iconv(cd, &ip, &il, &op, &ol);
  ::iconv_close(cd);
  return r != static_cast<size_t>(-1) && il == 0;
}

}  // namespace

TEST(Cp949Cut, ACutThatWouldEndInHalfACharacterEndsInASpace) {
  using qov::platform::Cp949Cut;
  using qov::test::Cp949;
  struct Case {
    const char* text;  // UTF-8, converted by iconv
    size_t width;
    const char* cut;  // UTF-8 of the expected cut
  };
  const Case cases[] = {
      {"이용해 주셔서 감사합니다", 5, "이용 "},
      {"결제금액 12,000원입니다", 16, "결제금액 12,000 "},
      {"A이용", 4, "A이 "},
      {"이", 1, " "},
      {"12이용", 3, "12 "},
      {"가가가", 3, "가 "},
      {"가가가", 2, "가"},  // A1, the second byte, also lies in the lead range
      {"갂A", 1, " "},
      {"똠c", 2, "똠"},  // a second byte that is a letter
      {"이용", 9, "이용"},
      {"", 4, ""},
  };
  for (const Case& c : cases) {
    const std::string got = Cp949Cut(Cp949(c.text), c.width);
    EXPECT_EQ(got, Cp949(c.cut)) << c.text << " at " << c.width;
  }
}

TEST(Cp949Cut, EveryCutThroughKoreanTextKeepsItsWidthAndDecodesCleanly) {
  using qov::test::Cp949;
  const std::string texts[] = {
      Cp949("도토패스 로드 이용권 1만원 사용이 취소되었습니다"),
      Cp949("갂똠햏 A가B나 12,000원"),
      Cp949("가가가가가가가가가"),
      Cp949("서울시 중구 을지로 1"),
  };
  for (const std::string& text : texts) {
    for (size_t width = 0; width <= text.size() + 1; ++width) {
      const std::string prefix = text.substr(0, width);
      const std::string got = qov::platform::Cp949Cut(text, width);
      SCOPED_TRACE(Hex(prefix));
      ASSERT_EQ(got.size(), prefix.size());
      EXPECT_TRUE(DecodesCleanly(got));
      // Only a cut that iconv cannot read whole is changed, and only in its last byte.
      if (DecodesCleanly(prefix)) {
        EXPECT_EQ(got, prefix);
      } else {
        EXPECT_EQ(got, prefix.substr(0, prefix.size() - 1) + " ");
      }
    }
  }
}
