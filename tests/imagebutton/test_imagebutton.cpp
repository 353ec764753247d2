// TImageButton's state machine, driven by real mouse events on a shown window. What is on
// show is read back from the widget's own rendering, by the colour of its pictures.
// Mouse input goes the way a windowing system delivers it (QWindowSystemInterface), so entry
// and leave come from pointer movement, as on a screen.
#define QTEST_QPA_MOUSE_HANDLING
#include "vouchterm/ImageButton.h"
#include "tests/support/QtTestApp.h"

#include <QPixmap>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QImage Solid(QColor colour, QSize size = QSize(60, 30)) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

const QColor kUp(200, 0, 0), kDown(0, 200, 0), kOver(0, 0, 200), kDisabled(128, 128, 128);
const QColor kNothing(255, 255, 0);  // the window's background: no picture on show

// A shown window holding one loaded button, with the pointer outside it.
class Rig {
 public:
  Rig() {
    window_.resize(300, 200);
    QPalette pal = window_.palette();
    pal.setColor(QPalette::Window, kNothing);
    window_.setPalette(pal);
    window_.setAutoFillBackground(true);
    button_ = new TImageButton(&window_);
    button_->setGeometry(50, 50, 60, 30);
    QObject::connect(button_, &TImageButton::OnClick, [this] {
      ++clicks_;
      stateAtClick_ = button_->State();
      colourAtClick_ = Shown();
    });
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Loaded as the form loads it: enabled first, then the pictures.
    button_->SetEnabled(true);
    button_->SetPicture(Solid(kUp));
    button_->SetPictureDown(Solid(kDown));
    button_->SetPictureOver(Solid(kOver));
    button_->SetPictureUp(Solid(kUp));
    button_->SetPictureDisable(Solid(kDisabled));
    Do('l');
  }

  // Buttons still held at the end are let go, so that the next window starts with none.
  ~Rig() {
    if (held_ & Qt::LeftButton)
      QTest::mouseRelease(window_.windowHandle(), Qt::LeftButton, {}, Away());
    if (held_ & Qt::RightButton)
      QTest::mouseRelease(window_.windowHandle(), Qt::RightButton, {}, Away());
  }

  // The colour the button shows at its centre, from the window's own rendering.
  QColor Shown() {
    const QImage shot = window_.grab().toImage();
    return QColor(shot.pixel(button_->geometry().center()));
  }

  void Do(char step) {
    QWindow* w = window_.windowHandle();
    const QPoint on(60, 60);  // on the button, in window coordinates
    switch (step) {
      case 'e': QTest::mouseMove(w, on); break;                 // enter
      case 'm': QTest::mouseMove(w, on + QPoint(5, 3)); break;  // move over it
      case 'l': QTest::mouseMove(w, Away()); break;             // leave
      case 'd':
        QTest::mousePress(w, Qt::LeftButton, {}, on);
        held_ |= Qt::LeftButton;
        break;
      case 'u':
        QTest::mouseRelease(w, Qt::LeftButton, {}, on);
        held_ &= ~Qt::LeftButton;
        break;
      case 'U':
        QTest::mouseRelease(w, Qt::LeftButton, {}, Away());
        held_ &= ~Qt::LeftButton;
        break;
      case 'r':
        QTest::mousePress(w, Qt::RightButton, {}, on);
        held_ |= Qt::RightButton;
        break;
      case 'R':
        QTest::mouseRelease(w, Qt::RightButton, {}, on);
        held_ &= ~Qt::RightButton;
        break;
      case '2':
        QTest::mouseDClick(w, Qt::LeftButton, {}, on);
        break;  // press, release, press, release
      default: ADD_FAILURE() << "unknown step " << step;
    }
  }
  // A point off the button; never the last pointer position, since a move that does not move
  // the pointer is dropped before it reaches any widget.
  static QPoint Away() {
    static int n = 0;
    return QPoint(250, 150 + (n++ % 40));
  }
  void Run(const char* steps) {
    for (const char* s = steps; *s != '\0'; ++s) Do(*s);
  }

  QWidget window_;
  TImageButton* button_ = nullptr;
  int clicks_ = 0;
  int stateAtClick_ = -1;
  QColor colourAtClick_;
  Qt::MouseButtons held_;
};

TEST(ImageButtonMouse, StateTable) {
  struct Case {
    const char* steps;
    int state;
    QColor shown;
    int clicks;
  };
  const std::vector<Case> cases = {
      {"", 3, kUp, 0},
      {"e", 2, kOver, 0},
      {"ed", 1, kDown, 0},
      {"edu", 0, kUp, 1},
      {"edum", 0, kUp, 1},  // the up picture stays while the pointer is still
                            // over it
      {"edul", 3, kUp, 1},
      {"edule", 2, kOver, 1},  // the over picture only with the next entry
      {"edUl", 3, kUp, 0},     // released away from the button: no click
      {"er", 2, kOver, 0},     // the right button is no press
      {"erR", 2, kOver, 0},
      {"e2", 0, kUp, 1},  // the second press of a double click is no press
                          // and no click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("steps '") + c.steps + "'");
    Rig rig;
    rig.Run(c.steps);
    EXPECT_EQ(rig.button_->State(), c.state);
    EXPECT_EQ(rig.Shown(), c.shown);
    EXPECT_EQ(rig.clicks_, c.clicks);
  }
}

class ImageButtonTest : public ::testing::Test, public Rig {};

TEST_F(ImageButtonTest, ClickIsRaisedBeforeTheUpPictureShows) {
  Do('e');
  Do('d');
  Do('u');
  ASSERT_EQ(clicks_, 1);
  EXPECT_EQ(stateAtClick_, 1);
  EXPECT_EQ(colourAtClick_, kDown);
  EXPECT_EQ(Shown(), kUp);
}

TEST_F(ImageButtonTest, DisabledButtonIgnoresTheMouse) {
  button_->SetEnabled(false);
  EXPECT_EQ(button_->State(), 0);
  EXPECT_EQ(Shown(), kDisabled);
  for (char s : std::string("edul")) Do(s);
  EXPECT_EQ(button_->State(), 0);
  EXPECT_EQ(Shown(), kDisabled);
  EXPECT_EQ(clicks_, 0);
  button_->SetEnabled(true);
  EXPECT_EQ(button_->State(), 3);
  EXPECT_EQ(Shown(), kUp);
}

TEST_F(ImageButtonTest, EnablingAnEnabledButtonResetsItWhileHovered) {
  Do('e');
  ASSERT_EQ(Shown(), kOver);
  button_->SetEnabled(true);
  EXPECT_EQ(button_->State(), 3);
  EXPECT_EQ(Shown(), kUp);
}

TEST_F(ImageButtonTest, NewDownOrOverPictureWaitsForItsEvent) {
  Do('e');
  button_->SetPictureOver(Solid(Qt::cyan));
  EXPECT_EQ(Shown(), kOver);
  Do('d');
  button_->SetPictureDown(Solid(Qt::magenta));
  EXPECT_EQ(Shown(), kDown);
  Do('u');
  Do('l');
  Do('e');
  EXPECT_EQ(Shown(), QColor(Qt::cyan));
  Do('d');
  EXPECT_EQ(Shown(), QColor(Qt::magenta));
}

TEST_F(ImageButtonTest, PicturesForTheOtherSideAreOnlyStored) {
  button_->SetPictureDisable(Solid(Qt::darkGray));
  EXPECT_EQ(Shown(), kUp);
  button_->SetEnabled(false);
  EXPECT_EQ(Shown(), QColor(Qt::darkGray));
  button_->SetPictureUp(Solid(Qt::blue));
  EXPECT_EQ(Shown(), QColor(Qt::darkGray));
  button_->SetEnabled(true);
  EXPECT_EQ(Shown(), QColor(Qt::blue));
}

TEST_F(ImageButtonTest, EmptyPictureShowsNothing) {
  button_->SetPictureOver(QImage());
  Do('e');
  EXPECT_EQ(button_->State(), 2);
  EXPECT_TRUE(button_->Picture().isNull());
  EXPECT_EQ(Shown(), kNothing);
}

TEST(ImageButton, NewButtonIsNormalAndShowsNothing) {
  TImageButton button;
  EXPECT_EQ(button.State(), 3);
  EXPECT_TRUE(button.Enabled());
  EXPECT_TRUE(button.Picture().isNull());
  EXPECT_TRUE(button.PictureUp().isNull() && button.PictureDown().isNull() &&
              button.PictureOver().isNull() && button.PictureDisable().isNull());
}

TEST(ImageButton, AutoSizeTakesThePictureSize) {
  TImageButton button;
  button.resize(10, 10);
  button.SetAutoSize(true);
  button.SetPictureUp(Solid(Qt::red, QSize(257, 58)));
  EXPECT_EQ(button.size(), QSize(257, 58));
  button.SetPicture(QImage());
  EXPECT_EQ(button.size(), QSize(257, 58)) << "an empty picture keeps the size";
}

}  // namespace
