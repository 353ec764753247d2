// Loading libraries by path, looking up their symbols, keeping and pinning them: each test loads
// a copy of a small test library of its own from a temporary folder, and the process's memory
// map tells whether it is still loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/library.h"
#include "tests/support/TestSupport.h"

namespace {

using qov::platform::Library;
using AnswerFunction = int (*)();

bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= path.size() &&
        line.compare(line.size() - path.size(), path.size(), path) == 0)
      return true;
  }
  return false;
}

class LibraryTest : public ::testing::Test {
 protected:
  // A copy of the test library of its own, so that no other test's load is seen.
  std::string Copy(const std::string& name) {
    const std::string path = tmp_.path() + "/" + name;
    qov::test::WriteFile(path, qov::test::ReadFile(QOV_TEST_MODULE), 0755);
    return path;
  }
  qov::test::TempRoot tmp_;
};

TEST_F(LibraryTest, LoadsLooksUpAndUnloads) {
  const std::string path = Copy("module.so");
  {
    Library lib(path);
    ASSERT_TRUE(lib.loaded()) << lib.error();
    EXPECT_TRUE(lib.error().empty());
    EXPECT_TRUE(Mapped(path));
    auto answer = lib.Find<AnswerFunction>("qov_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto* value = static_cast<int*>(lib.Symbol("qov_test_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(qov::platform::LoadedFileOf(reinterpret_cast<const void*>(answer)), path);
    EXPECT_EQ(qov::platform::LoadedFileOf(value), path);
    EXPECT_EQ(lib.Symbol("qov_no_such_symbol"), nullptr);
    EXPECT_EQ(lib.Symbol(nullptr), nullptr);
  }
  EXPECT_FALSE(Mapped(path));
}

TEST_F(LibraryTest, RefusesWhatIsNoLibraryPath) {
  qov::test::WriteFile(tmp_.path() + "/text.so", "not a library", 0755);
  ASSERT_EQ(::mkdir((tmp_.path() + "/folder.so").c_str(), 0700), 0);
  // A bare name is never searched for, not even in the current folder where it lies.
  Copy("bare.so");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(tmp_.path().c_str()), 0);
  const std::string names[] = {"", "bare.so", tmp_.path() + "/missing.so", tmp_.path() + "/text.so",
                               tmp_.path() + "/folder.so"};
  for (const std::string& name : names) {
    Library lib(name);
    EXPECT_FALSE(lib.loaded()) << name;
    EXPECT_FALSE(lib.error().empty()) << name;
    EXPECT_EQ(lib.Symbol("qov_test_answer"), nullptr) << name;
  }
  EXPECT_FALSE(Mapped(tmp_.path() + "/bare.so"));
  ASSERT_EQ(::chdir(cwd), 0);
  Library none;
  EXPECT_FALSE(none.loaded());
  EXPECT_EQ(none.Symbol("qov_test_answer"), nullptr);
}

TEST_F(LibraryTest, MovesHandOverTheOneHandle) {
  const std::string first = Copy("first.so"), second = Copy("second.so");
  Library a(first);
  ASSERT_TRUE(a.loaded());
  Library b(std::move(a));
  EXPECT_FALSE(a.loaded());  // NOLINT: a moved-from library holds nothing
  EXPECT_TRUE(b.loaded());
  EXPECT_TRUE(Mapped(first));
  b = Library(second);  // the library it held goes
  EXPECT_FALSE(Mapped(first));
  EXPECT_TRUE(Mapped(second));
  EXPECT_EQ(b.Find<AnswerFunction>("qov_test_answer")(), 42);
}

TEST_F(LibraryTest, AKeptLibraryStays) {
  const std::string path = Copy("kept.so");
  AnswerFunction answer = nullptr;
  {
    Library lib(path);
    answer = lib.Find<AnswerFunction>("qov_test_answer");
    ASSERT_NE(answer, nullptr);
    lib.Keep();
    EXPECT_FALSE(lib.loaded());
  }
  EXPECT_TRUE(Mapped(path));
  EXPECT_EQ(answer(), 42);
}

// A library that pins itself stays however often it is closed, as one whose own threads run
// its code must.
TEST_F(LibraryTest, APinnedLibraryOutlivesItsLastHandle) {
  const std::string path = Copy("pinned.so");
  AnswerFunction answer = nullptr;
  {
    Library lib(path);
    answer = lib.Find<AnswerFunction>("qov_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(qov::platform::PinLoadedLibrary(reinterpret_cast<const void*>(answer)));
    Library again(path);  // one more handle, closed as well
    EXPECT_TRUE(again.loaded());
  }
  EXPECT_TRUE(Mapped(path));
  EXPECT_EQ(answer(), 42);

  int onTheStack = 0;
  EXPECT_FALSE(qov::platform::PinLoadedLibrary(&onTheStack));
  EXPECT_FALSE(qov::platform::PinLoadedLibrary(nullptr));
  EXPECT_EQ(qov::platform::LoadedFileOf(&onTheStack), "");
  EXPECT_EQ(qov::platform::LoadedFileOf(nullptr), "");
}

}  // namespace
