// No exception leaves the host link or the encryption exports: with every allocation failing
// (std::bad_alloc from the library's own strings), each export still returns its documented
// result to the C caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/waits_testing.h"
#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/hostlink/HostExchange.h"
#include "qovdll/hostlink/HostSocket.h"
#include "tests/crypto/CryptoFixture.h"
#include "tests/hostlink/ExchangeFixture.h"

namespace {

thread_local bool tAllocationsFail = false;

// While it lives, every allocation of this thread fails.
class NoMemory {
 public:
  NoMemory() { tAllocationsFail = true; }
  ~NoMemory() { tAllocationsFail = false; }
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
};

}  // namespace

void* operator new(std::size_t n) {
  if (tAllocationsFail) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace qov::test;
using namespace qov::tools;

namespace {

class BoundaryTest : public KeyFileTest {};

TEST_F(BoundaryTest, EncryptionExportsGiveMinusTwoAndWriteNothing) {
  const char* card = "4512345678901234=2512101";
  for (auto f : {&cryptCard, &cryptCard_QOV_IC, &cryptCard_QOV_Cash}) {
    char out[48];
    std::memset(out, 'x', sizeof out);
    int result = 0;
    {
      NoMemory none;
      result = f(1, card, out);
    }
    EXPECT_EQ(result, -2);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'x'));
    // With memory again the same call works.
    EXPECT_EQ(f(1, card, out), 0);
  }
}

TEST(Boundary, ExchangeGoesOnWithoutItsLogAndReversalFailsCleanly) {
  TempRoot root;
  qov::platform::testing::ScopedWaitScale scale(100);
  ScriptedHost host;
  const std::string request = Request("1200");
  const std::string answer = Answer("0000");
  host.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2)});
  // An approval whose EOT never comes: the reversal needs the cash export, which fails here.
  host.Push({Send(kEnq3), ReadFrame(), Send(answer), ReadBytes(2), Pause(10000)});
  host.Push({Send(kEnq3), ReadFrame(), Send("\x06")});
  char buffer[4096] = {};
  int result = 0;
  {
    NoMemory none;
    result = QOVDataProcPos("127.0.0.1", host.port(), request.c_str(), buffer);
  }
  // The log lines are dropped silently; the caller still gets the host's answer.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(buffer), answer);
  EXPECT_EQ(gHostSocket, -1);

  std::memset(buffer, 0, sizeof buffer);
  const std::string cash = "\x02"
                           "HDR1\x1c"
                           "7407\x1c"
                           "r2\x1c"
                           "r3\x1c"
                           "KD8FCGPCOFDCHJLB\x1c"
                           "r5\x1c"
                           "r6\x1c"
                           "r7\x1c"
                           "r8\x1c"
                           "r9\x03";
  {
    NoMemory none;
    result = QOVDataProcPos("127.0.0.1", host.port(), cash.c_str(), buffer);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(buffer), Cp949("망취소 실패"));
  EXPECT_EQ(gHostSocket, -1);
  EXPECT_FALSE(FileExists(root.TodaysLog()));
}

}  // namespace
