// CP949 conversions against Python's cp949 codec, a table of its own that shares nothing with
// iconv (which the converter uses): every single byte and every pair of a lead byte 0x81-0xFE
// with a trail 0x41-0xFE, both ways. Also the broken pairs that glibc's decoder reports only
// after it has consumed them, and the places where such bytes reach the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp949.h"
#include "qovdll/pad/PadDialogResult.h"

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
