// CSignPadDialog: the modal dialog through which the library captures a signature or a PIN
// from the sign and PIN pad. It opens the pad's port, sends the pad its commands, parses its
// answers, shows the time-out bar, draws the signature points as they come, writes the
// signature bitmap, and in the PIN mode offers an on-screen keypad.
//
// Windows messages of the dialog are Qt events: WM_USER + n is QEvent::User + n, posted to the
// dialog; each window timer is a QBasicTimer of its own.
#pragma once
#include <QBasicTimer>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QString>

#include <functional>

#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadParser.h"
#include "qovdll/pad/PadSerialPort.h"
#include "qovdll/pad/TypedPin.h"
#include "qovdll/pad/PadResult.h"
#include "qovdll/pad/qt/BitmapButton.h"
#include "qovdll/pad/qt/TextProgressCtrl.h"

// The dialog's four modes (m_nMode), as the exports set them.
enum class PadMode { None = 0, Sign = 1, SignPrint = 2, Pin = 3, PinEnc = 4 };

// Dialog results of DoModal.
constexpr int IDOK = 1, IDCANCEL = 2;

// Timer ids of the dialog.
constexpr int TIMER_PAD_READY = 3, TIMER_TIMEOUT = 1001, TIMER_PROGRESS = 1003,
              TIMER_SIGN_IDLE = 1004;

// The time-out bar shows whole seconds, so it ticks once a second: a dialog that waits on a
// silent pad wakes no more often than its bar can change.
constexpr int kProgressTickMs = 1000;
// What the PIN edit shows for each typed digit.
constexpr char16_t kPinMask = u'*';

// Messages of the dialog (offsets from WM_USER, that is QEvent::User).
constexpr int WM_PAD_DATA = 1, WM_PAD_START = 10, WM_PAD_END = 11, WM_PAD_REDRAW = 12,
              WM_PAD_SIGN_REQ = 13, WM_PAD_GET_PIN = 14, WM_PAD_GET_PIN_ENC = 15,
              WM_PAD_SIGN_PRINT_REQ = 16;

// The signature preview (control 12000): a white area that keeps the points drawn on it.
class CSignPreview : public QWidget {
 public:
  explicit CSignPreview(QWidget* parent);
  void DrawDot(int x, int y);
  void Clear();
  const QImage& Canvas() const { return m_Canvas; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage m_Canvas;
};

// The tests' reading of the dialog's private working state (defined in the tests).
struct SignPadDialogTestPeer;

class CSignPadDialog : public QDialog {
  friend struct SignPadDialogTestPeer;

 public:
  CSignPadDialog();
  ~CSignPadDialog() override;

  // Runs the dialog modally: IDOK on every way it ends but the cancel path (IDCANCEL).
  int DoModal();

  // --- Inputs (set by the export before DoModal; the texts are the caller's, CP949) ---
  const char* m_pszCardData = nullptr;
  const char* m_pszLine1 = nullptr;
  PadMode m_nMode = PadMode::None;
  int m_nPort = 0;
  const char* m_pszLine2 = nullptr;
  const char* m_pszLine3 = nullptr;
  const char* m_pszLine4 = nullptr;
  int m_nTimeout = 0;
  const char* m_pszPinEncField = nullptr;
  int m_nPinEncNumber = 0;

  // --- Results ---
  int m_nDataLen = 0;
  char m_szPinData[42] = {};
  char m_szPinLen[5] = {};
  char m_szSignLen[5] = {};
  char m_szSignData[2048] = {};
  int m_nResult = qov::pad::kPadOk;  // one of the pad results of PadResult.h

  // --- Working state (members of the dialog, read by the keypad and the tests) ---
  qov::pad::CPadSerialPort m_Port;
  qov::pad::PadParser& m_Parser = m_Port.Parser();  // the link's parser, fed by OnPadData
  unsigned char m_SignBmp[1800] = {};
  int m_nTickMs = kProgressTickMs;
  bool m_bFocusEdit = false;
  bool m_bKeypadUsed = false;
  bool m_bPointsBegun = false;
  QPixmap m_hBackground;
  CTextProgressCtrl m_Progress;
  qov::pad::TypedPin m_strPinText;  // the typed digits; the edit shows only their mask

  // The controls, by their template ids.
  QLineEdit* m_PinEdit = nullptr;     // 12001
  CSignPreview* m_Preview = nullptr;  // 12000
  CBitmapButton* m_btnOK = nullptr;
  CBitmapButton* m_btnCancel = nullptr;
  CBitmapButton* m_btnEnter = nullptr;  // 12013
  CBitmapButton* m_btnClear = nullptr;  // 12012
  CBitmapButton* m_btnKey[10] = {};     // 12011 ("0") and 12002 to 12010 ("1" to "9")

  // The seven pad commands: the bytes written, or -3 when the port is not open.
  int QovPad_PadInit();
  int QovPad_SignReq();
  int QovPad_SignPrintReq();
  int QovPad_SignSend();
  int QovPad_GetPin();
  int QovPad_GetPinEnc();
  int QovPad_SignEnd();

  // The keypad (mode 3).
  void OnKeyDigit(int digit);
  void OnKeyClear();
  void OnKeyEnter();
  void RestartTimeoutFromKey();
  void OnKeypadKey(const std::function<void()>& change);

  // Esc and the window's close button: the cancel path.
  void reject() override;

  // Whether the dialog has ended (a handler that ends it is the last one to act).
  bool Ended() const { return m_bEnded; }

 protected:
  bool event(QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The time-out bar's count, and the signature's points and data so far.
  int m_nElapsedMs = 0;
  int m_nSignDots = 0;
  bool m_bSignDataBegun = false;

  void BuildControls();
  void BuildSignControls();
  void BuildPinControls();
  void ConnectButtons();
  void FilterKeysOfEveryControl();
  void OnCreate();
  bool OnInitDialog();
  void CentreOnScreen();
  void OpenPortAndStart();
  void OnDestroy();
  void LayoutByMode();
  void ShowControlsOfMode(bool sign, bool pin);
  void LoadButtonPictures(bool sign, bool pin);

  void OnPadData();
  bool ActOnPadEvent(qov::pad::PadEvent ev);
  void RequestEntryOfMode();
  void OnPointsBegin();
  void OnSignCleared();
  void OnPadStart();
  void OnPadEnd(int wParam);
  void OnPadRedraw();
  void OnOK();             // the dialog's OnOK override
  void OnCancel();         // the dialog's OnCancel override
  void CDialogOnOK();      // data exchange, then the end with IDOK
  void CDialogOnCancel();  // the end with IDCANCEL
  void EndDialog(int result);
  // The one way a signature is completed, by the user (OK, Enter) or by the pad's pause.
  void CompleteSignature(bool byUser);
  void AskForSignData(bool byUser);
  void EndWithSignData(bool byUser);
  void OfferResign();
  void AwaitSignData();
  bool Signing() const { return m_nMode == PadMode::Sign || m_nMode == PadMode::SignPrint; }
  void SignatureEnd();
  void PinEnd();
  void PinEncEnd();
  void DrawSignDot(int x, int y);
  void OnTimer(int id);
  void OnTimeoutPassed();

  void SetTimer(int id, int ms);
  void KillTimer(int id);
  QBasicTimer* TimerById(int id);
  int TimerIdOf(int qtTimerId) const;
  void PostMessage(int message, int wParam = 0);
  int MessageBox(const char* cp949Text, bool questionIcon);
  int SendFrame(qov::pad::PadCommand command, const qov::pad::PadFrame& frame);
  int StartCommand(qov::pad::PadCommand command);
  void UpdateData(bool save);
  int TimeoutMs() const;

  QBasicTimer m_TimerPadReady, m_TimerTimeout, m_TimerProgress, m_TimerSignIdle;
  qov::pad::SignKeyText m_SignKey;
  bool m_bHaveSignKey = false;
  bool m_bSignStored = false;  // the signature of this dialog stands in the file
  bool m_bEnded = false;
  int m_nModalResult = 0;
};
