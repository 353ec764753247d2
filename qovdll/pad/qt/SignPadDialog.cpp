#include "qovdll/pad/qt/SignPadDialog.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/qt/windowkeeper.h"
#include "platform/qt/windowtype.h"
#include "platform/seriallink.h"
#include "platform/waits.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/pad/PadDialogResult.h"
#include "qovdll/pad/SignBitmap.h"
#include "qovdll/pad/qt/PadPictures.h"
#include "platform/memory.h"

using namespace qov::pad;

namespace {

// A posted window message: its type is QEvent::User + the offset from WM_USER.
class PadMessage : public QEvent {
 public:
  PadMessage(int message, int wParam)
      : QEvent(static_cast<QEvent::Type>(QEvent::User + message)), m_wParam(wParam) {}
  int m_wParam;
};

// The reader thread's "the ring could not take a chunk": the box is shown in the dialog's thread.
constexpr int WM_PAD_QUEUE_FULL = 100;

QString FromCp949(const char* text) {
  if (text == nullptr) return QString();
  return QString::fromStdString(qov::pad::PadTextToUtf8(text));
}

void Pause(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(qov::platform::ScaledWait(ms)));
}

// Dialog units of the template to pixels (the template's font gives 2 pixels a unit).
QRect Du(int x, int y, int w, int h) { return QRect(2 * x, 2 * y, 2 * w, 2 * h); }

// A window of the dialog that shows again at once when the window manager iconifies it: with
// no taskbar there would be no way back to it, and the caller's call would end in its time-out.
class ScreenKeeper : public QObject {
 public:
  explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == window_ && e->type() == QEvent::WindowStateChange &&
        (window_->windowState() & Qt::WindowMinimized))
      QMetaObject::invokeMethod(
          this, [this] { ShowAgain(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void ShowAgain() {
    if (!(window_->windowState() & Qt::WindowMinimized)) return;
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
  QWidget* window_;
};

// The dialog's windows stay above the cashier program's, full-screen or not, on every desktop,
// and cannot be iconified, maximised or rolled up; called before the window is first shown.
void HoldOnScreen(QWidget* window) {
  window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  window->winId();  // the native window, whose type the window manager reads when it is shown
  qov::platform::MarkWindowNotIconifiable(window->windowHandle());
  qov::platform::KeepWindowInSight(window->windowHandle());
  new ScreenKeeper(window);
}

// Room a title bar takes beside its title: the window's icon and up to four buttons.
constexpr int kTitleBarRoom = 120;

}  // namespace

// --- Preview ----------------------------------------------------------------------------

CSignPreview::CSignPreview(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSignPreview::resizeEvent(QResizeEvent*) {
  m_Canvas = QImage(size(), QImage::Format_RGB32);
  m_Canvas.fill(Qt::white);
}

void CSignPreview::Clear() {
  m_Canvas.fill(Qt::white);
  update();
}

void CSignPreview::DrawDot(int x, int y) {
  QPainter p(&m_Canvas);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The ellipse bounded by (2x - 2, 2y - 2) and (2x + 4, 2y + 4), right and bottom edges out.
  p.drawEllipse(QRect(2 * x - 2, 2 * y - 2, 6, 6));
  p.end();
  update();
}

void CSignPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_Canvas);
  p.setPen(QColor(96, 96, 96));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- Construction -------------------------------------------------------------------------

CSignPadDialog::CSignPadDialog() : QDialog(nullptr) {
  setModal(true);
  // A popup with caption, system menu and modal frame: close (the cancel) is its only button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  BuildControls();
  m_Port.SetNoticePoster([this](void* window) {
    if (window == static_cast<void*>(this))
      QCoreApplication::postEvent(this, new PadMessage(WM_PAD_DATA, 0));
  });
  m_Port.SetQueueFullHandler(
      [this] { QCoreApplication::postEvent(this, new PadMessage(WM_PAD_QUEUE_FULL, 0)); });
}

CSignPadDialog::~CSignPadDialog() {
  if (m_Port.IsOpen()) m_Port.Close();
  // The PIN typed or received goes with the dialog.
  m_strPinText.Clear();
  if (m_PinEdit != nullptr) m_PinEdit->clear();
  qov::platform::SecureWipe(m_szPinData, sizeof m_szPinData);
}

void CSignPadDialog::BuildControls() {
  setFixedSize(354, 186);
  BuildSignControls();
  BuildPinControls();
  m_Progress.Attach(this, Du(8, 79, 130, 7));
  ConnectButtons();
  FilterKeysOfEveryControl();
}

// The signature's OK and preview, and the cancel that every mode shows.
void CSignPadDialog::BuildSignControls() {
  m_btnOK = new CBitmapButton(this);
  m_btnOK->setText(QStringLiteral(u"서명확인"));
  m_btnOK->setGeometry(Du(140, 6, 34, 57));
  m_btnCancel = new CBitmapButton(this);
  m_btnCancel->setText(QStringLiteral(u"취소"));
  m_btnCancel->setGeometry(Du(140, 67, 34, 19));
  m_Preview = new CSignPreview(this);
  m_Preview->setGeometry(Du(8, 6, 130, 68));
}

// The PIN's masked edit and the screen keypad: ten digits, clear and enter.
void CSignPadDialog::BuildPinControls() {
  m_PinEdit = new QLineEdit(this);
  m_PinEdit->setGeometry(Du(10, 10, 123, 13));
  m_PinEdit->setReadOnly(true);
  m_PinEdit->setEchoMode(QLineEdit::Password);
  m_PinEdit->setMaxLength(20);
  static const int kKeyX[5] = {10, 35, 61, 87, 112};
  for (int i = 0; i < 10; ++i) {
    // Keys "1" to "5" on the first row, "6" to "9" and "0" on the second.
    const int digit = (i + 1) % 10;
    CBitmapButton* key = new CBitmapButton(this);
    key->setText(QString::number(digit));
    key->setGeometry(Du(kKeyX[i % 5], i < 5 ? 25 : 52, 21, 22));
    m_btnKey[digit] = key;
    connect(key, &QAbstractButton::clicked, this, [this, digit] { OnKeyDigit(digit); });
  }
  m_btnClear = new CBitmapButton(this);
  m_btnClear->setText(QStringLiteral(u"지우기"));
  m_btnClear->setGeometry(Du(140, 41, 34, 22));
  m_btnEnter = new CBitmapButton(this);
  m_btnEnter->setText(QStringLiteral(u"입력"));
  m_btnEnter->setGeometry(Du(140, 6, 34, 26));
}

void CSignPadDialog::ConnectButtons() {
  connect(m_btnOK, &QAbstractButton::clicked, this, [this] {
    if (!m_bEnded) OnOK();
  });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] {
    if (!m_bEnded) OnCancel();
  });
  connect(m_btnEnter, &QAbstractButton::clicked, this, [this] { OnKeyEnter(); });
  connect(m_btnClear, &QAbstractButton::clicked, this, [this] { OnKeyClear(); });
}

// Every key of the dialog passes the dialog's filter first.
void CSignPadDialog::FilterKeysOfEveryControl() {
  installEventFilter(this);
  for (QWidget* w : {static_cast<QWidget*>(m_btnOK), static_cast<QWidget*>(m_btnCancel),
                     static_cast<QWidget*>(m_Preview), static_cast<QWidget*>(m_PinEdit),
                     static_cast<QWidget*>(m_btnClear), static_cast<QWidget*>(m_btnEnter),
                     static_cast<QWidget*>(&m_Progress)})
    w->installEventFilter(this);
  for (CBitmapButton* key : m_btnKey) key->installEventFilter(this);
}

int CSignPadDialog::DoModal() {
  OnCreate();
  OnInitDialog();
  if (!m_bEnded) {
    exec();
    // A loop ended from outside (the process exiting) is no answer of the pad or the user.
    if (!m_bEnded) {
      m_bEnded = true;
      m_nResult = kPadFault;
      m_nModalResult = IDOK;
    }
  }
  OnDestroy();
  // A signature dialog reports success only with a signature stored: an OK before any
  // signature ends with -5, as a signature that never came does.
  if (Signing() && m_nModalResult == IDOK && m_nResult == kPadOk && !m_bSignStored)
    m_nResult = kPadNoData;
  return m_nModalResult;
}

void CSignPadDialog::OnCreate() {
  ghPadWnd.store(static_cast<void*>(this));
  m_Parser.Restart(PAD_REQ_NONE);
  m_nDataLen = 0;
  std::memset(m_szPinData, 0, sizeof m_szPinData);
  std::memset(m_szPinLen, 0, sizeof m_szPinLen);
  std::memset(m_szSignLen, 0, sizeof m_szSignLen);
  std::memset(m_szSignData, 0, sizeof m_szSignData);
}

bool CSignPadDialog::OnInitDialog() {
  m_bFocusEdit = true;
  m_bPointsBegun = m_bKeypadUsed = m_bSignDataBegun = false;
  m_nSignDots = 0;
  CentreOnScreen();
  const QImage icon = qov::paddialog::LoadPadPicture(12005);
  if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
  LayoutByMode();
  HoldOnScreen(this);
  if (Signing()) m_bHaveSignKey = ReadSignKeyText(&m_SignKey);
  OpenPortAndStart();
  return true;
}

void CSignPadDialog::CentreOnScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

// The pad's port opened, the exchange starts once the dialog's loop runs; else the dialog ends
// with -3.
void CSignPadDialog::OpenPortAndStart() {
  if (m_Port.Open(m_nPort) == 1) {
    m_nTickMs = kProgressTickMs;
    m_Progress.SetRange(0, m_nTimeout);
    PostMessage(WM_PAD_START);
  } else {
    m_nResult = kPadPortFailed;
    CDialogOnOK();
  }
}

void CSignPadDialog::LayoutByMode() {
  setWindowTitle(FromCp949(m_pszLine1));
  // Kept in the screen's format: a repaint behind the ticking bar then only copies it. The
  // picture is wider than the window; the window shows its part from the top left corner.
  m_hBackground = QPixmap::fromImage(
      qov::paddialog::LoadPadPicture(m_nMode == PadMode::PinEnc ? 12027 : 12038).copy(rect()));
  const bool sign = Signing();
  const bool pin = m_nMode == PadMode::Pin;
  ShowControlsOfMode(sign, pin);
  LoadButtonPictures(sign, pin);
}

// A signature shows its preview and OK, a typed PIN its edit and keypad.
void CSignPadDialog::ShowControlsOfMode(bool sign, bool pin) {
  m_Preview->setVisible(sign);
  m_btnOK->setVisible(sign);
  m_PinEdit->setVisible(pin);
  for (CBitmapButton* key : m_btnKey) key->setVisible(pin);
  m_btnClear->setVisible(pin);
  m_btnEnter->setVisible(pin);
}

// The pictures of the buttons the mode shows, each button sized to its picture.
void CSignPadDialog::LoadButtonPictures(bool sign, bool pin) {
  m_btnCancel->LoadBitmaps(12032, 12032);
  m_btnCancel->SizeToContent();
  if (sign) {
    m_btnOK->LoadBitmaps(12030, 12030);
    m_btnOK->SizeToContent();
  }
  if (pin) {
    for (int d = 0; d <= 9; ++d) {
      m_btnKey[d]->LoadBitmaps(12006 + 2 * d, 12007 + 2 * d);
      m_btnKey[d]->SizeToContent();
    }
    m_btnClear->LoadBitmaps(12033, 12033);
    m_btnClear->SizeToContent();
    m_btnEnter->LoadBitmaps(12031, 12031);
    m_btnEnter->SizeToContent();
  }
}

void CSignPadDialog::OnDestroy() {
  if (m_Port.IsOpen()) {
    m_Port.Close();
    Pause(100);
  }
  KillTimer(TIMER_PAD_READY);
  KillTimer(TIMER_PROGRESS);
  KillTimer(TIMER_TIMEOUT);
  KillTimer(TIMER_SIGN_IDLE);
}

// --- Messages and timers ----------------------------------------------------------------

void CSignPadDialog::PostMessage(int message, int wParam) {
  QCoreApplication::postEvent(this, new PadMessage(message, wParam));
}

bool CSignPadDialog::event(QEvent* e) {
  const int type = static_cast<int>(e->type());
  if (type >= QEvent::User && type < QEvent::User + 1000) {
    // Once a handler has ended the dialog, no further message is handled.
    if (m_bEnded) return true;
    const int wParam = static_cast<PadMessage*>(e)->m_wParam;
    switch (type - QEvent::User) {
      case WM_PAD_DATA: OnPadData(); break;
      case WM_PAD_START: OnPadStart(); break;
      case WM_PAD_END: OnPadEnd(wParam); break;
      case WM_PAD_REDRAW: OnPadRedraw(); break;
      case WM_PAD_SIGN_REQ: QovPad_SignReq(); break;
      case WM_PAD_SIGN_PRINT_REQ: QovPad_SignPrintReq(); break;
      case WM_PAD_GET_PIN: QovPad_GetPin(); break;
      case WM_PAD_GET_PIN_ENC: QovPad_GetPinEnc(); break;
      case WM_PAD_QUEUE_FULL: MessageBox(kQueueFullText, false); break;
      default: break;
    }
    return true;
  }
  return QDialog::event(e);
}

QBasicTimer* CSignPadDialog::TimerById(int id) {
  switch (id) {
    case TIMER_PAD_READY: return &m_TimerPadReady;
    case TIMER_TIMEOUT: return &m_TimerTimeout;
    case TIMER_PROGRESS: return &m_TimerProgress;
    case TIMER_SIGN_IDLE: return &m_TimerSignIdle;
    default: return nullptr;
  }
}

int CSignPadDialog::TimerIdOf(int qtTimerId) const {
  if (m_TimerPadReady.isActive() && m_TimerPadReady.timerId() == qtTimerId) return TIMER_PAD_READY;
  if (m_TimerTimeout.isActive() && m_TimerTimeout.timerId() == qtTimerId) return TIMER_TIMEOUT;
  if (m_TimerProgress.isActive() && m_TimerProgress.timerId() == qtTimerId) return TIMER_PROGRESS;
  if (m_TimerSignIdle.isActive() && m_TimerSignIdle.timerId() == qtTimerId) return TIMER_SIGN_IDLE;
  return 0;
}

// A repeating timer until it is killed; arming it again restarts its period.
void CSignPadDialog::SetTimer(int id, int ms) {
  if (QBasicTimer* t = TimerById(id)) t->start(ms < 0 ? 0 : ms, Qt::PreciseTimer, this);
}

void CSignPadDialog::KillTimer(int id) {
  if (QBasicTimer* t = TimerById(id)) t->stop();
}

void CSignPadDialog::timerEvent(QTimerEvent* e) {
  const int id = TimerIdOf(e->timerId());
  if (id == 0 || m_bEnded) {
    QDialog::timerEvent(e);
    return;
  }
  OnTimer(id);
}

// The caller's time-out in milliseconds by the link's one rule: a time-out below 0 counts as 0
// (it ends the entry at once rather than never), a very long one stops at the largest timer
// period.
int CSignPadDialog::TimeoutMs() const {
  return static_cast<int>(qov::platform::SecondsToMs(m_nTimeout));
}

void CSignPadDialog::OnTimer(int id) {
  switch (id) {
    case TIMER_PAD_READY:
      if (m_Parser.Request() == PAD_REQ_INIT) {
        KillTimer(TIMER_PAD_READY);
        m_nResult = kPadTimeout;
        OnOK();
      }
      break;
    case TIMER_TIMEOUT: OnTimeoutPassed(); break;
    case TIMER_PROGRESS:
      m_nElapsedMs += m_nTickMs;
      m_Progress.SetPos(m_nElapsedMs / 1000);
      break;
    case TIMER_SIGN_IDLE:
      KillTimer(TIMER_SIGN_IDLE);
      m_btnOK->setEnabled(false);
      CompleteSignature(false);
      break;
    default: break;
  }
}

// The caller's time-out has passed: a cancel seen before it stands, an end already known keeps
// its result, anything else ends as a time-out.
void CSignPadDialog::OnTimeoutPassed() {
  KillTimer(TIMER_TIMEOUT);
  if (m_nResult == kPadCancelled) {
    OnCancel();
    return;
  }
  if (m_nResult != kPadFault && m_nResult != kPadPortFailed && m_nResult != kPadNoData &&
      m_nResult != kPadSignNotStored)
    m_nResult = kPadTimeout;
  QovPad_PadInit();
  CDialogOnOK();
}

void CSignPadDialog::OnPadStart() {
  SetTimer(TIMER_PAD_READY, static_cast<int>(qov::platform::ScaledWait(2000)));
  QovPad_PadInit();
  m_nElapsedMs = 0;
  m_Progress.SetPos(0);
  SetTimer(TIMER_TIMEOUT, TimeoutMs());
  SetTimer(TIMER_PROGRESS, kProgressTickMs);
}

void CSignPadDialog::OnPadEnd(int wParam) {
  if (wParam == 1)
    OnOK();
  else if (wParam == 2)
    OnCancel();
}

void CSignPadDialog::OnPadRedraw() {
  m_Preview->Clear();
  update();
  m_nSignDots = 0;
}

void CSignPadDialog::OnPadData() {
  KillTimer(TIMER_PAD_READY);
  // What has arrived by now is taken once; what comes meanwhile waits for the next notice.
  struct Taken {
    unsigned char bytes[kPadQueueBytes];
    ~Taken() { qov::platform::SecureWipe(bytes, sizeof bytes); }  // it may hold a PIN
  } taken;
  const int n = m_Port.Take(taken.bytes, kPadQueueBytes);
  for (int i = 0; i < n; ++i) {
    if (!ActOnPadEvent(m_Parser.Feed(taken.bytes[i]))) return;
    if (m_bEnded) return;  // a box shown on the way may have seen the dialog end
  }
  m_nResult = kPadOk;
}

// One event of the pad's frames; false when it ended the entry, and the bytes after it are left.
bool CSignPadDialog::ActOnPadEvent(PadEvent ev) {
  switch (ev) {
    case PadEvent::None: break;
    case PadEvent::PadReady: RequestEntryOfMode(); break;
    case PadEvent::Cancel:
      if (m_Parser.Request() != PAD_REQ_INIT) m_nResult = kPadCancelled;
      PostMessage(WM_PAD_END, 2);
      break;
    case PadEvent::PointBegins: OnPointsBegin(); break;
    case PadEvent::Point: DrawSignDot(m_Parser.PointX(), m_Parser.PointY()); break;
    case PadEvent::SignCleared: OnSignCleared(); break;
    case PadEvent::SignDataBegins:
      m_bSignDataBegun = true;
      m_btnOK->setEnabled(true);
      break;
    case PadEvent::SignDataComplete: SignatureEnd(); return false;
    case PadEvent::PinComplete: PinEnd(); return false;
    case PadEvent::PinEncComplete: PinEncEnd(); return false;
    case PadEvent::Frame:
    case PadEvent::StatusError: break;  // only a Checked parser reports these
  }
  return true;
}

// The pad is ready: the command of the dialog's mode goes to it.
void CSignPadDialog::RequestEntryOfMode() {
  switch (m_nMode) {
    case PadMode::Sign: PostMessage(WM_PAD_SIGN_REQ); break;
    case PadMode::SignPrint: PostMessage(WM_PAD_SIGN_PRINT_REQ); break;
    case PadMode::Pin: PostMessage(WM_PAD_GET_PIN); break;
    case PadMode::PinEnc: PostMessage(WM_PAD_GET_PIN_ENC); break;
    case PadMode::None: break;
  }
}

// The first point of a signature: the caller's time-out stops and the pause after the last
// point counts instead.
void CSignPadDialog::OnPointsBegin() {
  m_bPointsBegun = true;
  SetTimer(TIMER_SIGN_IDLE, static_cast<int>(qov::platform::ScaledWait(2000)));
  m_btnOK->setEnabled(true);
  m_Progress.SetPos(0);
  KillTimer(TIMER_PROGRESS);
  KillTimer(TIMER_TIMEOUT);
}

// The signature was cleared on the pad: the preview empties and the caller's time-out starts over.
void CSignPadDialog::OnSignCleared() {
  PostMessage(WM_PAD_REDRAW);
  m_nElapsedMs = 0;
  m_nTickMs = kProgressTickMs;
  SetTimer(TIMER_TIMEOUT, TimeoutMs());
  SetTimer(TIMER_PROGRESS, m_nTickMs);
  KillTimer(TIMER_SIGN_IDLE);
}

void CSignPadDialog::DrawSignDot(int x, int y) {
  m_Preview->DrawDot(x, y);
  ++m_nSignDots;
}

// --- Ends -------------------------------------------------------------------------------

void CSignPadDialog::SignatureEnd() {
  QovPad_SignEnd();
  std::memset(m_szSignData, 0, sizeof m_szSignData);
  std::memset(m_szSignLen, 0, sizeof m_szSignLen);
  // A text that claims more than its frame carries is no signature: nothing of it is kept.
  const int length = m_Parser.CopySignText(m_szSignData, sizeof m_szSignData, nullptr);
  m_nDataLen = length > 0 ? length : 0;
  if (length >= 0) FormatLengthText(m_szSignLen, length);
  std::memset(m_SignBmp, 0, sizeof m_SignBmp);
  if (length >= 0 && BuildSignBitmapFile(m_SignBmp, m_szSignData, m_nDataLen, kSignOptions) == 1 &&
      WriteSignBitmapFile(m_SignBmp)) {
    m_nResult = kPadOk;
    m_bSignStored = true;
  } else {
    // A picture that cannot be built or a file that cannot be written: no signature stands.
    m_nResult = kPadSignNotStored;
  }
  QovPad_PadInit();
  OnOK();
}

void CSignPadDialog::PinEnd() {
  QovPad_SignEnd();
  std::memset(m_szPinLen, 0, sizeof m_szPinLen);
  std::memset(m_szPinData, 0, sizeof m_szPinData);
  const int n = m_Parser.CopyPin(m_szPinData, sizeof m_szPinData);
  if (n <= 0) {
    m_nDataLen = 0;
    std::memset(m_szPinData, 0, sizeof m_szPinData);
  } else {
    m_nDataLen = n;
    FormatLengthText(m_szPinLen, n);
  }
  m_nResult = kPadOk;
  QovPad_PadInit();
  CDialogOnOK();
}

void CSignPadDialog::PinEncEnd() {
  QovPad_SignEnd();
  unsigned char block[16] = {};
  const int c = m_Parser.CopyPinEncBlock(block);
  m_nDataLen = c > 0 ? c : 0;
  std::memset(m_szPinLen, 0, sizeof m_szPinLen);
  std::memset(m_szPinData, 0, sizeof m_szPinData);
  FormatLengthText(m_szPinLen, 16);
  if (m_nDataLen > 0) std::memcpy(m_szPinData, block, sizeof block);
  qov::platform::SecureWipe(block, sizeof block);
  m_nResult = kPadOk;
  QovPad_PadInit();
  CDialogOnOK();
}

void CSignPadDialog::CompleteSignature(bool byUser) {
  switch (m_Parser.Request()) {
    case PAD_REQ_SIGN: AskForSignData(byUser); return;
    case PAD_REQ_SIGNDATA: EndWithSignData(byUser); return;
    default: CDialogOnOK(); return;
  }
}

// The signature is drawn: with points enough its data is asked for, else a new one is offered.
void CSignPadDialog::AskForSignData(bool byUser) {
  KillTimer(TIMER_SIGN_IDLE);
  if (m_nSignDots >= 30) {
    Pause(byUser ? 30 : 100);
    QovPad_SignSend();
    // The dialog ends when the signature it asked for has come (or its wait has passed),
    // also when the pad had begun to send it on its own: ending now would leave no
    // signature behind a result of 0.
    AwaitSignData();
    return;
  }
  OfferResign();
}

// The signature's data was asked for: the dialog ends with it, or with -5 when it has not come.
void CSignPadDialog::EndWithSignData(bool byUser) {
  if (m_szSignData[0] != '\0') {
    m_Port.Pause();
    QovPad_PadInit();
    m_nResult = kPadOk;
    CDialogOnOK();
    return;
  }
  // The signature was asked for and has not come: no signature, not a success.
  if (byUser) {
    MessageBox(kTextSignError, true);
    if (m_bEnded) return;  // the box's own loop saw the dialog end
    m_Progress.SetPos(0);
    KillTimer(TIMER_TIMEOUT);
    KillTimer(TIMER_PROGRESS);
    KillTimer(TIMER_SIGN_IDLE);
  } else {
    m_Port.Pause();
    QovPad_PadInit();
  }
  m_nResult = kPadNoData;
  CDialogOnOK();
}

// Too few points: the box, then a fresh pad exchange that asks for the signature again.
void CSignPadDialog::OfferResign() {
  m_Progress.SetPos(0);
  KillTimer(TIMER_TIMEOUT);
  KillTimer(TIMER_PROGRESS);
  if (MessageBox(kTextSignTooShort, true) == IDOK) {
    if (m_bEnded) return;
    PostMessage(WM_PAD_REDRAW);
    PostMessage(WM_PAD_START);
    return;
  }
  m_Port.Pause();
  QovPad_PadInit();
  CDialogOnOK();
}

// The wait for the signature data that QovPad_SignSend asked for: TIMER_SIGN_IDLE runs once
// more, and CompleteSignature ends the dialog with -5 if the data has not come by then.
void CSignPadDialog::AwaitSignData() {
  if (!m_bEnded) SetTimer(TIMER_SIGN_IDLE, static_cast<int>(qov::platform::ScaledWait(2000)));
}

void CSignPadDialog::OnOK() {
  const int request = m_Parser.Request();
  if (request == PAD_REQ_SIGN || request == PAD_REQ_SIGNDATA)
    CompleteSignature(true);
  else
    CDialogOnOK();
}

void CSignPadDialog::OnCancel() {
  m_Port.Pause();
  QovPad_PadInit();
  m_nResult = kPadCancelled;
  CDialogOnCancel();
}

void CSignPadDialog::reject() {
  if (!m_bEnded) OnCancel();
}

void CSignPadDialog::CDialogOnOK() {
  UpdateData(true);
  EndDialog(IDOK);
}

void CSignPadDialog::CDialogOnCancel() { EndDialog(IDCANCEL); }

void CSignPadDialog::EndDialog(int result) {
  if (m_bEnded) return;
  m_bEnded = true;
  m_nModalResult = result;
  QDialog::done(result);
}

// The edit is read-only and shows one mask character per typed digit: the digits themselves
// stay in the keypad's store, so saving takes nothing from the edit.
void CSignPadDialog::UpdateData(bool save) {
  if (!save) m_PinEdit->setText(QString(static_cast<qsizetype>(m_strPinText.Length()), kPinMask));
}

// --- Painting and keys ------------------------------------------------------------------

void CSignPadDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_hBackground.isNull())
    p.drawPixmap(0, 0, m_hBackground);
  else
    p.fillRect(rect(), palette().color(QPalette::Window));
}

bool CSignPadDialog::eventFilter(QObject* watched, QEvent* e) {
  if (m_bFocusEdit) {
    m_bFocusEdit = false;
    m_PinEdit->setFocus();
  }
  if (e->type() == QEvent::KeyPress && !m_bEnded) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (m_nMode == PadMode::Pin)
        OnKeyEnter();
      else
        OnOK();
      return true;
    }
    if (key == Qt::Key_Escape) {
      OnCancel();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

int CSignPadDialog::MessageBox(const char* cp949Text, bool questionIcon) {
  QMessageBox box(questionIcon ? QMessageBox::Question : QMessageBox::NoIcon,
                  QStringLiteral("QOVDLL"), FromCp949(cp949Text), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);  // the library's texts are shown as they are, never as markup
  // As wide as its title needs in a title bar: a short text would otherwise cut the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  HoldOnScreen(&box);
  return box.exec() == QMessageBox::Ok ? IDOK : 0;
}

// --- Pad commands -------------------------------------------------------------------------

// Steps 1 to 3 of every command: the window for the reader's notices, the parser waiting on
// the command's request (all but QovPad_SignEnd), and -3 when the port is not open.
int CSignPadDialog::StartCommand(PadCommand command) {
  ghPadWnd.store(static_cast<void*>(this));
  const int request = PadCommandRequest(command);
  if (command == PadCommand::SignSend) m_Port.Pause();
  if (request >= 0) m_Parser.Restart(request);
  if (!m_Port.IsOpen()) return kPadPortFailed;
  return 0;
}

int CSignPadDialog::SendFrame(PadCommand command, const PadFrame& frame) {
  const int written = frame.length > 0 ? m_Port.Write(frame.data(), frame.length) : 0;
  if (written < 1) MessageBox(PadCommandFailureText(command), false);
  return written;
}

int CSignPadDialog::QovPad_PadInit() {
  if (StartCommand(PadCommand::PadInit) < 0) return kPadPortFailed;
  PadFrame frame;
  BuildPadInit(&frame);
  return SendFrame(PadCommand::PadInit, frame);
}

int CSignPadDialog::QovPad_SignReq() {
  if (StartCommand(PadCommand::SignReq) < 0) return kPadPortFailed;
  PadFrame frame;
  if (m_bHaveSignKey) BuildSignReqWithKey(m_SignKey.digits, m_pszLine1, &frame);
  return SendFrame(PadCommand::SignReq, frame);
}

int CSignPadDialog::QovPad_SignPrintReq() {
  if (StartCommand(PadCommand::SignPrintReq) < 0) return kPadPortFailed;
  PadFrame frame;
  if (m_bHaveSignKey)
    BuildSignPrintReqWithKey(m_SignKey.digits, m_pszLine1, m_pszLine2, m_pszLine3, m_pszLine4,
                             &frame);
  return SendFrame(PadCommand::SignPrintReq, frame);
}

int CSignPadDialog::QovPad_SignSend() {
  const int start = StartCommand(PadCommand::SignSend);
  m_Port.Resume();
  if (start < 0) return kPadPortFailed;
  PadFrame frame;
  BuildSignSend(&frame);
  return SendFrame(PadCommand::SignSend, frame);
}

int CSignPadDialog::QovPad_GetPin() {
  if (StartCommand(PadCommand::GetPin) < 0) return kPadPortFailed;
  // Once the PIN is typed on the screen, the pad is not asked for it.
  if (m_bKeypadUsed) return 0;
  PadFrame frame;
  BuildGetPin(m_pszLine1, m_nTimeout, &frame);
  return SendFrame(PadCommand::GetPin, frame);
}

int CSignPadDialog::QovPad_GetPinEnc() {
  if (StartCommand(PadCommand::GetPinEnc) < 0) return kPadPortFailed;
  PadFrame frame;
  BuildGetPinEnc(m_pszCardData, m_nPinEncNumber, m_pszPinEncField, m_pszLine1, m_nTimeout, &frame);
  return SendFrame(PadCommand::GetPinEnc, frame);
}

int CSignPadDialog::QovPad_SignEnd() {
  if (StartCommand(PadCommand::SignEnd) < 0) return kPadPortFailed;
  PadFrame frame;
  BuildSignEnd(&frame);
  return SendFrame(PadCommand::SignEnd, frame);
}
