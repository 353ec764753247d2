// Whole reads, complete writes, appended lines and replaced files, on real files, pipes and
// devices in a private temporary folder.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/files_testing.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::platform::AppendOutcome;
using qov::platform::ReadRules;
using qov::platform::ReadStatus;
using qov::platform::ReadWholeFile;
using qov::platform::ReplaceFile;
using qov::platform::ReplaceRules;
using qov::test::FileExists;
using qov::test::FileMode;
using qov::test::ReadFile;
using qov::test::TempRoot;
using qov::test::WriteFile;

// A linear congruential generator: each byte is bits 16 to 23 of the running state, because the
// cast to char keeps only the low byte of seed >> 16. The same length and seed always rebuild the
// same bytes, so a test can compare against a second call, and different seeds give different
// contents of equal length (old_ uses seed 1, the failing replacements seed 2).
std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

// An empty set when the folder cannot be opened; "." and ".." are dropped so that the expected
// sets list only real entries.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

// lstat, so a link reports its own inode rather than its target's; 0 stands for a path that does
// not exist.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The umask belongs to the whole process, so this changes it for every thread until the destructor
// puts back the value that umask() returned.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Each test gets a fresh TempRoot; TearDown clears the temporary-name source so that a test which
// overrides it cannot steer the names used by the next test.
class FilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return root_.path() + "/" + name; }
  void TearDown() override { qov::platform::testing::SetTempNameSource(nullptr); }
  TempRoot root_;
};

// ---- ReadWholeFile

TEST_F(FilesTest, ReadsWholeFilesAndRefusesWhatIsNoFile) {
  // 300000 bytes plus NUL, CR, LF and 0xFF: larger than the 64 KiB limit of the secret rules, and
  // it shows that reading neither stops at a NUL nor translates line ends.
  const std::string binary = Bytes(300000, 7) + std::string("\0\r\n\xff", 4);
  WriteFile(Path("binary"), binary, 0600);
  WriteFile(Path("empty"), "", 0600);
  // 0640 is readable by the group and 0604 by others; the secret rules refuse both as Exposed,
  // while the plain rules read the group-readable one.
  WriteFile(Path("shared"), "secret", 0640);
  WriteFile(Path("others"), "secret", 0604);
  WriteFile(Path("big"), std::string(1001, 'x'), 0600);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);  // opening it must not wait for a writer
  ASSERT_EQ(::symlink(Path("binary").c_str(), Path("link").c_str()), 0);

  struct Case {
    const char* name;
    ReadRules rules;
    ReadStatus status;
    std::string text;
  };
  const ReadRules plain;
  // 64 << 10 is 65536 bytes; the binary file is 0600 and so not exposed, but at 300004 bytes it
  // exceeds the limit and gives TooLarge.
  const ReadRules secret{size_t{64} << 10, true};
  // The big file is 1001 bytes, one over this 1000-byte limit.
  const ReadRules small{1000, false};
  // "missing/below" fails because a folder is missing (Missing), while "binary/below" names a path
  // below a regular file and ends up as Failed rather than Missing.
  const Case cases[] = {
      {"binary", plain, ReadStatus::Ok, binary},
      {"link", plain, ReadStatus::Ok, binary},
      {"empty", plain, ReadStatus::Ok, ""},
      {"missing", plain, ReadStatus::Missing, ""},
      {"folder", plain, ReadStatus::NotRegular, ""},
      {"fifo", plain, ReadStatus::NotRegular, ""},
      {"shared", plain, ReadStatus::Ok, "secret"},
      {"shared", secret, ReadStatus::Exposed, ""},
      {"others", secret, ReadStatus::Exposed, ""},
      {"binary", secret, ReadStatus::TooLarge, ""},
      {"big", small, ReadStatus::TooLarge, ""},
      {"missing/below", plain, ReadStatus::Missing, ""},
      {"binary/below", plain, ReadStatus::Failed, ""},
  };
  for (const Case& c : cases) {
    // Starts non-empty: every status, success included, must replace it, and every failure must
    // leave it empty.
    std::string out = "left from before";
    EXPECT_EQ(ReadWholeFile(Path(c.name), &out, c.rules), c.status) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
  }
  std::string out;
  // A character device is refused as NotRegular even under the default rules.
  EXPECT_EQ(ReadWholeFile("/dev/null", &out), ReadStatus::NotRegular);
}

TEST_F(FilesTest, ReadsWholeWhenTheSizeIsNotKnownAhead) {
  // A file whose size the kernel reports as 0 still reads whole: the buffer grows as needed.
  std::string out;
  // The kernel reports size 0 for this file, so a read that trusted the stat size would return
  // nothing.
  ASSERT_EQ(ReadWholeFile("/proc/self/status", &out), ReadStatus::Ok);
  EXPECT_NE(out.find("Pid:"), std::string::npos);
  // The limit also holds while the buffer grows, and the output is cleared when it is exceeded.
  EXPECT_EQ(ReadWholeFile("/proc/self/status", &out, ReadRules{10, false}), ReadStatus::TooLarge);
  EXPECT_TRUE(out.empty());
}

// ---- WriteAll

TEST_F(FilesTest, WriteAllWaitsForABusyDescriptorAndKeepsTheOrder) {
  int p[2];
  // Non-blocking, so a write to the full pipe returns EAGAIN, and WriteAll has to wait and retry
  // instead of blocking inside write.
  ASSERT_EQ(::pipe2(p, O_NONBLOCK | O_CLOEXEC), 0);
  const std::string data = Bytes(1 << 20, 3);  // far more than the pipe holds at once
  std::string received;
  // On an empty pipe the non-blocking read returns -1 and the thread sleeps 1 ms; it stops only at
  // end of file, which comes when p[1] is closed.
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(p[0], buf, sizeof buf);
      if (n > 0)
        received.append(buf, static_cast<size_t>(n));
      else if (n == 0)
        break;
      else
        ::usleep(1000);  // a slow printer
    }
  });
  // The write end is closed only after WriteAll returns; without that close the reader would never
  // see end of file and join would never return.
  EXPECT_EQ(qov::platform::WriteAll(p[1], data.data(), data.size(), 60000), 0);
  ::close(p[1]);
  reader.join();
  ::close(p[0]);
  // Compared with == so that a mismatch does not print a megabyte of bytes.
  EXPECT_TRUE(received == data);
}

TEST_F(FilesTest, WriteAllReportsWhyItStopped) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_NONBLOCK | O_CLOEXEC), 0);
  const std::string data = Bytes(1 << 20, 4);
  // Nobody reads: the pipe fills and the busy wait runs out.
  EXPECT_EQ(qov::platform::WriteAll(p[1], data.data(), data.size(), 20), EAGAIN);
  EXPECT_EQ(qov::platform::WriteAll(p[1], data.data(), data.size(), 0), EAGAIN);
  ::close(p[0]);
  ::close(p[1]);

  // Every write to /dev/full fails with ENOSPC.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(qov::platform::WriteAll(full, "x", 1), ENOSPC);
  ::close(full);
  EXPECT_EQ(qov::platform::WriteAll(-1, "x", 1), EBADF);
  // A zero length succeeds even with an invalid descriptor, which shows that no write is attempted
  // at all.
  EXPECT_EQ(qov::platform::WriteAll(-1, "", 0), 0);  // nothing to write is written
}

// ---- AppendLine

TEST_F(FilesTest, AppendLineCreatesPrivateFilesAndKeepsWhatIsThere) {
  // Under umask 022 a plain 0666 creation would give 0644, so the 0600 expected below must come
  // from AppendLine itself.
  ScopedUmask mask(022);
  const std::string log = Path("day.log");
  EXPECT_TRUE(qov::platform::AppendLine(log, "one\r\n"));
  EXPECT_EQ(FileMode(log), 0600);
  // The length 7 is needed because the literal holds a NUL; the 12 bytes read back are 5 + 7.
  EXPECT_TRUE(qov::platform::AppendLine(log, std::string("two\0\xff\r\n", 7)));
  EXPECT_EQ(ReadFile(log), std::string("one\r\ntwo\0\xff\r\n", 12));

  WriteFile(Path("open.log"), "earlier\n", 0644);  // an existing file is narrowed to the mode
  EXPECT_TRUE(qov::platform::AppendLine(Path("open.log"), "later\n", 0600));
  EXPECT_EQ(FileMode(Path("open.log")), 0600);
  EXPECT_EQ(ReadFile(Path("open.log")), "earlier\nlater\n");

  // A missing folder is not created; the call fails instead.
  EXPECT_FALSE(qov::platform::AppendLine(Path("no/such/folder.log"), "x\n"));
  EXPECT_FALSE(qov::platform::AppendLine("/dev/full", "x\n"));
}

// Eight threads each write 150 lines; each thread's body has its own length (3000 + 97 * t) and
// its own letter, so a line mixed from two writes cannot pass the comparison.
TEST_F(FilesTest, LinesOfManyThreadsNeverInterleave) {
  const std::string log = Path("shared.log");
  constexpr int kThreads = 8, kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Long lines, so that a line written in pieces would show.
      const std::string body(3000 + 97 * t, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i)
        qov::platform::AppendLine(
            log, "[" + std::to_string(t) + ":" + std::to_string(i) + "]" + body + "\r\n");
    });
  }
  for (std::thread& t : threads) t.join();
  // Missing keys start at 0, so each thread's first line must carry index 0 and every later line
  // the next index.
  std::map<int, int> next;  // each thread's lines come in its own order
  const std::string text = ReadFile(log);
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    int t = -1, i = -1, used = 0;
    // %n stores the offset just after "]" and is not counted in sscanf's result, hence 2.
    ASSERT_EQ(std::sscanf(line.c_str(), "[%d:%d]%n", &t, &i, &used), 2) << line.substr(0, 40);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(line.substr(static_cast<size_t>(used)),
              std::string(3000 + 97 * t, static_cast<char>('a' + t)));
    EXPECT_EQ(i, next[t]++);
  }
  // 8 * 150 = 1200 lines: none lost and none split.
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
}

// ---- AppendToExisting

TEST_F(FilesTest, AppendToExistingNeverCreatesAndNamesTheFailedStep) {
  WriteFile(Path("printer"), "first receipt\r\n", 0600);
  AppendOutcome ok = qov::platform::AppendToExisting(Path("printer"), "second\r\n", 100);
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ReadFile(Path("printer")), "first receipt\r\nsecond\r\n");

  AppendOutcome missing = qov::platform::AppendToExisting(Path("nothing"), "x", 100);
  EXPECT_EQ(missing.failed, AppendOutcome::Step::Open);
  EXPECT_EQ(missing.error, ENOENT);
  // A failed open leaves no file behind.
  EXPECT_FALSE(FileExists(Path("nothing")));

  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  // Opening a FIFO write-only without blocking fails with ENXIO while no reader has it open, so
  // this result shows that the open does not wait.
  AppendOutcome noReader = qov::platform::AppendToExisting(Path("fifo"), "x", 100);
  EXPECT_EQ(noReader.failed, AppendOutcome::Step::Open);
  EXPECT_EQ(noReader.error, ENXIO);  // a device with nobody behind it is refused at once

  // A device that takes nothing more: a pipe that nobody empties.
  int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  AppendOutcome stuck = qov::platform::AppendToExisting(Path("fifo"), Bytes(1 << 20, 5), 30);
  EXPECT_EQ(stuck.failed, AppendOutcome::Step::Write);
  EXPECT_EQ(stuck.error, EAGAIN);
  ::close(reader);

  AppendOutcome full = qov::platform::AppendToExisting("/dev/full", "x", 100);
  EXPECT_EQ(full.failed, AppendOutcome::Step::Write);
  EXPECT_EQ(full.error, ENOSPC);
}

// ---- MakeFolder

TEST_F(FilesTest, MakesFoldersWithTheirMode) {
  ScopedUmask mask(022);
  // Under umask 022 the 0700 asked for passes unchanged.
  EXPECT_TRUE(qov::platform::MakeFolder(Path("log"), 0700));
  EXPECT_EQ(FileMode(Path("log")), 0700);
  // An existing folder counts as success and keeps its own mode.
  EXPECT_TRUE(qov::platform::MakeFolder(Path("log"), 0755));  // already there: left as it is
  EXPECT_EQ(FileMode(Path("log")), 0700);
  // MakeFolder creates one level only, so a missing parent makes it fail; MakeFolders below
  // creates each level, trailing slash and all.
  EXPECT_FALSE(qov::platform::MakeFolder(Path("a/b"), 0700));
  EXPECT_TRUE(qov::platform::MakeFolders(Path("a/b/c/"), 0700));
  EXPECT_EQ(FileMode(Path("a/b")), 0700);
  WriteFile(Path("file"), "", 0600);
  // An existing file at the path is not a folder, so both calls fail.
  EXPECT_FALSE(qov::platform::MakeFolder(Path("file"), 0700));
  EXPECT_FALSE(qov::platform::MakeFolders(Path("file/below"), 0700));
}

// ---- ReplaceFile

TEST_F(FilesTest, ReplacesWholeAndLeavesNothingBeside) {
  ScopedUmask mask(022);
  const std::string target = Path("sign.bmp");
  const std::string data = Bytes(1086, 9);
  ASSERT_TRUE(ReplaceFile(target, data, {0644}));
  EXPECT_TRUE(ReadFile(target) == data);
  EXPECT_EQ(FileMode(target), 0644);
  ASSERT_TRUE(ReplaceFile(target, "shorter", {0644}));
  EXPECT_EQ(ReadFile(target), "shorter");
  ASSERT_TRUE(ReplaceFile(target, "", {0644}));
  EXPECT_EQ(ReadFile(target), "");
  // "home" and "root" are created by TempRoot; only sign.bmp is added, and no temporary file is
  // left after three replacements.
  EXPECT_EQ(Entries(root_.path()), (std::set<std::string>{"home", "root", "sign.bmp"}));
}

TEST_F(FilesTest, ModeRules) {
  struct Case {
    const char* what;
    mode_t umask;
    int before;  // -1: no file yet
    ReplaceRules rules;
    int after;
  };
  // Worked modes: 0666 & ~022 = 0644, 0644 & ~077 = 0600, 0666 & ~027 = 0640. The second field
  // keeps exact bits despite the umask, and the third keeps an existing file's own mode, unmasked.
  const Case cases[] = {
      {"new file, masked", 022, -1, {0666}, 0644},
      {"new file, private umask", 077, -1, {0644}, 0600},
      {"existing file gets the rule's bits", 022, 0600, {0644}, 0644},
      {"exact bits ignore the umask", 077, -1, {0644, true}, 0644},
      {"existing file keeps its own", 022, 0640, {0666, false, true}, 0640},
      {"kept bits are not masked", 077, 0664, {0666, false, true}, 0664},
      {"nothing to keep: masked", 027, -1, {0666, false, true}, 0640},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string target = Path("f" + std::to_string(n++));
    if (c.before >= 0) {
      WriteFile(target, "old", c.before);
      // chmod after WriteFile, so the starting mode is exact whatever umask the creation ran
      // under.
      ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    // The umask is set only after the old file exists, so it affects ReplaceFile alone.
    ScopedUmask mask(c.umask);
    ASSERT_TRUE(ReplaceFile(target, "new", c.rules)) << c.what;
    EXPECT_EQ(FileMode(target), c.after) << c.what;
  }
}

TEST_F(FilesTest, ALinkIsReplacedOrWrittenThroughAsAsked) {
  WriteFile(Path("real.ini"), "old", 0600);
  ASSERT_EQ(::symlink("real.ini", Path("through.ini").c_str()), 0);
  // The fourth field writes through the link: real.ini gets the new bytes and the link stays a
  // link. The link target is relative, so it resolves in the link's own folder.
  ASSERT_TRUE(ReplaceFile(Path("through.ini"), "new", {0666, false, true, true}));
  EXPECT_EQ(ReadFile(Path("real.ini")), "new");
  struct stat st {};
  ASSERT_EQ(::lstat(Path("through.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  ASSERT_EQ(::symlink("real.ini", Path("plain.ini").c_str()), 0);
  // Without that field the link itself is replaced by a regular file and its target is left alone.
  ASSERT_TRUE(ReplaceFile(Path("plain.ini"), "own", {0644}));
  ASSERT_EQ(::lstat(Path("plain.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(Path("real.ini")), "new");
  EXPECT_EQ(ReadFile(Path("plain.ini")), "own");
}

// What the kernel saw in the folder: the new contents are written, closed and renamed under a
// name of their own beside the file; the file itself is never opened for writing.
TEST_F(FilesTest, TheFileOnlyEverChangesByARename) {
  const std::string folder = Path("watched");
  // A folder of its own, so every event read comes from this one replacement.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  WriteFile(folder + "/settings.ini", "old", 0600);
  int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GE(::inotify_add_watch(in, folder.c_str(), IN_ALL_EVENTS), 0);
  ASSERT_TRUE(ReplaceFile(folder + "/settings.ini", "new", {0666}));

  std::vector<std::pair<uint32_t, std::string>> events;
  alignas(inotify_event) char buf[65536];
  // A single non-blocking read: the events were already queued by the time ReplaceFile returned.
  ssize_t n = ::read(in, buf, sizeof buf);
  ::close(in);
  ASSERT_GT(n, 0);
  for (char* p = buf; p < buf + n;) {
    auto* e = reinterpret_cast<inotify_event*>(p);
    // Events with no name concern the watched folder itself and are skipped; each record is a
    // header followed by len bytes of name.
    if (e->len > 0) events.emplace_back(e->mask, e->name);
    p += sizeof(inotify_event) + e->len;
  }
  ASSERT_FALSE(events.empty());
  // The first named event must be the creation of the temporary file, which fixes its name for the
  // checks below.
  const std::string temp = events.front().second;
  EXPECT_EQ(events.front().first & IN_CREATE, IN_CREATE);
  EXPECT_NE(temp, "settings.ini");
  EXPECT_EQ(temp.find(std::to_string(::getpid())), std::string::npos);
  bool closedWritten = false, movedFrom = false, movedTo = false;
  for (const auto& [mask, name] : events) {
    if (name == "settings.ini") {
      EXPECT_EQ(mask & (IN_MODIFY | IN_OPEN | IN_CLOSE_WRITE), 0u) << std::hex << mask;
      // movedTo is set only when the temporary file was written, closed and renamed away before
      // the target's rename event, which checks their order.
      if (mask & IN_MOVED_TO) movedTo = closedWritten && movedFrom;
    } else {
      EXPECT_EQ(name, temp);
      if (mask & IN_CLOSE_WRITE) closedWritten = true;
      if (mask & IN_MOVED_FROM) movedFrom = closedWritten;
    }
  }
  EXPECT_TRUE(movedTo) << "written and closed, then renamed over the file";
  EXPECT_EQ(ReadFile(folder + "/settings.ini"), "new");
}

// Every failure leaves the old file as it was (same file, same bytes, same mode) and nothing
// of ours beside it.
class ReplaceFailure : public FilesTest {
 protected:
  void SetUp() override {
    // A folder of its own that another user may enter, for the case run as that user.
    folder_ = Path("shop");
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
    // The test root is opened to others so that the user the child switches to can reach the
    // folder.
    ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
    target_ = folder_ + "/sign.bmp";
    WriteFile(target_, old_, 0644);
    ::chmod(target_.c_str(), 0644);
    // The inode taken here shows later that the target was never renamed over.
    inode_ = Inode(target_);
  }
  void ExpectUntouched(const std::set<std::string>& entries) {
    EXPECT_EQ(ReadFile(target_), old_);
    EXPECT_EQ(Inode(target_), inode_);
    EXPECT_EQ(FileMode(target_), 0644);
    EXPECT_EQ(Entries(folder_), entries);
  }
  std::string folder_, target_;
  // Seed 1 here against seed 2 in the replacements gives contents of the same length that still
  // differ, so a swapped file shows in its bytes.
  const std::string old_ = Bytes(1086, 1);
  ino_t inode_ = 0;
};

TEST_F(ReplaceFailure, UnwritableFolder) {
  // Root may write anywhere: the call then runs in a child as the unprivileged user.
  ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Exit 0 means ReplaceFile returned false, 1 that it succeeded, 3 that dropping root failed.
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(ReplaceFile(target_, Bytes(1086, 2), {0644}) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(folder_.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced anyway, 3: could not drop root";
  ExpectUntouched({"sign.bmp"});
}

// The temporary file's name is held by something else: it is neither written through (even
// as a link to another file) nor removed, and the next name is tried.
TEST_F(ReplaceFailure, LeftoverTemporaryNames) {
  WriteFile(folder_ + "/victim", "victim", 0600);
  // The path ReplaceFile would use for the temporary name "taken"; a link to victim is placed
  // there in advance.
  const std::string taken = qov::platform::testing::TemporaryPathFor(target_, "taken");
  ASSERT_EQ(::symlink("victim", taken.c_str()), 0);
  const std::string leftoverName = taken.substr(folder_.size() + 1);

  // Every attempt gets the same taken name, so each one collides: the call fails, the link stays,
  // and victim keeps its bytes.
  qov::platform::testing::SetTempNameSource([](int) { return std::string("taken"); });
  EXPECT_FALSE(ReplaceFile(target_, Bytes(1086, 2), {0644}));
  ExpectUntouched({"sign.bmp", "victim", leftoverName});
  EXPECT_EQ(ReadFile(folder_ + "/victim"), "victim");

  // The first attempt collides and the second is free, so the replacement succeeds; the leftover
  // link is still there afterwards and no "free" file remains.
  qov::platform::testing::SetTempNameSource(
      [](int attempt) { return std::string(attempt == 0 ? "taken" : "free"); });
  EXPECT_TRUE(ReplaceFile(target_, "new", {0644}));
  EXPECT_EQ(ReadFile(target_), "new");
  EXPECT_EQ(ReadFile(folder_ + "/victim"), "victim");
  EXPECT_EQ(Entries(folder_), (std::set<std::string>{"sign.bmp", "victim", leftoverName}));
}

TEST_F(ReplaceFailure, FailedWrite) {
  // The file-size limit makes the kernel refuse the write part-way (EFBIG), as a full disk would.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limit{}, before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // 512 bytes is below the 1086 to be written, so the write stops part-way; the old limit and
  // handler are restored before the checks.
  limit.rlim_cur = 512;
  limit.rlim_max = before.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool replaced = ReplaceFile(target_, Bytes(1086, 2), {0644});
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(replaced);
  ExpectUntouched({"sign.bmp"});
}

TEST_F(ReplaceFailure, FailedRename) {
  // A folder where the file should go cannot be renamed over.
  const std::string blocked = folder_ + "/blocked";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  WriteFile(blocked + "/inside", "kept", 0600);
  // The target path is a folder, so the rename of a file over it fails and the folder's contents
  // stay.
  EXPECT_FALSE(ReplaceFile(blocked, "new", {0644}));
  EXPECT_EQ(ReadFile(blocked + "/inside"), "kept");
  ExpectUntouched({"sign.bmp", "blocked"});
}

TEST_F(ReplaceFailure, MissingFolderOrNoName) {
  // A missing folder, a path that ends in a slash and so names no file, and an empty path: each
  // fails and leaves the folder as it was.
  EXPECT_FALSE(ReplaceFile(folder_ + "/missing/sign.bmp", "new", {0644}));
  EXPECT_FALSE(ReplaceFile(folder_ + "/", "new", {0644}));
  EXPECT_FALSE(ReplaceFile("", "new", {0644}));
  ExpectUntouched({"sign.bmp"});
}

}  // namespace
