// vouchterm's main form driven as a merchant drives it: pointer clicks at the centres of the
// keys, tabs and buttons (delivered the way a windowing system delivers them), typing, the
// message boxes read and closed as they come. Requests go through the built QOVDLL.so to the
// scripted host on 127.0.0.1; receipts land in the file that "LPT1" links to or on a
// pseudo-terminal standing for COM3. Screenshots of the pages go to the build folder.
#define QTEST_QPA_MOUSE_HANDLING
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/jpeg.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "tools/scripthost/ScriptedHost.h"
#include "tools/scripthost/XemoAnswers.h"
#include "vouchterm/ImageButton.h"
#include "vouchterm/uFavora.h"

namespace {

using qov::test::Cp949;
using namespace qov::tools;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The form's grid of keypad keys (page coordinates), written out here on its own so that the
// form's placement is checked against it; in the order 1-9, 0, 00, BACK.
struct KeyAt {
  const char* hint;
  int left, top;
};
const KeyAt kKeys[12] = {{"1", 574, 164}, {"2", 708, 165}, {"3", 840, 165},  {"4", 575, 258},
                         {"5", 708, 258}, {"6", 840, 258}, {"7", 575, 347},  {"8", 708, 347},
                         {"9", 840, 347}, {"0", 575, 442}, {"00", 708, 442}, {"BACK", 840, 442}};
constexpr int kPageTop = 80;

QPoint KeyCentre(const std::string& hint) {
  for (const KeyAt& k : kKeys)
    if (hint == k.hint) return QPoint(k.left + 115 / 2, kPageTop + k.top + 79 / 2);
  ADD_FAILURE() << "no key " << hint;
  return QPoint();
}

// Centres of the other controls a merchant touches, in form coordinates.
QPoint Centre(int left, int top, int w, int h, bool onPage) {
  return QPoint(left + w / 2, top + h / 2 + (onPage ? kPageTop : 0));
}
const QPoint kTab1 = Centre(0, 22, 257, 58, false);
const QPoint kTab2 = Centre(262, 22, 260, 59, false);
const QPoint kTab3 = Centre(528, 21, 259, 59, false);
const QPoint kClose = Centre(808, 8, 209, 57, false);
const QPoint kInquiry = Centre(224, 248, 161, 41, true);
const QPoint kUse = Centre(87, 509, 161, 41, true);
const QPoint kCancel = Centre(320, 509, 161, 41, true);
const QPoint kApprove = Centre(223, 263, 161, 41, true);
const QPoint kCashCancel = Centre(224, 482, 161, 41, true);
const QPoint kEdTno = Centre(232, 205, 193, 21, true);
const QPoint kEdTamt = Centre(232, 382, 193, 21, true);
const QPoint kEdTdt = Centre(232, 426, 193, 21, true);
const QPoint kEdTreg = Centre(232, 470, 193, 21, true);
const QPoint kEdMno = Centre(232, 178, 193, 21, true);
const QPoint kEdMamt = Centre(232, 222, 193, 21, true);
const QPoint kEdMdt = Centre(232, 392, 193, 21, true);
const QPoint kEdMreg = Centre(233, 435, 193, 21, true);

// Reads every message box that opens, runs an optional look at the form while it is up, then
// presses its OK button.
class MessageBoxes {
 public:
  MessageBoxes() {
    timer_.setInterval(15);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr || !box->isVisible()) continue;
        texts.push_back(box->text());
        QFont bold = box->font();
        bold.setBold(true);
        const QFontMetrics title(bold);
        // The title beside a window manager's icon and three buttons, a square of the title's
        // height each, with the gaps and padding of openbox's default theme (eight in all).
        fits.push_back(box->width() >=
                       title.horizontalAdvance(box->windowTitle()) + 8 * title.height());
        if (onBox) onBox();
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start();
  }
  std::vector<QString> texts;
  std::vector<bool> fits;  // whether each box was as wide as its title needs
  std::function<void()> onBox;

 private:
  QTimer timer_;
};

std::string ScreenshotFolder() {
  const std::string dir = QOV_BUILD_DIR "/screenshots";
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

class MainForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.ok());
    // The web tab's page as root (the CI's user) runs only with the engine's sandbox off, by the
    // setting made for that.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    program = tmp.path() + "/program";
    ::mkdir(program.c_str(), 0700);
    ::mkdir((tmp.root() + "/ports").c_str(), 0700);
    printer = tmp.path() + "/printer.out";
    qov::test::WriteFile(printer, "");
    ASSERT_EQ(::symlink(printer.c_str(), (tmp.root() + "/ports/LPT1").c_str()), 0);
  }

  // The settings file beside the "program", from UTF-8 lines.
  void Settings(const std::string& utf8Body) {
    qov::test::WriteFile(program + "/QOV_Demo.ini",
                         Cp949("[ QOV파보라가맹점설정 ]\r\n" + utf8Body));
  }

  // Makes and shows the form as the program's main block does.
  void Start() {
    form = std::make_unique<TfmMain>();
    form->FProgramFolder = program;
    form->FLibraryPath = QOV_BUILD_DIR "/QOVDLL.so";
    form->FWebModulePath = QOV_BUILD_DIR "/vouchterm_web.so";
    form->FServerAddress = "127.0.0.1";
    form->FServerPort = host.port();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  void Click(QPoint at) {
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();  // the keypad's keys arrive as queued input
  }
  void Keys(const std::vector<std::string>& hints) {
    for (const std::string& h : hints) Click(KeyCentre(h));
  }
  // Digits one key at a time.
  void Type(const std::string& digits) {
    for (char c : digits) Click(KeyCentre(std::string(1, c)));
  }

  // One connection: greeting, the request, this answer, the acknowledgement.
  void Answer(const std::string& type, const XemoAnswerFields& f) {
    const std::string frame = Frame(XemoAnswerBody(type, f));
    host.Push({Send("\x05\x05\x05"), ReadFrame(20000),
               Reply([frame](const std::string&) { return frame; }), ReadBytes(2, 20000)});
  }

  std::string Request(int connection) {
    EXPECT_TRUE(host.WaitFinished(connection + 1, 20000));
    return host.Received(connection);
  }

  void Screenshot(const char* name) {
    const std::string path = ScreenshotFolder() + "/" + name;
    EXPECT_TRUE(form->grab().save(QString::fromStdString(path)));
  }

  qov::test::TempRoot tmp;
  ScriptedHost host;
  std::string program, printer;
  MessageBoxes boxes;
  std::unique_ptr<TfmMain> form;
};

XemoAnswerFields Approved(const char* message) {
  XemoAnswerFields f;
  f.message = Cp949(message);
  f.approvalNo = "2026121500000042";
  f.dateTime = "20261215093000";
  f.kindCode = "CT01";
  f.voucherName = Cp949("로드 이용권");
  f.lines[0] = Cp949("감사합니다");
  return f;
}

TEST_F(MainForm, EveryControlLiesAtItsPlaceOnAFramelessFullScreenForm) {
  Start();
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->geometry(), QRect(0, 0, 1024, 768));
  struct Place {
    const char* name;
    int left, top, width, height;  // form coordinates
  };
  std::vector<Place> places = {
      {"Image1", 0, 0, 1024, 80},          {"ImageButton1", 0, 22, 257, 58},
      {"ImageButton2", 262, 22, 260, 59},  {"ImageButton3", 528, 21, 259, 59},
      {"Image4", 808, 8, 209, 57},         {"PC", 0, 80, 1024, 688},
      {"SpeedButton1", 224, 328, 161, 41}, {"SpeedButton2", 87, 589, 161, 41},
      {"SpeedButton3", 320, 589, 161, 41}, {"edTno", 232, 285, 193, 21},
      {"edTamt", 232, 462, 193, 21},       {"edTdt", 232, 506, 193, 21},
      {"edTreg", 232, 550, 193, 21},       {"Image2", 0, 80, 1016, 678},
  };
  const char* voucherKeys[12] = {"SpeedButton9",  "SpeedButton10", "SpeedButton11",
                                 "SpeedButton12", "SpeedButton13", "SpeedButton14",
                                 "SpeedButton15", "SpeedButton16", "SpeedButton26",
                                 "SpeedButton27", "SpeedButton28", "SpeedButton29"};
  for (int i = 0; i < 12; ++i)
    places.push_back({voucherKeys[i], kKeys[i].left, kPageTop + kKeys[i].top, 115, 79});
  auto check = [&](const std::vector<Place>& list) {
    for (const Place& p : list) {
      auto* w = form->findChild<QWidget*>(QLatin1String(p.name));
      ASSERT_NE(w, nullptr) << p.name;
      EXPECT_EQ(QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()),
                QRect(p.left, p.top, p.width, p.height))
          << p.name;
    }
  };
  check(places);
  EXPECT_EQ(form->lMsg1->mapTo(form.get(), QPoint(0, 0)), QPoint(152, 685));

  // The e-cash page's controls, measured while it is on show.
  Click(kTab2);
  std::vector<Place> cash = {
      {"SpeedButton5", 223, 343, 161, 41}, {"SpeedButton6", 224, 562, 161, 41},
      {"edMno", 232, 258, 193, 21},        {"edMamt", 232, 302, 193, 21},
      {"edMdt", 232, 472, 193, 21},        {"edMreg", 233, 515, 193, 21},
  };
  const char* cashKeys[12] = {"SpeedButton4",  "SpeedButton7",  "SpeedButton8",  "SpeedButton19",
                              "SpeedButton18", "SpeedButton17", "SpeedButton20", "SpeedButton21",
                              "SpeedButton22", "SpeedButton25", "SpeedButton24", "SpeedButton23"};
  for (int i = 0; i < 12; ++i)
    cash.push_back({cashKeys[i], kKeys[i].left, kPageTop + kKeys[i].top, 115, 79});
  check(cash);
  EXPECT_EQ(form->lMSG2->mapTo(form.get(), QPoint(0, 0)), QPoint(152, 685));

  // The Korean fixed-pitch font is really there and used, at the form's sizes.
  EXPECT_EQ(QFontInfo(form->edTno->font()).family(), QStringLiteral("NanumGothicCoding"));
  EXPECT_EQ(QFontInfo(form->edTno->font()).pixelSize(), 19);
  EXPECT_EQ(QFontInfo(form->lMsg1->font()).pixelSize(), 16);
  EXPECT_EQ(form->lMsg1->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_FALSE(form->edTno->hasFrame());
  for (QPushButton* b : form->findChildren<QPushButton*>()) {
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    EXPECT_TRUE(b->text().isEmpty());
  }
}

TEST_F(MainForm, PagePicturesShowTheButtonsWhereTheActiveAreasAre) {
  Start();
  // Inside each active area, near its left edge and clear of its caption, the picture shows a
  // key or button face; just outside lies the panel or tray around it.
  const QImage voucher = form->Image2->pixmap().toImage();
  auto differs = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) >
           60;
  };
  struct Area {
    int left, top, width, height;
  };
  std::vector<Area> areas = {{224, 248, 161, 41}, {87, 509, 161, 41}, {320, 509, 161, 41}};
  for (const KeyAt& k : kKeys) areas.push_back({k.left, k.top, 115, 79});
  for (const Area& a : areas) {
    const int y = a.top + a.height / 2;
    EXPECT_TRUE(differs(voucher.pixel(a.left + 12, y), voucher.pixel(a.left - 8, y)))
        << a.left << "," << a.top;
  }
  // The cash page's picture, once the page is shown.
  form->ImageButton2Click();
  QApplication::processEvents();
  const QImage cash = form->Image3->pixmap().toImage();
  ASSERT_FALSE(cash.isNull());
  for (const Area& a : std::vector<Area>{{223, 263, 161, 41}, {224, 482, 161, 41}}) {
    const int y = a.top + a.height / 2;
    EXPECT_TRUE(differs(cash.pixel(a.left + 12, y), cash.pixel(a.left - 8, y)))
        << a.left << "," << a.top;
  }
}

// The program holds its pictures decoded at build time: each shows exactly the pixels that the
// run-time decoder gives for its JPEG in the source tree, on the controls and on the screen.
TEST_F(MainForm, EveryPictureShowsThePixelsItsJpegDecodesTo) {
  Start();
  auto decoded = [](const char* name) {
    QFile file(QStringLiteral(QOV_SOURCE_DIR "/vouchterm/pictures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QImage image = qov::platform::DecodeJpegForScreen(file.readAll());
    EXPECT_FALSE(image.isNull()) << name;
    return image;
  };
  const struct {
    const char* name;
    QImage shown;
  } pictures[] = {
      {"header.jpg", form->Image1->pixmap().toImage()},
      {"page_voucher.jpg", form->Image2->pixmap().toImage()},
      {"page_cash.jpg", form->Image3->pixmap().toImage()},
      {"tab_voucher_up.jpg", form->ImageButton1->PictureUp()},
      {"tab_voucher_down.jpg", form->ImageButton1->PictureDown()},
      {"tab_cash_up.jpg", form->ImageButton2->PictureUp()},
      {"tab_cash_down.jpg", form->ImageButton2->PictureDown()},
      {"tab_web.jpg", form->ImageButton3->PictureUp()},
      {"tab_web.jpg", form->ImageButton3->PictureDown()},
  };
  for (const auto& p : pictures) {
    EXPECT_EQ(p.shown.convertToFormat(QImage::Format_RGB32), decoded(p.name)) << p.name;
  }
  // On the screen: the tabs where they stand, and each page's picture above its first control.
  const QImage voucherScreen = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
  form->ImageButton2Click();
  QApplication::processEvents();
  const QImage cashScreen = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const struct {
    const QImage* screen;
    const char* name;
    QRect from;  // in the picture
    QPoint at;   // on the form
  } areas[] = {
      {&voucherScreen, "tab_voucher_up.jpg", QRect(0, 0, 257, 58), QPoint(0, 22)},
      {&voucherScreen, "tab_cash_up.jpg", QRect(0, 0, 260, 58),
       QPoint(262, 22)},  // the page covers its last row
      {&voucherScreen, "tab_web.jpg", QRect(0, 0, 259, 59), QPoint(528, 21)},
      {&voucherScreen, "header.jpg", QRect(0, 0, 1024, 21), QPoint(0, 0)},
      {&voucherScreen, "page_voucher.jpg", QRect(0, 0, 1016, 160), QPoint(0, 80)},
      {&cashScreen, "page_cash.jpg", QRect(0, 0, 1016, 160), QPoint(0, 80)},
  };
  for (const auto& a : areas) {
    EXPECT_EQ(a.screen->copy(QRect(a.at, a.from.size())), decoded(a.name).copy(a.from)) << a.name;
  }
}

// The transaction and keypad buttons look, pressed and released, exactly as Qt's style sheet
// engine draws a flat button with "background: transparent; border: none" and, pressed,
// "background: rgba(0, 0, 0, 48); border-radius: 7px": drawn over a coloured ground, pixel for
// pixel.
TEST_F(MainForm, ButtonsLookAsTheStyleSheetEngineDrawsThemPressedAndReleased) {
  Start();
  auto drawn = [](QPushButton& b) {
    QImage image(b.size(), QImage::Format_RGB32);
    image.fill(QColor(120, 200, 90));
    b.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  std::vector<QPushButton*> buttons = {form->SpeedButton1, form->SpeedButton2, form->SpeedButton3,
                                       form->SpeedButton5, form->SpeedButton6};
  for (int i = 0; i < 12; ++i) {
    buttons.push_back(form->FVoucherKeys[i]);
    buttons.push_back(form->FCashKeys[i]);
  }
  for (QPushButton* b : buttons) {
    QPushButton oracle;
    oracle.setFlat(true);
    oracle.resize(b->size());
    oracle.setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; }"
        "QPushButton:pressed { background: rgba(0, 0, 0, 48); border-radius: 7px; }"));
    oracle.ensurePolished();
    for (bool down : {false, true}) {
      b->setDown(down);
      oracle.setDown(down);
      EXPECT_EQ(drawn(*b), drawn(oracle))
          << b->objectName().toStdString() << (down ? " down" : " up");
    }
    b->setDown(false);
  }
}

TEST_F(MainForm, KeypadKeysActOnTheEditLastEnteredAtItsCaret) {
  Start();
  struct Case {
    bool cashPage;
    const char* typed;  // typed on the keyboard first
    int left;           // then the caret moved left this often
    std::vector<std::string> keys;
    const char* text;
    int caret;
  };
  const Case cases[] = {
      {false, "", 0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, "1234567890", 10},
      {false, "125", 1, {"7"}, "1275", 3},
      {false, "1234", 2, {"BACK"}, "134", 1},
      {false, "12", 0, {"00", "00"}, "120000", 6},
      {false, "1234", 3, {"00"}, "123400", 6},  // "00" goes to the end, whatever the caret
      {true, "50", 1, {"BACK", "9", "00"}, "9000", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Click(c.cashPage ? kTab2 : kTab1);
    QLineEdit* edit = c.cashPage ? form->edMamt : form->edTamt;
    edit->clear();
    Click(c.cashPage ? kEdMamt : kEdTamt);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    for (int i = 0; i < c.left; ++i) QTest::keyClick(edit, Qt::Key_Left);
    Keys(c.keys);
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(edit->cursorPosition(), c.caret);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "the keys never take the focus";
  }
}

TEST_F(MainForm, FocusTrackingAndDoubleZeroWithNoEditRemembered) {
  Start();
  EXPECT_EQ(form->FCurEdit, form->edTno) << "start-up puts the focus into the voucher number";
  for (auto [at, edit] : {std::pair{kEdTamt, form->edTamt}, std::pair{kEdTdt, form->edTdt},
                          std::pair{kEdTreg, form->edTreg}, std::pair{kEdTno, form->edTno}}) {
    Click(at);
    EXPECT_EQ(form->FCurEdit, edit);
  }
  Type("77");
  form->edTno->clearFocus();  // the focus leaves the last edit
  EXPECT_EQ(form->FCurEdit, nullptr);
  Keys({"00", "5", "BACK"});
  for (QLineEdit* e : {form->edTno, form->edTamt, form->edTdt, form->edTreg, form->edMno,
                       form->edMamt, form->edMdt, form->edMreg})
    EXPECT_EQ(e->text(), e == form->edTno ? QStringLiteral("77") : QString())
        << e->objectName().toStdString();
}

TEST_F(MainForm, TabsSwitchPagesKeepTheirInputsAndTheWebPageComesOnFirstShow) {
  Start();
  EXPECT_EQ(form->PC->currentWidget(), form->TabSheet1);
  Type("123");
  Click(kTab2);
  EXPECT_EQ(form->PC->currentWidget(), form->TabSheet2);
  EXPECT_EQ(QApplication::focusWidget(), form->edMno);
  Type("8801");
  Click(kEdMamt);
  Type("5000");
  Screenshot("ecash-page.png");
  Click(kTab1);
  EXPECT_EQ(form->PC->currentWidget(), form->TabSheet1);
  EXPECT_EQ(QApplication::focusWidget(), form->edTno);
  EXPECT_EQ(form->edTno->text(), QStringLiteral("123"));
  EXPECT_EQ(form->edMno->text(), QStringLiteral("8801"));

  EXPECT_EQ(form->WEB, nullptr) << "start-up does not make the web page";
  form->FWebPageUrl = "data:text/html;charset=utf-8,<h1>QOV test page</h1><p>web tab</p>";
  Click(kTab3);
  EXPECT_EQ(form->PC->currentWidget(), form->TabSheet3);
  ASSERT_NE(form->WEB, nullptr);
  EXPECT_EQ(form->WEB->parentWidget(), form->TabSheet3);
  EXPECT_EQ(form->WEB->size(), form->TabSheet3->size());
  QWidget* first = form->WEB;
  Click(kTab1);
  Click(kTab3);
  EXPECT_EQ(form->WEB, first) << "one web view for the life of the form";
  // For the reviewer's eyes only: give the page a moment to render before the screenshot.
  QTest::qWait(1500);
  Screenshot("web-page.png");
}

TEST_F(MainForm, InputChecksOfUseAndCancelInTheirOrder) {
  Start();
  struct Case {
    QPoint button;
    const char* no;
    const char* amount;
    const char* date;
    const char* approval;
    const char* message;  // nullptr: the request goes out
  };
  const Case cases[] = {
      {kUse, "", "", "", "", "이용권NO를 입력하십시요."},
      {kUse, "", "1000", "", "", "이용권NO를 입력하십시요."},
      {kUse, "1", "", "", "", "이용금액을 입력하십시요."},
      {kCancel, "", "1000", "20261201", "77", "이용권NO를 입력하십시요."},
      {kCancel, "1", "", "20261201", "77", "이용금액을 입력하십시요."},
      {kCancel, "1", "1000", "", "77", "원거래일을 입력하십시요."},
      {kCancel, "1", "1000", "20261201", "", "원거래번호를 입력하십시요."},
      {kCancel, "1", "1000", " ", "77", nullptr},  // a blank is input: it goes, padded to 8
  };
  XemoAnswerFields refused;
  refused.resultCode = "1001";
  refused.message = Cp949("거절");
  Answer("9002", refused);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message != nullptr ? c.message : "sent");
    boxes.texts.clear();
    form->edTno->setText(QString::fromLatin1(c.no));
    form->edTamt->setText(QString::fromLatin1(c.amount));
    form->edTdt->setText(QString::fromLatin1(c.date));
    form->edTreg->setText(QString::fromLatin1(c.approval));
    Click(c.button);
    if (c.message != nullptr) {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], Q(c.message));
      EXPECT_EQ(host.Connections(), 0);
    } else {
      EXPECT_TRUE(boxes.texts.empty());
      const std::string sent = Request(0);
      ASSERT_GE(sent.size(), 72u);
      EXPECT_EQ(sent.substr(6, 4), "9002");
      EXPECT_EQ(sent.substr(64, 8), std::string(8, ' '));
      EXPECT_EQ(form->lMsg1->text(), Q("거절"));
    }
  }
}

TEST_F(MainForm, InquiryAndECashCancelGoOutUncheckedFromTheirButtons) {
  Settings("단말기ID=T7\r\n");
  Start();
  XemoAnswerFields inquiry = Approved("조회가 완료되었습니다");
  inquiry.message2 = Cp949("사용 가능한 이용권입니다");
  inquiry.voucherAmount = "000010000";
  Answer("9100", inquiry);
  Type("4321");
  Click(kInquiry);
  EXPECT_EQ(Request(0).substr(0, 11), std::string("\x02XEMO\x1c") + "9100\x1c");
  EXPECT_EQ(form->edTamt->text(), QStringLiteral("10000"));
  EXPECT_EQ(form->lMsg1->text(), Q("사용 가능한 이용권입니다"));

  XemoAnswerFields refused;
  refused.resultCode = "2002";
  refused.message = Cp949("원거래가 없습니다");
  Answer("9302", refused);
  Click(kTab2);
  Click(kEdMdt);
  Type("20261201");
  Click(kEdMreg);
  Type("99");
  Click(kCashCancel);  // number and amount left empty: this button checks nothing
  const std::string sent = Request(1);
  EXPECT_EQ(sent.substr(6, 4), "9302");
  EXPECT_EQ(sent.substr(11, 20), "T7" + std::string(18, ' '));
  EXPECT_EQ(sent.substr(31, 13), std::string(13, ' '));
  EXPECT_EQ(sent.substr(44, 28), "99" + std::string(18, ' ') + "20261201");
  EXPECT_EQ(form->lMSG2->text(), Q("원거래가 없습니다"));
  EXPECT_EQ(form->edMreg->text(), QStringLiteral("99")) << "a refusal keeps the inputs";
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(MainForm, AnAnswerTextWithAPairTheDecoderRefusesIsShownWithReplacements) {
  Start();
  // A2 E8 is a pair glibc's decoder reports only after consuming it.
  struct Case {
    const char* body;
    QString shown;
  };
  const Case cases[] = {
      {"1001\xA2\xE8", QString(2, QChar(0xFFFD))},
      {"0000\xA2\xE8", QString()},  // approved: the inquiry's own message field, empty, follows
  };
  int connection = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string frame = Frame(c.body);
    host.Push({Send("\x05\x05\x05"), ReadFrame(20000),
               Reply([frame](const std::string&) { return frame; }), ReadBytes(2, 20000)});
    form->edTno->setText(QStringLiteral("4321"));
    Click(kInquiry);
    EXPECT_EQ(Request(connection++).substr(6, 4), "9100");
    EXPECT_EQ(form->lMsg1->text(), c.shown);
  }
}

TEST_F(MainForm, VoucherSaleOnTheKeypadPrintsTheReceiptWithTheSettingsOfTheFile) {
  Settings("프린트포트=0\r\n가맹점명=파보라상회\r\n단말기ID=T0042\r\n사업자번호=2208112345\r\n"
           "전화번호=02-555-0101\r\n가맹점주소=서울시 중구 을지로 1\r\n");
  Start();
  EXPECT_TRUE(boxes.texts.empty());
  Answer("9000", Approved("이용권 사용이 승인되었습니다"));
  Click(kEdTno);
  Type("1234567890123");
  Click(kEdTamt);
  Keys({"1", "00", "00"});
  EXPECT_EQ(form->edTamt->text(), QStringLiteral("10000"));
  Click(kUse);

  const std::string sent = Request(0);
  const std::string expected = std::string("\x02XEMO\x1c") + "9000\x1c" + "T0042" +
                               std::string(15, ' ') + "1234567890123" + "000010000" + "2208112345" +
                               "DP01" + "000009091" + "000000909" + "000000000" + "\x03";
  EXPECT_EQ(sent.substr(0, expected.size()), expected);
  const std::string receipt = qov::test::ReadFile(printer);
  EXPECT_EQ(receipt.substr(0, 3), std::string("\x1b@\0", 3));
  for (const char* row :
       {"단말기번호 : T0042\r\n", "이용권번호 : 1234567890123\r\n", "가맹점  명 : 파보라상회\r\n",
        "사업자번호 : 2208112345\r\n", "가맹점전화 : 02-555-0101\r\n", "서울시 중구 을지로 1\r\n",
        "  승인번호 : 2026121500000042\r\n"})
    EXPECT_NE(receipt.find(Cp949(row)), std::string::npos) << row;
  EXPECT_EQ(form->lMsg1->text(), Q("이용권 사용이 승인되었습니다"));
  EXPECT_TRUE(form->edTno->text().isEmpty());
  EXPECT_TRUE(form->edTamt->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), form->edTno);
  EXPECT_TRUE(boxes.texts.empty());
  Screenshot("voucher-page.png");
}

TEST_F(MainForm, PrinterPortThreeWithoutAPortWarnsAtStartAndReceiptsFail) {
  Settings("프린트포트=3\r\n단말기ID=T0042\r\n");
  // COM3 links to nothing.
  ASSERT_EQ(
      ::symlink((tmp.path() + "/no-such-device").c_str(), (tmp.root() + "/ports/COM3").c_str()), 0);
  Start();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], Q("포트오픈오류, 포트번호설정을 ini에서 확인하세요."));
  EXPECT_EQ(form->FPrinterPort, 3);
  EXPECT_EQ(QApplication::focusWidget(), form->edTno) << "the program goes on";

  Answer("9000", Approved("승인"));
  Type("55");
  Click(kEdTamt);
  Type("1000");
  Click(kUse);
  Request(0);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("2026121500000042")))
      << boxes.texts[1].toStdString();
  EXPECT_EQ(qov::test::ReadFile(printer), "") << "nothing goes to LPT1 instead";
}

TEST_F(MainForm, PrinterPortThreeOnASerialLinePrintsThereAndTheCloseAreaClosesIt) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_EQ(::symlink(name, (tmp.root() + "/ports/COM3").c_str()), 0);
  Settings("프린트포트=3\r\n");
  Start();
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_TRUE(form->va.IsOpen());

  Click(kTab2);
  Answer("9300", Approved("결제가 승인되었습니다"));
  Type("8801234567890");
  Click(kEdMamt);
  Type("5000");
  Click(kApprove);
  Request(0);
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.find("\x1bi\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  }
  EXPECT_EQ(got.substr(0, 2), "\x1b@");
  EXPECT_NE(got.find(Cp949("[루루머니 승인]") + "\n"), std::string::npos);
  EXPECT_EQ(form->lMSG2->text(), Q("결제가 승인되었습니다"));
  EXPECT_EQ(qov::test::ReadFile(printer), "");

  Click(kClose);
  EXPECT_FALSE(form->isVisible());
  form.reset();  // the application destroys the closed form: the port goes with it
  // The port is free again: another opener gets it.
  const int again = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(again, 0);
  if (again >= 0) ::close(again);
  ::close(slave);
  ::close(master);
}

TEST_F(MainForm, APrinterPortBelowZeroOpensNothingAndItsReceiptsFailAfterApproval) {
  Settings("프린트포트=-1\r\n");
  Start();
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_FALSE(form->va.IsOpen());
  Answer("9000", Approved("이용권 사용이 승인되었습니다"));
  form->edTno->setText("1234567890123");
  form->edTamt->setText("10000");
  Click(kUse);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_TRUE(boxes.texts[0].startsWith(Q("거래가 승인되었으나"))) << boxes.texts[0].toStdString();
  EXPECT_EQ(qov::test::ReadFile(printer), "");
}

TEST_F(MainForm, MissingSettingsFileGivesTheDefaultsSilently) {
  Start();
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(form->FPrinterPort, 0);
  EXPECT_EQ(form->FTerminalId, "");
  EXPECT_EQ(form->FAppDir, program + "/");
  EXPECT_FALSE(form->va.IsOpen());
}

TEST_F(MainForm, TheFormShowsTheWaitCursorWhileARequestRuns) {
  Start();
  form->FLibraryPath = tmp.path() + "/no-QOVDLL.so";  // the request ends in a message box
  Qt::CursorShape during = Qt::ArrowCursor;
  boxes.onBox = [&] { during = form->cursor().shape(); };
  Click(kInquiry);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], Q("신용모듈오류"));
  EXPECT_EQ(during, Qt::WaitCursor);
  EXPECT_NE(form->cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(boxes.fits, std::vector<bool>{true}) << "a narrow box cuts its title";
}

// Posted after other events for a window: once it arrives, they have been delivered (or
// dropped), as posted events arrive in order.
constexpr QEvent::Type kAfterQueued = static_cast<QEvent::Type>(QEvent::User + 1);
class AfterQueuedSeen : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == kAfterQueued) seen = true;
    return false;
  }
  bool seen = false;
};

TEST_F(MainForm, ATapQueuedWhileARequestRunsDoesNotSendItAgain) {
  Settings("프린트포트=0\r\n");
  Start();
  XemoAnswerFields refused;
  refused.resultCode = "0101";
  refused.message = Cp949("사용할 수 없는 이용권입니다");
  const std::string frame = Frame(XemoAnswerBody("9000", refused));
  QWindow* window = form->windowHandle();
  const QPointF global = window->mapToGlobal(kUse);
  // While the form waits for the server the merchant taps use once more; a refusal keeps the
  // inputs, so a tap run afterwards would send the same sale again.
  host.Push({Send("\x05\x05\x05"), ReadFrame(20000), Reply([&](const std::string&) {
               QCoreApplication::postEvent(
                   window, new QMouseEvent(QEvent::MouseButtonPress, QPointF(kUse), global,
                                           Qt::LeftButton, Qt::LeftButton, {}));
               QCoreApplication::postEvent(
                   window, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(kUse), global,
                                           Qt::LeftButton, Qt::NoButton, {}));
               QCoreApplication::postEvent(window, new QEvent(kAfterQueued));
               return frame;
             }),
             ReadBytes(2, 20000)});
  form->edTno->setText("1234567890123");
  form->edTamt->setText("10000");
  AfterQueuedSeen after;
  window->installEventFilter(&after);
  Click(kUse);
  ASSERT_TRUE(host.WaitFinished(1, 20000));
  // A tap that was acted on would have run its request on this thread before the loop takes
  // the next posted event.
  ASSERT_TRUE(QTest::qWaitFor([&] { return after.seen; }, 10000))
      << "the events posted after the queued tap never arrived";
  window->removeEventFilter(&after);
  EXPECT_EQ(host.Connections(), 1);
  EXPECT_EQ(form->lMsg1->text(), Q("사용할 수 없는 이용권입니다"));
  EXPECT_EQ(form->edTno->text(), "1234567890123");
  EXPECT_TRUE(boxes.texts.empty());
}

}  // namespace
