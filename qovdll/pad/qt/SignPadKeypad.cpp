// The on-screen keypad of the PIN mode: typing on the screen takes the PIN entry away from the
// pad. Every key resets the pad and marks the keypad as used, after which the pad is no longer
// asked for the PIN; the enter key ends the dialog with the typed digits. Nothing of the typed
// PIN goes to a log, a trace or a box.
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "qovdll/pad/PadDialogResult.h"
#include "qovdll/pad/qt/SignPadDialog.h"

namespace {

// The edit shows one mask character per digit (never the digits), held to its text limit.
void RefreshEdit(QLineEdit* edit, size_t digits) {
  edit->selectAll();
  edit->insert(QString(static_cast<qsizetype>(digits), kPinMask));
  edit->end(false);
}

}  // namespace

// A key press takes the entry to the screen and starts the caller's time-out again from the
// press, so that a person who stops typing still leaves the dialog to its time-out rather than
// keeping the caller waiting without end.
void CSignPadDialog::RestartTimeoutFromKey() {
  m_nElapsedMs = 0;
  m_Progress.SetPos(0);
  SetTimer(TIMER_TIMEOUT, TimeoutMs());
  SetTimer(TIMER_PROGRESS, kProgressTickMs);
}

// What every digit and clear key does around its change of the typed text.
void CSignPadDialog::OnKeypadKey(const std::function<void()>& change) {
  UpdateData(true);
  change();
  RestartTimeoutFromKey();
  QovPad_PadInit();
  m_bKeypadUsed = true;
  UpdateData(false);
  RefreshEdit(m_PinEdit, m_strPinText.Length());
  m_PinEdit->setFocus();
}

void CSignPadDialog::OnKeyDigit(int digit) {
  if (m_bEnded || digit < 0 || digit > 9) return;
  // A digit past the twentieth is dropped, as the edit's text limit drops it.
  OnKeypadKey([&] { m_strPinText.Append(static_cast<char>('0' + digit)); });
}

void CSignPadDialog::OnKeyClear() {
  if (m_bEnded) return;
  OnKeypadKey([&] { m_strPinText.Chop(); });
}

void CSignPadDialog::OnKeyEnter() {
  if (m_bEnded) return;
  UpdateData(true);
  const int n = static_cast<int>(std::min(m_strPinText.Length(), sizeof m_szPinData - 1));
  m_nDataLen = n;
  qov::pad::FormatLengthText(m_szPinLen, n);
  std::memset(m_szPinData, 0, sizeof m_szPinData);
  if (n > 0) std::memcpy(m_szPinData, m_strPinText.Digits(), static_cast<size_t>(n));
  if (n == 0) {
    if (MessageBox(qov::pad::kTextPinRetype, true) == IDOK) {
      if (m_bEnded) return;
      PostMessage(WM_PAD_START);
      m_bKeypadUsed = true;
      return;
    }
  }
  m_Port.Pause();
  QovPad_PadInit();
  m_nResult = qov::pad::kPadOk;
  CDialogOnOK();
}
