// The library as a cashier program sees it: loaded with dlopen, its exports by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "tests/hostlink/ExchangeFixture.h"

using namespace qov::test;
using namespace qov::tools;

namespace {

// The built shared library, loaded by the tests exactly as a cashier program would load it.
const std::string kLibrary = std::string(QOV_BUILD_DIR) + "/QOVDLL.so";

// Collects each name on a definition-file line of the form "Name @number" and skips every other
// line. A file that cannot be opened gives an empty set, which the export test rejects.
std::set<std::string> DefExports() {
  std::ifstream def(std::string(QOV_SOURCE_DIR) + "/qovdll/QOVDLL.def");
  std::set<std::string> names;
  std::string line;
  std::regex entry(R"(^\s*([A-Za-z_]\w*)\s+@\d+\s*$)");
  std::smatch m;
  while (std::getline(def, line))
    if (std::regex_match(line, m, entry)) names.insert(m[1]);
  return names;
}

// Lists the library's defined dynamic symbols with nm. Each output line of value, type letter and
// name yields the name. If popen fails, the set is empty.
std::set<std::string> DynamicSymbols() {
  std::set<std::string> names;
  FILE* p = ::popen(("nm -D --defined-only " + kLibrary).c_str(), "r");
  if (p == nullptr) return names;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string l(buf);
    std::smatch m;
    if (std::regex_search(l, m, std::regex(R"(^\S+ (\S) (\S+)\s*$)"))) names.insert(m[2]);
  }
  ::pclose(p);
  return names;
}

using Proc = int (*)(const char*, int, const char*, char*);

// Owns one dlopen handle and closes it on destruction. RTLD_NOW resolves every symbol at load, so
// an unresolved dependency fails here. When the load has failed, Sym returns null.
class Library {
 public:
  Library() : handle_(::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  void* Sym(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }
  bool ok() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

}  // namespace

// The dynamic symbols must equal the definition file's names, with none extra. Internal functions
// such as WriteLog and MakeLrc must not be reachable by name.
TEST(QovdllSo, ExportsExactlyTheNamesOfTheDefinitionFile) {
  std::set<std::string> def = DefExports();
  ASSERT_FALSE(def.empty());
  EXPECT_EQ(DynamicSymbols(), def);
  Library lib;
  ASSERT_TRUE(lib.ok()) << ::dlerror();
  for (const std::string& name : def) EXPECT_NE(lib.Sym(name.c_str()), nullptr) << name;
  EXPECT_EQ(lib.Sym("WriteLog"), nullptr);
  EXPECT_EQ(lib.Sym("MakeLrc"), nullptr);
}

// Loading alone must not create the Log folder under the temporary home.
TEST(QovdllSo, LoadingOpensNothingAndWritesNoLog) {
  TempRoot root;
  Library lib;
  ASSERT_TRUE(lib.ok());
  EXPECT_FALSE(FileExists(root.home() + "/Log"));
}

// The real fixed waits: the EOT comes in the second 2-second window, so the first window is
// seen to run out and the approval is still returned.
TEST(QovdllSo, ApprovalWithTheRealWaitsThroughTheLoadedLibrary) {
  TempRoot root;
  Library lib;
  auto proc = reinterpret_cast<Proc>(lib.Sym("QOVDataProcPos"));
  ASSERT_NE(proc, nullptr);
  ScriptedHost host;
  const std::string request = Request("1100");
  const std::string answer = Answer("0000");
  // The pause before EOT runs past the first EOT window. The call cannot return before the EOT
  // arrives, hence the 3000 ms lower bound.
  host.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2), Pause(3000), Send(kEot)});
  char buffer[4096] = {};
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(proc("127.0.0.1", host.port(), request.c_str(), buffer), 1);
  auto spent = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(std::string(buffer), answer);
  EXPECT_GE(spent, std::chrono::milliseconds(3000));
  std::vector<std::string> log = LogTexts(root);
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[5], Cp949("VAN->DLL] EOT 미수신-망취소"));
  EXPECT_EQ(log[6], Cp949("VAN->DLL] EOT 수신 OK"));
  ASSERT_TRUE(host.WaitFinished(1, 5000));
  // What the host must have received: the request with its check byte, then the ACK and EOT.
  EXPECT_EQ(host.Received(0), WithCheckByte(request) + kAckEot);
}

TEST(QovdllSo, GreetingTimesOutAfterTheReal15Seconds) {
  TempRoot root;
  Library lib;
  auto proc = reinterpret_cast<Proc>(lib.Sym("QOVDataProcPos"));
  ASSERT_NE(proc, nullptr);
  ScriptedHost host;
  // The host stays silent for longer than the greeting wait.
  host.Push({Pause(30000)});
  char buffer[4096] = {};
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(proc("127.0.0.1", host.port(), Request("1200").c_str(), buffer), 0);
  auto spent = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(std::string(buffer), "WAIT ENQ ERROR");
  // This allows 100 ms of timer slack below the 15-second greeting wait.
  EXPECT_GE(spent, std::chrono::milliseconds(14900));
}
