// The three encryption exports as a cashier program reaches them: QOVDLL.so through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/crypto/CryptoFixture.h"

namespace {

using Export = int (*)(int, const char*, char*);

// Loads QOVDLL.so from the build folder. RTLD_NOW makes unresolved symbols fail at load rather
// than at the first call, and RTLD_LOCAL keeps its symbols out of the global namespace.
class CryptSo : public qov::test::KeyFileTest {
 protected:
  CryptSo()
      : handle_(
            ::dlopen((std::string(QOV_BUILD_DIR) + "/QOVDLL.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~CryptSo() override {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  Export Sym(const char* name) const {
    // A failed load yields null exports, and the test asserts on both the handle and the symbols.
    return handle_ ? reinterpret_cast<Export>(::dlsym(handle_, name)) : nullptr;
  }
  void* handle_;
};

TEST_F(CryptSo, ExportsRoundTripUnderTheKeyFileAndFailWithoutIt) {
  ASSERT_NE(handle_, nullptr) << ::dlerror();
  const Export card = Sym("cryptCard"), cash = Sym("cryptCard_QOV_Cash"),
               ic = Sym("cryptCard_QOV_IC");
  ASSERT_TRUE(card && cash && ic);
  char enc[41] = {}, dec[41] = {};
  ASSERT_EQ(card(1, "4512345678901234=2512101", enc), 0);
  // Only the first 17 bytes are compared: the encrypted number and its '='.
  EXPECT_EQ(std::string(enc, 17), "GDFK4AMGFJDG8QIA=");
  ASSERT_EQ(ic(2, enc, dec), 0);
  EXPECT_STREQ(dec, "4512345678901234=2512101");
  char cashEnc[17] = {};
  ASSERT_EQ(cash(1, "01012345678", cashEnc), 0);
  EXPECT_EQ(std::string(cashEnc, 16), "KD8FCGPCOFDCHJLB");

  ::unlink(KeyPath().c_str());
  std::memset(dec, 'x', sizeof dec - 1);
  EXPECT_EQ(card(2, enc, dec), -2);
  EXPECT_EQ(cash(2, cashEnc, dec), -2);
  EXPECT_EQ(std::string(dec), std::string(40, 'x'));
  EXPECT_EQ(card(9, enc, dec), -1);
}

}  // namespace
