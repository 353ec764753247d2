// A process without a Qt application of its own: the first dialog export starts the library's
// GUI thread with its application object, and the dialog runs there while the calling thread
// waits. The pad simulator ends each dialog, since nobody clicks here.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "qovdll/pad/PadExports.h"
#include "tests/paddialog/PadDialogSupport.h"

namespace qov::test {
namespace {

using qov::tools::PadSim;

class NoAppTest : public PadRootTest {
 protected:
  qov::platform::testing::ScopedWaitScale scale_{250};
  qov::tools::PadSim sim_{kSimPort};
};

TEST_F(NoAppTest, ExportsFromThreadsRunOnTheLibrarysOwnGuiThread) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA3, PadSim::Frame(0xB3, "042468"));
  sim_.Answer(0xA3, PadSim::Frame(0xB3, "0213"));
  // Two calls from two threads, one after the other: the GUI thread and its application
  // object stay for the second.
  const char* expected[] = {"2468", "13"};
  for (const char* pin : expected) {
    char len[5] = {}, data[42] = {};
    int result = 99;
    std::thread caller([&] { result = CARVIO_PinNormal(kSimPort, "PIN", 30, len, data); });
    caller.join();
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(data, pin);
  }
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  EXPECT_NE(QCoreApplication::instance()->thread(), nullptr);
  // Qt's own texts (the buttons of the dialog's boxes) are Korean in the library's thread.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK").toStdString(), "확인");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "취소");
  // The pad saw both whole exchanges.
  EXPECT_EQ(sim_.FramesOf(0xA3).size(), 2u);
  EXPECT_EQ(sim_.FramesOf(0x04).size(), 2u);
}

TEST_F(NoAppTest, SignatureFromTheMainThread) {
  sim_.Always(0xA0, PadAck());
  const std::string text = TestSignatureText();
  sim_.Answer(0xA1, PadAck() + Points(30));
  sim_.Answer(0xA2, SignDataFrame(text));
  char len[5] = {}, data[2048] = {};
  EXPECT_EQ(CARVIO_Sign_View(kSimPort, "SIGN", 30, len, data), 0);
  EXPECT_EQ(std::string(data), text);
  EXPECT_EQ(ReadFile(qov::platform::MapWindowsPath("c:\\sign.bmp")).size(), 1086u);
}

}  // namespace
}  // namespace qov::test
