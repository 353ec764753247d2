/*
 * Builds the pad's frames in a PadFrame through FrameWriter. Its constructor clears the buffer and
 * writes STX and two zero placeholders for LEN. The builders then append the command byte and the
 * data, and End appends ETX and calls FinishPadFrame, which fills in LEN and appends the XOR check
 * byte. Display lines go through Cut16 so that no CP949 character is split. Lookup switches give
 * each dialog command its failure text and parser request, and ReadSignKeyText turns the key
 * file's eight key bytes into hexadecimal text.
 */
#include "qovdll/pad/PadFrames.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qovdll/core/KeyFile.h"
#include "qovdll/pad/PadParser.h"
#include "platform/cp949.h"
#include "platform/memory.h"

namespace qov::pad {
namespace {

// A display line's first 16 bytes (none for null), never ending in half a character.
std::string Cut16(const char* s) {
  const char* text = s != nullptr ? s : "";
  // strnlen stops at 16 bytes, so a longer text is never read to its end; Cp949Cut then keeps the
  // cut from ending in half a character.
  return qov::platform::Cp949Cut(std::string_view(text, strnlen(text, kPadLineBytes)),
                                 kPadLineBytes);
}

// Appends bytes to a frame under construction; the capacity is far above every frame built here.
class FrameWriter {
 public:
  explicit FrameWriter(PadFrame* frame) : f_(frame) {
    // Clearing the whole buffer keeps a reused frame from carrying bytes of an earlier, longer
    // frame.
    std::memset(f_->bytes, 0, sizeof f_->bytes);
    f_->length = 0;
    Byte(qov::kStx);
    // These two zero placeholders for LEN are overwritten by FinishPadFrame once the length is
    // known.
    Byte(0);
    Byte(0);
  }
  void Byte(unsigned char b) {
    // Stopping at capacity - 1 keeps the last slot free for the check byte, which FinishPadFrame
    // writes without a bound check; bytes beyond that are dropped silently.
    if (f_->length < kPadFrameCapacity - 1) f_->bytes[f_->length++] = b;
  }
  void Bytes(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(static_cast<unsigned char>(p[i]));
  }
  void Text(const char* s) { Bytes(s, std::strlen(s)); }
  // "%-16.16s": exactly 16 bytes, blanks after a shorter text.
  void Line16(const char* s) {
    const std::string text = Cut16(s);
    Bytes(text.data(), text.size());
    // Padding counts from the cut text's size, so a line that Cp949Cut shortened still fills
    // exactly 16 bytes.
    for (size_t i = text.size(); i < static_cast<size_t>(kPadLineBytes); ++i) Byte(' ');
  }
  // The first 16 bytes at most, not filled up.
  void LineUpTo16(const char* s) {
    const std::string text = Cut16(s);
    // The line is not padded, so its length varies and only the FS written after it marks its end.
    Bytes(text.data(), text.size());
  }
  // The first two characters of "%02d" of the value.
  void TwoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    // Only the first two characters are sent: 5 gives "05", 123 gives "12" and -5 gives "-5".
    // "%02d" always yields at least two characters, so both bytes are set.
    Bytes(buf, 2);
  }
  void End() {
    Byte(qov::kEtx);
    // ETX must be the last byte appended before FinishPadFrame, because LEN and the check byte
    // cover everything written so far.
    FinishPadFrame(f_);
  }

 private:
  // The writer does not own the frame, so the frame must outlive it.
  PadFrame* f_;
};

void SignReqHead(FrameWriter& w, const char* keyText, const char* line1) {
  w.Byte(CMD_SIGN_REQ);
  w.Text("0B");
  // Exactly 16 bytes are copied with no check for a terminator, so keyText must point at 16
  // readable bytes, as SignKeyText's digits do.
  w.Bytes(keyText, 16);
  w.Line16(line1);
}

// The four display lines of both PIN requests and the time-out's two digits, up to the end.
void PinPromptLines(FrameWriter& w, const char* line1, const char* busyLine, int timeoutSec) {
  // Each of the four lines is 16 bytes plus FS, so this part is a fixed 68 bytes before the two
  // time-out digits.
  for (const char* line : {line1, "입력후확인키입력", busyLine, "잠시 기다리세요"}) {
    w.Line16(line);
    w.Byte(qov::kFs);
  }
  w.TwoDigits(timeoutSec);
  w.End();
}

}  // namespace

const char* PadCommandFailureText(PadCommand command) {
  switch (command) {
    case PadCommand::PadInit: return "Error: [QovPad_PadInit] 실패!";
    case PadCommand::SignReq: return "Error: [QovPad_SignReq]";
    case PadCommand::SignPrintReq: return "Error: [QovPad_SignPrintReq]";
    case PadCommand::SignSend: return "Error: [QovPad_SignSend]";
    case PadCommand::GetPin: return "Error: [QovPad_GetPin]";
    case PadCommand::GetPinEnc: return "Error: [QovPad_GetPinEnc]";
    case PadCommand::SignEnd: return "Error: [QovPad_SignEnd]";
  }
  // This is reached only for a value outside the enum, as is the -1 of PadCommandRequest below.
  return "";
}

int PadCommandRequest(PadCommand command) {
  switch (command) {
    case PadCommand::PadInit: return PAD_REQ_INIT;
    case PadCommand::SignReq:
    case PadCommand::SignPrintReq: return PAD_REQ_SIGN;
    case PadCommand::SignSend: return PAD_REQ_SIGNDATA;
    case PadCommand::GetPin: return PAD_REQ_PIN;
    case PadCommand::GetPinEnc: return PAD_REQ_PINENC;
    case PadCommand::SignEnd: return -1;
  }
  return -1;
}

unsigned char PadCheckByte(const unsigned char* frame, int length) {
  unsigned char x = 0;
  // The loop starts at 1 to skip STX and stops at length - 2 to leave out the check byte, so for
  // an intact frame the result equals its last byte.
  for (int i = 1; i <= length - 2; ++i) x ^= frame[i];
  return x;
}

int FinishPadFrame(PadFrame* frame) {
  // LEN counts CMD through ETX: everything after STX and the two length bytes.
  int len = frame->length - 3;
  // For example, pad-init holds 02 00 00 A0 31 39 03 with length 7, so LEN is 4 (00 04) and the
  // check byte is 00^04^A0^31^39^03 = AF, which gives 8 bytes.
  frame->bytes[1] = static_cast<unsigned char>((len >> 8) & 0xFF);
  frame->bytes[2] = static_cast<unsigned char>(len & 0xFF);
  unsigned char x = 0;
  // The XOR covers bytes 1 to length - 1 before the append, the same span PadCheckByte reads from
  // the finished frame.
  for (int i = 1; i < frame->length; ++i) x ^= frame->bytes[i];
  frame->bytes[frame->length++] = x;
  return frame->length;
}

void BuildPadInit(PadFrame* frame) {
  FrameWriter w(frame);
  w.Byte(CMD_PAD_INIT);
  w.Text("19");
  w.End();
}

void BuildSignSend(PadFrame* frame) {
  FrameWriter w(frame);
  w.Byte(CMD_SIGN_SEND);
  w.End();
}

void BuildSignEnd(PadFrame* frame) {
  FrameWriter w(frame);
  w.Byte(CMD_SIGN_END);
  w.End();
}

SignKeyText::~SignKeyText() { qov::platform::SecureWipe(digits, sizeof digits); }

bool ReadSignKeyText(SignKeyText* key) {
  unsigned char raw[8] = {};
  // When the key file read fails, every digit becomes a zero byte, which leaves an empty text.
  bool ok = ReadSignKey(raw) == KeyFileStatus::Ok;
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < 8; ++i) {
    // The high nibble comes first, so a raw byte 0x3F becomes "3F".
    key->digits[2 * i] = ok ? kHex[raw[i] >> 4] : '\0';
    key->digits[2 * i + 1] = ok ? kHex[raw[i] & 0x0F] : '\0';
  }
  key->digits[16] = '\0';
  // The raw key bytes are wiped from the stack once they have been converted.
  qov::platform::SecureWipe(raw, sizeof raw);
  return ok;
}

void BuildSignReqWithKey(const char* keyText, const char* line1, PadFrame* frame) {
  FrameWriter w(frame);
  SignReqHead(w, keyText, line1);
  w.Byte(qov::kFs);
  w.Text("서명후확인키입력");
  w.Byte(qov::kFs);
  w.Byte(qov::kFs);
  w.End();
}

void BuildSignPrintReqWithKey(const char* keyText, const char* line1, const char* line2,
                              const char* line3, const char* line4, PadFrame* frame) {
  FrameWriter w(frame);
  SignReqHead(w, keyText, line1);
  w.Byte(qov::kFs);
  w.Line16(line2);
  w.Byte(qov::kFs);
  w.Line16(line3);
  w.Byte(qov::kFs);
  w.Line16(line4);
  w.End();
}

void BuildGetPin(const char* line1, int timeoutSec, PadFrame* frame) {
  FrameWriter w(frame);
  w.Byte(CMD_GET_PIN);
  w.Text("1");
  w.Text("20");
  PinPromptLines(w, line1, "개인정보 처리중", timeoutSec);
}

void BuildGetPinEnc(const char* cardData, int number, const char* field, const char* line1,
                    int timeoutSec, PadFrame* frame) {
  FrameWriter w(frame);
  w.Byte(CMD_GET_PIN_ENC);
  const char* card = cardData != nullptr ? cardData : "";
  // Card data is not padded: up to 19 bytes are sent and FS marks their end, so the frame's length
  // follows it.
  w.Bytes(card, strnlen(card, 19));
  w.Byte(qov::kFs);
  w.TwoDigits(number);
  w.Line16(field);
  w.Text("0406");
  PinPromptLines(w, line1, "비밀번호 처리중", timeoutSec);
}

void BuildCatPinRequest(int flag, int firstNumber, const char* line1, const char* line2,
                        const char* line3, const char* line4, int lastNumber, PadFrame* frame) {
  FrameWriter w(frame);
  w.Byte(CMD_GET_PIN);
  // Any non-zero flag sends "1".
  w.Text(flag != 0 ? "1" : "0");
  w.TwoDigits(firstNumber);
  for (const char* line : {line1, line2, line3, line4}) {
    w.LineUpTo16(line);
    w.Byte(qov::kFs);
  }
  w.TwoDigits(lastNumber);
  w.End();
}

}  // namespace qov::pad
