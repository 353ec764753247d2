// CARVIO_PinNormalNoDialog as a cashier program reaches it: QOVDLL.so through dlopen, in real
// time against the pad simulator.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/pad/PadTestSupport.h"
#include "tools/padsim/PadSim.h"

namespace {

using PinNoDialog = int (*)(int, const char*, int, char*, char*);
using qov::tools::PadSim;

class PadSo : public qov::test::PadRootTest {
 protected:
  PadSo()
      : handle_(
            ::dlopen((std::string(QOV_BUILD_DIR) + "/QOVDLL.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~PadSo() override {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  void* handle_;
};

TEST_F(PadSo, PinWithoutDialogThroughTheLoadedLibrary) {
  ASSERT_NE(handle_, nullptr) << ::dlerror();
  auto pin = reinterpret_cast<PinNoDialog>(::dlsym(handle_, "CARVIO_PinNormalNoDialog"));
  ASSERT_NE(pin, nullptr);
  // The link's own operations stay inside the library.
  EXPECT_EQ(::dlsym(handle_, "OpenCatPort"), nullptr);
  EXPECT_EQ(::dlsym(handle_, "gnCatState"), nullptr);

  char len[5] = {}, data[64] = {};
  EXPECT_EQ(pin(3, "PIN", 10, len, data), -3);  // nothing behind COM3 yet

  PadSim pad(3);
  ASSERT_TRUE(pad.ok());
  pad.Always(0xA0, PadSim::Frame(0x06));
  pad.Answer(0xA3, PadSim::Frame(0xB3, "06135790"));
  EXPECT_EQ(pin(3, "PIN", 10, len, data), 0);
  EXPECT_EQ(std::string(len, 4), "0006");
  EXPECT_STREQ(data, "135790");
  pad.Answer(0xA3, PadSim::Frame(0xBC));
  EXPECT_EQ(pin(3, "PIN", 10, len, data), -4);
}

}  // namespace
