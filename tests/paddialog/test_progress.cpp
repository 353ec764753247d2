// The time-out bar: what it paints (read back from the window's own picture), when it redraws,
// and its window text.
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "qovdll/pad/qt/TextProgressCtrl.h"
#include "tests/support/QtTestApp.h"

namespace {

// A window holding the bar with a client area of the given size (the bar's border adds one
// pixel on each side), with colours that are easy to tell apart.
class BarWindow {
 public:
  BarWindow(int clientWidth, int clientHeight) {
    QPalette pal;
    pal.setColor(QPalette::Highlight, QColor(0, 0, 200));
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    window_.setPalette(pal);
    window_.resize(clientWidth + 20, clientHeight + 20);
    bar_.setPalette(pal);
    QFont f = bar_.font();
    f.setPixelSize(qMax(8, clientHeight - 2));
    f.setStyleStrategy(QFont::NoAntialias);  // text pixels in exactly the two colours
    bar_.setFont(f);
    bar_.Attach(&window_, QRect(10, 10, clientWidth + 2, clientHeight + 2));
    bar_.installEventFilter(&paints_);
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QApplication::processEvents();
  }
  CTextProgressCtrl& bar() { return bar_; }
  // The bar's client area as it stands on the window (what was last painted there).
  QImage Client() {
    QApplication::processEvents();
    const QImage all = window_.screen()
                           ->grabWindow(window_.winId())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    return all.copy(11, 11, bar_.width() - 2, bar_.height() - 2);
  }
  int Paints() const { return paints_.count; }

 private:
  struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints_;
  QWidget window_;
  CTextProgressCtrl bar_;
};

const QRgb kBar = qRgb(0, 0, 200), kBack = qRgb(255, 255, 255);

// Columns [from, to) of the image that hold only the colour c outside the text's rows? The
// text sits in the middle rows; row 0 of the client never carries text.
bool Row0Is(const QImage& img, int from, int to, QRgb c) {
  for (int x = from; x < to; ++x)
    if (img.pixel(x, 0) != c) return false;
  return true;
}

// Counts pixels of colour c inside a column range (the text's colour there).
int CountOf(const QImage& img, int from, int to, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = from; x < to; ++x)
      if (img.pixel(x, y) == c) ++n;
  return n;
}

TEST(TextProgressCtrl, NewBarIsAllBackgroundWithZeroPercentInBarColour) {
  BarWindow w(100, 14);
  ASSERT_EQ(w.bar().SetPos(0), 0);
  const QImage img = w.Client();
  EXPECT_TRUE(Row0Is(img, 0, 100, kBack));
  // The text "0%" is drawn in the bar colour over the background.
  EXPECT_GT(CountOf(img, 0, 100, kBar), 5);
}

TEST(TextProgressCtrl, FullBarIsAllBarColourWithTextInBackground) {
  BarWindow w(100, 14);
  w.bar().SetPos(100);
  const QImage img = w.Client();
  EXPECT_TRUE(Row0Is(img, 0, 100, kBar));
  EXPECT_GT(CountOf(img, 0, 100, kBack), 5);
}

TEST(TextProgressCtrl, OneThirdSplitsAtThirtyThreePixels) {
  BarWindow w(100, 14);
  w.bar().SetRange(0, 3);
  w.bar().SetPos(1);
  const QImage img = w.Client();
  EXPECT_TRUE(Row0Is(img, 0, 33, kBar));
  EXPECT_TRUE(Row0Is(img, 33, 100, kBack));
  // The window text follows the position once it is stored: 33.3%.
  w.bar().UpdatePercentText();
  EXPECT_EQ(w.bar().WindowText().toStdString(), "33.3%");
}

TEST(TextProgressCtrl, TextHalvesTakeTheOtherPartsColour) {
  // Range 0..2 at 1: the split runs through the middle of the centred text "50%", so both
  // halves carry text, each in the colour of the other part.
  BarWindow w(100, 14);
  w.bar().SetRange(0, 2);
  w.bar().SetPos(1);
  const QImage img = w.Client();
  EXPECT_GT(CountOf(img, 0, 50, kBack), 3);
  EXPECT_GT(CountOf(img, 50, 100, kBar), 3);
}

TEST(TextProgressCtrl, RedrawsOnlyWhenTheDonePartChanges) {
  BarWindow w(50, 14);
  w.bar().SetPos(0);
  const QImage zero = w.Client();
  const int paints = w.Paints();
  w.bar().SetPos(1);  // 0.5 pixel: the done part stays 0 pixels long
  EXPECT_EQ(w.Paints(), paints);
  EXPECT_EQ(w.Client(), zero);  // still reads 0%
  w.bar().SetPos(2);
  EXPECT_GT(w.Paints(), paints);
  EXPECT_NE(w.Client(), zero);
  EXPECT_EQ(w.Client().pixel(0, 0), kBar);
}

TEST(TextProgressCtrl, ResizeMakesTheNextSetPosRedraw) {
  BarWindow w(100, 14);
  w.bar().SetPos(10);
  QApplication::processEvents();
  w.bar().resize(w.bar().width(), w.bar().height());  // same size: no resize event
  w.bar().resize(82, 16);
  QApplication::processEvents();
  const int paints = w.Paints();
  w.bar().SetPos(10);
  EXPECT_GT(w.Paints(), paints);
}

TEST(TextProgressCtrl, VerticalBarFillsFromTheBottomWithoutText) {
  BarWindow w(20, 40);
  w.bar().SetVertical(true);
  w.bar().SetRange(0, 10);
  w.bar().SetPos(5);
  const QImage img = w.Client();
  EXPECT_EQ(CountOf(img, 0, 20, kBar), 20 * 20);
  EXPECT_EQ(CountOf(img, 0, 20, kBack), 20 * 20);
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(img.pixel(x, 39), kBar);
    EXPECT_EQ(img.pixel(x, 0), kBack);
  }
}

TEST(TextProgressCtrl, PositionBeyondTheRangeFillsAllAndReadsAboveHundred) {
  BarWindow w(100, 14);
  w.bar().SetRange(0, 10);
  w.bar().SetPos(15);
  const QImage img = w.Client();
  EXPECT_TRUE(Row0Is(img, 0, 100, kBar));
  // "150%" is wider than "100%": more text pixels than a full bar shows.
  BarWindow full(100, 14);
  full.bar().SetPos(100);
  EXPECT_GT(CountOf(img, 0, 100, kBack), CountOf(full.Client(), 0, 100, kBack));
  w.bar().UpdatePercentText();
  EXPECT_EQ(w.bar().WindowText().toStdString(), "150.0%");
}

TEST(TextProgressCtrl, SetPosReturnsThePreviousPositionAndMinusOneWithoutWindow) {
  CTextProgressCtrl unattached;
  EXPECT_EQ(unattached.SetPos(5), -1);
  EXPECT_EQ(unattached.Pos(), 0);
  EXPECT_TRUE(unattached.WindowText().isEmpty());
  BarWindow w(100, 14);
  EXPECT_EQ(w.bar().SetPos(7), 0);
  EXPECT_EQ(w.bar().SetPos(9), 7);
  // The window text shows the position held before the call.
  EXPECT_EQ(w.bar().WindowText().toStdString(), "7.0%");
}

TEST(TextProgressCtrl, EmptyRangeDrawsNothingAndDoesNotRepaintForever) {
  BarWindow w(100, 14);
  w.bar().SetRange(0, 0);
  w.bar().SetPos(3);
  w.bar().UpdatePercentText();
  EXPECT_EQ(w.bar().WindowText().toStdString(), "0.0%");
  QApplication::processEvents();
  const int paints = w.Paints();
  QTest::qWait(50);
  EXPECT_EQ(w.Paints(), paints);
}

}  // namespace
