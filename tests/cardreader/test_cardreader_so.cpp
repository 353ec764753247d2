// The card-reader exports as a cashier program finds them: QOVDLL.so loaded with dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "tests/cardreader/ReaderFixture.h"

using namespace qov::test;
using qov::tools::CardReaderSim;

namespace {

// The library path comes from QOV_BUILD_DIR, fixed when the test is compiled.
const std::string kLibrary = std::string(QOV_BUILD_DIR) + "/QOVDLL.so";

using ReadProc = int (*)(int, int, const char*, const char*, char*);
using LogonProc = int (*)(int, int, const char*, char*);
using ResponseProc = int (*)(int, int, const char*, int, char*);

// The library is loaded after the base fixture has set up the trace and the simulator, and
// unloaded before they are torn down.
class LoadedLibrary : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not at the
    // first call.
    handle_ = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
  }
  void TearDown() override {
    if (handle_ != nullptr) ::dlclose(handle_);
    ReaderTest::TearDown();
  }
  void* Sym(const char* name) const { return ::dlsym(handle_, name); }
  void* handle_ = nullptr;
};

TEST_F(LoadedLibrary, FindsTheSixReaderExportsAndRunsAnExchange) {
  for (const char* name : {"RDX2200_Logon", "RDX2200_CAT_LOGON_RES", "RDX2200_CDNo_Req",
                           "RDX2200_MShipNo_Req", "RDX2200_CashRctNo_Req", "RDX2200_CD_MSHIP_Req"})
    EXPECT_NE(Sym(name), nullptr) << name;
  // Internal helpers must not be visible to a caller.
  EXPECT_EQ(Sym("OpenRdxPort"), nullptr);
  EXPECT_EQ(Sym("HexToInt"), nullptr);

  auto logon = reinterpret_cast<LogonProc>(Sym("RDX2200_Logon"));
  ASSERT_NE(logon, nullptr);
  sim_->Answer(0xAA, CardReaderSim::Reply("READY", 0xAA));
  ResultBuffer out;
  // The result is "00", the five reply bytes and four zero bytes: 2 + 5 + 4 = 11.
  int ret = logon(kReaderPort, 30, "SHOP01", out.data());
  ASSERT_EQ(ret, 11);
  EXPECT_EQ(out.Text(ret), std::string("00READY\0\0\0\0", 11));
  EXPECT_TRUE(out.UntouchedFrom(11));
  std::string request = RequestFrame(0xAA, std::string("SHOP01\0\0\0\0", 10));
  // The library sends the request, the reader thread's ACK and the export's ACK, then the end
  // frame.
  std::string wire = request + kAck + kAck + kEndFrame;
  EXPECT_EQ(Wire(wire.size()), wire);

  auto response = reinterpret_cast<ResponseProc>(Sym("RDX2200_CAT_LOGON_RES"));
  ASSERT_NE(response, nullptr);
  // A link to nothing stands for a port that does not exist.
  ASSERT_EQ(::symlink("/nonexistent-port", (root_.root() + "/ports/COM9").c_str()), 0);
  ResultBuffer none;
  // Port 9 cannot open, so the call returns -3 and writes the 23-byte port text with the number as
  // two digits.
  EXPECT_EQ(response(9, 0, "x", 1, none.data()), -3);
  EXPECT_EQ(none.Text(23), qov::test::Cp949("Com 포트[09] 이상입니다"));
}

}  // namespace
