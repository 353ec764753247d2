// What the four dialog exports make of a pad dialog's end: the length and data texts in the
// caller's buffers, the result code and the one log line of the call. Also the texts of the
// dialog's own boxes. All texts here are code page 949.
#pragma once
#include <string>

namespace qov::pad {

enum class PadDialogExport { SignView, SignPrint, PinNormal, PinCrypt };

// Sizes of the dialog's result texts (with their terminating zero).
constexpr int kPinLenSize = 5, kPinDataSize = 42, kSignLenSize = 5, kSignDataSize = 2048;

// The dialog's result members once DoModal has returned.
struct PadDialogOutcome {
  bool ran = false;      // false: the dialog could not run (no display, another dialog, no key)
  bool endedOk = false;  // DoModal returned IDOK
  int result = 0;        // m_nResult
  int dataLen = 0;       // m_nDataLen
  char pinLen[kPinLenSize] = {};
  char pinData[kPinDataSize] = {};
  char signLen[kSignLenSize] = {};
  char signData[kSignDataSize] = {};
  PadDialogOutcome() = default;
  PadDialogOutcome(const PadDialogOutcome&) = delete;
  PadDialogOutcome& operator=(const PadDialogOutcome&) = delete;
  ~PadDialogOutcome();  // clears the PIN and the signature text
};

// Writes the outputs by the export's table (nothing into a null buffer; the encrypted PIN block
// as binary bytes by the count of its length text), writes the log line "Data[" + the data
// output's text (a PIN export masks it with one '*' per character or block byte) and
// returns the export's result. A dialog that could not run gives -2 with the export's pad-fault
// text ("사인패드이상" or "패드이상").
int FinishPadDialogExport(PadDialogExport which, const PadDialogOutcome& outcome, char* lenOut,
                          char* dataOut);

// A count as the four-digit length text ("%04d", held to 0 to 9999) and its zero.
void FormatLengthText(char out[kPinLenSize], int count);

// A CP949 text as UTF-8 for the screen; a byte that starts no valid character (a double-byte
// character cut by a 16-byte window, say) becomes U+FFFD. A null text gives an empty one.
std::string PadTextToUtf8(const char* cp949);

// The dialog's boxes.
extern const char* const kTextSignTooShort;  // "서명부족 재서명!"
extern const char* const kTextSignError;     // "서명 오류!"
extern const char* const kTextPinRetype;     // "핀번호 재입력!"

}  // namespace qov::pad
