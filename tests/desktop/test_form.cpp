// The launcher's form driven as a person drives it: pointer clicks at the places of its
// buttons and links (delivered the way a windowing system delivers them), the question boxes
// answered and the open dialog used as they come. Programs it starts are stand-ins on the
// drive folder; other programs' windows live on an Xvfb server; web addresses reach a handler
// in place of the browser; the power-off is replaced, and this program's system bus leads
// nowhere, so nothing here can power the machine off.
#define QTEST_QPA_MOUSE_HANDLING
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/uDesktop.h"
#include "platform/qt/jpeg.h"
#include "platform/qt/translation.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

// Receives the addresses the launcher hands to the desktop's browser.
class UrlSink : public QObject {
  Q_OBJECT

 public:
  // Filled in the order the launcher opens addresses; tests read it by index, so
  // WebPagesGoToTheBrowser expects the site first and the client page second.
  std::vector<QUrl> urls;
 public slots:
  // The name must match the "open" passed to QDesktopServices::setUrlHandler in SetUp, since the
  // handler is called by slot name; being a slot under Q_OBJECT is what lets it be found that way.
  void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

using qov::test::Cp949;
using qov::test::ReadFile;
using Record = qov::test::Standins::Record;

// Builds a QString from a UTF-8 literal; the Korean captions and messages compared against widgets
// and boxes all pass through it.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Answers every message box as it opens (with the next queued answer; Ok for a notice) and
// hands the open dialog to onFileDialog (which cancels it unless told otherwise).
class Dialogs {
 public:
  // A record of one message box taken when the timer first sees it, kept after the box is answered
  // so a test can check it afterwards.
  struct Box {
    QString title, text;
    QMessageBox::Icon icon;
    QStringList buttons;  // the button texts as shown
    // The box's width when it was seen; QuestionAndNoticeBoxesSpeakKoreanAndHoldTheirTitles
    // compares it against titleNeeds.
    int width = 0;
    int titleNeeds = 0;  // the title in the bold title-bar font beside a manager's icon and buttons
  };
  // A 10 ms timer scans the visible top-level widgets. QMessageBox and QFileDialog run nested
  // event loops while open, so the timer still fires while the launcher waits on one, and that is
  // how answers reach it. Each box is clicked in the same tick it is recorded; once closed it is
  // no longer visible, so it is recorded only once.
  Dialogs() {
    timer_.setInterval(10);
    // The lambda captures this; timer_ is a member of the same object, so the connection ends
    // together with the Dialogs.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // topLevelWidgets also returns hidden widgets; the visibility check skips boxes already
      // answered and dialogs not yet shown.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          QStringList buttons;
          for (QAbstractButton* b : box->buttons()) buttons << b->text();
          // The title is measured in a bold copy of the box's font, as a title bar draws it;
          // titleNeeds below adds the room taken by the bar's icon and buttons.
          QFont bold = box->font();
          bold.setBold(true);
          const QFontMetrics title(bold);
          // The icon and three buttons of a title bar, a square of the title's height each, and
          // the gaps and padding of openbox's default theme (eight in all).
          boxes.push_back({box->windowTitle(), box->text(), box->icon(), buttons, box->width(),
                           title.horizontalAdvance(box->windowTitle()) + 8 * title.height()});
          // A box with an Ok button is a notice and is always acknowledged with Ok without
          // touching the queue; only questions consume queued answers.
          QMessageBox::StandardButton answer = QMessageBox::Ok;
          if (box->button(QMessageBox::Ok) == nullptr) {
            // With the queue empty a question is answered No, so an unexpected question sends the
            // launcher down its negative path and does not block the test. Example: answers {Yes}
            // and two questions give Yes, then No.
            answer = answers.empty() ? QMessageBox::No : answers.front();
            if (!answers.empty()) answers.pop_front();
          }
          // button() is null when the box lacks the queued button, e.g. Yes queued for a box
          // without one; the test then fails and the box is closed with done(No) so the launcher's
          // wait on it returns.
          if (QAbstractButton* b = box->button(answer)) {
            b->click();
          } else {
            ADD_FAILURE() << "no such button on " << box->text().toStdString();
            box->done(QMessageBox::No);
          }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
          // Without a handler the dialog is rejected, which the launcher sees as a cancel. A
          // handler may leave the dialog open; it is then called again on every tick until it
          // accepts or rejects.
          if (onFileDialog)
            onFileDialog(dialog);
          else
            dialog->reject();
        }
      }
    });
    // The timer is only served while an event loop turns: during Click's processEvents and inside
    // the nested loops of boxes and dialogs the launcher opens.
    timer_.start();
  }
  // Appended in the order boxes appear; tests clear it between steps that count boxes.
  std::vector<Box> boxes;
  // Consumed from the front, one per question box; notices take none.
  std::deque<QMessageBox::StandardButton> answers;
  std::function<void(QFileDialog*)> onFileDialog;

 private:
  QTimer timer_;
};

// Types the file's full path into the open dialog's name box and, once the dialog has taken
// it as its selection (its file list loads on a thread of its own and may select on its own),
// presses its Open button; until then the next round of the dialog handler tries again.
void Choose(QFileDialog* d, const std::string& path) {
  // The path is compared with selectedFiles as given, so it must be absolute and in the form the
  // dialog reports, or the name is retyped on every tick.
  const QString file = QString::fromStdString(path);
  // First call: the selection differs, so the name is typed and the function returns. On a later
  // tick, once the dialog reports exactly this file as selected, Open is clicked; clicking earlier
  // could open a file the dialog selected on its own.
  if (d->selectedFiles() != QStringList{file}) {
    // fileNameEdit and buttonBox are object names of the children inside Qt's widget-based file
    // dialog; findChild is how the test reaches them.
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(file);
    return;
  }
  auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  QPushButton* open = buttons->button(QDialogButtonBox::Open);
  ASSERT_NE(open, nullptr);
  open->click();
}

// Integer centre of a rectangle given as left, top, width, height; e.g. Centre(256, 120, 105, 113)
// is (256 + 52, 120 + 56) = (308, 176).
QPoint Centre(int left, int top, int w, int h) { return QPoint(left + w / 2, top + h / 2); }
// Places of the controls, as the form describes them.
const QPoint kPos = Centre(256, 120, 105, 113);
// These rectangles are the same ones LayoutAsTheFormDescribesIt expects for the controls, so each
// click lands in a control's middle in form coordinates.
const QPoint kSite = Centre(256, 330, 105, 113);
const QPoint kRadio = Centre(730, 332, 105, 113);
const QPoint kClientPage = Centre(730, 120, 105, 113);
const QPoint kVouchterm = Centre(258, 538, 105, 113);
const QPoint kPower = Centre(730, 541, 105, 113);
const QPoint kMinimise = Centre(51, 36, 70, 69);
// Centre (991, 28); the shown panel (x 847 to 1024, y 0 to 145) covers this point, which
// LayoutAsTheFormDescribesIt checks with childAt.
const QPoint kSettings = Centre(968, 8, 47, 41);
// SpeedButton9 sits at (152, 120) inside Panel1, which starts at x 847 on the form, so its form
// left is 847 + 152 = 999 and its centre is (999 + 11, 120 + 11) = (1010, 131).
const QPoint kPanelClose = Centre(847 + 152, 120, 23, 22);
// The settings links sit on Panel1 at left 0, 175 wide and 13 high; x 847 + 60 falls inside each
// of them and top + 6 is their middle row, e.g. Label1 at top 8 is clicked at (907, 14).
QPoint Link(int top) { return QPoint(847 + 60, top + 6); }
const QPoint kLabel1 = Link(8);
const QPoint kLabel2 = Link(27);
const QPoint kLabel3 = Link(45);
const QPoint kLabel5 = Link(64);
const QPoint kLabel6 = Link(85);

// One Xvfb per suite, but a fresh config folder, drive folder, URL sink, dialog answerer and form
// for each test.
class Form : public ::testing::Test {
 protected:
  // Runs once before the first Form test. QCoreApplication::instance() is dereferenced, so an
  // application must already exist when the suite starts; the translation is loaded into it.
  static void SetUpTestSuite() {
    // Belt and braces: even a power-off that escaped its replacement finds no bus.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qov-test-bus", 1);
    // If the server fails to start, xvfb->ok() is false and the window tests end through
    // QOV_WINDOW_TEST_UNAVAILABLE with its why().
    xvfb = new qov::test::XvfbServer();
    // As the program's main block does.
    ASSERT_TRUE(qov::platform::LoadQtKoreanTranslation(*QCoreApplication::instance()));
  }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }
  // DISPLAY is cleared so a test reaches the Xvfb server only when it calls UseXServer; the
  // program folder's name holds shell syntax so that any start through a shell would leave pwned
  // files behind.
  void SetUp() override {
    config = tmp.path() + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::unsetenv("DISPLAY");
    drive = tmp.root() + "/drive_c";
    ::mkdir(drive.c_str(), 0700);
    // The launcher's folder holds what a shell would act on.
    program = tmp.path() + "/launcher dir; touch pwned $(touch pwned2)";
    ::mkdir(program.c_str(), 0700);
    // The sink is replaced per test; TearDown unregisters the handlers so no handler outlives its
    // sink.
    sink = std::make_unique<UrlSink>();
    QDesktopServices::setUrlHandler(QStringLiteral("http"), sink.get(), "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), sink.get(), "open");
  }
  // The form is destroyed first, before the URL handlers are removed and the environment restored.
  void TearDown() override {
    form.reset();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("DISPLAY");
  }
  // Points DISPLAY at the suite's server and opens a test client there; false when the server
  // never started or the client cannot connect, which callers turn into a skip or a CI failure.
  bool UseXServer() {
    if (!xvfb->ok()) return false;
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    x = std::make_unique<qov::test::XClient>(xvfb->display());
    return x->ok();
  }
  // FProgramFolder and FPowerOff are set after construction but before show; the power-off
  // replacement only counts calls.
  void Start() {
    form = std::make_unique<TForm5>();
    form->FProgramFolder = program;
    form->FPowerOff = [this] { ++powerOffs; };
    form->show();
    // Click delivers to the window handle, which must exist and be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // With QTEST_QPA_MOUSE_HANDLING defined before QTest is included, mouseClick goes through the
  // platform window as a real click would; processEvents then runs the handler, and any boxes it
  // opens are answered by Dialogs inside their own loops.
  void Click(QPoint at) {
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  void OpenPanel() {
    Click(kSettings);
    ASSERT_TRUE(form->Panel1->isVisible());
  }
  // An entry holding only its header; TogglesStartFromTheRunKey shows that the launcher decides by
  // the file's presence, even for empty files.
  void Entry(const std::string& name) {
    ::mkdir(config.c_str(), 0700);
    ::mkdir((config + "/autostart").c_str(), 0700);
    qov::test::WriteFile(config + "/autostart/" + name + ".desktop", "[Desktop Entry]\n");
  }
  std::string EntryPath(const std::string& name) const {
    return config + "/autostart/" + name + ".desktop";
  }
  // Makes drive/<name> and returns its path, keeping the given letter case; "PlumVale" elsewhere
  // shows the launcher finds the folder whatever its case.
  std::string Plumvale(const char* name = "plumvale") {
    const std::string dir = drive + "/" + name;
    ::mkdir(dir.c_str(), 0700);
    return dir;
  }
  // ASSERT_GT in a void helper ends only the helper; the calling test goes on with its next check.
  void ExpectBox(size_t i, const char* title, const char* text, QMessageBox::Icon icon) {
    ASSERT_GT(dialogs.boxes.size(), i);
    EXPECT_EQ(dialogs.boxes[i].title, Q(title));
    EXPECT_EQ(dialogs.boxes[i].text, Q(text));
    EXPECT_EQ(dialogs.boxes[i].icon, icon);
  }
  void ExpectStarted(const Record& r, const std::string& path) {
    EXPECT_EQ(r.exe, path);
    EXPECT_EQ(r.argv, std::vector<std::string>{path});
    EXPECT_TRUE(r.ownSession);
    EXPECT_FALSE(r.childOfCaller);
  }

  static qov::test::XvfbServer* xvfb;
  qov::test::TempRoot tmp;
  // Declared after tmp, and members are built in declaration order, so tmp.path() is ready when
  // the log path is formed.
  qov::test::Standins standins{tmp.path() + "/starts.log"};
  std::string config, drive, program;
  std::unique_ptr<UrlSink> sink;
  std::unique_ptr<qov::test::XClient> x;
  // Its timer runs from the fixture's construction, before Start, so boxes opened while the form
  // is built or shown are answered too.
  Dialogs dialogs;
  std::unique_ptr<TForm5> form;
  int powerOffs = 0;
};
// Set by SetUpTestSuite and cleared by TearDownTestSuite.
qov::test::XvfbServer* Form::xvfb = nullptr;

TEST_F(Form, LayoutAsTheFormDescribesIt) {
  Start();
  EXPECT_EQ(form->geometry(), QRect(0, 0, 1024, 768));
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->AppDir(), program + "/");
  struct Place {
    QWidget* control;
    QRect at;
  } places[] = {
      {form->Image1, {0, 0, 1024, 768}},
      {form->SpeedButton1, {256, 120, 105, 113}},
      {form->SpeedButton2, {256, 330, 105, 113}},
      {form->SpeedButton3, {730, 332, 105, 113}},
      {form->SpeedButton4, {730, 120, 105, 113}},
      {form->SpeedButton10, {258, 538, 105, 113}},
      {form->SpeedButton6, {730, 541, 105, 113}},
      {form->SpeedButton7, {51, 36, 70, 69}},
      {form->SpeedButton8, {968, 8, 47, 41}},
      {form->ListBox1, {376, 120, 345, 201}},
      {form->Panel1, {847, 0, 177, 145}},
      {form->SpeedButton9, {152, 120, 23, 22}},
      // The settings links on Panel1: 175 x 13 at left 0.
      {form->Label1, {0, 8, 175, 13}},
      {form->Label2, {0, 27, 175, 13}},
      {form->Label3, {0, 45, 175, 13}},
      {form->Label5, {0, 64, 175, 13}},
      {form->Label6, {0, 85, 175, 13}},
  };
  // objectName is streamed so a failure names the control.
  for (const Place& p : places)
    EXPECT_EQ(p.control->geometry(), p.at) << p.control->objectName().toStdString();
  // The version label grows with its caption from its place.
  EXPECT_EQ(form->Label4->geometry().topLeft(), QPoint(8, 728));
  // At least as wide as its caption needs, and never narrower than 157.
  EXPECT_GE(form->Label4->width(), 157);
  EXPECT_GE(form->Label4->width(), form->Label4->sizeHint().width());
  EXPECT_FALSE(form->Panel1->isVisible());
  EXPECT_FALSE(form->ListBox1->isVisible());
  EXPECT_EQ(form->Panel1->palette().color(QPalette::Window), QColor(9, 72, 123));
  EXPECT_EQ(form->Label4->text(), Q("ver.2007.0.1.XXX PLUMVALE_X"));
  EXPECT_EQ(form->Label2->text(), Q("단독매장 모드  설정하기>>"));
  EXPECT_EQ(form->Label3->text(), Q("운영자메뉴얼   다운로드>>"));
  EXPECT_EQ(form->Label6->text(), Q("버젼별 이미지  교체하기>>"));
  EXPECT_EQ(form->SpeedButton9->text(), Q("X"));
  EXPECT_FALSE(form->SpeedButton8->icon().isNull());
  EXPECT_EQ(form->SpeedButton1->text(), QString());
  // The background: the stored picture stretched to the client area, not a blank one.
  const QImage shown = form->Image1->pixmap().toImage();
  ASSERT_EQ(shown.size(), QSize(1024, 768));
  // Compares a spot near the bottom left with one inside the POS button's area; a blank or
  // single-coloured background would make them equal.
  EXPECT_NE(shown.pixelColor(20, 700), shown.pixelColor(256 + 52, 120 + 20));

  // Screenshots go under the build folder for a person to look at; no check reads them.
  const std::string shots = QOV_BUILD_DIR "/screenshots";
  QDir().mkpath(QString::fromStdString(shots));
  form->grab().save(QString::fromStdString(shots + "/desktop.png"));
  OpenPanel();
  form->grab().save(QString::fromStdString(shots + "/desktop_panel.png"));
  // The shown panel lies over the settings button.
  QWidget* top = form->childAt(kSettings);
  // childAt returns the deepest widget, so the point may hit Panel1 itself or one of its labels.
  EXPECT_TRUE(top == form->Panel1 || form->Panel1->isAncestorOf(top))
      << top->objectName().toStdString();
}

TEST_F(Form, PanelShownBySettingsButtonAndHiddenByItsX) {
  Start();
  OpenPanel();
  Click(kPanelClose);
  EXPECT_FALSE(form->Panel1->isVisible());
  Click(kSettings);
  EXPECT_TRUE(form->Panel1->isVisible());
}

// The current folder is moved away so a launcher that looked for vouchterm relative to it would
// find nothing there.
TEST_F(Form, VouchtermStartsFromTheLaunchersFolderWhateverTheCurrentFolder) {
  standins.Install(program + "/vouchterm");
  const std::string elsewhere = tmp.path() + "/elsewhere";
  ::mkdir(elsewhere.c_str(), 0700);
  char old[PATH_MAX];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(elsewhere.c_str()), 0);
  Start();
  Click(kVouchterm);
  const std::vector<Record> r = standins.WaitFor(1);
  // Restored before the assertions, since a failing ASSERT returns at once and would leave the
  // process in a folder TempRoot removes.
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_EQ(r.size(), 1u);
  ExpectStarted(r[0], program + "/vouchterm");
  // Nothing of the folder's name was run by a shell.
  for (const std::string& dir : {tmp.path(), elsewhere, program})
    for (const char* f : {"/pwned", "/pwned2"})
      EXPECT_FALSE(qov::test::FileExists(dir + f)) << dir + f;
  // The start asked no question and raised no error.
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form, PosProgramStartsWhenItsWindowIsNotThere) {
  const std::string pos = Plumvale() + "/Plumvale_X.exe";
  standins.Install(pos);
  Start();
  Click(kPos);
  const std::vector<Record> r = standins.WaitFor(1);
  ASSERT_EQ(r.size(), 1u);
  ExpectStarted(r[0], pos);
  EXPECT_TRUE(dialogs.boxes.empty());
}

// Without a window manager, stacking follows creation order: "other", made second, is on top,
// which the ASSERT confirms before the launcher acts.
TEST_F(Form, PosProgramWithItsExactTitleComesToTheFrontAndAnyOtherTitleStartsACopy) {
  if (!UseXServer()) QOV_WINDOW_TEST_UNAVAILABLE("no X server: " << xvfb->why());
  const std::string pos = Plumvale() + "/Plumvale_X.exe";
  standins.Install(pos);
  const xcb_window_t running = x->MakeWindow({"▒PLUMVALE-X▒", ""}, false, 10, 10);
  const xcb_window_t other = x->MakeWindow({"other", ""}, false, 40, 40);
  ASSERT_EQ(x->Stacking().back(), other);
  Start();
  Click(kPos);
  // The window with the exact title is raised and focused, and Settled shows no copy was started.
  EXPECT_EQ(x->Stacking().back(), running);
  EXPECT_EQ(x->Focus(), running);
  EXPECT_TRUE(standins.Settled().empty());

  xcb_destroy_window(x->conn(), running);
  // With the exact title gone, neither a title lacking the shade characters nor one in other
  // letter case counts, so this click starts the program.
  x->MakeWindow({"PLUMVALE-X", ""}, false);
  x->MakeWindow({"▒plumvale-x▒", ""}, false);
  Click(kPos);
  const std::vector<Record> r = standins.WaitFor(1);
  ASSERT_EQ(r.size(), 1u);
  ExpectStarted(r[0], pos);
}

// The radio here is not running, so it starts at once without asking.
TEST_F(Form, RadioNotRunningStartsWithoutAQuestion) {
  // The host's program without ".exe", in a folder of another letter case.
  const std::string radio = Plumvale("PlumVale") + "/Wavehouse";
  standins.Install(radio);
  Start();
  Click(kRadio);
  const std::vector<Record> r = standins.WaitFor(1);
  ASSERT_EQ(r.size(), 1u);
  ExpectStarted(r[0], radio);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form, RadioRunningIsRestartedOnlyWhenTheAnswerIsYes) {
  if (!UseXServer()) QOV_WINDOW_TEST_UNAVAILABLE("no X server: " << xvfb->why());
  const std::string radio = Plumvale() + "/Wavehouse.exe";
  standins.Install(radio);
  // takesDelete is true and the title is WM_NAME only, so the launcher recognises the radio by its
  // legacy title and can close it with a WM_PROTOCOLS message, which this test client receives as
  // the window's owner.
  const xcb_window_t running = x->MakeWindow({"", "WAVEHOUSE"}, true);
  Start();
  dialogs.answers = {QMessageBox::No};
  Click(kRadio);
  ExpectBox(0, "라디오재실행", "라디오가 실행중입니다. 다시 실행하시겠습니까?",
            QMessageBox::Question);
  xcb_client_message_event_t m{};
  // No message within 200 ms shows that answering No did not ask the window to close.
  EXPECT_FALSE(x->NextClientMessage(&m, 200));
  EXPECT_TRUE(standins.Settled().empty());

  dialogs.answers = {QMessageBox::Yes};
  Click(kRadio);
  // The second click asked again; after Yes the window is asked to close and a new copy is
  // started.
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  ASSERT_TRUE(x->NextClientMessage(&m));
  EXPECT_EQ(m.window, running);
  EXPECT_EQ(m.type, x->Atom("WM_PROTOCOLS"));
  EXPECT_EQ(m.data.data32[0], x->Atom("WM_DELETE_WINDOW"));
  const std::vector<Record> r = standins.WaitFor(1);
  ASSERT_EQ(r.size(), 1u);
  ExpectStarted(r[0], radio);
}

TEST_F(Form, WebPagesGoToTheBrowser) {
  Start();
  Click(kSite);
  Click(kClientPage);
  ASSERT_EQ(sink->urls.size(), 2u);
  EXPECT_EQ(sink->urls[0], QUrl(QStringLiteral(QOV_TEST_SITE_URL)));
  const QUrl client = sink->urls[1];
  EXPECT_EQ(client.toString(QUrl::RemovePath | QUrl::RemoveQuery),
            QStringLiteral(QOV_TEST_CLIENT_HOST));
  EXPECT_EQ(client.path(), QStringLiteral("/client/index.jsp"));
  EXPECT_EQ(client.query(), QStringLiteral("cpcode=tnd"));
  EXPECT_TRUE(dialogs.boxes.empty());
}

// The first question is answered No and the second Yes, so exactly one power-off is counted.
TEST_F(Form, PowerOffOnlyAfterYes) {
  Start();
  dialogs.answers = {QMessageBox::No, QMessageBox::Yes};
  Click(kPower);
  ExpectBox(0, "DESKTOP", "종료 하시겠습니까?", QMessageBox::Question);
  EXPECT_EQ(powerOffs, 0);
  Click(kPower);
  EXPECT_EQ(powerOffs, 1);
  EXPECT_EQ(dialogs.boxes.size(), 2u);
  // The replaced power-off leaves the form on screen.
  EXPECT_TRUE(form->isVisible());
}

TEST_F(Form, MinimiseButton) {
  Start();
  Click(kMinimise);
  (void)QTest::qWaitFor([&] { return form->isMinimized(); }, 5000);
  EXPECT_TRUE(form->isMinimized());
}

TEST_F(Form, TogglesStartFromTheRunKey) {
  struct Case {
    std::vector<std::string> entries;
    bool fileInsteadOfFolder;
    int tag1, tag5;
  } cases[] = {
      {{}, false, 0, 0},
      {{"PlumvaleXDesktop"}, false, 1, 0},
      // Only the exact name counts: a value that differs in letter case is not the launcher's.
      {{"plumvalexdesktop", "TAVIK"}, false, 0, 0},
      {{"Tavik", "Other", "PlumvaleXDesktop"}, false, 1, 1},
      {{}, true, 0, 0},
  };
  // Each case gets its own config folder and a freshly built form, since the toggles are checked
  // straight after construction.
  for (const Case& c : cases) {
    qov::test::TempRoot own;
    const std::string cfg = own.path() + "/config";
    ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
    ::mkdir(cfg.c_str(), 0700);
    // autostart as a plain file is a key that does not open: both toggles read off.
    if (c.fileInsteadOfFolder)
      qov::test::WriteFile(cfg + "/autostart", "");
    else
      ::mkdir((cfg + "/autostart").c_str(), 0700);
    for (const std::string& e : c.entries)
      qov::test::WriteFile(cfg + "/autostart/" + e + ".desktop", "");
    // Built without show or Start; only tags and captions are compared.
    TForm5 f;
    EXPECT_EQ(TForm5::Tag(f.Label1), c.tag1);
    EXPECT_EQ(TForm5::Tag(f.Label5), c.tag5);
    EXPECT_EQ(f.Label1->text(),
              c.tag1 ? Q("시작프로그램에 삭제하기>>") : Q("시작프로그램에 등록하기>>"));
    EXPECT_EQ(f.Label5->text(),
              c.tag5 ? Q("IP캡쳐프로그램 삭제하기>>") : Q("IP캡쳐프로그램 등록하기>>"));
  }
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST_F(Form, RegisterThenDeleteEachToggle) {
  struct Toggle {
    QPoint at;
    // A pointer to a TForm5 member, so the same steps run for both labels; (*form).*label picks it
    // on the current form.
    QLabel* TForm5::*label;
    const char* name;
    // As it appears in the entry file, with each backslash doubled; in this C++ literal "\\\\" is
    // two backslash characters.
    const char* data;
    const char* program;  // relative to drive_c
    const char* registerQuestion;
    const char* registerTitle;
    const char* deleteQuestion;
    const char* deleteTitle;
    const char* off;
    const char* on;
  } toggles[] = {
      {kLabel1, &TForm5::Label1, "PlumvaleXDesktop", "C:\\\\plumvale\\\\DeskTop.exe",
       "plumvale/DeskTop.exe", "시작프로그램에 등록하시겠습니까?", "시작프로그램에등록하기",
       "시작프로그램에서 삭제하시겠습니까?", "시작프로그램에삭제하기", "시작프로그램에 등록하기>>",
       "시작프로그램에 삭제하기>>"},
      {kLabel5, &TForm5::Label5, "Tavik", "C:\\\\plumvale\\\\Tavik.exe", "plumvale/Tavik.exe",
       "IP캡쳐프로그램을 등록하시겠습니까?", "IP캡쳐프로그램 등록하기",
       "IP캡쳐프로그램을 삭제하시겠습니까?", "IP캡쳐프로그램 삭제하기", "IP캡쳐프로그램 등록하기>>",
       "IP캡쳐프로그램 삭제하기>>"},
  };
  // The plumvale folder exists but the programs are not installed, so Exec keeps ".exe"; in
  // EntryFileByteForByte the installed program without ".exe" is named instead.
  Plumvale();
  Start();
  OpenPanel();
  for (const Toggle& t : toggles) {
    QLabel* label = (*form).*(t.label);
    dialogs.boxes.clear();
    dialogs.answers = {QMessageBox::Yes};
    Click(t.at);
    // Two boxes per click: the question, then the notice answered with Ok.
    ASSERT_EQ(dialogs.boxes.size(), 2u) << t.name;
    ExpectBox(0, t.registerTitle, t.registerQuestion, QMessageBox::Question);
    ExpectBox(1, "DESKTOP", "등록되었습니다.", QMessageBox::NoIcon);
    // The entry is written byte for byte and the label flips to its delete caption with tag 1.
    EXPECT_EQ(ReadFile(EntryPath(t.name)), std::string("[Desktop Entry]\nType=Application\nName=") +
                                               t.name + "\nExec=\"" + drive + "/" + t.program +
                                               "\"\nX-QOV-RunValue=" + t.data + "\n");
    EXPECT_EQ(TForm5::Tag(label), 1);
    EXPECT_EQ(label->text(), Q(t.on));

    dialogs.boxes.clear();
    dialogs.answers = {QMessageBox::Yes};
    Click(t.at);
    ASSERT_EQ(dialogs.boxes.size(), 2u) << t.name;
    ExpectBox(0, t.deleteTitle, t.deleteQuestion, QMessageBox::Question);
    ExpectBox(1, "DESKTOP", "삭제되었습니다.", QMessageBox::NoIcon);
    // Deleting removes the file and flips the label back to tag 0 and its register caption.
    EXPECT_FALSE(qov::test::FileExists(EntryPath(t.name)));
    EXPECT_EQ(TForm5::Tag(label), 0);
    EXPECT_EQ(label->text(), Q(t.off));
  }
}

TEST_F(Form, AnsweringNoChangesNothing) {
  const std::string dir = Plumvale();
  Entry("Tavik");  // so that Label5 offers to delete
  Start();
  OpenPanel();
  ASSERT_EQ(TForm5::Tag(form->Label5), 1);
  // Each click gets one No: one box each, and nothing is written, deleted or opened.
  for (QPoint at : {kLabel1, kLabel5, kLabel2, kLabel3}) {
    dialogs.boxes.clear();
    dialogs.answers = {QMessageBox::No};
    Click(at);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
  }
  EXPECT_EQ(TForm5::Tag(form->Label1), 0);
  EXPECT_EQ(TForm5::Tag(form->Label5), 1);
  EXPECT_FALSE(qov::test::FileExists(EntryPath("PlumvaleXDesktop")));
  EXPECT_TRUE(qov::test::FileExists(EntryPath("Tavik")));
  // The plumvale folder stays empty: answering No to Label2 wrote neither TENDRO.ini nor
  // servers.ini.
  EXPECT_TRUE(QDir(QString::fromStdString(dir)).isEmpty());
  EXPECT_TRUE(sink->urls.empty());
}

TEST_F(Form, ToggleFailures) {
  // A value of the launcher's name in other letters that cannot be replaced (a folder): the
  // write fails with the class library's message and the toggle stays.
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/autostart").c_str(), 0700);
  ::mkdir(EntryPath("plumvalexdesktop").c_str(), 0700);
  // The capture program's entry cannot be removed (a folder with something in it).
  ::mkdir(EntryPath("Tavik").c_str(), 0700);
  qov::test::WriteFile(EntryPath("Tavik") + "/keep", "");
  Start();
  OpenPanel();
  // Label1 starts off because the lowercase folder is not the launcher's exact name; Label5 starts
  // on because a Tavik entry exists, though as a folder.
  ASSERT_EQ(TForm5::Tag(form->Label1), 0);
  ASSERT_EQ(TForm5::Tag(form->Label5), 1);
  // One Yes per question; the error boxes that follow carry Ok and take no answer.
  dialogs.answers = {QMessageBox::Yes, QMessageBox::Yes};
  Click(kLabel1);
  Click(kLabel5);
  // Each click shows its question and then an error, four boxes in all.
  ASSERT_EQ(dialogs.boxes.size(), 4u);
  ExpectBox(1, "DESKTOP", "Failed to set data for 'PlumvaleXDesktop'", QMessageBox::Critical);
  ExpectBox(3, "DESKTOP", "Failed to delete 'Tavik'", QMessageBox::Critical);
  EXPECT_EQ(TForm5::Tag(form->Label1), 0);
  EXPECT_EQ(TForm5::Tag(form->Label5), 1);
  EXPECT_EQ(form->Label5->text(), Q("IP캡쳐프로그램 삭제하기>>"));
  EXPECT_TRUE(qov::test::FileExists(EntryPath("Tavik") + "/keep"));

  // A value that went away meanwhile: nothing happens and nothing is said.
  ::unlink((EntryPath("Tavik") + "/keep").c_str());
  ::rmdir(EntryPath("Tavik").c_str());
  dialogs.boxes.clear();
  dialogs.answers = {QMessageBox::Yes};
  Click(kLabel5);
  // After the entry was removed behind the launcher's back, Label5 still offers deletion; the
  // click asks once and then shows nothing more.
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(TForm5::Tag(form->Label5), 1);

  // A key that does not open: the handler ends after the question without a word.
  ::rmdir(EntryPath("plumvalexdesktop").c_str());
  ::rmdir((config + "/autostart").c_str());
  // autostart is now a plain file, so the key does not open.
  qov::test::WriteFile(config + "/autostart", "");
  dialogs.boxes.clear();
  dialogs.answers = {QMessageBox::Yes};
  Click(kLabel1);
  // Only the question appears; no notice and no error follow.
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(TForm5::Tag(form->Label1), 0);
}

TEST_F(Form, SingleStoreDefaults) {
  const std::string dir = Plumvale();
  // CP949 text with CRLF line ends, as the POS installation keeps it.
  qov::test::WriteFile(
      dir + "/TENDRO.ini",
      Cp949("[TENDRO]\r\nShopName=맛집\r\nHostIP=10.0.0.9\r\n[PRN]\r\nPort=3\r\n"));
  Start();
  OpenPanel();
  dialogs.answers = {QMessageBox::Yes};
  Click(kLabel2);
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  ExpectBox(0, "단독모드", "단독모드로 기본설정을 등록하시겠습니까?", QMessageBox::Question);
  ExpectBox(1, "DESKTOP", "단독모드로 설정되었습니다. 시작프로그램에서 Radio아이콘을 삭제하십시요.",
            QMessageBox::NoIcon);
  // HostIP is replaced where it stands, the new keys follow it at the end of the [TENDRO] section
  // before [PRN], ShopName and [PRN] are untouched, and the file stays CP949 with CRLF.
  EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"),
            Cp949("[TENDRO]\r\nShopName=맛집\r\nHostIP=127.0.0.1\r\nNotCommSvr=1\r\nCommSvrPrtOnly="
                  "0\r\nuseKitComm=0\r\n"
                  "kitCommIP1=\r\nkitCommIP2=\r\nkitCommIP3=\r\nkitCommIP4=\r\nkitCommIP5=\r\n"
                  "kitCommIP6=\r\nkitCommIP7=\r\nkitCommIP8=\r\nkitCommIP9=\r\nkitCommIP10=\r\n["
                  "PRN]\r\nPort=3\r\n"));
  // servers.ini is written beside it with the local address.
  EXPECT_EQ(ReadFile(dir + "/servers.ini"), "[POS]\r\naddress=127.0.0.1\r\n");
}

TEST_F(Form, SingleStoreDefaultsWithoutTheFolder) {
  Start();
  OpenPanel();
  dialogs.answers = {QMessageBox::Yes};
  Click(kLabel2);
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  // The error names the Windows path; the write fails because drive_c has no plumvale folder.
  ExpectBox(1, "DESKTOP", "Unable to write to C:\\plumvale\\TENDRO.ini", QMessageBox::Critical);
  // Nothing was created on the drive, not even the folder.
  EXPECT_TRUE(QDir(QString::fromStdString(drive)).isEmpty());
}

TEST_F(Form, OperatorManual) {
  Start();
  OpenPanel();
  dialogs.answers = {QMessageBox::Yes};
  Click(kLabel3);
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  ExpectBox(0, "다운로드", "운영자메뉴얼을 다운로드하시겠습니까?", QMessageBox::Question);
  ExpectBox(1, "DESKTOP", "파워포인트 뷰어를 설치 후 볼수있습니다.", QMessageBox::NoIcon);
  ASSERT_EQ(sink->urls.size(), 1u);
  const QUrl manual = sink->urls[0];
  // RemovePath leaves scheme and host, compared with the maker's host set for the build.
  EXPECT_EQ(manual.toString(QUrl::RemovePath), QStringLiteral(QOV_TEST_MAKER_HOST));
  EXPECT_EQ(manual.path(), Q("/support/운영자메뉴얼.ppt"));
}

TEST_F(Form, BackgroundPictureChosenInTheOpenDialog) {
  const std::string dir = Plumvale();
  const std::string images = dir + "/image";
  ::mkdir(images.c_str(), 0700);
  QImage red(320, 240, QImage::Format_RGB888);
  red.fill(QColor(220, 20, 20));
  qov::test::WriteFile(images + "/red.jpg", qov::platform::EncodeJpeg(red).toStdString());
  // Smaller than the form and of another format, so the later size check shows every picture is
  // stretched to 1024 x 768.
  QImage blue(64, 48, QImage::Format_RGB32);
  blue.fill(QColor(20, 20, 220));
  ASSERT_TRUE(blue.save(QString::fromStdString(images + "/blue.bmp"), "BMP"));
  // A .jpg name with contents that are not a JPEG is refused on loading; anim.gif below is refused
  // by its extension alone.
  qov::test::WriteFile(images + "/broken.jpg", "not a picture");
  qov::test::WriteFile(images + "/anim.gif", "GIF89a");
  qov::test::WriteFile(dir + "/TENDRO.ini", "[TENDRO]\r\nHostIP=127.0.0.1\r\n");
  Start();
  OpenPanel();
  // Samples the middle of the 1024 x 768 background.
  const auto centre = [&] { return form->Image1->pixmap().toImage().pixelColor(512, 384); };
  const QColor original = centre();

  // Cancelled: nothing written, nothing shown. The dialog opens in the drive's image folder.
  QString folder;
  dialogs.onFileDialog = [&](QFileDialog* d) {
    folder = d->directory().absolutePath();
    d->reject();
  };
  Click(kLabel6);
  EXPECT_EQ(folder.toStdString(), images);
  EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"), "[TENDRO]\r\nHostIP=127.0.0.1\r\n");
  EXPECT_EQ(centre(), original);

  // Captured by reference, so each pass of the loops below chooses its own file.
  std::string choose;
  dialogs.onFileDialog = [&](QFileDialog* d) { Choose(d, choose); };
  // Pictures that do not load: the error box, nothing written, the background as it was.
  struct Bad {
    const char* file;
    const char* message;
  } bad[] = {{"anim.gif",
              "그림 파일의 확장자(.gif)를 알 수 없습니다. JPG, JPEG, BMP, ICO 파일을 고르십시오."},
             {"broken.jpg", nullptr}};
  for (const Bad& b : bad) {
    dialogs.boxes.clear();
    choose = images + "/" + b.file;
    Click(kLabel6);
    ASSERT_EQ(dialogs.boxes.size(), 1u) << b.file;
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Critical);
    if (b.message)
      EXPECT_EQ(dialogs.boxes[0].text, Q(b.message));
    else
      EXPECT_EQ(dialogs.boxes[0].text, Q("그림을 불러올 수 없습니다: ") +
                                           QString::fromStdString(choose) +
                                           Q(" (JPEG 그림으로 읽을 수 없습니다)"));
    EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"), "[TENDRO]\r\nHostIP=127.0.0.1\r\n");
    EXPECT_EQ(centre(), original);
  }

  struct Good {
    const char* file;
    QColor colour;
  } good[] = {{"red.jpg", QColor(220, 20, 20)}, {"blue.bmp", QColor(20, 20, 220)}};
  for (const Good& g : good) {
    dialogs.boxes.clear();
    choose = images + "/" + g.file;
    Click(kLabel6);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The path as the POS installation names it, in the file's own letters.
    EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"),
              std::string("[TENDRO]\r\nHostIP=127.0.0.1\r\nDesktop=C:\\plumvale\\image\\") +
                  g.file + "\r\n");
    const QColor shown = centre();
    // A tolerance of 12 per channel leaves room for JPEG's loss on the red picture.
    EXPECT_NEAR(shown.red(), g.colour.red(), 12) << g.file;
    EXPECT_NEAR(shown.green(), g.colour.green(), 12) << g.file;
    EXPECT_NEAR(shown.blue(), g.colour.blue(), 12) << g.file;
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(1024, 768));
  }
}

TEST_F(Form, OpenDialogFindsItsFolderAsItIsWhenItOpens) {
  // The picture folder is made after the launcher started, in letters of its own.
  Start();
  OpenPanel();
  // The folder is made after Start and in other letters than Plumvale's default, so the dialog
  // must look it up when it opens.
  const std::string images = Plumvale("PlumVale") + "/Image";
  ::mkdir(images.c_str(), 0700);
  QString folder;
  dialogs.onFileDialog = [&](QFileDialog* d) {
    folder = d->directory().absolutePath();
    d->reject();
  };
  Click(kLabel6);
  EXPECT_EQ(folder.toStdString(), images);

  // Once a file was chosen, the dialog opens where that file lies.
  const std::string elsewhere = tmp.path() + "/elsewhere";
  ::mkdir(elsewhere.c_str(), 0700);
  QImage red(16, 16, QImage::Format_RGB888);
  red.fill(Qt::red);
  qov::test::WriteFile(elsewhere + "/red.jpg", qov::platform::EncodeJpeg(red).toStdString());
  dialogs.onFileDialog = [&](QFileDialog* d) { Choose(d, elsewhere + "/red.jpg"); };
  Click(kLabel6);
  dialogs.onFileDialog = [&](QFileDialog* d) {
    folder = d->directory().absolutePath();
    d->reject();
  };
  Click(kLabel6);
  // After a file from another folder was chosen, the next opening starts in that folder.
  EXPECT_EQ(folder.toStdString(), elsewhere);
}

TEST_F(Form, ThePictureDialogDeletesRenamesAndMakesNothing) {
  const std::string images = Plumvale() + "/image";
  ::mkdir(images.c_str(), 0700);
  QImage red(16, 16, QImage::Format_RGB888);
  red.fill(Qt::red);
  const std::string file = images + "/red.jpg";
  qov::test::WriteFile(file, qov::platform::EncodeJpeg(red).toStdString());
  Start();
  OpenPanel();
  // Every way the dialog has to change a file is tried on the listed picture as a person would:
  // each action its context menu offers enabled, the new-folder button when it shows enabled,
  // and the Delete key. A delete that asks is answered yes.
  dialogs.answers = {QMessageBox::Yes, QMessageBox::Yes};
  // Object names of the actions in the file dialog's context menu that would change files.
  const std::vector<std::string> changing = {"qt_delete_action", "qt_rename_action",
                                             "qt_new_folder_action"};
  std::vector<std::string> offered;
  bool tried = false, editable = false, inside = false;
  dialogs.onFileDialog = [&](QFileDialog* d) {
    // A menu or a delete's question runs a loop of its own, in which this handler comes again.
    if (inside) return;
    auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // The folder is listed on a thread of the dialog's own: the picture must be there first.
    QModelIndex picture;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
      const QModelIndex at = list->model()->index(row, 0, list->rootIndex());
      if (at.data().toString() == QLatin1String("red.jpg")) picture = at;
    }
    // Not listed yet: the next tick looks again.
    if (!picture.isValid()) return;
    inside = true;
    // The tries run from a timer of their own, so that this handler's timer answers the boxes
    // they open.
    QTimer::singleShot(0, d, [&, d, list, picture = QPersistentModelIndex(picture)] {
      list->setCurrentIndex(picture);
      editable = (list->model()->flags(picture) & Qt::ItemIsEditable) != 0;
      // The context menu on the picture: its enabled actions are read, and it closes.
      std::vector<QAction*> menu;
      // Queued before the context-menu event is sent; it runs inside the menu's own loop, reads
      // its enabled actions and closes it, so sendEvent returns.
      QTimer::singleShot(0, [&menu] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
          for (QAction* a : popup->actions())
            if (a->isEnabled() && !a->isSeparator()) menu.push_back(a);
          popup->close();
        }
      });
      const QPoint at = list->visualRect(picture).center();
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &event);
      // Each changing action that was offered is triggered anyway; offering it at all is reported
      // as a failure after the dialog closes.
      for (QAction* a : menu) {
        const std::string name = a->objectName().toStdString();
        if (std::find(changing.begin(), changing.end(), name) == changing.end()) continue;
        offered.push_back(name);
        list->setCurrentIndex(picture);
        a->trigger();
      }
      auto* button = d->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
      ASSERT_NE(button, nullptr);
      if (button->isVisible() && button->isEnabled()) {
        offered.push_back("newFolderButton");
        button->click();
      }
      list->setCurrentIndex(picture);
      list->setFocus();
      QTest::keyClick(list, Qt::Key_Delete);
      tried = true;
      // Ends the dialog's loop, so the launcher's click handler returns.
      d->reject();
    });
  };
  Click(kLabel6);
  ASSERT_TRUE(tried) << "the dialog never listed the picture";
  for (const std::string& way : offered) ADD_FAILURE() << way << " is offered";
  EXPECT_FALSE(editable) << "the picture's name can be edited in the list";
  // The streamed message is only built when the expectation fails, so boxes[0] is read only when a
  // box exists.
  EXPECT_TRUE(dialogs.boxes.empty()) << "a box asked: " << dialogs.boxes[0].text.toStdString();
  EXPECT_EQ(::access(file.c_str(), F_OK), 0) << "the picture was deleted";
  const QStringList left =
      QDir(QString::fromStdString(images)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  // Only red.jpg remains: nothing was deleted, renamed or made.
  EXPECT_EQ(left.join(QStringLiteral(", ")).toStdString(), "red.jpg") << "the folder was changed";
}

TEST_F(Form, BackgroundPictureWhoseEntryCannotBeWritten) {
  // No C:\plumvale folder: the settings file cannot be written, so the picture is not shown.
  const std::string images = tmp.path() + "/pictures";
  ::mkdir(images.c_str(), 0700);
  QImage red(32, 32, QImage::Format_RGB888);
  red.fill(Qt::red);
  qov::test::WriteFile(images + "/red.jpg", qov::platform::EncodeJpeg(red).toStdString());
  Start();
  OpenPanel();
  const QColor original = form->Image1->pixmap().toImage().pixelColor(512, 384);
  dialogs.onFileDialog = [&](QFileDialog* d) { Choose(d, images + "/red.jpg"); };
  Click(kLabel6);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  // The error names the settings path; the picture is not shown because its entry could not be
  // written.
  ExpectBox(0, "DESKTOP", "Unable to write to C:\\PlumVale\\tendro.ini", QMessageBox::Critical);
  EXPECT_EQ(form->Image1->pixmap().toImage().pixelColor(512, 384), original);
}

TEST_F(Form, PictureNameTypedAndTakenWithReturnWhileTheNameListShows) {
  const std::string dir = Plumvale();
  const std::string images = dir + "/image";
  ::mkdir(images.c_str(), 0700);
  QImage red(32, 24, QImage::Format_RGB888);
  red.fill(QColor(220, 20, 20));
  qov::test::WriteFile(images + "/red.jpg", qov::platform::EncodeJpeg(red).toStdString());
  QImage blue(32, 24, QImage::Format_RGB32);
  blue.fill(QColor(20, 20, 220));
  ASSERT_TRUE(blue.save(QString::fromStdString(images + "/blue.bmp"), "BMP"));
  qov::test::WriteFile(dir + "/TENDRO.ini", "[TENDRO]\r\n");
  Start();
  OpenPanel();

  // Each opening: the name box as it opens, then the name typed key by key; Return goes in
  // only once the file-name completer shows its list.
  struct Opening {
    QString nameAtOpen;
    bool returned = false;
  };
  std::vector<Opening> openings;
  std::string typing;
  // Counts 10 ms ticks, so 3000 is about 30 s of waiting for the completer's list.
  int waited = 0;
  dialogs.onFileDialog = [&](QFileDialog* d) {
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // No opening yet, or the last one is done: this is a new opening, so the name box is read as
    // it opened and the name is typed.
    if (openings.empty() || openings.back().returned) {
      openings.push_back({name->text()});
      waited = 0;
      name->setFocus();
      // Typed key by key so the file-name completer pops up its list as it would for a person.
      QTest::keyClicks(name, QString::fromStdString(typing));
      return;
    }
    QCompleter* completer = name->completer();
    ASSERT_NE(completer, nullptr);
    // Return is sent to the completer's list, so it is taken while the list shows.
    if (completer->popup()->isVisible()) {
      openings.back().returned = true;
      QTest::keyClick(completer->popup(), Qt::Key_Return);
    } else if (++waited > 3000) {
      ADD_FAILURE() << "the name list never showed for " << typing;
      d->reject();
      openings.back().returned = true;
    }
  };

  struct Choice {
    const char* file;
    QColor colour;
  } choices[] = {{"red.jpg", QColor(220, 20, 20)}, {"blue.bmp", QColor(20, 20, 220)}};
  for (const Choice& c : choices) {
    const size_t before = openings.size();
    typing = c.file;
    Click(kLabel6);
    // The dialog opened again, with an empty name box, and took the typed name.
    ASSERT_EQ(openings.size(), before + 1) << c.file;
    // The name box opens empty even after an earlier choice.
    EXPECT_EQ(openings.back().nameAtOpen, QString()) << c.file;
    EXPECT_TRUE(dialogs.boxes.empty()) << c.file;
    EXPECT_EQ(ReadFile(dir + "/TENDRO.ini"),
              std::string("[TENDRO]\r\nDesktop=C:\\plumvale\\image\\") + c.file + "\r\n");
    const QColor shown = form->Image1->pixmap().toImage().pixelColor(512, 384);
    EXPECT_NEAR(shown.red(), c.colour.red(), 12) << c.file;
    EXPECT_NEAR(shown.blue(), c.colour.blue(), 12) << c.file;
    // Nothing is left holding the pointer.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.file;
  }
}

TEST_F(Form, QuestionAndNoticeBoxesSpeakKoreanAndHoldTheirTitles) {
  Plumvale();
  Start();
  OpenPanel();
  // The power question is answered No and the register question Yes, so three boxes appear: two
  // questions and one notice.
  dialogs.answers = {QMessageBox::No, QMessageBox::Yes};
  Click(kPower);
  Click(kLabel1);  // the register question, then its notice
  ASSERT_EQ(dialogs.boxes.size(), 3u);
  ExpectBox(2, "DESKTOP", "등록되었습니다.", QMessageBox::NoIcon);
  // Korean Yes and No with their mnemonics; both lists are sorted because the button order follows
  // the style's layout.
  const QStringList yesNo{Q("예(&Y)"), Q("아니요(&N)")};
  for (size_t i : {0, 1}) {
    QStringList shown = dialogs.boxes[i].buttons;
    shown.sort();
    QStringList expected = yesNo;
    expected.sort();
    EXPECT_EQ(shown, expected) << dialogs.boxes[i].text.toStdString();
  }
  EXPECT_EQ(dialogs.boxes[2].buttons, QStringList{Q("확인")});
  // Each box is at least as wide as its title needs in the title bar.
  for (const Dialogs::Box& b : dialogs.boxes)
    EXPECT_GE(b.width, b.titleNeeds) << b.title.toStdString() << ": " << b.text.toStdString();
}

TEST_F(Form, ThePictureDialogSpeaksKorean) {
  Start();
  OpenPanel();
  std::map<std::string, QString> shown;
  dialogs.onFileDialog = [&](QFileDialog* d) {
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto* l = d->findChild<QLabel*>(QLatin1String(name))) shown[name] = l->text();
    auto* buttons = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (buttons != nullptr) {
      if (QPushButton* b = buttons->button(QDialogButtonBox::Open)) shown["open"] = b->text();
      if (QPushButton* b = buttons->button(QDialogButtonBox::Cancel)) shown["cancel"] = b->text();
    }
    shown["title"] = d->windowTitle();
    d->reject();
  };
  Click(kLabel6);
  const std::map<std::string, QString> expected = {{"lookInLabel", Q("다음에서 찾기:")},
                                                   {"fileNameLabel", Q("파일 이름(&N):")},
                                                   {"fileTypeLabel", Q("파일 형식:")},
                                                   {"open", Q("열기(&O)")},
                                                   {"cancel", Q("취소")},
                                                   {"title", Q("열기")}};
  // The look-in, name and type labels, both buttons and the title are all in Korean.
  EXPECT_EQ(shown, expected);
}

}  // namespace

#include "test_form.moc"
