// How each of the four modes looks, grabbed from the running dialog: the background covers the
// window exactly, the buttons' faces stand on it without a square of another colour around
// them, and a screenshot of each mode is left in the build folder for a reviewer's eyes.
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/paddialog/DialogFixture.h"

namespace qov::test {
namespace {

// The largest difference of one colour channel.
int ChannelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

// The buttons a mode shows.
std::vector<CBitmapButton*> ShownButtons(CSignPadDialog& d) {
  std::vector<CBitmapButton*> out;
  for (CBitmapButton* b : d.findChildren<CBitmapButton*>())
    if (b->isVisibleTo(&d)) out.push_back(b);
  return out;
}

TEST_F(DialogTest, EveryModeStandsOnABackgroundOfItsWindowsSizeWithoutSquaresAroundItsButtons) {
  const std::string shots = QOV_BUILD_DIR "/screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  const std::string card = "12345678";
  for (int mode = 1; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    sim_.Clear();
    sim_.Always(0xA0, PadAck());
    auto d = Make(mode);
    d->m_pszCardData = card.c_str();
    d->m_pszPinEncField = "F";
    QImage shot;
    Run(*d, [&] {
      ASSERT_TRUE(WaitFor(mode <= 2 ? 0xA1 : mode == 3 ? 0xA3 : 0xA4));
      shot = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
      QTest::keyClick(d.get(), Qt::Key_Escape);
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(
        QString::fromStdString(shots + "/paddialog-mode" + std::to_string(mode) + ".png")));
    const QImage background = d->m_hBackground.toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(background.size(), d->size());
    ASSERT_EQ(shot.size(), d->size());
    // The picture's frame stands whole inside the window: its right and bottom edges are the
    // colour of its left and top ones.
    const int w = shot.width(), h = shot.height();
    EXPECT_EQ(shot.pixel(w - 1, h / 2), shot.pixel(0, h / 2));
    EXPECT_EQ(shot.pixel(w / 2, h - 1), shot.pixel(w / 2, 0));
    // A soft gradient, not one flat colour: the picture kept its own colours.
    std::set<QRgb> shades;
    for (int y = 2; y < h - 2; ++y) shades.insert(shot.pixel(4, y));
    EXPECT_GE(shades.size(), 8u);
    // Around each face, the pixels just inside the button's corners are the background's.
    const std::vector<CBitmapButton*> buttons = ShownButtons(*d);
    ASSERT_FALSE(buttons.empty());
    for (CBitmapButton* b : buttons) {
      SCOPED_TRACE(b->text().toStdString());
      const QRect r = b->geometry();
      const QPoint corners[] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
      const QPoint inward[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
      for (int c = 0; c < 4; ++c) {
        for (int step = 0; step < 2; ++step) {
          const QPoint p = corners[c] + inward[c] * step;
          EXPECT_LE(ChannelDistance(shot.pixel(p), background.pixel(p)), 2)
              << "at " << p.x() << "," << p.y();
        }
      }
    }
  }
}

// A box with a short text is still as wide as its title needs in a title bar: the title in the
// title bar's bold font beside the window's icon and four buttons of 24 pixels.
TEST_F(DialogTest, BoxesAreAsWideAsTheirTitle) {
  sim_.Always(0xA0, PadAck());
  auto d = Make(3);
  Run(*d, [&] {
    ASSERT_TRUE(WaitFor(0xA3));
    QTest::mouseClick(d->m_btnEnter, Qt::LeftButton);  // nothing typed: the box asks again
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.Texts().empty(); }, 5000));
    QTest::keyClick(d.get(), Qt::Key_Escape);
  });
  ASSERT_EQ(boxes_.Texts().size(), 1u);
  EXPECT_EQ(boxes_.Texts()[0], "핀번호 재입력!");
  EXPECT_EQ(boxes_.Titles()[0].toStdString(), "QOVDLL");
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  EXPECT_GE(boxes_.Widths()[0],
            QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("QOVDLL")) + 5 * 24);
}

}  // namespace
}  // namespace qov::test
