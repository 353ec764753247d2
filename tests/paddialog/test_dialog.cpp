// The sign and PIN pad dialog against the pad simulator: the frames on the wire, the result
// members, the signature file and the preview, the boxes, the time-outs and the cancel paths.
#include <sys/stat.h>

#include <QImage>
#include <QKeyEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/qt/PadPictures.h"
#include "tests/paddialog/DialogFixture.h"

namespace qov::test {
namespace {

using qov::tools::PadSim;

TEST_F(DialogTest, PortThatDoesNotOpenEndsAtOnceWithMinusThree) {
  auto d = Make(3);
  d->m_nPort = 9;  // no device behind COM9 here
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, -3);
  EXPECT_TRUE(sim_.Frames().empty());
}

TEST_F(DialogTest, SilentPadEndsWithTimeOutAfterThePadReadyWait) {
  auto d = Make(1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, -1);
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0}));
}

// After the pad's ACK to the pad init, each mode sends its own request.
TEST_F(DialogTest, EachModeSendsItsRequestAfterThePadsAck) {
  struct Case {
    int mode;
    int cmd;
    size_t bytes;
  };
  const Case cases[] = {{1, 0xA1, 59}, {2, 0xA1, 91}, {3, 0xA3, 79}, {4, 0xA4, 107}};
  const std::string card = "12345678";
  const std::string field = "FIELD";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sim_.Clear();
    sim_.Always(0xA0, PadAck());
    auto d = Make(c.mode);
    d->m_pszCardData = card.c_str();
    d->m_pszPinEncField = field.c_str();
    d->m_nPinEncNumber = 7;
    Run(*d, [&] {
      EXPECT_TRUE(WaitFor(static_cast<unsigned char>(c.cmd)));
      QTest::keyClick(d.get(), Qt::Key_Escape);
    });
    const auto req = sim_.FramesOf(static_cast<unsigned char>(c.cmd));
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].bytes.size(), c.bytes);
    EXPECT_TRUE(req[0].checkOk);
    EXPECT_EQ(d->m_nResult, -4);
    EXPECT_EQ(Commands().back(), 0xA0);  // a pad init is the last frame of every end
  }
}

TEST_F(DialogTest, SignRequestCarriesTheKeyAndLineOne) {
  sim_.Always(0xA0, PadAck());
  auto d = Make(1);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA1));
    QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
  });
  const std::string data = sim_.FramesOf(0xA1).at(0).data;
  EXPECT_EQ(data.substr(0, 2), "0B");
  EXPECT_EQ(data.substr(2, 16), kTestSignKey);
  EXPECT_EQ(data.substr(18, 16), "LINE ONE        ");
  EXPECT_EQ(data.substr(34, 1), "\x1C");
  EXPECT_EQ(data.substr(35, 16), Cp949("서명후확인키입력"));
}

TEST_F(DialogTest, PinFromThePadEndsTheDialogWithItsDigits) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA3, PadSim::Frame(0xB3, "041234"));
  auto d = Make(3, 5);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_EQ(d->m_nDataLen, 4);
  EXPECT_STREQ(d->m_szPinLen, "0004");
  EXPECT_STREQ(d->m_szPinData, "1234");
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA3, 0x04, 0xA0}));
  // The PIN request asks the pad for the caller's time-out, 05.
  EXPECT_EQ(sim_.FramesOf(0xA3).at(0).data.substr(71, 2), "05");
}

// Point frames of an earlier signature that come late, before the pad's ACK to the pad init:
// their values 0x1B and 0x06 are no ESC and no ACK.
TEST_F(DialogTest, LatePointFramesBeforeThePadsAckAreNoAnswer) {
  for (const std::string& late : {Hex("02 B1 1B 20 03 89"), Hex("02 B1 06 20 03 94")}) {
    SCOPED_TRACE(ToHex(late));
    sim_.Clear();
    sim_.Answer(0xA0, late + PadAck());
    sim_.Always(0xA0, PadAck());
    sim_.Answer(0xA3, PadSim::Frame(0xB3, "041234"));
    auto d = Make(3, 5);
    EXPECT_EQ(Run(*d), IDOK);
    EXPECT_EQ(d->m_nResult, qov::pad::kPadOk);
    EXPECT_STREQ(d->m_szPinData, "1234");
    EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA3, 0x04, 0xA0}));
  }
}

// Bad PIN answers leave no PIN; the dialog still ends with 0.
TEST_F(DialogTest, BadPinAnswersGiveNoData) {
  const std::string answers[] = {"00", "091234", "451234"};
  for (const std::string& a : answers) {
    SCOPED_TRACE(a);
    sim_.Clear();
    sim_.Always(0xA0, PadAck());
    sim_.Answer(0xA3, PadSim::Frame(0xB3, a));
    auto d = Make(3);
    EXPECT_EQ(Run(*d), IDOK);
    EXPECT_EQ(d->m_nResult, 0);
    EXPECT_EQ(d->m_nDataLen, 0);
    EXPECT_STREQ(d->m_szPinData, "");
  }
}

TEST_F(DialogTest, EncryptedPinKeepsTheBlockAndCount) {
  sim_.Always(0xA0, PadAck());
  const std::string block = "89ABCDEF01234567";
  sim_.Answer(0xA4, PadSim::Frame(0xB4, "01xx" + block));
  auto d = Make(4);
  std::string card = "1234567890123456789012345";  // 25 bytes: only 19 are sent
  d->m_pszCardData = card.c_str();
  d->m_pszPinEncField = "F";
  d->m_nPinEncNumber = 7;
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_EQ(d->m_nDataLen, 1);
  EXPECT_STREQ(d->m_szPinLen, "0016");
  EXPECT_STREQ(d->m_szPinData, block.c_str());
  const auto req = sim_.FramesOf(0xA4).at(0);
  EXPECT_EQ(req.bytes.size(), 118u);
  EXPECT_EQ(req.data.substr(0, 20), card.substr(0, 19) + "\x1C");
  EXPECT_EQ(req.data.substr(20, 2), "07");
}

TEST_F(DialogTest, EncryptedPinWithCountZeroHasNoData) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA4, PadSim::Frame(0xB4, "00xx0123456789ABCDEF"));
  auto d = Make(4);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nDataLen, 0);
}

// Every cancel path ends with -4, IDCANCEL, and a pad init as the last frame.
TEST_F(DialogTest, CancelPathsEndWithMinusFour) {
  enum How { Button, EscKey, PadEsc, PadStop, PadEot };
  struct Case {
    How how;
    int mode;
  };
  const Case cases[] = {{Button, 1},  {EscKey, 3}, {PadEsc, 1}, {PadStop, 1},
                        {PadStop, 3}, {PadEot, 3}, {PadEot, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how) * 10 + c.mode);
    sim_.Clear();
    if (c.how == PadEsc) {
      sim_.Always(0xA0, PadSim::Frame(0x1B));
    } else {
      sim_.Always(0xA0, PadAck());
    }
    const unsigned char request = c.mode == 1 ? 0xA1 : c.mode == 3 ? 0xA3 : 0xA4;
    if (c.how == PadStop) sim_.Answer(request, PadAck() + PadSim::Frame(0xBC, "9"));
    if (c.how == PadEot) sim_.Answer(request, PadSim::Frame(0x04));
    auto d = Make(c.mode);
    const int modal = Run(*d, [&] {
      if (c.how == Button || c.how == EscKey) {
        ASSERT_TRUE(WaitFor(request));
        if (c.how == Button)
          QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
        else
          QTest::keyClick(d->m_PinEdit, Qt::Key_Escape);
      }
    });
    EXPECT_EQ(modal, IDCANCEL);
    EXPECT_EQ(d->m_nResult, -4);
    EXPECT_EQ(Commands().back(), 0xA0);
  }
}

TEST_F(DialogTest, CallersTimeOutEndsWithMinusOneAndAPadInit) {
  sim_.Always(0xA0, PadAck());
  auto d = Make(3, 1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, -1);
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA3, 0xA0}));
  EXPECT_EQ(d->m_Progress.Max(), 1);
}

TEST_F(DialogTest, BarCountsWholeSecondsOfTheTimeOut) {
  sim_.Always(0xA0, PadAck());
  auto d = Make(3, 20);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    EXPECT_EQ(d->m_Progress.Pos(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->m_Progress.Pos() == 1; }, 5000));
    EXPECT_GE(SignPadDialogTestPeer::ElapsedMs(*d), 1000);
    QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(d->m_Progress.Min(), 0);
  EXPECT_EQ(d->m_Progress.Max(), 20);
}

TEST_F(DialogTest, ThirtyPointsThenIdleBringTheSignatureAndTheFile) {
  sim_.Always(0xA0, PadAck());
  const std::string text = TestSignatureText();
  sim_.Answer(0xA1, PadAck() + Points(29) + PadSim::ShortFrame(128, 64));
  sim_.Answer(0xA2, SignDataFrame(text));
  auto d = Make(1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA1, 0xA2, 0x04, 0xA0}));
  EXPECT_EQ(SignPadDialogTestPeer::SignDots(*d), 30);
  EXPECT_EQ(d->m_nDataLen, static_cast<int>(text.size()));
  char len[8];
  std::snprintf(len, sizeof len, "%04d", static_cast<int>(text.size()));
  EXPECT_STREQ(d->m_szSignLen, len);
  EXPECT_EQ(std::string(d->m_szSignData), text);
  // The points stand in the preview at twice their pad coordinates.
  const QImage& canvas = d->m_Preview->Canvas();
  EXPECT_EQ(canvas.pixel(21, 41), qRgb(0, 0, 0));    // (10, 20)
  EXPECT_EQ(canvas.pixel(257, 129), qRgb(0, 0, 0));  // (128, 64): the ellipse (254,126)-(260,132)
  EXPECT_EQ(canvas.pixel(200, 5), qRgb(255, 255, 255));
  // The file, read by an image library: ink black at the top left, paper white elsewhere.
  const std::string file = ReadFile(SignFilePath());
  ASSERT_EQ(file.size(), 1086u);
  QImage bmp;
  ASSERT_TRUE(bmp.loadFromData(reinterpret_cast<const uchar*>(file.data()),
                               static_cast<int>(file.size()), "BMP"));
  EXPECT_EQ(bmp.size(), QSize(128, 64));
  EXPECT_EQ(bmp.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(bmp.pixelColor(7, 0), QColor(Qt::black));
  EXPECT_EQ(bmp.pixelColor(8, 0), QColor(Qt::white));
  EXPECT_EQ(bmp.pixelColor(127, 63), QColor(Qt::black));
  EXPECT_EQ(bmp.pixelColor(126, 63), QColor(Qt::white));
  EXPECT_EQ(bmp.pixelColor(64, 32), QColor(Qt::white));
}

TEST_F(DialogTest, TooFewPointsBringTheResignOfferAndANewRequest) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(29));
  sim_.Answer(0xA1, PadAck() + Points(30));
  sim_.Answer(0xA2, SignDataFrame(TestSignatureText()));
  auto d = Make(1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, 0);
  ASSERT_EQ(boxes_.Texts().size(), 1u);
  EXPECT_EQ(boxes_.Texts()[0], "서명부족 재서명!");
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA1, 0xA0, 0xA1, 0xA2, 0x04, 0xA0}));
  EXPECT_EQ(SignPadDialogTestPeer::SignDots(*d), 30);  // the first 29 were cleared with the preview
}

TEST_F(DialogTest, OkWithThirtyPointsAsksForTheSignatureAtOnce) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(30));
  sim_.Answer(0xA2, SignDataFrame(TestSignatureText()));
  auto d = Make(1);
  Run(*d, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return SignPadDialogTestPeer::SignDots(*d) == 30; }, 5000));
    QTest::mouseClick(d->m_btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_EQ(sim_.FramesOf(0xA2).size(), 1u);
}

TEST_F(DialogTest, UndecodableSignatureLeavesAnEarlierFileAlone) {
  const std::string earlier = "earlier picture";
  ::mkdir((root_.root() + "/drive_c").c_str(), 0755);
  WriteFile(SignFilePath(), earlier);
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(30));
  sim_.Answer(0xA2, SignDataFrame("QUJD"));  // "ABC": not a packed record
  auto d = Make(1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, -6);
  EXPECT_EQ(ReadFile(SignFilePath()), earlier);
}

TEST_F(DialogTest, SignatureFileThatCannotBeWrittenIsNotASuccess) {
  // The drive folder is a file: nothing can be written under it.
  WriteFile(root_.root() + "/drive_c", "not a folder");
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(30));
  sim_.Answer(0xA2, SignDataFrame(TestSignatureText()));
  auto d = Make(1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, -6);
}

// A signature text whose length L claims more than its frame carries is no signature: -6, no
// text, and the earlier file stays as it was.
TEST_F(DialogTest, SignatureClaimingMoreThanItsFrameCarriesIsRefused) {
  const std::string earlier = "earlier picture";
  ::mkdir((root_.root() + "/drive_c").c_str(), 0755);
  const std::string text = TestSignatureText();
  for (int declared : {0xFFFF, 10000, static_cast<int>(text.size()) + 1}) {
    SCOPED_TRACE(declared);
    WriteFile(SignFilePath(), earlier);
    sim_.Clear();
    sim_.Always(0xA0, PadAck());
    std::string data(16, '0');
    data += static_cast<char>(declared >> 8);
    data += static_cast<char>(declared & 0xFF);
    data += text;  // a whole, decodable signature, but shorter than L
    sim_.Answer(0xA1, PadAck() + Points(30));
    sim_.Answer(0xA2, PadSim::Frame(0xB2, data));
    auto d = Make(1);
    EXPECT_EQ(Run(*d), IDOK);
    EXPECT_EQ(d->m_nResult, qov::pad::kPadSignNotStored);
    EXPECT_EQ(d->m_nDataLen, 0);
    EXPECT_STREQ(d->m_szSignData, "");
    EXPECT_EQ(ReadFile(SignFilePath()), earlier);
  }
}

// The pad's signature sent on its own, with L = 168: its LEN bytes 00 BC are no cancel.
TEST_F(DialogTest, SignatureWhoseLenHoldsTheStopCodeIsNoCancel) {
  sim_.Always(0xA0, PadAck());
  std::string data(16, '0');
  data += '\0';
  data += static_cast<char>(168);
  data += std::string(168, 'A');  // not a packed record: the picture cannot be built
  sim_.Answer(0xA1, PadAck() + Points(30) + PadSim::Frame(0xB2, data));
  auto d = Make(1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, qov::pad::kPadSignNotStored);
  EXPECT_TRUE(SignPadDialogTestPeer::SignDataBegun(*d));
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA1, 0x04, 0xA0}));
}

TEST_F(DialogTest, OkWhileTheSignatureIsAwaitedEndsWithMinusFive) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(30));
  auto d = Make(1);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA2));
    d->m_btnOK->setEnabled(true);
    QTest::mouseClick(d->m_btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(d->m_nResult, -5);
  ASSERT_FALSE(boxes_.Texts().empty());
  EXPECT_EQ(boxes_.Texts().back(), "서명 오류!");
}

TEST_F(DialogTest, ClearOnThePadClearsThePreviewAndRestartsTheCount) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(5) + PadSim::ShortFrame(0xEE, 0xEE));
  auto d = Make(1);
  Run(*d, [&] {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return SignPadDialogTestPeer::SignDots(*d) == 0 && d->m_bPointsBegun; }, 5000));
    QTest::qWait(50);
    QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(SignPadDialogTestPeer::SignDots(*d), 0);
  EXPECT_EQ(d->m_Preview->Canvas().pixel(21, 41), qRgb(255, 255, 255));
}

TEST_F(DialogTest, PointsOutsideThePadAreaAreNotDrawn) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + PadSim::ShortFrame(129, 10) + PadSim::ShortFrame(10, 65) +
                        PadSim::ShortFrame(16, 32));
  auto d = Make(1);
  Run(*d, [&] {
    // The one point inside comes last: once it is drawn, the two outside have been taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SignPadDialogTestPeer::SignDots(*d) >= 1; }, 5000));
    QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(SignPadDialogTestPeer::SignDots(*d), 1);
}

TEST_F(DialogTest, ModesShowTheirOwnControls) {
  struct Case {
    int mode;
    bool preview, ok, keypad;
  };
  const Case cases[] = {{1, true, true, false},
                        {2, true, true, false},
                        {3, false, false, true},
                        {4, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto d = Make(c.mode);
    d->m_nPort = 9;
    Run(*d);
    EXPECT_EQ(d->m_Preview->isVisibleTo(d.get()), c.preview);
    EXPECT_EQ(d->m_btnOK->isVisibleTo(d.get()), c.ok);
    EXPECT_EQ(d->m_btnEnter->isVisibleTo(d.get()), c.keypad);
    EXPECT_EQ(d->m_PinEdit->isVisibleTo(d.get()), c.keypad);
    EXPECT_TRUE(d->m_btnCancel->isVisibleTo(d.get()));
    EXPECT_EQ(d->m_btnCancel->size(), QSize(68, 38));
    EXPECT_EQ(d->windowTitle().toStdString(), "LINE ONE");
  }
}

TEST_F(DialogTest, CaptionCutInsideADoubleByteCharacterStillShows) {
  line1_ = Cp949("서명") + "\xB0";  // a lead byte without its trail byte
  auto d = Make(1);
  d->m_nPort = 9;
  Run(*d);
  EXPECT_EQ(d->windowTitle().toStdString(), "서명\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qov::test

namespace qov::test {
namespace {

using qov::tools::PadSim;

// Every picture of the dialog is there, 8 bits a pixel, in its size.
TEST(PadPictures, EveryResourceHasItsSize) {
  std::vector<std::pair<int, QSize>> cases = {{12038, {362, 186}}, {12027, {362, 186}},
                                              {12030, {68, 96}},   {12032, {68, 38}},
                                              {12031, {68, 64}},   {12033, {68, 38}}};
  for (int id = 12006; id <= 12025; ++id) cases.push_back({id, QSize(47, 50)});
  for (const auto& [id, size] : cases) {
    SCOPED_TRACE(id);
    const QImage img = qov::paddialog::LoadPadPicture(id);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), size);
    EXPECT_EQ(img.depth(), 8);
  }
  EXPECT_FALSE(qov::paddialog::LoadPadPicture(12005).isNull());  // the icon
  EXPECT_TRUE(qov::paddialog::LoadPadPicture(4242).isNull());
}

// A time-out below 0 ends the entry at once instead of never.
TEST_F(DialogTest, NegativeTimeOutEndsAtOnce) {
  sim_.Always(0xA0, PadAck());
  auto d = Make(3, -5);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, -1);
}

// A pad that hangs up mid-exchange: the failing writes show their boxes, and the caller's
// time-out still ends the dialog.
TEST_F(DialogTest, PadThatHangsUpLeavesTheDialogToItsTimeOut) {
  sim_.Always(0xA0, PadAck());
  auto d = Make(3, 1);
  const int modal = Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    sim_.HangUp();
    QTest::mouseClick(d->m_btnKey[4], Qt::LeftButton);  // its pad init cannot be written
  });
  EXPECT_EQ(modal, IDOK);
  EXPECT_EQ(d->m_nResult, -1);
  ASSERT_FALSE(boxes_.Texts().empty());
  EXPECT_EQ(boxes_.Texts()[0],
            Utf8(qov::pad::PadCommandFailureText(qov::pad::PadCommand::PadInit)));
  EXPECT_EQ(boxes_.Texts()[0], "Error: [QovPad_PadInit] 실패!");
}

}  // namespace
}  // namespace qov::test

namespace qov::test {
namespace {

using qov::tools::PadSim;

// A signature asked for that never comes ends the dialog with -5, not with a success that
// leaves no signature behind.
TEST_F(DialogTest, SignatureAskedForThatNeverComesEndsWithMinusFive) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(30));
  auto d = Make(1);
  EXPECT_EQ(Run(*d), IDOK);
  EXPECT_EQ(d->m_nResult, -5);
  EXPECT_EQ(Commands(), (std::vector<int>{0xA0, 0xA1, 0xA2, 0xA0}));
  EXPECT_FALSE(FileExists(SignFilePath()));
}

TEST_F(DialogTest, OkBeforeThePadAnsweredIsNoSuccess) {
  sim_.Always(0xA0, PadAck(), 400);  // a slow pad
  auto d = Make(2);
  const int modal = Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA0));
    QTest::mouseClick(d->m_btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(modal, IDOK);
  EXPECT_EQ(d->m_nResult, -5);
  EXPECT_TRUE(sim_.FramesOf(0xA1).empty());
}

TEST_F(DialogTest, OkWhileThePadSendsItsSignatureWaitsForIt) {
  sim_.Always(0xA0, PadAck());
  const std::string text = TestSignatureText();
  const std::string whole = SignDataFrame(text);
  // The pad begins its signature data on its own and stops halfway.
  sim_.Answer(0xA1, PadAck() + Points(30) + whole.substr(0, 40));
  sim_.Answer(0xA2, whole);
  auto d = Make(1);
  Run(*d, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return SignPadDialogTestPeer::SignDataBegun(*d); }, 5000));
    QTest::mouseClick(d->m_btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_EQ(std::string(d->m_szSignData), text);
  EXPECT_EQ(ReadFile(SignFilePath()).size(), 1086u);
}

}  // namespace
}  // namespace qov::test

namespace qov::test {
namespace {

TEST_F(DialogTest, EnterInTheEncryptedPinModeEndsWithoutData) {
  sim_.Always(0xA0, PadAck());
  auto d = Make(4);
  const int modal = Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA4));
    QTest::keyClick(d.get(), Qt::Key_Return);
  });
  EXPECT_EQ(modal, IDOK);
  EXPECT_EQ(d->m_nResult, 0);
  EXPECT_EQ(d->m_nDataLen, 0);
  EXPECT_STREQ(d->m_szPinData, "");
}

TEST_F(DialogTest, OkWithFewPointsOffersToSignAgain) {
  sim_.Always(0xA0, PadAck());
  sim_.Answer(0xA1, PadAck() + Points(5));
  auto d = Make(1);
  Run(*d, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return SignPadDialogTestPeer::SignDots(*d) == 5; }, 5000));
    QTest::mouseClick(d->m_btnOK, Qt::LeftButton);
    // The offer's box, then a new pad exchange: init and sign request again.
    EXPECT_TRUE(WaitFor(0xA1, 2));
    EXPECT_FALSE(d->Ended());
    EXPECT_EQ(SignPadDialogTestPeer::SignDots(*d), 0);
    QTest::mouseClick(d->m_btnCancel, Qt::LeftButton);
  });
  ASSERT_FALSE(boxes_.Texts().empty());
  EXPECT_EQ(boxes_.Texts()[0], "서명부족 재서명!");
  EXPECT_EQ(d->m_nResult, -4);
}

}  // namespace
}  // namespace qov::test
