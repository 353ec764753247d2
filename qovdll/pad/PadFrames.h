// The pad's wire frames: STX, LEN (big-endian count of the bytes from CMD through ETX), CMD,
// data, ETX, check byte (XOR of LEN through ETX, nothing OR-ed in). The builders here make the
// exact bytes of every frame the library sends; the pad dialog's QovPad_* commands and the
// link without dialog (carvio.cpp) both send what these build.
#pragma once
#include <cstddef>

#include "qovdll/core/LinkBytes.h"

namespace qov::pad {

// Command and answer codes.
constexpr unsigned char CMD_PAD_INIT = 0xA0, CMD_SIGN_REQ = 0xA1, CMD_SIGN_SEND = 0xA2,
                        CMD_GET_PIN = 0xA3, CMD_GET_PIN_ENC = 0xA4, CMD_SIGN_END = 0x04;
constexpr unsigned char ANS_POINT = 0xB1, ANS_SIGN_DATA = 0xB2, ANS_PIN = 0xB3, ANS_PIN_ENC = 0xB4,
                        ANS_STOP = 0xBC;

// Frames are built in a fixed buffer; the largest the library sends is 118 bytes.
constexpr int kPadFrameCapacity = 1024;
// The pad's display lines are 16 bytes wide.
constexpr int kPadLineBytes = 16;

struct PadFrame {
  unsigned char bytes[kPadFrameCapacity] = {};
  int length = 0;  // 0: nothing to send (the frame could not be built)
  const char* data() const { return reinterpret_cast<const char*>(bytes); }
};

// The seven commands of the pad dialog, in the order of their table.
enum class PadCommand { PadInit, SignReq, SignPrintReq, SignSend, GetPin, GetPinEnc, SignEnd };

// The command's failure text (CP949), shown when its write falls short:
// "Error: [QovPad_PadInit] 실패!", "Error: [QovPad_SignReq]", ...
const char* PadCommandFailureText(PadCommand command);

// The receive parser's request that the command sets (PAD_REQ_* of PadParser.h); -1 for
// QovPad_SignEnd, which leaves the request unchanged.
int PadCommandRequest(PadCommand command);

// Fixes LEN and appends the check byte to a frame built up to and including ETX. Returns the
// frame's length.
int FinishPadFrame(PadFrame* frame);

// The check byte over LEN through ETX (bytes 1 to length - 2 of a whole frame).
unsigned char PadCheckByte(const unsigned char* frame, int length);

// --- Frames of the pad dialog's commands ------------------------------------------------
// Lines are zero-terminated CP949 texts, sent as exactly 16 bytes ("%-16.16s": blanks after a
// shorter text, a longer one cut after 16 bytes). A null line counts as an empty one.

// 02 00 04 A0 31 39 03 AF
void BuildPadInit(PadFrame* frame);
// 02 00 02 A2 03 A3
void BuildSignSend(PadFrame* frame);
// 02 00 02 04 03 05
void BuildSignEnd(PadFrame* frame);

// The signature key text: 16 upper-case hexadecimal digits and a zero, cleared when it goes.
struct SignKeyText {
  char digits[17] = {};
  SignKeyText() = default;
  SignKeyText(const SignKeyText&) = delete;
  SignKeyText& operator=(const SignKeyText&) = delete;
  ~SignKeyText();
};
// The library's signature key (key file, [SignKey]) as its text; false when there is none
// (the text is then empty). No key is ever built in.
bool ReadSignKeyText(SignKeyText* key);

// 59 bytes: A1, "0B", the key text (16 characters), line 1, FS, "서명후확인키입력", FS, FS.
void BuildSignReqWithKey(const char* keyText, const char* line1, PadFrame* frame);
// 91 bytes: as BuildSignReqWithKey up to line 1, then FS, line 2, FS, line 3, FS, line 4.
void BuildSignPrintReqWithKey(const char* keyText, const char* line1, const char* line2,
                              const char* line3, const char* line4, PadFrame* frame);

// 79 bytes: A3, "1", "20", line 1, FS, "입력후확인키입력", FS, "개인정보 처리중 ", FS,
// "잠시 기다리세요 ", FS, the first two characters of "%02d" of timeoutSec.
void BuildGetPin(const char* line1, int timeoutSec, PadFrame* frame);

// n + 99 bytes: A4, the card data (its first 19 bytes at most), FS, the first two characters of
// "%02d" of number, field ("%-16.16s"), "0406", line 1, FS, "입력후확인키입력", FS,
// "비밀번호 처리중 ", FS, "잠시 기다리세요 ", FS, two characters of "%02d" of timeoutSec.
void BuildGetPinEnc(const char* cardData, int number, const char* field, const char* line1,
                    int timeoutSec, PadFrame* frame);

// --- Frames of the link without dialog ---------------------------------------------------

// The reset: the pad-init frame.
inline void BuildCatReset(PadFrame* frame) { BuildPadInit(frame); }
// A3, "1" (flag not 0) or "0", two characters of "%02d" of firstNumber, then each line as its
// first 16 bytes at most (not filled up) followed by FS, two characters of "%02d" of lastNumber.
void BuildCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2,
                        const char* line3, const char* line4, int lastNumber, PadFrame* frame);

}  // namespace qov::pad
