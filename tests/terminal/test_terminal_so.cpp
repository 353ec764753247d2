// The terminal exports as a cashier program finds them: QOVDLL.so loaded with dlopen, the
// names looked up, the calls made with the library's real waits.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/terminal/TermFixture.h"

using namespace qov::test;

namespace {

const std::string kLibrary = std::string(QOV_BUILD_DIR) + "/QOVDLL.so";

class Library {
 public:
  Library() : handle_(::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  AuthFn Find(const char* name) const {
    return handle_ ? reinterpret_cast<AuthFn>(::dlsym(handle_, name)) : nullptr;
  }
  bool ok() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

class TermSo : public TermTest {};

}  // namespace

TEST_F(TermSo, BothNamesApproveThroughTheLoadedLibrary) {
  Library lib;
  ASSERT_TRUE(lib.ok()) << ::dlerror();
  const std::string request = Req("D1\x1c"
                                  "1234567890123456\x1c"
                                  "000001000");
  const std::string response = Sim::Frame("D1\x1c"
                                          "1234567890123456\x1c"
                                          "0000\x1c"
                                          "OK");
  for (const char* name : {"K7700_AuthReq", "ZIZODIVO_AuthReq"}) {
    SCOPED_TRACE(name);
    AuthFn fn = lib.Find(name);
    ASSERT_NE(fn, nullptr);
    const size_t before = sim_.ReceivedBytes().size();
    GoodTerminal(sim_, response);
    EXPECT_EQ(Call(request, fn), 0);
    EXPECT_GE(spentMs_, 500);  // the real pause after opening
    EXPECT_EQ(Response(), ResponseWith(Unchecked(response) + '\0'));
    ASSERT_TRUE(sim_.WaitDone(5000));
    EXPECT_EQ(sim_.ReceivedBytes().substr(before), WithCheck(request) + kAck);
  }
  EXPECT_EQ(ReadFile(root_.TodaysLog()).find("1234567890123456"), std::string::npos);
}

// The real 3 s wait for the ACK, measured from the end of sending.
TEST_F(TermSo, SilentTerminalFailsAfterTheReal3Seconds) {
  Library lib;
  AuthFn fn = lib.Find("ZIZODIVO_AuthReq");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(Call(Req("D1\x1c"
                     "1234567890123456"),
                 fn),
            -1);
  EXPECT_GE(spentMs_ + 2, 3500);  // two clocks, each cut to whole milliseconds
  EXPECT_EQ(Response(), ResponseWith(Cp949("시리얼 통신 오류")));
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "K7700 Res[" + Cp949("시리얼 통신 오류"));
}
