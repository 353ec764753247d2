// After each call that handled a PIN, track data, a card number or a key, the caller scans its own
// writable memory for the secret and finds it nowhere; while the secret is held, it is held only
// in memory left out of core dumps. The devices and the host run in child processes (SimChild.h),
// so what they hold is not in the scanned memory, and the test's own copy is XOR-masked.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/memory.h"
#include "platform/seriallink.h"
#include "platform/waits_testing.h"
#include "qovdll/devices/RdxExports.h"
#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/hostlink/HostExchange.h"
#include "qovdll/pad/PadExports.h"
#include "qovdll/pad/carvio.h"
#include "qovdll/pad/qt/SignPadDialog.h"
#include "tests/platform/PtyPair.h"
#include "tests/secrets/SimChild.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SecretScan.h"
#include "tests/support/TestSupport.h"
#include "tools/devicesim/CardReaderSim.h"
#include "tools/padsim/PadSim.h"
#include "tools/scripthost/ScriptedHost.h"

namespace {

using qov::test::Describe;
using qov::test::FindSecret;
using qov::test::MaskedSecret;
using qov::test::SecretHit;
using qov::test::SimChild;
using qov::test::WipeTestBytes;
using qov::tools::PadSim;

constexpr int kPadPort = 4, kDialogPort = 5, kReaderPort = 3, kLinkPort = 7;

// Whether bytes hold the secret (compared on the fly).
bool Holds(const char* bytes, const MaskedSecret& secret) {
  for (size_t i = 0; i < secret.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) != secret.At(i)) return false;
  return true;
}

std::vector<SecretHit> Hits(const MaskedSecret& secret) { return FindSecret(secret); }

// A private root with the card key (written through a buffer the test wipes) and the sign key.
class SecretTest : public ::testing::Test {
 protected:
  SecretTest() {
    ::unsetenv("QOV_KEYS");
    const std::string head = "[CardKeys]\r\n0=0000000000000000\r\n1=";
    const std::string tail = "\r\n[SignKey]\r\nKey=0123456789ABCDEF\r\n";
    char key[17];
    key_.Reveal(key, sizeof key);
    const std::string path = root_.root() + "/keys.ini";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0 && ::write(fd, head.data(), head.size()) == ssize_t(head.size()) &&
                   ::write(fd, key, 16) == 16 &&
                   ::write(fd, tail.data(), tail.size()) == ssize_t(tail.size());
    if (fd >= 0) ::close(fd);
    WipeTestBytes(key, sizeof key);
    EXPECT_TRUE(written);
  }

  qov::test::TempRoot root_;
  qov::platform::testing::ScopedWaitScale scale_{250};
  MaskedSecret pin_{"739146"};
  MaskedSecret card_{"4539148803436467"};
  MaskedSecret key_{"7A3F19C4E5082BD6"};
};

// The pad in a child: it answers every reset with ACK and, unless typing is left to the screen,
// the PIN request with the PIN.
std::unique_ptr<SimChild> PadChild(int port, const MaskedSecret& pin, bool answersPin) {
  return std::make_unique<SimChild>([&](const SimChild::Ready& ready) {
    PadSim pad(port);
    pad.Always(0xA0, PadSim::Frame(0x06));
    if (answersPin) {
      std::string data = "06";
      for (size_t i = 0; i < pin.size(); ++i) data += static_cast<char>(pin.At(i));
      pad.Always(0xA3, PadSim::Frame(0xB3, data));
    }
    ready(pad.ok() ? "ok" : "no pad");
  });
}

// --- The storage itself ------------------------------------------------------------------

TEST(SecretStorage, SecretBytesAreLeftOutOfCoreDumpsAndOrdinaryMemoryIsNot) {
  qov::platform::SecretBytes secret(100);
  ASSERT_NE(secret.Data(), nullptr);
  EXPECT_EQ(secret.Size(), 100u);
  EXPECT_TRUE(qov::test::LeftOutOfDumps(secret.Data()));
  static unsigned char ordinary[64];
  EXPECT_FALSE(qov::test::LeftOutOfDumps(ordinary));
}

// A text of secrets that grows and ends leaves none of its buffers behind.
TEST(SecretStorage, SecretStringLeavesNothingWhenItGrowsAndEnds) {
  MaskedSecret card("4539148803436467");
  {
    qov::platform::SecretString text(24, '.');
    for (int round = 0; round < 4; ++round)
      for (size_t i = 0; i < card.size(); ++i) text += static_cast<char>(card.At(i));
    ASSERT_TRUE(Holds(text.data() + 24, card));
  }
  const std::vector<SecretHit> hits = Hits(card);
  EXPECT_TRUE(hits.empty()) << "the text's buffers still hold it:\n" << Describe(hits);
}

// What a device sent waits in the link's queue in memory left out of core dumps, and nowhere
// else (the reader's buffer is cleared once the bytes are delivered); after the caller took them
// and the link closed, nowhere at all.
TEST_F(SecretTest, SerialLinkHoldsWhatArrivedOnlyOutOfDumpsAndNothingAfterClose) {
  qov::test::Pty pty;
  ::mkdir((root_.root() + "/ports").c_str(), 0700);
  ASSERT_EQ(::symlink(pty.path.c_str(), (root_.root() + "/ports/COM7").c_str()), 0);
  qov::platform::SerialLink link;
  ASSERT_TRUE(link.Open(kLinkPort, 38400));
  char bytes[8];
  pin_.Reveal(bytes, sizeof bytes);
  ASSERT_EQ(::write(pty.master, bytes, pin_.size()), ssize_t(pin_.size()));
  WipeTestBytes(bytes, sizeof bytes);
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.BytesRead() >= pin_.size(); }, 10000))
      << "the link never read the bytes";
  // The reader thread has delivered them by now; its buffer must not hold them.
  std::vector<SecretHit> hits = Hits(pin_);
  EXPECT_FALSE(hits.empty()) << "the queue should hold the bytes until they are taken";
  for (const SecretHit& h : hits)
    EXPECT_TRUE(h.leftOutOfDumps) << "held where a core dump would show it:\n" << Describe({h});

  // Taken while the link stays open: no copy stays behind in the link or its reader.
  unsigned char taken[8] = {};
  ASSERT_EQ(link.Take(taken, sizeof taken), pin_.size());
  WipeTestBytes(taken, sizeof taken);
  hits = Hits(pin_);
  EXPECT_TRUE(hits.empty()) << "taken, and still in memory:\n" << Describe(hits);

  // Dropped by a purge: gone as well.
  const uint64_t before = link.BytesRead();
  pin_.Reveal(bytes, sizeof bytes);
  ASSERT_EQ(::write(pty.master, bytes, pin_.size()), ssize_t(pin_.size()));
  WipeTestBytes(bytes, sizeof bytes);
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.BytesRead() >= before + pin_.size(); }, 10000))
      << "the link never read the bytes";
  link.PurgeInput();
  hits = Hits(pin_);
  EXPECT_TRUE(hits.empty()) << "purged, and still in memory:\n" << Describe(hits);
  link.Close();
}

// --- The pad --------------------------------------------------------------------------------

TEST_F(SecretTest, PinWithoutDialogLeavesNoCopy) {
  auto pad = PadChild(kPadPort, pin_, true);
  ASSERT_EQ(pad->Info(), "ok");
  char len[8] = {}, data[64] = {};
  ASSERT_EQ(CARVIO_PinNormalNoDialog(kPadPort, "PIN", 30, len, data), 0);
  EXPECT_TRUE(Holds(data, pin_)) << "the caller did not get the PIN";
  WipeTestBytes(data, sizeof data);
  const std::vector<SecretHit> hits = Hits(pin_);
  EXPECT_TRUE(hits.empty()) << "the PIN is still in memory:\n" << Describe(hits);
}

TEST_F(SecretTest, PinThroughTheDialogLeavesNoCopy) {
  auto pad = PadChild(kDialogPort, pin_, true);
  ASSERT_EQ(pad->Info(), "ok");
  char len[8] = {}, data[64] = {};
  ASSERT_EQ(CARVIO_PinNormal(kDialogPort, "PIN", 30, len, data), 0);
  EXPECT_TRUE(Holds(data, pin_)) << "the caller did not get the PIN";
  WipeTestBytes(data, sizeof data);
  const std::vector<SecretHit> hits = Hits(pin_);
  EXPECT_TRUE(hits.empty()) << "the PIN is still in memory:\n" << Describe(hits);
}

// Typed on the screen, the PIN is held only in memory left out of core dumps, never as text of
// a widget (the edit shows one mask character per digit); after the call, nowhere.
TEST_F(SecretTest, PinTypedOnTheKeypadIsNeverTextAndLeavesNoCopy) {
  auto pad = PadChild(kDialogPort, pin_, false);
  ASSERT_EQ(pad->Info(), "ok");
  std::vector<SecretHit> whileTyped;
  QString shown;
  bool typed = false;
  QTimer::singleShot(0, [&] {
    CSignPadDialog* d = nullptr;
    if (!QTest::qWaitFor(
            [&] {
              d = dynamic_cast<CSignPadDialog*>(QApplication::activeModalWidget());
              return d != nullptr;
            },
            10000))
      return;
    for (size_t i = 0; i < pin_.size(); ++i) d->m_btnKey[pin_.At(i) - '0']->click();
    QApplication::processEvents();
    shown = d->m_PinEdit->text();
    whileTyped = Hits(pin_);
    typed = true;
    d->m_btnEnter->click();
  });
  char len[8] = {}, data[64] = {};
  ASSERT_EQ(CARVIO_PinNormal(kDialogPort, "PIN", 30, len, data), 0);
  ASSERT_TRUE(typed) << "the dialog never showed";
  EXPECT_TRUE(Holds(data, pin_)) << "the caller did not get the typed PIN";
  WipeTestBytes(data, sizeof data);

  EXPECT_EQ(shown.size(), static_cast<qsizetype>(pin_.size()));
  for (QChar c : shown) EXPECT_FALSE(c.isDigit()) << "the edit holds a digit of the PIN";
  for (const SecretHit& h : whileTyped) {
    EXPECT_FALSE(h.utf16) << "the PIN was held as text:\n" << Describe({h});
    EXPECT_TRUE(h.leftOutOfDumps) << "held where a core dump would show it:\n" << Describe({h});
  }
  const std::vector<SecretHit> hits = Hits(pin_);
  EXPECT_TRUE(hits.empty()) << "the PIN is still in memory:\n" << Describe(hits);
}

// The dialog's own store of the PIN is cleared when the dialog goes: one made on the heap leaves
// nothing in the freed memory.
TEST_F(SecretTest, DialogClearsItsPinStoreWhenItEnds) {
  auto pad = PadChild(kDialogPort, pin_, true);
  ASSERT_EQ(pad->Info(), "ok");
  auto d = std::make_unique<CSignPadDialog>();
  d->m_nMode = PadMode::Pin;
  d->m_nPort = kDialogPort;
  d->m_pszLine1 = "PIN";
  d->m_nTimeout = 30;
  ASSERT_EQ(d->DoModal(), IDOK);
  EXPECT_TRUE(Holds(d->m_szPinData, pin_)) << "the dialog did not get the PIN";
  d.reset();
  qov::platform::WipeStackBelow();  // the dialog's handlers ran on this thread's stack
  const std::vector<SecretHit> hits = Hits(pin_);
  EXPECT_TRUE(hits.empty()) << "the PIN is still in memory:\n" << Describe(hits);
}

// --- Card encryption ------------------------------------------------------------------------

TEST_F(SecretTest, CardDecryptionLeavesNeitherTheNumberNorTheKey) {
  struct Case {
    const char* name;
    int (*crypt)(int, const char*, char*);
    const char* tail;  // what follows the number in the clear text
  } cases[] = {
      {"cryptCard", cryptCard, "=2512101"},
      {"cryptCard_QOV_Cash", cryptCard_QOV_Cash, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char clear[48] = {}, encrypted[48] = {}, back[48] = {};
    card_.Reveal(clear, sizeof clear);
    std::strcat(clear, c.tail);
    ASSERT_EQ(c.crypt(1, clear, encrypted), 0);
    WipeTestBytes(clear, sizeof clear);
    ASSERT_EQ(c.crypt(2, encrypted, back), 0);
    EXPECT_TRUE(Holds(back, card_)) << "decryption did not give the number back";
    WipeTestBytes(back, sizeof back);
    for (const MaskedSecret* s : {&card_, &key_}) {
      const std::vector<SecretHit> hits = Hits(*s);
      EXPECT_TRUE(hits.empty()) << (s == &key_ ? "the key" : "the card number")
                                << " is still in memory:\n"
                                << Describe(hits);
    }
  }
}

// --- The card reader ------------------------------------------------------------------------

TEST_F(SecretTest, CardNumberFromTheReaderLeavesNoCopy) {
  SimChild reader([&](const SimChild::Ready& ready) {
    qov::tools::CardReaderSim sim(kReaderPort);
    std::string track;
    for (size_t i = 0; i < card_.size(); ++i) track += static_cast<char>(card_.At(i));
    track += "=2512";
    std::string data =
        std::string("AB1234567\0K#Y2", 14) + track + std::string(1, '\0') + std::string(15, 'Q');
    sim.Always(0x0A, qov::tools::CardReaderSim::Reply(data));
    ready(sim.ok() ? "ok" : "no reader");
  });
  ASSERT_EQ(reader.Info(), "ok");
  std::vector<char> result(4200, '\0');
  // The fields are binary and of full width: the reader's exports read exactly 10 and 7 bytes.
  const char field10[10] = {'T', '1'}, field7[7] = {'M', 'R', 'C'};
  const int n = RDX2200_CDNo_Req(kReaderPort, 30, field10, field7, result.data());
  ASSERT_GT(n, 2);
  ASSERT_EQ(std::string(result.data(), 2), "00");
  EXPECT_TRUE(Holds(result.data() + 15, card_)) << "the caller did not get the card number";
  WipeTestBytes(result.data(), result.size());
  const std::vector<SecretHit> hits = Hits(card_);
  EXPECT_TRUE(hits.empty()) << "the track data is still in memory:\n" << Describe(hits);
}

// --- The host -------------------------------------------------------------------------------

TEST_F(SecretTest, HostRequestLeavesNoCopyOfItsCardNumber) {
  SimChild host([&](const SimChild::Ready& ready) {
    qov::tools::ScriptedHost h;
    using namespace qov::tools;
    h.Push({Send("\x05\x05\x05"), ReadFrame(),
            Send(Frame("1234567890\x1c"
                       "0000\x1c"
                       "APPROVED")),
            ReadBytes(2)});
    ready(h.ok() ? std::to_string(h.port()) : "");
  });
  ASSERT_FALSE(host.Info().empty()) << "the host did not start";
  // The card number stands late in a long request, past what the shorter answer's log lines
  // overwrite of any buffer that held the request.
  char request[160] = "\x02HDR1\x1c"
                      "1200\x1c"
                      "MERCHANT-FIELD-0123456789-MERCHANT-FIELD-0123456789-MERCHANT\x1c";
  size_t at = std::strlen(request);
  card_.Reveal(request + at, sizeof request - at);
  std::strcat(request, "=2512101\x1c"
                       "F3\x03");
  std::vector<char> answer(4096, '\0');
  ASSERT_EQ(QOVDataProcPos("127.0.0.1", std::stoi(host.Info()), request, answer.data()), 1);
  WipeTestBytes(request, sizeof request);
  WipeTestBytes(answer.data(), answer.size());
  const std::vector<SecretHit> hits = Hits(card_);
  EXPECT_TRUE(hits.empty()) << "the card number is still in memory:\n" << Describe(hits);
}

}  // namespace
