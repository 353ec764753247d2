#include "qovdll/pad/PadDialogResult.h"

#include <cstdio>
#include <cstring>

#include "qovdll/core/Helpers.h"
#include "qovdll/core/LinkBytes.h"
#include "qovdll/core/Log.h"
#include "platform/cp949.h"
#include "platform/memory.h"

namespace qov::pad {

const char* const kTextSignTooShort = "서명부족 재서명!";
const char* const kTextSignError = "서명 오류!";
const char* const kTextPinRetype = "핀번호 재입력!";

namespace {

const char* const kTimeOut = "TimeOut";
const char* const kSignPadFault = "사인패드이상";
const char* const kPinPadFault = "패드이상";
const char* const kPortFailed = "포트 연결 실패";
const char* const kCancelled = "취소나 종료키 입력";
const char* const kSignTooFew = "사인데이타 30 Pixel 미만";
const char* const kDataMismatch = "데이타 불일치";

// Copies a zero-terminated text of at most size - 1 bytes with its zero.
void CopyText(char* out, const char* text, size_t size) {
  if (out == nullptr) return;
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// A failure text and its length in bytes as four digits.
void WriteFailure(char* lenOut, char* dataOut, const char* text, const char** written) {
  *written = text;
  if (lenOut != nullptr)
    std::snprintf(lenOut, kPinLenSize, "%04d", static_cast<int>(std::strlen(text)));
  CopyText(dataOut, text, std::strlen(text) + 1);
}

bool IsPinExport(PadDialogExport which) {
  return which == PadDialogExport::PinNormal || which == PadDialogExport::PinCrypt;
}

// The encrypted PIN block is binary: it is copied by the byte count of its length text, every
// byte kept, with a zero behind it; that count is returned.
size_t CopyPinBlock(char* out, const PadDialogOutcome& o) {
  int n = DigitsToInt(o.pinLen, kPinLenSize - 1);
  if (n < 0) n = 0;
  if (n > kPinDataSize - 1) n = kPinDataSize - 1;
  if (out == nullptr) return 0;
  std::memcpy(out, o.pinData, static_cast<size_t>(n));
  out[n] = '\0';
  return static_cast<size_t>(n);
}

// Outputs and result by the tables of the four exports. *blockBytes receives the byte count
// of an encrypted PIN block written to dataOut.
int WriteOutputs(PadDialogExport which, const PadDialogOutcome& o, char* lenOut, char* dataOut,
                 const char** w, size_t* blockBytes) {
  const bool pin = IsPinExport(which);
  const char* padFault = pin ? kPinPadFault : kSignPadFault;
  if (!o.ran) {
    WriteFailure(lenOut, dataOut, padFault, w);
    return -2;
  }
  // Only the cancel path ends the dialog with anything but IDOK.
  if (!o.endedOk) {
    WriteFailure(lenOut, dataOut, kCancelled, w);
    return -4;
  }
  switch (o.result) {
    case 0:
      if (!pin) {
        CopyText(lenOut, o.signLen, kSignLenSize);
        CopyText(dataOut, o.signData, kSignDataSize);
        return 0;
      }
      if (o.dataLen > 0) {
        CopyText(lenOut, o.pinLen, kPinLenSize);
        if (which == PadDialogExport::PinCrypt)
          *blockBytes = CopyPinBlock(dataOut, o);
        else
          CopyText(dataOut, o.pinData, kPinDataSize);
        return 0;
      }
      WriteFailure(lenOut, dataOut, kDataMismatch, w);
      return -5;
    case -1: WriteFailure(lenOut, dataOut, kTimeOut, w); return -1;
    case -2: WriteFailure(lenOut, dataOut, padFault, w); return -2;
    case -3: WriteFailure(lenOut, dataOut, kPortFailed, w); return -3;
    case -4:
      // The pad's cancel crossing an OK: every export reports the cancel alike.
      WriteFailure(lenOut, dataOut, kCancelled, w);
      return -4;
    case -5:
      if (!pin) WriteFailure(lenOut, dataOut, kSignTooFew, w);
      return -5;
    default: return o.result;  // -6 and anything else: nothing written
  }
}

}  // namespace

void FormatLengthText(char out[kPinLenSize], int count) {
  if (count < 0) count = 0;
  if (count > 9999) count = 9999;
  std::snprintf(out, kPinLenSize, "%04d", count);
}

std::string PadTextToUtf8(const char* cp949) {
  if (cp949 == nullptr) return std::string();
  return qov::platform::Cp949ToUtf8(cp949);
}

PadDialogOutcome::~PadDialogOutcome() {
  qov::platform::SecureWipe(pinData, sizeof pinData);
  qov::platform::SecureWipe(signData, sizeof signData);
}

int FinishPadDialogExport(PadDialogExport which, const PadDialogOutcome& outcome, char* lenOut,
                          char* dataOut) {
  const char* failure = nullptr;  // the export's own failure text, when it wrote one
  size_t blockBytes = 0;          // the encrypted PIN block's bytes, when it wrote one
  const int result = WriteOutputs(which, outcome, lenOut, dataOut, &failure, &blockBytes);
  // The data output as a text, read no further than the largest text the export writes: a
  // buffer the export did not write holds whatever the caller put there.
  const size_t limit = IsPinExport(which) ? kPinDataSize - 1 : kSignDataSize - 1;
  char shown[kSignDataSize] = {};
  if (failure != nullptr) {
    std::memcpy(shown, failure, strnlen(failure, limit));
  } else if (blockBytes > 0) {
    std::memset(shown, '*', blockBytes);  // one for each byte of the block, zero bytes too
  } else if (dataOut != nullptr) {
    const size_t n = strnlen(dataOut, limit);
    // A PIN never reaches the log: neither the one just written nor one the caller left in a
    // reused buffer.
    if (IsPinExport(which)) {
      std::memset(shown, '*', n);
    } else {
      std::memcpy(shown, dataOut, n);
      if (n == limit) qov::platform::MendCp949Cut(shown, n);
    }
  }
  char line[qov::kFrameStoreSize];
  std::snprintf(line, sizeof line, "Data[%s", shown);
  // A call turned away while another dialog runs may end at the same moment as that one; the
  // log works out its folder in a buffer of each thread's own, so both may log at once.
  WriteLog(line);
  qov::platform::SecureWipe(shown, sizeof shown);
  qov::platform::SecureWipe(line, sizeof line);
  return result;
}

}  // namespace qov::pad
