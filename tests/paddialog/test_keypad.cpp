// The on-screen keypad of the PIN mode, clicked as a person would: what the pad receives, what
// the dialog ends with, the 20-digit limit, the clear key, the enter key with nothing typed,
// the keyboard's Enter and digit keys, and the mask of the edit.
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "tests/paddialog/DialogFixture.h"

namespace qov::test {
namespace {

class KeypadTest : public DialogTest {
 protected:
  void SetUp() override { sim_.Always(0xA0, PadAck()); }
  void Click(CSignPadDialog& d, int digit) { QTest::mouseClick(d.m_btnKey[digit], Qt::LeftButton); }
  void Type(CSignPadDialog& d, const std::string& digits) {
    for (char c : digits) Click(d, c - '0');
  }
  // The typed digits, from the keypad's own store.
  static std::string Typed(const CSignPadDialog& d) {
    return std::string(d.m_strPinText.Digits(), d.m_strPinText.Length());
  }
  // The edit holds one mask character per digit and nothing else.
  static bool EditMasks(const CSignPadDialog& d, size_t digits) {
    return d.m_PinEdit->text() == QString(static_cast<qsizetype>(digits), kPinMask);
  }
  // Pad inits that reached the pad.
  size_t Inits() const { return sim_.FramesOf(0xA0).size(); }
};

TEST_F(KeypadTest, FourDigitsAndEnterEndWithThatPin) {
  auto d = Make(3);
  size_t initsBefore = 0;
  std::string shown;
  const int modal = Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    initsBefore = Inits();
    Type(*d, "2580");
    shown = d->m_PinEdit->displayText().toStdString();
    EXPECT_EQ(Typed(*d), "2580");
    EXPECT_TRUE(EditMasks(*d, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inits() >= initsBefore + 4; }, 5000));
    QTest::qWait(100);  // the pad's answers to the inits come back
    QTest::mouseClick(d->m_btnEnter, Qt::LeftButton);
  });
  EXPECT_EQ(modal, IDOK);
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_EQ(d->m_nDataLen, 4);
  EXPECT_STREQ(d->m_szPinLen, "0004");
  EXPECT_STREQ(d->m_szPinData, "2580");
  // One pad init per key press and one at the end; the pad is not asked for the PIN again.
  EXPECT_EQ(Inits(), initsBefore + 5);
  EXPECT_EQ(sim_.FramesOf(0xA3).size(), 1u);
  // The edit shows a mask, never the digits.
  EXPECT_EQ(shown.find('2'), std::string::npos);
  EXPECT_FALSE(shown.empty());
}

TEST_F(KeypadTest, EveryDigitKeyResetsThePadAndTheBar) {
  auto d = Make(3);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    for (int digit = 0; digit <= 9; ++digit) {
      SCOPED_TRACE(digit);
      d->m_Progress.SetPos(3);
      const size_t before = Inits();
      Click(*d, digit);
      EXPECT_EQ(d->m_Progress.Pos(), 0);
      EXPECT_TRUE(d->m_bKeypadUsed);
      EXPECT_TRUE(QTest::qWaitFor([&] { return Inits() == before + 1; }, 5000));
    }
    EXPECT_EQ(Typed(*d), "0123456789");
    EXPECT_TRUE(EditMasks(*d, 10));
    QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
  });
}

TEST_F(KeypadTest, TwentyFiveDigitsKeepTheFirstTwentyWithoutABox) {
  auto d = Make(3);
  const std::string typed = "1234567890123456789054321";
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    Type(*d, typed);
    QTest::mouseClick(d->m_btnEnter, Qt::LeftButton);
  });
  EXPECT_STREQ(d->m_szPinLen, "0020");
  EXPECT_EQ(std::string(d->m_szPinData), typed.substr(0, 20));
  EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(KeypadTest, ClearRemovesTheLastDigit) {
  auto d = Make(3);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    // Clear with nothing typed: still empty, the pad reset, the keypad used.
    const size_t before = Inits();
    QTest::mouseClick(d->m_btnClear, Qt::LeftButton);
    EXPECT_TRUE(d->m_PinEdit->text().isEmpty());
    EXPECT_EQ(Typed(*d), "");
    EXPECT_TRUE(d->m_bKeypadUsed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Inits() == before + 1; }, 5000));
    Type(*d, "47");
    QTest::mouseClick(d->m_btnClear, Qt::LeftButton);
    EXPECT_EQ(Typed(*d), "4");
    EXPECT_TRUE(EditMasks(*d, 1));
    QTest::mouseClick(d->m_btnClear, Qt::LeftButton);
    QTest::mouseClick(d->m_btnClear, Qt::LeftButton);
    EXPECT_TRUE(d->m_PinEdit->text().isEmpty());
    EXPECT_EQ(Typed(*d), "");
    Type(*d, "9");
    QTest::mouseClick(d->m_btnEnter, Qt::LeftButton);
  });
  EXPECT_STREQ(d->m_szPinData, "9");
}

TEST_F(KeypadTest, EnterWithNothingTypedAsksAgainAndRestartsTheEntry) {
  auto d = Make(3, 30);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    const size_t before = Inits();
    QTest::mouseClick(d->m_btnEnter, Qt::LeftButton);
    ASSERT_EQ(boxes_.Texts().size(), 1u);
    EXPECT_EQ(boxes_.Texts()[0], "핀번호 재입력!");
    EXPECT_FALSE(d->Ended());
    // The restart: a new pad init, after whose answer the pad is not asked for the PIN.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inits() == before + 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(sim_.FramesOf(0xA3).size(), 1u);
    EXPECT_EQ(d->m_Progress.Pos(), 0);
    Type(*d, "31");
    QTest::mouseClick(d->m_btnEnter, Qt::LeftButton);
  });
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_STREQ(d->m_szPinLen, "0002");
  EXPECT_STREQ(d->m_szPinData, "31");
}

TEST_F(KeypadTest, KeyboardEnterActsAsTheEnterKeyAndDigitsTypeNothing) {
  auto d = Make(3);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    QTest::keyClicks(d->m_PinEdit, "555");
    EXPECT_TRUE(d->m_PinEdit->text().isEmpty());
    QTest::keyClick(d->m_PinEdit, Qt::Key_Return);  // nothing typed: the box
    EXPECT_EQ(boxes_.Texts().size(), 1u);
    Type(*d, "86");
    QTest::keyClick(d->m_btnKey[6], Qt::Key_Enter);  // wherever the focus stands
  });
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_STREQ(d->m_szPinData, "86");
}

// A key press starts the caller's time-out again from the press: typing keeps the dialog
// open, a person who walks away leaves it to the time-out.
TEST_F(KeypadTest, KeyPressRestartsTheCallersTimeOut) {
  auto d = Make(3, 3);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    QTest::qWait(1500);
    Click(*d, 5);
    QTest::qWait(1500);  // 3 s since the pad exchange began, 1.5 s since the key
    EXPECT_FALSE(d->Ended());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->Ended(); }, 10000));
  });
  EXPECT_EQ(d->m_nResult, -1);
  EXPECT_EQ(Commands().back(), 0xA0);
}

}  // namespace
}  // namespace qov::test
