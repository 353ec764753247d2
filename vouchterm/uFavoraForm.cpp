// TfmMain as a form: the header with its picture tabs and close area, the three pages without
// tabs, the transparent transaction and keypad buttons over the page pictures, focus tracking,
// the settings file, the receipt printer port and the web page.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/library.h"
#include "platform/paths.h"
#include "platform/qt/keys.h"
#include "vouchterm/FormGeometry.h"
#include "vouchterm/ImageButton.h"
#include "vouchterm/QtText.h"
#include "vouchterm/core/FormSettings.h"
#include "vouchterm/core/HostCall.h"
#include "vouchterm/uFavora.h"
#include "vouchterm/web/WebPage.h"

#ifndef QOV_WEB_PAGE_URL
#define QOV_WEB_PAGE_URL "http://127.0.0.1:19977/"
#endif

namespace vt = qov::vouchterm;
namespace geo = vouchterm::geometry;

namespace {

// The form's fixed-pitch Korean font; the design names a Windows font that Linux lacks.
constexpr char kFormFont[] = "NanumGothicCoding";
const QColor kPageColour(233, 238, 244);  // the page pictures' own background

QFont FormFont(int pixels) {
  QFont f(QString::fromLatin1(kFormFont));
  f.setPixelSize(pixels);
  f.setStyleHint(QFont::TypeWriter);
  return f;
}

QRect R(const geo::Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

// The pictures, decoded when the program was built (see CMakeLists.txt): each is its width and
// height, then its rows of Format_RGB32 pixels; the table ends with a null pair.
struct HeldPicture {
  const char* name;
  const unsigned char* data;
};
extern "C" const HeldPicture kVouchtermPictures[];

// A picture held in the program, shown from the program's own read-only pages: nothing is
// decoded, copied or converted before it is drawn.
QImage Picture(const char* name) {
  for (const HeldPicture* p = kVouchtermPictures; p->name != nullptr; ++p) {
    if (std::strcmp(p->name, name) != 0) continue;
    uint32_t size[2];
    std::memcpy(size, p->data, sizeof size);
    const int width = static_cast<int>(size[0]);
    return QImage(p->data + sizeof size, width, static_cast<int>(size[1]), width * 4,
                  QImage::Format_RGB32);
  }
  return QImage();
}

QLabel* PictureControl(QWidget* parent, const char* name, const QImage& picture, const QRect& at) {
  auto* image = new QLabel(parent);
  image->setObjectName(QLatin1String(name));
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The pixmap shares the picture's pixels rather than copying them.
  if (!picture.isNull()) image->setPixmap(QPixmap::fromImage(picture, Qt::NoFormatConversion));
  image->setGeometry(at);
  return image;
}

// A button that draws nothing but a press: a rounded shade of black at 48/255 over the page
// picture, as a style sheet "background: rgba(0, 0, 0, 48); border-radius: 7px" would draw
// it. Drawn by hand, since 29 buttons with a style sheet each cost the form's start more than
// all its pictures.
class PressShadeButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!isDown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 48));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
  }
};

// A flat button without caption that never takes the focus, so that the synthetic keys reach
// the edit the user last entered; the page picture shows the button, a press darkens it.
QPushButton* SpeedButton(QWidget* parent, const QString& name, const QRect& at) {
  auto* b = new PressShadeButton(parent);
  b->setObjectName(name);
  b->setFlat(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoDefault(false);
  b->setGeometry(at);
  return b;
}

void TabButton(TImageButton* b, const char* name, const geo::Rect& at, const QImage& up,
               const QImage& down) {
  b->setObjectName(QLatin1String(name));
  b->setGeometry(R(at));
  b->SetAutoSize(true);
  // As the form loads it: enabled, then the picture on show, then the stored pictures.
  b->SetEnabled(true);
  b->SetPicture(up);
  b->SetPictureDown(down);
  b->SetPictureOver(down);
  b->SetPictureUp(up);
}

// An edit of a page, made in the page's font (see PageWidget).
QLineEdit* Edit(QWidget* page, const char* name, const geo::Rect& at) {
  auto* e = new QLineEdit(page);
  e->setObjectName(QLatin1String(name));
  e->setFrame(false);
  e->setFont(FormFont(19));
  e->setGeometry(R(at));
  e->setTextMargins(0, 0, 0, 0);
  // No length limit: the line edit would otherwise cut a long paste silently at 32767.
  e->setMaxLength(std::numeric_limits<int>::max());
  return e;
}

QLabel* MessageLabel(QWidget* page, const char* name) {
  auto* l = new QLabel(page);
  l->setObjectName(QLatin1String(name));
  l->setFont(FormFont(16));
  l->setText(QStringLiteral(" "));
  // The server's and the library's texts are shown as they came, never read as markup.
  l->setTextFormat(Qt::PlainText);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, Qt::red);
  l->setPalette(pal);
  // The label grows with its text up to the right end of the message strip.
  l->setGeometry(geo::kMessageLeft, geo::kMessageTop,
                 geo::kBackgroundWidth - 36 - geo::kMessageLeft, 22);
  return l;
}

// A page of the stack. A page with controls holds the edits' font before they are made, so
// that each edit lays out its text in that font from the start: an edit made with the
// application's font would match and set up that font too, which costs more than the rest of
// the edit.
QWidget* PageWidget(QStackedWidget* pc, const char* name, bool controls) {
  auto* page = new QWidget(pc);
  page->setObjectName(QLatin1String(name));
  if (controls) page->setFont(FormFont(19));
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, kPageColour);
  page->setPalette(pal);
  page->setAutoFillBackground(true);
  pc->addWidget(page);
  return page;
}

// While the edits are made, the application's font is theirs: an edit lays out its empty text
// in the application's font before it takes its own, and matching and setting up that second
// font would cost more than the edits themselves. The font in force before comes back after.
class EditFontWhileMaking {
 public:
  EditFontWhileMaking() : saved_(QApplication::font()) { QApplication::setFont(FormFont(19)); }
  ~EditFontWhileMaking() { QApplication::setFont(saved_); }
  EditFontWhileMaking(const EditFontWhileMaking&) = delete;
  EditFontWhileMaking& operator=(const EditFontWhileMaking&) = delete;

 private:
  QFont saved_;
};

// The wait cursor over the form while a request blocks it; the message boxes a request may
// show keep their own arrow.
class WaitCursor {
 public:
  explicit WaitCursor(QWidget* form) : form_(form) { form_->setCursor(Qt::WaitCursor); }
  ~WaitCursor() { form_->unsetCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  QWidget* form_;
};

// The names of the keypad keys on each page, in the grid's order.
constexpr const char* kVoucherKeyNames[12] = {"SpeedButton9",  "SpeedButton10", "SpeedButton11",
                                              "SpeedButton12", "SpeedButton13", "SpeedButton14",
                                              "SpeedButton15", "SpeedButton16", "SpeedButton26",
                                              "SpeedButton27", "SpeedButton28", "SpeedButton29"};
constexpr const char* kCashKeyNames[12] = {"SpeedButton4",  "SpeedButton7",  "SpeedButton8",
                                           "SpeedButton19", "SpeedButton18", "SpeedButton17",
                                           "SpeedButton20", "SpeedButton21", "SpeedButton22",
                                           "SpeedButton25", "SpeedButton24", "SpeedButton23"};

}  // namespace

void TfmMain::CreateForm() {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("vouchterm"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFont(FormFont(13));
  resize(geo::kFormWidth, geo::kFormHeight);
  // The window system takes a position as the program's own only when it is set before the
  // window exists; FormShow's move comes too late for that, and a window manager would place
  // the form itself on a screen larger than the form.
  move(0, 0);
  FProgramFolder = vt::ProgramFolder();
  FWebModulePath = FProgramFolder + "/vouchterm_web.so";
  FWebPageUrl = QOV_WEB_PAGE_URL;

  // Header.
  Image1 = PictureControl(this, "Image1", Picture("header.jpg"), R(geo::kImage1));
  ImageButton1 = new TImageButton(this);
  TabButton(ImageButton1, "ImageButton1", geo::kImageButton1, Picture("tab_voucher_up.jpg"),
            Picture("tab_voucher_down.jpg"));
  ImageButton2 = new TImageButton(this);
  TabButton(ImageButton2, "ImageButton2", geo::kImageButton2, Picture("tab_cash_up.jpg"),
            Picture("tab_cash_down.jpg"));
  ImageButton3 = new TImageButton(this);
  const QImage web = Picture("tab_web.jpg");
  TabButton(ImageButton3, "ImageButton3", geo::kImageButton3, web, web);
  Image4 = PictureControl(this, "Image4", QImage(), R(geo::kImage4));
  Image4->installEventFilter(this);
  connect(ImageButton1, &TImageButton::OnClick, this, &TfmMain::ImageButton1Click);
  connect(ImageButton2, &TImageButton::OnClick, this, &TfmMain::ImageButton2Click);
  connect(ImageButton3, &TImageButton::OnClick, this, &TfmMain::ImageButton3Click);

  // Pages.
  PC = new QStackedWidget(this);
  PC->setObjectName(QStringLiteral("PC"));
  PC->setGeometry(R(geo::kPageArea));
  TabSheet1 = PageWidget(PC, "TabSheet1", true);
  TabSheet2 = PageWidget(PC, "TabSheet2", true);
  TabSheet3 = PageWidget(PC, "TabSheet3", false);
  auto* webLayout = new QVBoxLayout(TabSheet3);
  webLayout->setContentsMargins(0, 0, 0, 0);
  const QRect background(0, 0, geo::kBackgroundWidth, geo::kBackgroundHeight);
  Image2 = PictureControl(TabSheet1, "Image2", Picture("page_voucher.jpg"), background);
  Image3 = PictureControl(TabSheet2, "Image3", Picture("page_cash.jpg"), background);

  // Voucher page.
  auto editFont = std::make_unique<EditFontWhileMaking>();
  SpeedButton1 = SpeedButton(TabSheet1, QStringLiteral("SpeedButton1"), R(geo::kSpeedButton1));
  SpeedButton2 = SpeedButton(TabSheet1, QStringLiteral("SpeedButton2"), R(geo::kSpeedButton2));
  SpeedButton3 = SpeedButton(TabSheet1, QStringLiteral("SpeedButton3"), R(geo::kSpeedButton3));
  edTno = Edit(TabSheet1, "edTno", geo::kEdTno);
  edTamt = Edit(TabSheet1, "edTamt", geo::kEdTamt);
  edTdt = Edit(TabSheet1, "edTdt", geo::kEdTdt);
  edTreg = Edit(TabSheet1, "edTreg", geo::kEdTreg);
  lMsg1 = MessageLabel(TabSheet1, "lMsg1");
  connect(SpeedButton1, &QPushButton::clicked, this, &TfmMain::SpeedButton1Click);
  connect(SpeedButton2, &QPushButton::clicked, this, &TfmMain::SpeedButton2Click);
  connect(SpeedButton3, &QPushButton::clicked, this, &TfmMain::SpeedButton3Click);

  // E-cash page.
  SpeedButton5 = SpeedButton(TabSheet2, QStringLiteral("SpeedButton5"), R(geo::kSpeedButton5));
  SpeedButton6 = SpeedButton(TabSheet2, QStringLiteral("SpeedButton6"), R(geo::kSpeedButton6));
  edMno = Edit(TabSheet2, "edMno", geo::kEdMno);
  edMamt = Edit(TabSheet2, "edMamt", geo::kEdMamt);
  edMdt = Edit(TabSheet2, "edMdt", geo::kEdMdt);
  edMreg = Edit(TabSheet2, "edMreg", geo::kEdMreg);
  lMSG2 = MessageLabel(TabSheet2, "lMSG2");
  editFont.reset();
  connect(SpeedButton5, &QPushButton::clicked, this, &TfmMain::SpeedButton5Click);
  connect(SpeedButton6, &QPushButton::clicked, this, &TfmMain::SpeedButton6Click);

  // Keypads: the same grid on both pages, one handler keyed by each key's Hint.
  for (int i = 0; i < 12; ++i) {
    const geo::Key& k = geo::kKeypad[i];
    const QRect at(k.left, k.top, geo::kKeyWidth, geo::kKeyHeight);
    FVoucherKeys[i] = SpeedButton(TabSheet1, QLatin1String(kVoucherKeyNames[i]), at);
    FCashKeys[i] = SpeedButton(TabSheet2, QLatin1String(kCashKeyNames[i]), at);
    for (QPushButton* b : {FVoucherKeys[i], FCashKeys[i]}) {
      b->setProperty("Hint", QString::fromLatin1(k.hint));
      b->setCursor(Qt::PointingHandCursor);
      connect(b, &QPushButton::clicked, this, [this, b] { SpeedButton9Click(b); });
    }
  }

  // The eight edits in their tab order, each tracked while it has the focus.
  setTabOrder(edTno, edTamt);
  setTabOrder(edTamt, edTdt);
  setTabOrder(edTdt, edTreg);
  setTabOrder(edMno, edMamt);
  setTabOrder(edMamt, edMdt);
  setTabOrder(edMdt, edMreg);
  for (QLineEdit* e : {edTno, edTamt, edTdt, edTreg, edMno, edMamt, edMdt, edMreg})
    e->installEventFilter(this);

  // Stacking: the header picture at the bottom, the close area on top.
  Image1->lower();
  Image4->raise();
  PC->setCurrentIndex(0);
}

void TfmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show by the program, not the window system's restore of a minimised window.
  if (!event->spontaneous()) FormShow();
}

void TfmMain::FormShow() {
  move(0, 0);
  resize(geo::kFormWidth, geo::kFormHeight);
  FAppDir = FProgramFolder + "/";

  const vt::MerchantSettings s = vt::ReadMerchantSettings(FAppDir + vt::kSettingsFileName);
  FPrinterPort = s.printerPort;
  FMerchantName = s.merchantName;
  FTerminalId = s.terminalId;
  FBizNo = s.bizNo;
  FTelNo = s.telNo;
  FAddress = s.address;

  if (FPrinterPort > 0) {
    const std::string device = qov::platform::PortDevice(vt::PrinterPortName(FPrinterPort));
    if (device.empty() || !va.Open(device, 9600)) ShowMessage(vt::kPortOpenError);
  } else {
    // A port below 0 opens nothing yet selects the serial output: its receipts fail, and the
    // failure after an approval is reported by the receipt's own message box.
    va.Close();
  }

  // Without a window manager nobody else gives the terminal's window the keyboard.
  activateWindow();
  raise();
  PC->setCurrentIndex(0);
  edTno->setFocus();
}

void TfmMain::ImageButton1Click() {
  PC->setCurrentIndex(0);
  edTno->setFocus();
}

void TfmMain::ImageButton2Click() {
  PC->setCurrentIndex(1);
  edMno->setFocus();
}

void TfmMain::ImageButton3Click() {
  PC->setCurrentIndex(2);
  // The module is loaded once and kept: the engine cannot be unloaded while its views live.
  static VouchtermWebNavigate navigate = nullptr;
  if (WEB == nullptr) {
    PrepareWebSurface();
    // Without the module the page stays empty, as a page that fails.
    qov::platform::Library module(FWebModulePath);
    auto create = module.Find<VouchtermWebCreate>("vouchterm_web_create");
    auto found = module.Find<VouchtermWebNavigate>("vouchterm_web_navigate");
    if (create == nullptr || found == nullptr) return;
    module.Keep();
    navigate = found;
    WEB = create(TabSheet3);
    if (WEB == nullptr) return;
    WEB->setObjectName(QStringLiteral("WEB"));
    TabSheet3->layout()->addWidget(WEB);
  }
  navigate(WEB, FWebPageUrl.c_str());
}

// The web view draws through OpenGL, and Qt gives a window that first holds such a view a new
// X window of that kind: the old one is destroyed, and every click the X server had queued for
// it while the engine started is lost with it. A hidden OpenGL widget makes that change at
// once, before the module loads and the engine starts, so that those clicks queue for the new
// window and act when the engine is up; the form's first frame stays a plain one.
void TfmMain::PrepareWebSurface() {
  // Only an X display draws the web view through OpenGL; offscreen the engine draws in
  // software and the window stays as it is.
  if (FWebSurface != nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  // Between the old window's end and the new one's first paint the screen behind the form
  // would show, black on a bare X server. A picture of the form in a window of its own, which
  // takes no input and no focus, stands in that place until the new window has drawn.
  QLabel standIn(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                              Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
  standIn.setAttribute(Qt::WA_ShowWithoutActivating);
  standIn.setPixmap(grab());
  standIn.setGeometry(geometry());
  standIn.show();
  WaitUntilExposed(standIn.windowHandle());
  standIn.repaint();
  FWebSurface = new QOpenGLWidget(TabSheet3);
  FWebSurface->setObjectName(QStringLiteral("FWebSurface"));
  FWebSurface->hide();
  // The new window shows the form before the engine holds the event loop: its map and first
  // paint, with input left queued.
  WaitUntilExposed(windowHandle());
  repaint();
}

// Lets the window system map a new window, up to half a second; input stays queued.
void TfmMain::WaitUntilExposed(QWindow* window) {
  QElapsedTimer waited;
  waited.start();
  while (window != nullptr && !window->isExposed() && waited.elapsed() < 500)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void TfmMain::Image4Click() { close(); }

void TfmMain::SpeedButton1Click() {
  WaitCursor wait(this);
  SendVoucherRequest(0);
}

void TfmMain::SpeedButton2Click() {
  if (edTno->text().isEmpty()) return ShowMessage(vt::kNoVoucherNumber);
  if (edTamt->text().isEmpty()) return ShowMessage(vt::kNoAmount);
  WaitCursor wait(this);
  SendVoucherRequest(1);
}

void TfmMain::SpeedButton3Click() {
  if (edTno->text().isEmpty()) return ShowMessage(vt::kNoVoucherNumber);
  if (edTamt->text().isEmpty()) return ShowMessage(vt::kNoAmount);
  if (edTdt->text().isEmpty()) return ShowMessage(vt::kNoOriginalDate);
  if (edTreg->text().isEmpty()) return ShowMessage(vt::kNoOriginalNumber);
  WaitCursor wait(this);
  SendVoucherRequest(2);
}

void TfmMain::SpeedButton5Click() {
  WaitCursor wait(this);
  SendCashRequest(1);
}

void TfmMain::SpeedButton6Click() {
  WaitCursor wait(this);
  SendCashRequest(2);
}

void TfmMain::SpeedButton9Click(QPushButton* Sender) {
  const QString hint = Sender->property("Hint").toString();
  if (hint == QLatin1String("00")) {
    if (FCurEdit == nullptr) return;
    FCurEdit->setText(FCurEdit->text() + QStringLiteral("00"));
    FCurEdit->setCursorPosition(static_cast<int>(FCurEdit->text().size()));
  } else if (hint == QLatin1String("BACK")) {
    qov::platform::PostKeyStroke(qov::platform::kVkBack);
  } else if (hint.size() == 1 && hint[0].isDigit()) {
    qov::platform::PostKeyStroke(
        static_cast<uint8_t>(qov::platform::kVkNumpad0 + hint[0].digitValue()));
  }
}

void TfmMain::edTnoEnter(QLineEdit* Sender) { FCurEdit = Sender; }

void TfmMain::edTnoExit(QLineEdit*) { FCurEdit = nullptr; }

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image4) {
    // A picture control's click: a left press and its release over the control. Only a mouse
    // event may be read as one.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    auto* m = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
      FImage4Pressed = true;
      return true;
    }
    if (type == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
      const bool click = FImage4Pressed && Image4->rect().contains(m->position().toPoint());
      FImage4Pressed = false;
      if (click) Image4Click();
      return true;
    }
    return false;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
    if (event->type() == QEvent::FocusIn)
      edTnoEnter(edit);
    else if (event->type() == QEvent::FocusOut)
      edTnoExit(edit);
  }
  return QWidget::eventFilter(watched, event);
}
