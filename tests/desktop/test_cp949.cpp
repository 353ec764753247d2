// CP949 conversion against iconv's own command-line table (through the test helper).
#include <gtest/gtest.h>

#include "platform/cp949.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::platform::Cp949ToUtf8;
using qov::platform::Latin1ToUtf8;
using qov::platform::Utf8ToCp949;

TEST(Cp949, RoundTripsTheLaunchersTexts) {
  for (const char* utf8 : {"▒PLUMVALE-X▒", "라디오가 실행중입니다. 다시 실행하시겠습니까?",
                           "IP캡쳐프로그램 등록하기>>", "/support/운영자메뉴얼.ppt", "WAVEHOUSE"}) {
    const std::string cp = qov::test::Cp949(utf8);
    bool exact = false;
    EXPECT_EQ(Utf8ToCp949(utf8, &exact), cp) << utf8;
    EXPECT_TRUE(exact);
    EXPECT_EQ(Cp949ToUtf8(cp, &exact), utf8);
    EXPECT_TRUE(exact);
  }
  // The shade character of the POS program's title is A2 C6.
  EXPECT_EQ(Utf8ToCp949("▒"), "\xA2\xC6");
}

TEST(Cp949, BadInputIsReplacedAndReported) {
  bool exact = true;
  // A double-byte character cut in the middle, then text that goes on.
  EXPECT_EQ(Cp949ToUtf8("\xA2"
                        " A\xB0",
                        &exact),
            "\xEF\xBF\xBD"
            " A\xEF\xBF\xBD");
  EXPECT_FALSE(exact);
  exact = true;
  // A character CP949 cannot hold, and a UTF-8 sequence cut short.
  EXPECT_EQ(Utf8ToCp949("a\xF0\x9F\x98\x80"
                        "b\xE2\x96",
                        &exact),
            "a?b?");
  EXPECT_FALSE(exact);
  EXPECT_EQ(Cp949ToUtf8(""), "");
}

TEST(Cp949, Latin1) {
  EXPECT_EQ(Latin1ToUtf8("WAVEHOUSE"), "WAVEHOUSE");
  EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "café");
}

}  // namespace
