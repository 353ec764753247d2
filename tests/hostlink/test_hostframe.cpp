// The host frame parser from byte tables: where each unit of the stream ends, what it holds, and
// what is left open when the bytes stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qovdll/hostlink/HostFrame.h"

namespace {

// What one stream leaves behind: the bytes of each ended unit, the bytes of a last unit that is
// still open, whether that open unit is an ENQ run, and how many Feed calls reported Overflow.
struct Parsed {
  std::vector<std::string> units;
  std::string open;  // the bytes of a unit that has not ended
  bool enqRun = false;
  int overflows = 0;
};

// Feeds the stream one byte at a time to a fresh parser. Any event other than More ends a unit,
// and the parser's Bytes and Length are copied at that moment.
Parsed ParseStream(const std::string& stream) {
  qov::HostFrameParser parser;
  Parsed parsed;
  // Starts true so that an empty stream reports no open bytes and enqRun false.
  bool ended = true;
  for (char c : stream) {
    const qov::HostFrameEvent event = parser.Feed(static_cast<unsigned char>(c));
    ended = event != qov::HostFrameEvent::More;
    // An Overflow both counts and ends a unit. For kFull + "D", the 'D' gives Overflow, and the
    // unit copied is the 4096 'A' bytes, without the 'D'.
    if (event == qov::HostFrameEvent::Overflow) ++parsed.overflows;
    if (ended)
      parsed.units.emplace_back(reinterpret_cast<const char*>(parser.Bytes()),
                                static_cast<size_t>(parser.Length()));
  }
  // The buffer is read as open, and IsEnqRun is asked, only when the last byte fed did not end a
  // unit.
  if (!ended) {
    parsed.open.assign(reinterpret_cast<const char*>(parser.Bytes()),
                       static_cast<size_t>(parser.Length()));
    parsed.enqRun = parser.IsEnqRun();
  }
  return parsed;
}

// 4096 bytes with no byte that ends a unit, so the parser's buffer is full but nothing has ended.
const std::string kFull(4096, 'A');
// 1 STX + 4093 bytes + ETX + check byte = 4096 bytes, so a frame whose check byte is the 4096th
// byte still ends normally.
const std::string kFrameOf4096 = "\x02" + std::string(4093, 'B') + "\x03" + "C";

// One row of the table: the expected ended units, open bytes, ENQ-run flag and overflow count for
// a stream.
struct Case {
  const char* what;
  std::string stream;
  std::vector<std::string> units;
  std::string open;
  bool enqRun;
  int overflows;
};

TEST(HostFrameParser, EndsEachUnitWhereTheLinkDoes) {
  const Case cases[] = {
      {"three ENQ end a greeting", "\x05\x05\x05", {"\x05\x05\x05"}, "", false, 0},
      {"one ENQ stays open", "\x05", {}, "\x05", true, 0},
      {"two ENQ stay open", "\x05\x05", {}, "\x05\x05", true, 0},
      {"a fourth ENQ starts the next unit", "\x05\x05\x05\x05", {"\x05\x05\x05"}, "\x05", true, 0},
      {"ENQ then a frame", "\x05\x02a\x03Z", {"\x05\x02a\x03Z"}, "", false, 0},
      {"ENQ ENQ then EOT", "\x05\x05\x04", {"\x05\x05\x04"}, "", false, 0},
      {"STX..ETX and the check byte",
       "\x02"
       "abc\x1c"
       "def\x03\x7f",
       {"\x02"
        "abc\x1c"
        "def\x03\x7f"},
       "",
       false,
       0},
      {"a check byte that is ETX",
       "\x02"
       "a\x03\x03",
       {"\x02"
        "a\x03\x03"},
       "",
       false,
       0},
      {"a frame without its check byte",
       "\x02"
       "abc\x03",
       {},
       "\x02"
       "abc\x03",
       false,
       0},
      {"EOT", "\x04", {"\x04"}, "", false, 0},
      {"ACK", "\x06", {"\x06"}, "", false, 0},
      {"NAK", "\x15", {"\x15"}, "", false, 0},
      {"LF", "\x0a", {"\x0a"}, "", false, 0},
      {"ACK and EOT are two units", "\x06\x04", {"\x06", "\x04"}, "", false, 0},
      {"ACK inside a frame ends it",
       "\x02"
       "ab\x06"
       "cd\x03X",
       {"\x02"
        "ab\x06",
        "cd\x03X"},
       "",
       false,
       0},
      {"junk before STX stays in the unit",
       "zz\x02"
       "a\x03Y",
       {"zz\x02"
        "a\x03Y"},
       "",
       false,
       0},
      {"a lone byte stays open", "Q", {}, "Q", false, 0},
      {"a frame that just fits", kFrameOf4096, {kFrameOf4096}, "", false, 0},
      {"4096 bytes stay open", kFull, {}, kFull, false, 0},
      {"the byte after 4096 is dropped", kFull + "D", {kFull}, "", false, 1},
      {"after the drop the next unit starts", kFull + "D\x04", {kFull, "\x04"}, "", false, 1},
  };
  // Each row runs on its own parser through ParseStream, so no state carries from one row to the
  // next. Its label is attached to every failure.
  for (const Case& c : cases) {
    const Parsed parsed = ParseStream(c.stream);
    EXPECT_EQ(parsed.units, c.units) << c.what;
    EXPECT_EQ(parsed.open, c.open) << c.what;
    EXPECT_EQ(parsed.enqRun, c.enqRun) << c.what;
    EXPECT_EQ(parsed.overflows, c.overflows) << c.what;
  }
}

// Restart after STX and 'a' empties the buffer and clears the ENQ run. A lone EOT then ends a unit
// of exactly one byte, so nothing fed before Restart reaches it.
TEST(HostFrameParser, RestartDropsAnOpenUnit) {
  qov::HostFrameParser parser;
  parser.Feed(0x02);
  parser.Feed('a');
  parser.Restart();
  EXPECT_EQ(parser.Length(), 0);
  EXPECT_FALSE(parser.IsEnqRun());
  EXPECT_EQ(parser.Feed(0x04), qov::HostFrameEvent::Frame);
  EXPECT_EQ(parser.Length(), 1);
  EXPECT_EQ(parser.Bytes()[0], 0x04);
}

}  // namespace
