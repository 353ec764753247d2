// Settings files with the Windows rules, read and written through real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/settings.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::platform::ProfileFile;
using qov::platform::ReadProfileInt;
using qov::platform::ReadProfileString;
using qov::platform::WriteProfileString;
using qov::test::ReadFile;
using qov::test::TempRoot;
using qov::test::WriteFile;

// Each test gets its own TempRoot, and Path names a file in its folder (s.ini unless told
// otherwise), so no test sees another's files.
class SettingsTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name = "s.ini") const { return root_.path() + "/" + name; }
  TempRoot root_;
};

// Mixes CR LF and LF line ends, padding, quotes, duplicate keys, a line without =, a commented
// key, a padded section name, a section repeated in another letter case and text after a closing
// bracket, so each case below exercises one rule.
const char kText[] = "; a comment line\r\n"
                     "top=before any section\r\n"
                     "[Main]\r\n"
                     "Name =  Plum Vale  \r\n"
                     "  Port\t= 19976\r\n"
                     "Quoted=\"  spaced  \"\r\n"
                     "Single='x'\r\n"
                     "Half=\"open\r\n"
                     "Empty=\r\n"
                     "no equals sign here\r\n"
                     "name=second of a duplicate\r\n"
                     ";Hidden=commented out\r\n"
                     "[  Padded Section  ]\r\n"
                     "Key=padded\r\n"
                     "[main]\r\n"
                     "Late=found in the second [Main]\r\n"
                     "Name=never read\r\n"
                     "[Other] trailing text\n"
                     "Key=lf line end\n"
                     "Eq=a=b=c\n";

TEST_F(SettingsTest, ReadsByTheWindowsRules) {
  WriteFile(Path(), kText);
  ProfileFile file(Path());
  ASSERT_TRUE(file.loaded());
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: absent
  };
  // Section and key names match without case after trimming; values are trimmed unless a matching
  // pair of quotes wraps them, which is removed, while an unmatched quote stays; the first of
  // duplicate keys wins, and a repeated section is searched as well; keys before any section and
  // lines starting with ; are not found; only the first = splits key from value.
  const Case cases[] = {
      {"Main", "Name", "Plum Vale"},
      {"MAIN", "name", "Plum Vale"},
      {"  main ", " NAME ", "Plum Vale"},
      {"Main", "Port", "19976"},
      {"Main", "Quoted", "  spaced  "},
      {"Main", "Single", "x"},
      {"Main", "Half", "\"open"},
      {"Main", "Empty", ""},
      {"Main", "no equals sign here", nullptr},
      {"Main", "Hidden", nullptr},
      {";Hidden", "commented out", nullptr},
      {"Main", "Late", "found in the second [Main]"},
      {"Padded Section", "key", "padded"},
      {"Other", "Key", "lf line end"},
      {"Other", "Eq", "a=b=c"},
      {"Main", "top", nullptr},
      {"", "top", nullptr},
      {"Missing", "Name", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // Has, the ProfileFile reader and the one-call ReadProfileString must agree, with "<default>"
    // returned for every absent entry.
    EXPECT_EQ(file.Has(c.section, c.key), c.expected != nullptr);
    EXPECT_EQ(file.ReadString(c.section, c.key, "<default>"),
              c.expected ? c.expected : "<default>");
    EXPECT_EQ(ReadProfileString(Path(), c.section, c.key, "<default>"),
              c.expected ? c.expected : "<default>");
  }
}

TEST_F(SettingsTest, DoubleByteNamesMatchExactlyAndBadBytesAreSafe) {
  // 81 41 and 81 61 are two different CP949 characters whose trail bytes are 'A' and 'a'.
  const std::string upper = "\x81\x41", lower = "\x81\x61";
  // Guards the test's premise: if both strings gave the same text, the exact-match checks below
  // would prove nothing.
  ASSERT_NE(qov::test::Utf8(upper), qov::test::Utf8(lower));
  const std::string hangul = qov::test::Cp949("설정");
  WriteFile(Path(), "[" + upper + "]\r\nk=upper\r\n[" + hangul + "]\r\n" + hangul + "=" +
                        qov::test::Cp949("값") + "\r\n[\xFF\x80\x81]\r\n\xFE=lead byte alone\r\n" +
                        std::string("z=\x00\xFF\r\n", 6));
  ProfileFile file(Path());
  // The section matches its bytes exactly while the key K still matches k without case; the lower
  // variant differs only in a byte that ASCII case folding would make equal, yet it is not found,
  // so folding does not reach trail bytes.
  EXPECT_EQ(file.ReadString(upper, "K", "-"), "upper");
  EXPECT_EQ(file.ReadString(lower, "k", "-"), "-");
  EXPECT_EQ(file.ReadString(hangul, hangul, "-"), qov::test::Cp949("값"));
  // Invalid lead bytes and a lone lead byte still work as names, and a value holding a NUL comes
  // back whole at two bytes, so the reader works on bytes, not on C strings.
  EXPECT_EQ(file.ReadString("\xFF\x80\x81", "\xFE", "-"), "lead byte alone");
  EXPECT_EQ(file.ReadString("\xFF\x80\x81", "Z", "-"), std::string("\x00\xFF", 2));
}

TEST_F(SettingsTest, IntegersAsADelphiSettingsObjectReadsThem) {
  struct Case {
    const char* value;
    int expected;
  };
  // Decimal with an optional sign and leading zeros, and 0x hex up to 32 bits read as two's
  // complement (0xFFFFFFFF gives -1), with surrounding spaces trimmed; overflow, trailing text,
  // empty values, signed hex, a $ prefix and float notation all give the default -99.
  const Case cases[] = {
      {"12", 12},
      {"-12", -12},
      {"+7", 7},
      {"007", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0xFFFFFFFF", -1},
      {"0x7FFFFFFF", INT_MAX},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", -99},
      {"-2147483649", -99},
      {"0x100000000", -99},
      {"99999999999999999999", -99},
      {"12abc", -99},
      {"", -99},
      {"0x", -99},
      {"1 2", -99},
      {"$1F", -99},
      {"-0x10", -99},
      {"0x1G", -99},
      {"-", -99},
      {"  42  ", 42},
      {"1e3", -99},
      {"12.0", -99},
  };
  // Writes one section with keys v0, v1 and so on; the reads ask for "n" and "V" names to show
  // that lookup ignores case.
  std::string text = "[N]\n";
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    text += "v" + std::to_string(i) + "=" + cases[i].value + "\n";
  WriteFile(Path(), text);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(cases[i].value);
    EXPECT_EQ(ReadProfileInt(Path(), "n", "V" + std::to_string(i), -99), cases[i].expected);
  }
  // An absent key and a missing file both return the default given.
  EXPECT_EQ(ReadProfileInt(Path(), "N", "absent", 5), 5);
  EXPECT_EQ(ReadProfileInt(Path("missing.ini"), "N", "v0", 5), 5);
}

TEST_F(SettingsTest, WritesChangeOneLineAndKeepEveryOtherByte) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  // The head holds high bytes on a comment line, to show that lines the write does not touch are
  // copied byte for byte.
  const std::string head = "; kept \xFF\x80 as is\r\n[Main]\r\n";
  // A replaced line keeps its key's spelling and indentation while the value and the spacing
  // around = are rewritten; a new key follows the section's last non-empty line; a new section
  // goes at the end; new lines take the file's line end, and a final line without one gets it
  // first.
  const Case cases[] = {
      {"replace in place, spelling and indentation kept", head + "  PORT = 1 \r\nX=y\r\n", "main",
       "port", "2", head + "  PORT=2\r\nX=y\r\n"},
      {"only the first of duplicates", head + "a=1\r\nA=2\r\n", "Main", "a", "3",
       head + "a=3\r\nA=2\r\n"},
      {"new key after the section's last line", head + "a=1\r\n\r\n[Next]\r\nb=2\r\n", "MAIN", "c",
       "3", head + "a=1\r\nc=3\r\n\r\n[Next]\r\nb=2\r\n"},
      {"new key in a section at the end without line end", "[Main]\r\na=1", "Main", "b", "2",
       "[Main]\r\na=1\r\nb=2\r\n"},
      {"new section at the end", head + "a=1\r\n", "Other", "k", "v",
       head + "a=1\r\n[Other]\r\nk=v\r\n"},
      {"new section after a last line without line end", "[Main]\r\na=1", "Other", "k", "v",
       "[Main]\r\na=1\r\n[Other]\r\nk=v\r\n"},
      {"a file of LF lines gets LF lines", "[Main]\na=1\n", "Other", "k", "v",
       "[Main]\na=1\n[Other]\nk=v\n"},
      {"a key of the second same-named section", "[M]\na=1\n[X]\n[m]\nb=2\n", "M", "b", "5",
       "[M]\na=1\n[X]\n[m]\nb=5\n"},
      {"empty value", "[M]\na=1\n", "M", "a", "", "[M]\na=\n"},
      {"CP949 value", "[M]\na=1\n", "M", "a", "\xB0\xA1\x81\x41", "[M]\na=\xB0\xA1\x81\x41\n"},
      // A CR ends no line: only LF does.
      {"new key after a last line ending in a lone CR", "[S]\nA=1\r", "S", "Key", "V123",
       "[S]\nA=1\r\nKey=V123\n"},
      {"new key after a section line ending in a lone CR", "[S]\r", "S", "Key", "V123",
       "[S]\r\nKey=V123\r\n"},
      {"new key after a lone CR in a file of CR LF lines", "[S]\r\nA=1\r", "S", "Key", "V123",
       "[S]\r\nA=1\r\nKey=V123\r\n"},
      {"new section after a last line ending in a lone CR", "[T]\nA=1\r", "S", "Key", "V123",
       "[T]\nA=1\r\n[S]\nKey=V123\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(), c.before);
    ASSERT_TRUE(WriteProfileString(Path(), c.section, c.key, c.value));
    EXPECT_EQ(ReadFile(Path()), c.after);
    // Reading the key back checks that what was written is found under the same names.
    EXPECT_EQ(ReadProfileString(Path(), c.section, c.key, "<none>"), c.value);
  }
  // The value on the line before the new key is the one it was.
  for (const char* before : {"[S]\nA=1\r", "[S]\r\nA=1\r"}) {
    WriteFile(Path(), before);
    ASSERT_TRUE(WriteProfileString(Path(), "S", "Key", "V123"));
    // The lone CR before the new key becomes part of a CR LF line end, so A must come back as 1
    // with no CR attached.
    EXPECT_EQ(ReadProfileString(Path(), "S", "A", "<none>"), "1") << before;
  }
}

TEST_F(SettingsTest, CreatesAMissingFileButNoFolder) {
  ASSERT_TRUE(WriteProfileString(Path("new.ini"), "Main", "Key", "v"));
  EXPECT_EQ(ReadFile(Path("new.ini")), "[Main]\r\nKey=v\r\n");
  // umask can only be read by setting it, so it is set to 0 and restored at once; a new file must
  // get 0666 less the mask, as open with mode 0666 would give.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(qov::test::FileMode(Path("new.ini")), static_cast<int>(0666 & ~mask));

  // A missing folder makes the write fail, and the folder is not created.
  EXPECT_FALSE(WriteProfileString(Path("nofolder/new.ini"), "Main", "Key", "v"));
  EXPECT_FALSE(qov::test::FileExists(Path("nofolder")));
}

TEST_F(SettingsTest, RefusedWritesLeaveTheFileAlone) {
  const std::string before = "[M]\r\na=1\r\n";
  WriteFile(Path(), before);
  // Values holding CR or LF, keys holding = or starting with [, empty keys and section names
  // holding ] are refused before the file is touched, so its bytes stay the same.
  EXPECT_FALSE(WriteProfileString(Path(), "M", "a", "two\r\nlines"));
  EXPECT_FALSE(WriteProfileString(Path(), "M", "a", "lf\n"));
  EXPECT_FALSE(WriteProfileString(Path(), "M", "a=b", "1"));
  EXPECT_FALSE(WriteProfileString(Path(), "M", "", "1"));
  EXPECT_FALSE(WriteProfileString(Path(), "M]x", "a", "1"));
  EXPECT_FALSE(WriteProfileString(Path(), "M", "[a", "1"));
  EXPECT_EQ(ReadFile(Path()), before);
  ::mkdir(Path("dir.ini").c_str(), 0700);
  // A folder standing where the file should be also makes the write fail.
  EXPECT_FALSE(WriteProfileString(Path("dir.ini"), "M", "a", "1"));
}

TEST_F(SettingsTest, WriteKeepsModeAndWritesThroughALink) {
  WriteFile(Path("target.ini"), "[M]\na=1\n", 0600);
  ASSERT_EQ(::symlink(Path("target.ini").c_str(), Path("link.ini").c_str()), 0);
  // Writing through a symbolic link updates the target file and leaves the link in place.
  ASSERT_TRUE(WriteProfileString(Path("link.ini"), "M", "a", "2"));
  struct stat st {};
  // lstat, not stat, so that S_ISLNK sees the link itself rather than its target.
  ASSERT_EQ(::lstat(Path("link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(Path("target.ini")), "[M]\na=2\n");
  // The target keeps its 0600 mode, not one taken from the umask.
  EXPECT_EQ(qov::test::FileMode(Path("target.ini")), 0600);
}

}  // namespace
