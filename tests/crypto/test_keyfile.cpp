// The key file: where it is found, which files are refused, and that no key reaches a trace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/paths_testing.h"
#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/core/KeyFile.h"
#include "tests/crypto/CryptoFixture.h"

namespace {

using qov::test::KeyFileTest;
using qov::test::KeyFileText;
using qov::test::kTestCardKey;

// Adds a probe that shows whether cryptCard accepts the current key file.
class KeyFileRules : public KeyFileTest {
 protected:
  // The first 16 bytes that cryptCard writes for a fixed card text, or "" when it fails.
  std::string Encrypted() {
    char out[41] = {};
    // An empty result therefore means the export refused; a 16-byte result means it accepted.
    if (cryptCard(1, "4512345678901234=2512101", out) != 0) return "";
    return std::string(out, 16);
  }
};

// Each row starts from a fresh mode-0600 key file, which the row's setup then alters. The row
// states the status ReadCardKey must report and whether the exports still work.
TEST_F(KeyFileRules, RefusedFiles) {
  struct Case {
    const char* name;
    // Takes the fixture so that rows can rewrite the file through WriteKeys.
    std::function<void(KeyFileRules&)> setup;
    KeyFileStatus status;
  };
  // The lambdas capture path by reference, so it must outlive the case table.
  const std::string path = KeyPath();
  const Case cases[] = {
      {"owner only", [](KeyFileRules&) {}, KeyFileStatus::Ok},
      {"read-only for the owner", [&](KeyFileRules&) { ::chmod(path.c_str(), 0400); },
       KeyFileStatus::Ok},
      {"missing", [&](KeyFileRules&) { ::unlink(path.c_str()); }, KeyFileStatus::Missing},
      {"mode 0644", [&](KeyFileRules&) { ::chmod(path.c_str(), 0644); }, KeyFileStatus::Exposed},
      {"mode 0640", [&](KeyFileRules&) { ::chmod(path.c_str(), 0640); }, KeyFileStatus::Exposed},
      {"mode 0604", [&](KeyFileRules&) { ::chmod(path.c_str(), 0604); }, KeyFileStatus::Exposed},
      {"lower-case digits", [](KeyFileRules& t) { t.WriteKeys(KeyFileText("7a3f19c4e5082bd6")); },
       KeyFileStatus::BadEntry},
      {"15 digits", [](KeyFileRules& t) { t.WriteKeys(KeyFileText("7A3F19C4E5082BD")); },
       KeyFileStatus::BadEntry},
      {"17 digits", [](KeyFileRules& t) { t.WriteKeys(KeyFileText("7A3F19C4E5082BD60")); },
       KeyFileStatus::BadEntry},
      {"no entry 1",
       [](KeyFileRules& t) { t.WriteKeys("[CardKeys]\n0=7A3F19C4E5082BD6\n2=7A3F19C4E5082BD6\n"); },
       KeyFileStatus::NoEntry},
      {"entry 1 in another section",
       [](KeyFileRules& t) { t.WriteKeys("[SignKey]\n1=7A3F19C4E5082BD6\n"); },
       KeyFileStatus::NoEntry},
      {"a folder",
       [&](KeyFileRules&) {
         ::unlink(path.c_str());
         ::mkdir(path.c_str(), 0700);
       },
       KeyFileStatus::Unreadable},
      {"a pipe with no writer",
       [&](KeyFileRules&) {
         ::unlink(path.c_str());
         ::mkfifo(path.c_str(), 0600);
       },
       KeyFileStatus::Unreadable},
  };
  // Reference ciphertext taken under the unaltered file. Accepted rows must reproduce it exactly.
  const std::string good = Encrypted();
  ASSERT_EQ(good.size(), 16u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::rmdir(path.c_str());
    ::unlink(path.c_str());
    // The rmdir and unlink above clear whatever the previous row left at the path, whether a
    // folder, a pipe or a file, before a fresh file is written.
    WriteKeys(KeyFileText(kTestCardKey));
    c.setup(*this);
    KeyText key;
    EXPECT_EQ(ReadCardKey(1, &key), c.status);
    if (c.status == KeyFileStatus::Ok) {
      EXPECT_STREQ(key.digits, kTestCardKey.c_str());
      EXPECT_EQ(Encrypted(), good);
    } else {
      // On any refusal the key text is empty and the cash export returns -2. "untouched-buffer" is
      // 16 characters plus its terminator, filling out[17], so any write would show.
      EXPECT_STREQ(key.digits, "");
      EXPECT_EQ(Encrypted(), "");
      char out[17] = "untouched-buffer";
      EXPECT_EQ(cryptCard_QOV_Cash(1, "01012345678", out), -2);
      EXPECT_STREQ(out, "untouched-buffer");
    }
  }
}

// With the default file removed, encryption fails. Once QOV_KEYS names another file, KeyFilePath
// returns it and encryption works again. The fixture's destructor restores QOV_KEYS.
TEST_F(KeyFileRules, QovKeysNamesTheFile) {
  const std::string other = root_.path() + "/elsewhere.ini";
  qov::test::WriteFile(other, KeyFileText(kTestCardKey), 0600);
  ::unlink(KeyPath().c_str());
  EXPECT_EQ(Encrypted(), "");
  ::setenv("QOV_KEYS", other.c_str(), 1);
  EXPECT_EQ(KeyFilePath(), other);
  EXPECT_EQ(Encrypted().size(), 16u);
}

// Shows the settings rules the file follows. A ';' line is a comment, the section name matches
// regardless of case and surrounding spaces, and spaces around the key and value are trimmed. Of
// two entries named 1, the first is used. Indexes 100 and -1 find nothing.
TEST_F(KeyFileRules, SettingsRulesApplyToTheFile) {
  WriteKeys("; card keys\r\n[ cardkeys ]\r\n  1 =  " + kTestCardKey +
            "  \r\n1=0000000000000000\r\n");
  KeyText key;
  ASSERT_EQ(ReadCardKey(1, &key), KeyFileStatus::Ok);
  EXPECT_STREQ(key.digits, kTestCardKey.c_str());
  EXPECT_EQ(ReadCardKey(100, &key), KeyFileStatus::NoEntry);
  EXPECT_EQ(ReadCardKey(-1, &key), KeyFileStatus::NoEntry);
}

// The 16 hexadecimal digits are read as 8 bytes, two digits per byte in order, so
// "0123456789ABCDEF" gives 0x01 through 0xEF. When the entry is absent, the 8 bytes are zeroed.
TEST_F(KeyFileRules, SignKeyAsBytes) {
  unsigned char key[8];
  ASSERT_EQ(ReadSignKey(key), KeyFileStatus::Ok);
  const unsigned char expected[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(0, std::memcmp(key, expected, 8));
  WriteKeys("[CardKeys]\n1=" + kTestCardKey + "\n");
  EXPECT_EQ(ReadSignKey(key), KeyFileStatus::NoEntry);
  const unsigned char zero[8] = {};
  EXPECT_EQ(0, std::memcmp(key, zero, 8));
}

// Whoever may write the key file, or owns it, chooses the card key: only the user's own file
// (or root's) that nobody else may write or read is used, and the trace names the reason of a
// refusal. The owner of another user needs root to set; the tests run as root.
TEST_F(KeyFileRules, ModesAndOwners) {
  // The trace file below collects the one-line reason for each refusal.
  const std::string path = KeyPath();
  const std::string trace = root_.path() + "/trace.txt";
  ::setenv("QOV_TRACE", trace.c_str(), 1);
  // Running as root decides which rows can run at all.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    unsigned mode;
    int owner;  // -1: the file stays the user's
    KeyFileStatus status;
    const char* traced;  // the reason in the trace line, "" for none
  } cases[] = {
      {"0600", 0600, -1, KeyFileStatus::Ok, ""},
      {"0400", 0400, -1, KeyFileStatus::Ok, ""},
      {"0200", 0200, -1, KeyFileStatus::Unreadable, "unreadable"},
      {"0622", 0622, -1, KeyFileStatus::Writable, "writable by group or others"},
      {"0620", 0620, -1, KeyFileStatus::Writable, "writable by group or others"},
      {"0602", 0602, -1, KeyFileStatus::Writable, "writable by group or others"},
      {"0666", 0666, -1, KeyFileStatus::Writable, "writable by group or others"},
      {"0640", 0640, -1, KeyFileStatus::Exposed, "readable by group or others"},
      {"0604", 0604, -1, KeyFileStatus::Exposed, "readable by group or others"},
      {"owner 65534, 0600", 0600, 65534, KeyFileStatus::Foreign,
       "owned by neither this user nor root"},
      {"owner 65534, 0400", 0400, 65534, KeyFileStatus::Foreign,
       "owned by neither this user nor root"},
      {"owner 65534, 0622", 0622, 65534, KeyFileStatus::Foreign,
       "owned by neither this user nor root"},
      {"owner root, 0600", 0600, 0, KeyFileStatus::Ok, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row that needs chown is skipped without root, and the skip is printed so the reduced
    // coverage is visible.
    if (c.owner >= 0 && !root) {
      std::printf("row \"%s\" left out: setting another owner needs root\n", c.name);
      continue;
    }
    // The 0200 row is skipped under root, since root can read the file regardless of its mode.
    if (c.status == KeyFileStatus::Unreadable && root) continue;  // root reads any mode
    ::unlink(path.c_str());
    WriteKeys(KeyFileText(kTestCardKey));
    // WriteKeys creates the file with mode 0600, so the row's mode is applied afterwards.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.owner >= 0) {
      ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(c.owner), -1), 0);
    }
    // The trace is emptied for each row, so only this call's line is compared.
    qov::test::WriteFile(trace, "");
    KeyText key;
    EXPECT_EQ(ReadCardKey(1, &key), c.status);
    const std::string text = qov::test::ReadFile(trace);
    if (c.status == KeyFileStatus::Ok) {
      EXPECT_STREQ(key.digits, kTestCardKey.c_str());
      EXPECT_EQ(text, "");
    } else {
      EXPECT_STREQ(key.digits, "");
      // A refusal line reads "key file refused: <reason> [<path>]". An unreadable file reads "key
      // file unreadable [<path>]" instead. For example, the 0640 row expects "key file refused:
      // readable by group or others [<path>]".
      EXPECT_EQ(text, std::string("key file ") +
                          (c.status == KeyFileStatus::Unreadable ? "" : "refused: ") + c.traced +
                          " [" + path + "]\n");
      char out[17] = "untouched-buffer";
      EXPECT_EQ(cryptCard_QOV_Cash(1, "01012345678", out), -2);
      EXPECT_STREQ(out, "untouched-buffer");
    }
  }
  ::unsetenv("QOV_TRACE");
}

// Without HOME, QOV_ROOT and a passwd entry the key file has no place: no shared folder is
// searched in its stead, the card export fails as without a key, and the trace has one line.
TEST_F(KeyFileRules, WithoutAHomeNoKeyFileIsLookedFor) {
  // The trace receives the single line the card export writes when it has no folder to look in.
  const std::string trace = root_.path() + "/trace.txt";
  ::setenv("QOV_TRACE", trace.c_str(), 1);
  ::unsetenv("HOME");
  ::unsetenv("QOV_ROOT");
  qov::platform::testing::SetPasswdHomeSource([](unsigned, std::string*) { return false; });
  EXPECT_EQ(KeyFilePath(), "");
  // Cleared after KeyFilePath, so the compared line comes from the Encrypted call alone.
  qov::test::WriteFile(trace, "");
  EXPECT_EQ(Encrypted(), "");
  qov::platform::testing::SetPasswdHomeSource(nullptr);
  ::unsetenv("QOV_TRACE");
  EXPECT_EQ(qov::test::ReadFile(trace),
            "no QOV_ROOT and no home folder (HOME unset, no passwd entry for uid " +
                std::to_string(::getuid()) + "): no key file, port or drive is looked for\n");
}

// Triggers a success and two refusals, an exposed mode and a 15-digit key. The trace must name the
// exposure but hold no half of the key and not the card number. The two 8-digit halves are
// searched separately to catch a partial copy, and no log file for today may appear.
TEST_F(KeyFileRules, NoKeyReachesTheTrace) {
  const std::string trace = root_.path() + "/trace.txt";
  ::setenv("QOV_TRACE", trace.c_str(), 1);
  char out[41] = {};
  EXPECT_EQ(cryptCard(1, "4512345678901234=2512101", out), 0);
  WriteKeys(KeyFileText(kTestCardKey), 0644);
  EXPECT_EQ(cryptCard(1, "4512345678901234=2512101", out), -2);
  WriteKeys(KeyFileText(kTestCardKey.substr(0, 15)), 0600);
  EXPECT_EQ(cryptCard(1, "4512345678901234=2512101", out), -2);
  ::unsetenv("QOV_TRACE");
  const std::string text = qov::test::ReadFile(trace);
  EXPECT_NE(text.find("readable by group or others"), std::string::npos);
  EXPECT_EQ(text.find(kTestCardKey.substr(0, 8)), std::string::npos);
  EXPECT_EQ(text.find(kTestCardKey.substr(8)), std::string::npos);
  EXPECT_EQ(text.find("4512345678901234"), std::string::npos);
  EXPECT_FALSE(qov::test::FileExists(root_.TodaysLog()));
}

}  // namespace
