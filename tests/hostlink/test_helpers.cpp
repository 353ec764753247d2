/*
 * Checks the core helpers against fixed tables: the check byte, digit conversion, splitting fields
 * in place, appending a character, the trace sink and a path's base name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qovdll/core/Helpers.h"
#include "tests/support/TestSupport.h"

TEST(MakeLrc, KnownValues) {
  // Every case fits XOR of the bytes with bit 0x20 then set: "abc" gives 0x60, which has the bit
  // already, and "AB" gives 0x03, so 0x23.
  struct Case {
    std::string bytes;
    unsigned char lrc;
  } cases[] = {{"", 0x20},     {"abc", 0x60},      {"AB", 0x23},
               {"\x06", 0x26}, {"\x80\x01", 0xA1}, {"\x03", 0x23}};
  for (const Case& c : cases) {
    EXPECT_EQ(MakeLrc(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                      static_cast<int>(c.bytes.size())),
              c.lrc);
  }
  const unsigned char some[] = {1, 2, 3};
  // A length of zero or below reads nothing and gives the empty-input value 0x20.
  EXPECT_EQ(MakeLrc(some, -1), 0x20);
  EXPECT_EQ(MakeLrc(some, 0), 0x20);
}

TEST(DigitsToInt, ConvertsWithoutCheckingDigits) {
  // Each character adds only its low four bits: 'A' is 0x41, so "12A4" counts as 1, 2, 1, 4,
  // giving 1214.
  struct Case {
    const char* text;
    int count;
    int value;
  } cases[] = {{"0000", 4, 0},  {"1205", 4, 1205}, {"12A4", 4, 1214}, {"1205", 0, 0},
               {"1205", -3, 0}, {"1205", 2, 12},   {"99", 2, 99}};
  for (const Case& c : cases)
    EXPECT_EQ(DigitsToInt(c.text, c.count), c.value) << c.text << "/" << c.count;
}

TEST(SplitFields, SplitsInPlaceUpToTheLimit) {
  char text[] = "a\x1c"
                "b\x1c"
                "c";
  // Fields point into the text, each separator overwritten with a zero; the field at the limit
  // keeps the rest, separators and all, and unused slots keep their old values.
  char* f[12] = {};
  EXPECT_EQ(SplitFields(text, '\x1c', f, 2), 2);
  EXPECT_STREQ(f[0], "a");
  EXPECT_STREQ(f[1], "b\x1c"
                     "c");
  EXPECT_EQ(f[2], nullptr);

  char text2[] = "a\x1c"
                 "b\x1c"
                 "c";
  EXPECT_EQ(SplitFields(text2, '\x1c', f, 12), 3);
  EXPECT_STREQ(f[2], "c");

  char adjacent[] = "x\x1c\x1c"
                    "y";
  EXPECT_EQ(SplitFields(adjacent, '\x1c', f, 12), 3);
  EXPECT_STREQ(f[1], "");
  EXPECT_STREQ(f[2], "y");

  char empty[] = "";
  char* untouched[2] = {adjacent, adjacent};
  EXPECT_EQ(SplitFields(empty, '\x1c', untouched, 12), 0);
  EXPECT_EQ(untouched[0], adjacent);

  char one[] = "a\x1c"
               "b";
  EXPECT_EQ(SplitFields(one, '\x1c', f, 1), 1);
  EXPECT_STREQ(f[0], "a\x1c"
                     "b");
  EXPECT_EQ(SplitFields(one, '\x1c', f, 0), 1);
}

TEST(AppendChar, AddsOneCharacterAndATerminator) {
  // The character goes where the first zero was, followed by a new zero; the bytes after that
  // stay.
  char text[4] = {0, 'z', 'z', 'z'};
  AppendChar(text, 'Q');
  EXPECT_EQ(std::string(text, 3), std::string("Q\0z", 3));
  AppendChar(text, '\x7f');
  EXPECT_STREQ(text, "Q\x7f");
}

TEST(DebugTrace, FormatsIntoTheTraceSinkAndCutsLongTexts) {
  qov::test::TempRoot t;
  std::string sink = t.path() + "/trace";
  ::setenv("QOV_TRACE", sink.c_str(), 1);
  DebugTrace("n=%d s=%s\n", 42, "ok");
  std::string longText(5000, 'x');
  DebugTrace("%s", longText.c_str());
  ::unsetenv("QOV_TRACE");
  std::string got = qov::test::ReadFile(sink);
  EXPECT_EQ(got.substr(0, 10), "n=42 s=ok\n");
  // The long text is cut to 4095 bytes, so the file holds 10 + 4095 bytes.
  EXPECT_EQ(got.size(), 10u + 4095u);
}

TEST(SourceBaseName, KeepsWhatFollowsTheLastSlash) {
  static_assert(SourceBaseName("qovdll/devices/RdxExports.cpp")[0] == 'R');
  EXPECT_STREQ(SourceBaseName("/work/qovdll/pad/carvio.cpp"), "carvio.cpp");
  EXPECT_STREQ(SourceBaseName("carvio.cpp"), "carvio.cpp");
  EXPECT_STREQ(SourceBaseName("dir/"), "");
  EXPECT_STREQ(SourceBaseName(""), "");
}
