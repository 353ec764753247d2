// The log copy of terminal frames: which characters of the card field become "*".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qovdll/devices/TermLink.h"

namespace {

// One masking case: the frame as sent or received, the value passed as MaskCardField's fourth
// argument (3 for the D6 frames, whose card field follows the fourth FS, 0 for the others), and
// the copy expected back.
struct MaskCase {
  const char* name;
  std::string frame;
  int index;
  std::string expected;
};

// Runs MaskCardField into a kFrameStoreSize buffer with 16 guard bytes behind it, checks that the
// guards are untouched, and returns the copy up to its first zero.
std::string Masked(const std::string& frame, int index) {
  std::vector<char> out(qov::kFrameStoreSize + 16, '\x5a');
  // Zeroing the store first makes the result readable as a C string however little MaskCardField
  // writes.
  std::memset(out.data(), 0, qov::kFrameStoreSize);
  // The code argument points one past STX, so it starts at the two-letter command code.
  MaskCardField(frame.c_str() + 1, frame.c_str(), static_cast<int>(frame.size()), index,
                out.data());
  // A write past kFrameStoreSize would change one of these 0x5a guard bytes.
  for (size_t i = qov::kFrameStoreSize; i < out.size(); ++i)
    EXPECT_EQ(out[i], '\x5a') << "past the output at " << i;
  return std::string(out.data());
}

}  // namespace

// Worked widths: a 16-character D1 field keeps 8 leading and 4 trailing characters. A 19-character
// D4 field hides positions 12 to 15. An 8-character D3 field hides its first four characters. An
// empty field, a frame without FS, or a D6 frame with too few FS is copied unchanged.
TEST(MaskCardField, MasksTheCardFieldByItsCommandCode) {
  const std::vector<MaskCase> cases = {
      {"D1, 16 characters: 9th to 12th",
       "\x02"
       "D1\x1c"
       "1234567890123456\x1c"
       "100\x03"
       "q",
       0,
       "\x02"
       "D1\x1c"
       "12345678****3456\x1c"
       "100\x03"
       "q"},
      {"D2",
       "\x02"
       "D2\x1c"
       "9410123456789012=2512\x1c",
       0,
       "\x02"
       "D2\x1c"
       "94101234****9012=2512\x1c"},
      {"D5",
       "\x02"
       "D5\x1c"
       "123456789012\x03",
       0,
       "\x02"
       "D5\x1c"
       "12345678****\x03"},
      {"D3, 11 characters: 4th to 7th",
       "\x02"
       "D3\x1c"
       "01012345678\x1c"
       "X\x03"
       "!",
       0,
       "\x02"
       "D3\x1c"
       "010****5678\x1c"
       "X\x03"
       "!"},
      {"D4, 19 characters: the four before the last four",
       "\x02"
       "D4\x1c"
       "1234567890123456789\x1c",
       0,
       "\x02"
       "D4\x1c"
       "12345678901****6789\x1c"},
      {"D3, last field ends at ETX, not at the check byte",
       "\x02"
       "D3\x1c"
       "01012345678\x03"
       "r",
       0,
       "\x02"
       "D3\x1c"
       "010****5678\x03"
       "r"},
      {"D6 1100: field after the fourth FS",
       "\x02"
       "D6\x1c"
       "1100\x1c"
       "a\x1c"
       "b\x1c"
       "1234567890123456\x1c"
       "c",
       3,
       "\x02"
       "D6\x1c"
       "1100\x1c"
       "a\x1c"
       "b\x1c"
       "12345678****3456\x1c"
       "c"},
      {"D6 1104",
       "\x02"
       "D6\x1c"
       "1104\x1c"
       "a\x1c"
       "b\x1c"
       "1234567890123456",
       3,
       "\x02"
       "D6\x1c"
       "1104\x1c"
       "a\x1c"
       "b\x1c"
       "12345678****3456"},
      {"D6 7100",
       "\x02"
       "D6\x1c"
       "7100\x1c\x1c\x1c"
       "01098765432\x1c",
       3,
       "\x02"
       "D6\x1c"
       "7100\x1c\x1c\x1c"
       "010****5432\x1c"},
      {"D6 7102",
       "\x02"
       "D6\x1c"
       "7102\x1c"
       "a\x1c"
       "b\x1c"
       "8001011234567\x1c",
       3,
       "\x02"
       "D6\x1c"
       "7102\x1c"
       "a\x1c"
       "b\x1c"
       "80010****4567\x1c"},
      {"D6 other code: nothing masked",
       "\x02"
       "D6\x1c"
       "9999\x1c"
       "a\x1c"
       "b\x1c"
       "1234567890123456\x1c",
       3,
       "\x02"
       "D6\x1c"
       "9999\x1c"
       "a\x1c"
       "b\x1c"
       "1234567890123456\x1c"},
      {"D7: nothing masked",
       "\x02"
       "D7\x1c"
       "1234567890123456\x03",
       0,
       "\x02"
       "D7\x1c"
       "1234567890123456\x03"},
      {"unknown code",
       "\x02"
       "X1\x1c"
       "1234567890123456\x03",
       0,
       "\x02"
       "X1\x1c"
       "1234567890123456\x03"},
      // Fields too short for their rule are masked whole, so no short number is left in clear.
      {"D1, 11 characters",
       "\x02"
       "D1\x1c"
       "12345678901\x1c",
       0,
       "\x02"
       "D1\x1c"
       "***********\x1c"},
      {"D3, 7 characters",
       "\x02"
       "D3\x1c"
       "1234567\x03",
       0,
       "\x02"
       "D3\x1c"
       "*******\x03"},
      {"D3, 8 characters",
       "\x02"
       "D3\x1c"
       "12345678\x03",
       0,
       "\x02"
       "D3\x1c"
       "****5678\x03"},
      // A field longer than 40 characters is masked as a whole field.
      {"D4, 45 characters",
       "\x02"
       "D4\x1c" +
           std::string(37, '1') + "23456789\x1c",
       0,
       "\x02"
       "D4\x1c" +
           std::string(37, '1') + "****6789\x1c"},
      {"empty field",
       "\x02"
       "D1\x1c\x1c"
       "1234567890123456\x03",
       0,
       "\x02"
       "D1\x1c\x1c"
       "1234567890123456\x03"},
      {"no FS",
       "\x02"
       "D1"
       "1234567890123456\x03",
       0,
       "\x02"
       "D1"
       "1234567890123456\x03"},
      {"D6 with too few FS",
       "\x02"
       "D6\x1c"
       "1100\x1c"
       "1234567890123456",
       3,
       "\x02"
       "D6\x1c"
       "1100\x1c"
       "1234567890123456"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Masked(c.frame, c.index), c.expected);
  }
}

// The frame holds a zero after "q", and sizeof also counts the terminating zero. The length passed
// therefore reaches past the first zero, so only the zero can stop the copy before "\x1c" "after".
TEST(MaskCardField, CopyStopsAtTheFirstZeroAndTheLengthAndLeavesTheFrameAlone) {
  char frame[] = "\x02"
                 "D1\x1c"
                 "1234567890123456\x03"
                 "q\0"
                 "\x1c"
                 "after";
  // This byte-for-byte copy, including the bytes after the zero, shows later that MaskCardField
  // writes only to out.
  const std::string original(frame, sizeof frame);
  char out[qov::kFrameStoreSize] = {};
  // The code is given as a literal here, not as a pointer into the frame.
  MaskCardField("D1", frame, static_cast<int>(sizeof frame), 0, out);
  EXPECT_EQ(std::string(out), "\x02"
                              "D1\x1c"
                              "12345678****3456\x03"
                              "q");
  EXPECT_EQ(std::string(frame, sizeof frame), original);

  // A length shorter than the text: only that much is copied, and the field ends there.
  std::memset(out, 0, sizeof out);
  // A length of 14 covers STX, "D1" and FS (4 bytes) plus 10 card characters. Ten is below the
  // length the D1 rule needs, so all ten become "*".
  MaskCardField("D1", frame, 14, 0, out);
  EXPECT_EQ(std::string(out), "\x02"
                              "D1\x1c"
                              "**********");
}

// The frame runs about 5000 bytes past the output store, so the copy must be cut while the card
// field near the start is still masked.
TEST(MaskCardField, FrameLongerThanTheOutputIsCut) {
  std::string frame = "\x02"
                      "D1\x1c"
                      "1234567890123456\x1c" +
                      std::string(5000, 'z');
  std::string copy = Masked(frame, 0);
  // The copy holds kFrameStoreSize - 1 characters, so the store's last byte stays zero and the
  // guards stay intact.
  ASSERT_EQ(copy.size(), static_cast<size_t>(qov::kFrameStoreSize - 1));
  EXPECT_EQ(copy.substr(0, 21), "\x02"
                                "D1\x1c"
                                "12345678****3456\x1c");
}
