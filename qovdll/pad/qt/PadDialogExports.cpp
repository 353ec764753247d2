// The four pad dialog exports: each takes the pad (PadLock.h), runs one CSignPadDialog on the
// library's GUI thread (see DialogHost.h) while its caller waits, then turns the dialog's end
// into the caller's texts, its result and one log line (PadDialogResult.cpp, where every text
// comes from). No exception leaves an export.
#include "qovdll/pad/PadExports.h"

#include <cstring>
#include <functional>

#include "qovdll/core/ExportGuard.h"
#include "qovdll/core/LinkBytes.h"
#include "platform/memory.h"
#include "qovdll/pad/PadDialogResult.h"
#include "qovdll/pad/PadFrames.h"
#include "qovdll/pad/PadLock.h"
#include "qovdll/pad/qt/DialogHost.h"
#include "qovdll/pad/qt/SignPadDialog.h"

namespace {

using qov::pad::PadDialogExport;
using qov::pad::PadDialogOutcome;

// One dialog on the calling thread, and what it ended with.
void RunDialogOnThisThread(PadMode mode, int port, const char* line1, int timeoutSec,
                           const std::function<void(CSignPadDialog&)>& setInputs,
                           PadDialogOutcome& outcome) {
  qov::pad::PadDialogThreadMark dialogThread;
  CSignPadDialog dialog;
  dialog.m_nMode = mode;
  dialog.m_nPort = port;
  dialog.m_pszLine1 = line1;
  dialog.m_nTimeout = timeoutSec;
  if (setInputs) setInputs(dialog);
  const int modal = dialog.DoModal();
  outcome.ran = true;
  outcome.endedOk = modal == IDOK;
  outcome.result = dialog.m_nResult;
  outcome.dataLen = dialog.m_nDataLen;
  std::memcpy(outcome.pinLen, dialog.m_szPinLen, sizeof outcome.pinLen);
  std::memcpy(outcome.pinData, dialog.m_szPinData, sizeof outcome.pinData);
  std::memcpy(outcome.signLen, dialog.m_szSignLen, sizeof outcome.signLen);
  std::memcpy(outcome.signData, dialog.m_szSignData, sizeof outcome.signData);
  outcome.pinLen[sizeof outcome.pinLen - 1] = '\0';
  outcome.pinData[sizeof outcome.pinData - 1] = '\0';
  outcome.signLen[sizeof outcome.signLen - 1] = '\0';
  outcome.signData[sizeof outcome.signData - 1] = '\0';
}

// Runs the dialog on the library's GUI thread and keeps what it ended with.
void RunDialog(PadMode mode, int port, const char* line1, int timeoutSec,
               const std::function<void(CSignPadDialog&)>& setInputs, PadDialogOutcome* out) {
  PadDialogOutcome& outcome = *out;
  const qov::paddialog::HostStatus status = qov::paddialog::RunDialogJob([&] {
    RunDialogOnThisThread(mode, port, line1, timeoutSec, setInputs, outcome);
    // The dialog's event handling ran below this frame and may have left a PIN on this stack.
    qov::platform::WipeStackBelow();
  });
  if (status != qov::paddialog::HostStatus::Ran) outcome.ran = false;
}

// The inputs every export gives (port, line 1, time-out) and, through setInputs, its own.
int RunPadDialog(PadDialogExport which, PadMode mode, int port, const char* line1, int timeoutSec,
                 const std::function<void(CSignPadDialog&)>& setInputs, char* lenOut,
                 char* dataOut) {
  return qov::GuardHeldExport(
      [] { return qov::pad::PadCallLock(); }, qov::pad::kPadFault, [] {},
      [&](const qov::pad::PadCallLock& pad) {
        PadDialogOutcome outcome;
        // The signature exports need the signature key: without it no sign request can be
        // built.
        bool canRun = pad.Held();  // not when this thread already holds the pad or runs its dialog
        if (canRun && (mode == PadMode::Sign || mode == PadMode::SignPrint)) {
          qov::pad::SignKeyText key;
          canRun = qov::pad::ReadSignKeyText(&key);
        }
        if (canRun) RunDialog(mode, port, line1, timeoutSec, setInputs, &outcome);
        return qov::pad::FinishPadDialogExport(which, outcome, lenOut, dataOut);
      });
}

}  // namespace

QOV_EXPORT int CARVIO_Sign_View(int port, const char* line1, int timeoutSec, char* lenOut,
                                char* dataOut) {
  return RunPadDialog(PadDialogExport::SignView, PadMode::Sign, port, line1, timeoutSec, {}, lenOut,
                      dataOut);
}

QOV_EXPORT int CARVIO_Sign_Print(int port, const char* line1, const char* line2, const char* line3,
                                 const char* line4, int timeoutSec, char* lenOut, char* dataOut) {
  auto lines = [&](CSignPadDialog& d) {
    d.m_pszLine2 = line2;
    d.m_pszLine3 = line3;
    d.m_pszLine4 = line4;
  };
  return RunPadDialog(PadDialogExport::SignPrint, PadMode::SignPrint, port, line1, timeoutSec,
                      lines, lenOut, dataOut);
}

QOV_EXPORT int CARVIO_PinNormal(int port, const char* line1, int timeoutSec, char* lenOut,
                                char* dataOut) {
  return RunPadDialog(PadDialogExport::PinNormal, PadMode::Pin, port, line1, timeoutSec, {}, lenOut,
                      dataOut);
}

QOV_EXPORT int CARVIO_PinCrypt(int port, const char* cardData, int number, const char* field,
                               const char* line1, int timeoutSec, char* lenOut, char* dataOut) {
  auto card = [&](CSignPadDialog& d) {
    d.m_pszCardData = cardData;
    d.m_nPinEncNumber = number;
    d.m_pszPinEncField = field;
  };
  return RunPadDialog(PadDialogExport::PinCrypt, PadMode::PinEnc, port, line1, timeoutSec, card,
                      lenOut, dataOut);
}
