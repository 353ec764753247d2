// The four pad dialog exports: each takes the pad (PadLock.h), runs one CSignPadDialog on the
// library's GUI thread (see DialogHost.h) while its caller waits, then turns the dialog's end
// into the caller's texts, its result and one log line (PadDialogResult.cpp, where every text
// comes from). No exception leaves an export.
#include "qovdll/pad/PadExports.h"

#include <cstring>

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

// What the caller gives the dialog. Plain values, so that handing them over allocates nothing
// outside the export's guard.
struct DialogInputs {
  PadMode mode = PadMode::None;
  int port = 0;
  const char* line1 = nullptr;
  int timeoutSec = 0;
  const char* line2 = nullptr;  // the four-line signature
  const char* line3 = nullptr;
  const char* line4 = nullptr;
  const char* cardData = nullptr;  // the encrypted PIN
  int pinEncNumber = 0;
  const char* pinEncField = nullptr;
};

// One dialog on the calling thread, and what it ended with.
void RunDialogOnThisThread(const DialogInputs& in, PadDialogOutcome& outcome) {
  qov::pad::PadDialogThreadMark dialogThread;
  CSignPadDialog dialog;
  dialog.m_nMode = in.mode;
  dialog.m_nPort = in.port;
  dialog.m_pszLine1 = in.line1;
  dialog.m_nTimeout = in.timeoutSec;
  dialog.m_pszLine2 = in.line2;
  dialog.m_pszLine3 = in.line3;
  dialog.m_pszLine4 = in.line4;
  dialog.m_pszCardData = in.cardData;
  dialog.m_nPinEncNumber = in.pinEncNumber;
  dialog.m_pszPinEncField = in.pinEncField;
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
void RunDialog(const DialogInputs& in, PadDialogOutcome* out) {
  PadDialogOutcome& outcome = *out;
  const qov::paddialog::HostStatus status = qov::paddialog::RunDialogJob([&] {
    RunDialogOnThisThread(in, outcome);
    // The dialog's event handling ran below this frame and may have left a PIN on this stack.
    qov::platform::WipeStackBelow();
  });
  if (status != qov::paddialog::HostStatus::Ran) outcome.ran = false;
}

// The pad, the dialog and the export's texts. A failure inside (no memory) ends the call as a
// dialog that could not run: -2 with the export's pad-fault texts and its log line.
int RunPadDialog(PadDialogExport which, const DialogInputs& in, char* lenOut, char* dataOut) {
  return qov::GuardHeldExport(
      [] { return qov::pad::PadCallLock(); },
      [&] {
        const PadDialogOutcome none;
        return qov::pad::FinishPadDialogExport(which, none, lenOut, dataOut);
      },
      [] {},
      [&](const qov::pad::PadCallLock& pad) {
        PadDialogOutcome outcome;
        // The signature exports need the signature key: without it no sign request can be
        // built.
        bool canRun = pad.Held();  // not when this thread already holds the pad or runs its dialog
        if (canRun && (in.mode == PadMode::Sign || in.mode == PadMode::SignPrint)) {
          qov::pad::SignKeyText key;
          canRun = qov::pad::ReadSignKeyText(&key);
        }
        if (canRun) RunDialog(in, &outcome);
        return qov::pad::FinishPadDialogExport(which, outcome, lenOut, dataOut);
      });
}

DialogInputs Inputs(PadMode mode, int port, const char* line1, int timeoutSec) {
  DialogInputs in;
  in.mode = mode;
  in.port = port;
  in.line1 = line1;
  in.timeoutSec = timeoutSec;
  return in;
}

}  // namespace

QOV_EXPORT int CARVIO_Sign_View(int port, const char* line1, int timeoutSec, char* lenOut,
                                char* dataOut) {
  return RunPadDialog(PadDialogExport::SignView, Inputs(PadMode::Sign, port, line1, timeoutSec),
                      lenOut, dataOut);
}

QOV_EXPORT int CARVIO_Sign_Print(int port, const char* line1, const char* line2, const char* line3,
                                 const char* line4, int timeoutSec, char* lenOut, char* dataOut) {
  DialogInputs in = Inputs(PadMode::SignPrint, port, line1, timeoutSec);
  in.line2 = line2;
  in.line3 = line3;
  in.line4 = line4;
  return RunPadDialog(PadDialogExport::SignPrint, in, lenOut, dataOut);
}

QOV_EXPORT int CARVIO_PinNormal(int port, const char* line1, int timeoutSec, char* lenOut,
                                char* dataOut) {
  return RunPadDialog(PadDialogExport::PinNormal, Inputs(PadMode::Pin, port, line1, timeoutSec),
                      lenOut, dataOut);
}

QOV_EXPORT int CARVIO_PinCrypt(int port, const char* cardData, int number, const char* field,
                               const char* line1, int timeoutSec, char* lenOut, char* dataOut) {
  DialogInputs in = Inputs(PadMode::PinEnc, port, line1, timeoutSec);
  in.cardData = cardData;
  in.pinEncNumber = number;
  in.pinEncField = field;
  return RunPadDialog(PadDialogExport::PinCrypt, in, lenOut, dataOut);
}
