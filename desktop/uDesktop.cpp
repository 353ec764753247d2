#include "desktop/uDesktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "desktop/FormGeometry.h"
#include "desktop/QtText.h"
#include "desktop/core/Launcher.h"
#include "desktop/core/Texts.h"
#include "platform/autostart.h"
#include "platform/cp949.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/qt/jpeg.h"
#include "platform/qt/messagebox.h"
#include "platform/qt/power.h"
#include "platform/qt/x11windows.h"

namespace dt = qov::desktop;
namespace geo = desktop::geometry;
using dt::FromCp949;

namespace {

// Windows fonts the form names are not on Linux: Nanum Gothic for "MS Sans Serif" and its
// fixed-pitch cut for the links' fixed-pitch Korean font.
QFont FormFont(int pixels, bool fixedPitch, bool bold = false) {
  QFont f(fixedPitch ? QStringLiteral("NanumGothicCoding") : QStringLiteral("NanumGothic"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  if (fixedPitch) f.setStyleHint(QFont::TypeWriter);
  return f;
}

QRect R(const geo::Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

// A flat button without caption: the background picture shows its face.
QPushButton* SpeedButton(QWidget* parent, const char* name, const geo::Rect& at) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setFlat(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoDefault(false);
  b->setGeometry(R(at));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton { background: transparent; border: none; }"
                     "QPushButton:pressed { background: rgba(0, 0, 0, 40); border-radius: 9px; }"));
  return b;
}

QLabel* Link(QWidget* panel, const char* name, int top) {
  auto* l = new QLabel(panel);
  l->setObjectName(QLatin1String(name));
  l->setGeometry(0, top, geo::kLinkWidth, geo::kLinkHeight);
  l->setFont(FormFont(13, true));
  l->setAttribute(Qt::WA_TranslucentBackground);
  l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  l->setCursor(Qt::PointingHandCursor);
  return l;
}

QImage ResourcePicture(const char* name) {
  QFile file(QStringLiteral(":/pictures/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  const QByteArray bytes = file.readAll();
  if (QByteArray(name).endsWith(".jpg")) return qov::platform::DecodeJpeg(bytes);
  return QImage::fromData(bytes);
}

// The picture as the form shows it: stretched to the client area.
QPixmap Stretched(const QImage& picture) {
  return QPixmap::fromImage(picture.scaled(geo::kFormWidth, geo::kFormHeight, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
}

// A picture file chosen by the user, its kind taken from the extension as the class library
// does. A null image and the error text (CP949) when it does not load.
QImage LoadPictureFile(const QString& path, std::string* error) {
  const QString ext = QFileInfo(path).suffix().toLower();
  QString reason;
  QImage picture;
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
    picture = qov::platform::LoadJpegFile(path, &reason);
    // The decoder's own words are English: the box names the cause in the launcher's words.
    if (picture.isNull()) reason = FromCp949(dt::kJpegUnreadable);
  } else if (ext == QLatin1String("bmp") || ext == QLatin1String("ico")) {
    picture = QImage(path, ext == QLatin1String("bmp") ? "BMP" : "ICO");
    if (picture.isNull()) reason = FromCp949(dt::kPictureUnreadable);
  } else {
    *error = dt::PictureExtensionMessage(qov::platform::Utf8ToCp949(ext.toStdString()));
    return QImage();
  }
  if (picture.isNull())
    *error = dt::PictureLoadMessage(qov::platform::Utf8ToCp949(path.toStdString()),
                                    qov::platform::Utf8ToCp949(reason.toStdString()));
  return picture;
}

void PowerOffThroughLogind() {
  qov::platform::RequestPowerOff(true, [](const QString& error) {
    if (!error.isEmpty())
      dt::WriteDiagnosticLine(
          dt::PowerOffRefusedLine(qov::platform::Utf8ToCp949(error.toStdString())));
  });
}

}  // namespace

TForm5::TForm5(QWidget* parent) : QWidget(parent) {
  FProgramFolder = qov::platform::RunningProgramFolder();
  FPowerOff = PowerOffThroughLogind;
  CreateControls();
  FormCreate();
}

TForm5::~TForm5() = default;

void TForm5::CreateControls() {
  setObjectName(QStringLiteral("Form5"));
  setWindowTitle(FromCp949(dt::kApplicationTitle));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFont(FormFont(11, false));
  setFixedSize(geo::kFormWidth, geo::kFormHeight);
  // The window system takes a position as the program's own only when it is set before the
  // window exists; FormShow's move comes too late for that, and a window manager would place
  // the form itself on a screen larger than the form.
  move(0, 0);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, geo::kFormWidth, geo::kFormHeight);
  const QImage background = ResourcePicture("background.jpg");
  if (!background.isNull()) Image1->setPixmap(Stretched(background));

  SpeedButton1 = SpeedButton(this, "SpeedButton1", geo::kSpeedButton1);
  SpeedButton2 = SpeedButton(this, "SpeedButton2", geo::kSpeedButton2);
  SpeedButton3 = SpeedButton(this, "SpeedButton3", geo::kSpeedButton3);
  SpeedButton4 = SpeedButton(this, "SpeedButton4", geo::kSpeedButton4);
  SpeedButton6 = SpeedButton(this, "SpeedButton6", geo::kSpeedButton6);
  SpeedButton7 = SpeedButton(this, "SpeedButton7", geo::kSpeedButton7);

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setGeometry(R(geo::kListBox1));
  ListBox1->hide();

  Label4 = new QLabel(FromCp949(dt::kVersionCaption), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setStyleSheet(QStringLiteral("color: rgb(170, 194, 222); background: transparent;"));
  // As a label sizes itself to its caption: never narrower than the form gives it.
  Label4->setGeometry(geo::kLabel4.left, geo::kLabel4.top,
                      std::max(geo::kLabel4.width, Label4->sizeHint().width()),
                      geo::kLabel4.height);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(R(geo::kPanel1));
  Panel1->setFrameShape(QFrame::NoFrame);
  QPalette pal = Panel1->palette();
  pal.setColor(QPalette::Window, QColor(9, 72, 123));
  Panel1->setPalette(pal);
  Panel1->setAutoFillBackground(true);
  Label1 = Link(Panel1, "Label1", geo::kLabel1Top);
  Label2 = Link(Panel1, "Label2", geo::kLabel2Top);
  Label3 = Link(Panel1, "Label3", geo::kLabel3Top);
  Label5 = Link(Panel1, "Label5", geo::kLabel5Top);
  Label6 = Link(Panel1, "Label6", geo::kLabel6Top);
  Label2->setText(FromCp949(dt::kSingleStoreCaption));
  Label3->setText(FromCp949(dt::kManualCaption));
  Label6->setText(FromCp949(dt::kPictureCaption));
  for (QLabel* l : {Label1, Label2, Label3, Label5, Label6}) l->installEventFilter(this);
  SpeedButton9 = new QPushButton(QStringLiteral("X"), Panel1);
  SpeedButton9->setObjectName(QStringLiteral("SpeedButton9"));
  SpeedButton9->setGeometry(R(geo::kSpeedButton9));
  SpeedButton9->setFlat(true);
  SpeedButton9->setFocusPolicy(Qt::NoFocus);
  SpeedButton9->setFont(FormFont(11, false, true));
  SpeedButton9->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
  Panel1->hide();

  SpeedButton8 = SpeedButton(this, "SpeedButton8", geo::kSpeedButton8);
  const QImage glyph = ResourcePicture("settings.bmp");
  if (!glyph.isNull()) {
    SpeedButton8->setIcon(QIcon(QPixmap::fromImage(glyph)));
    SpeedButton8->setIconSize(QSize(32, 32));
  }
  SpeedButton10 = SpeedButton(this, "SpeedButton10", geo::kSpeedButton10);

  // The settings button is drawn on the form itself, so the panel, once shown, lies over it.
  SpeedButton8->raise();
  Panel1->raise();

  connect(SpeedButton1, &QPushButton::clicked, this, &TForm5::SpeedButton1Click);
  connect(SpeedButton2, &QPushButton::clicked, this, &TForm5::SpeedButton2Click);
  connect(SpeedButton3, &QPushButton::clicked, this, &TForm5::SpeedButton3Click);
  connect(SpeedButton4, &QPushButton::clicked, this, &TForm5::SpeedButton4Click);
  connect(SpeedButton10, &QPushButton::clicked, this, &TForm5::SpeedButton5Click);
  connect(SpeedButton6, &QPushButton::clicked, this, &TForm5::SpeedButton6Click);
  connect(SpeedButton7, &QPushButton::clicked, this, &TForm5::SpeedButton7Click);
  connect(SpeedButton8, &QPushButton::clicked, this, &TForm5::SpeedButton8Click);
  connect(SpeedButton9, &QPushButton::clicked, this, &TForm5::SpeedButton9Click);
}

int TForm5::Tag(const QLabel* label) { return label->property("Tag").toInt(); }

void TForm5::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show by the program, not the window system's restore of a minimised window.
  if (!event->spontaneous()) FormShow();
}

bool TForm5::eventFilter(QObject* watched, QEvent* event) {
  auto* link = qobject_cast<QLabel*>(watched);
  if (link == nullptr || link->parentWidget() != Panel1)
    return QWidget::eventFilter(watched, event);
  // A label's click: a left press and its release over the same label.
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    FPressedLink = link;
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const bool click =
        FPressedLink == link &&
        link->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    FPressedLink = nullptr;
    if (!click) return true;
    if (link == Label1)
      Label1Click();
    else if (link == Label2)
      Label2Click();
    else if (link == Label3)
      Label3Click();
    else if (link == Label5)
      Label5Click();
    else if (link == Label6)
      Label6Click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TForm5::AskYesNo(const std::string& textCp949, const std::string& titleCp949) {
  QMessageBox box(QMessageBox::Question, FromCp949(titleCp949), FromCp949(textCp949),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::Yes);
  qov::platform::FitMessageBoxToTitle(box);
  qov::platform::OfferOnlyCloseOnMessageBox(box);
  return box.exec() == QMessageBox::Yes;
}

void TForm5::ShowMessage(const std::string& textCp949) {
  QMessageBox box(QMessageBox::NoIcon, FromCp949(dt::kApplicationTitle), FromCp949(textCp949),
                  QMessageBox::Ok, this);
  qov::platform::FitMessageBoxToTitle(box);
  qov::platform::OfferOnlyCloseOnMessageBox(box);
  box.exec();
}

void TForm5::ShowError(const std::string& textCp949) {
  QMessageBox box(QMessageBox::Critical, FromCp949(dt::kApplicationTitle), FromCp949(textCp949),
                  QMessageBox::Ok, this);
  qov::platform::FitMessageBoxToTitle(box);
  qov::platform::OfferOnlyCloseOnMessageBox(box);
  box.exec();
}

void TForm5::OpenAddress(const std::string& urlCp949) {
  QDesktopServices::openUrl(QUrl(FromCp949(urlCp949), QUrl::TolerantMode));
}

// ---- Launcher form and program starts ----

void TForm5::FormShow() {
  FAppDir = FProgramFolder;
  if (FAppDir.empty() || FAppDir.back() != '/') FAppDir += '/';
  move(0, 0);
  resize(geo::kFormWidth, geo::kFormHeight);
}

void TForm5::SpeedButton1Click() {
  const qov::platform::XWindowId pos = qov::platform::FindTopLevelWindow(dt::kPosWindowTitle);
  if (pos != 0) {
    qov::platform::BringWindowToFront(pos);
  } else {
    dt::StartWindowsProgram(dt::kPosProgram);
  }
}

void TForm5::SpeedButton3Click() {
  const qov::platform::XWindowId radio = qov::platform::FindTopLevelWindow(dt::kRadioWindowTitle);
  if (radio != 0) {
    if (!AskYesNo(dt::kRadioRestartQuestion, dt::kRadioRestartTitle)) return;
    qov::platform::AskWindowToClose(radio);
  }
  dt::StartWindowsProgram(dt::kRadioProgram);
}

void TForm5::SpeedButton2Click() { OpenAddress(dt::ProductSiteUrl()); }

void TForm5::SpeedButton4Click() { OpenAddress(dt::ClientPageUrl()); }

void TForm5::SpeedButton5Click() { dt::StartProgramIn(FAppDir, dt::kVouchtermProgram); }

void TForm5::SpeedButton7Click() { setWindowState(windowState() | Qt::WindowMinimized); }

void TForm5::SpeedButton6Click() {
  QMessageBox box(QMessageBox::Question, FromCp949(dt::kApplicationTitle),
                  FromCp949(dt::kPowerOffQuestion), QMessageBox::Yes | QMessageBox::No, this);
  qov::platform::FitMessageBoxToTitle(box);
  qov::platform::OfferOnlyCloseOnMessageBox(box);
  if (box.exec() != QMessageBox::Yes) return;
  if (FPowerOff) FPowerOff();
}

void TForm5::SpeedButton8Click() { Panel1->setVisible(true); }

void TForm5::SpeedButton9Click() { Panel1->setVisible(false); }

// ---- Settings panel ----

void TForm5::SetToggle(QLabel* label, const dt::AutostartToggle& toggle, bool registered) {
  label->setText(FromCp949(registered ? toggle.captionRegistered : toggle.captionNotRegistered));
  label->setProperty("Tag", registered ? 1 : 0);
}

void TForm5::FormCreate() {
  for (auto [label, toggle] :
       {std::pair{Label1, &dt::kLauncherToggle}, std::pair{Label5, &dt::kCaptureToggle}}) {
    std::vector<std::string> names;
    bool found = false;
    if (qov::platform::RunValueNames(&names))
      for (const std::string& n : names) found = found || n == toggle->valueName;
    SetToggle(label, *toggle, found);
  }
}

void TForm5::ToggleClick(QLabel* label, const dt::AutostartToggle& toggle) {
  if (Tag(label) == 0) {
    if (!AskYesNo(toggle.registerQuestion, toggle.registerTitle)) return;
    if (!qov::platform::RunKeyOpens()) return;
    if (!qov::platform::WriteRunValue(toggle.valueName, toggle.valueData))
      return ShowError(dt::FailedToSetDataMessage(toggle.valueName));
    ShowMessage(dt::kRegisteredNotice);
    SetToggle(label, toggle, true);
    return;
  }
  if (!AskYesNo(toggle.deleteQuestion, toggle.deleteTitle)) return;
  std::vector<std::string> names;
  if (!qov::platform::RunValueNames(&names)) return;
  for (const std::string& n : names) {
    if (n != toggle.valueName) continue;
    // A delete that fails says so and leaves the toggle as it is.
    if (!qov::platform::DeleteRunValue(n)) return ShowError(dt::FailedToDeleteMessage(n));
    ShowMessage(dt::kDeletedNotice);
    SetToggle(label, toggle, false);
    return;
  }
}

void TForm5::Label1Click() { ToggleClick(Label1, dt::kLauncherToggle); }

void TForm5::Label5Click() { ToggleClick(Label5, dt::kCaptureToggle); }

void TForm5::Label2Click() {
  if (!AskYesNo(dt::kSingleStoreQuestion, dt::kSingleStoreTitle)) return;
  std::string failed;
  if (!dt::WriteEntries(dt::SingleStoreEntries(), &failed))
    return ShowError(dt::UnableToWriteMessage(failed));
  ShowMessage(dt::kSingleStoreNotice);
}

void TForm5::Label3Click() {
  if (!AskYesNo(dt::kManualQuestion, dt::kManualTitle)) return;
  OpenAddress(dt::ManualUrl());
  ShowMessage(dt::kManualNotice);
}

void TForm5::Label6Click() {
  // A dialog made for this click and gone when it ends: a dialog kept between clicks keeps the
  // name typed last time, and its file-name completer's list can outlive the dialog's closing,
  // holding the pointer so that the next click anywhere only closes the list.
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OP"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // At the counter the dialog only chooses: no delete, rename or new folder, which would reach
  // every file the launcher's user may change, the key file and the logs among them.
  dialog.setOption(QFileDialog::ReadOnly, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The file as the dialog accepted it; its selection may still move while the dialog closes.
  QString chosen;
  connect(&dialog, &QFileDialog::fileSelected, this,
          [&chosen](const QString& file) { chosen = file; });
  // The first folder is looked up as the dialog opens, so that it is found in whatever letters
  // it has by then; once a file was chosen the dialog opens where that file lies.
  dialog.setDirectory(
      FPictureFolder.isEmpty()
          ? QString::fromStdString(qov::platform::MapWindowsPath(dt::kPictureFolder))
          : FPictureFolder);
  OP = &dialog;
  const int result = dialog.exec();
  OP = nullptr;
  if (result != QDialog::Accepted || chosen.isEmpty()) return;
  const QString file = chosen;
  FPictureFolder = QFileInfo(file).absolutePath();
  // The picture is loaded before its path is recorded, so that the settings file never names
  // a picture that does not load.
  std::string error;
  const QImage picture = LoadPictureFile(file, &error);
  if (picture.isNull()) return ShowError(error);
  bool exact = false;
  const std::string path =
      qov::platform::Utf8ToCp949(dt::WindowsPathOf(QFile::encodeName(file).toStdString()), &exact);
  if (!exact) return ShowError(dt::PathNotCp949Message(path));
  std::string failed;
  if (!dt::WriteEntries({dt::BackgroundEntry(path)}, &failed))
    return ShowError(dt::UnableToWriteMessage(failed));
  Image1->setPixmap(Stretched(picture));
}
