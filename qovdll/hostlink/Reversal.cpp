#include "qovdll/hostlink/Reversal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp949.h"
#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/core/DesCipher.h"
#include "qovdll/core/ExportGuard.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/hostlink/HostSocket.h"
#include "qovdll/core/LinkBytes.h"
#include "qovdll/core/Log.h"
#include "qovdll/hostlink/MessageTypes.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kReversalWaitMs = 10000;
constexpr int kMaxNaks = 3;
constexpr int kMaxStrayFrames = 10;
constexpr int kMaxFields = 64;
constexpr int kIdentLimit = 40;  // the cash export's limit, and its terminator after it

// Where a field of the reversal frame comes from.
enum class Src : unsigned char { Request, Answer, Fixed, ZeroThenRequest, Identification };
struct Item {
  Src src;
  int index;         // field number for Request, Answer, ZeroThenRequest, Identification
  int cut;           // 0: whole field; else at most this many characters
  const char* text;  // Fixed
};
constexpr Item R(int i) { return {Src::Request, i, 0, nullptr}; }
constexpr Item A(int i, int cut = 0) { return {Src::Answer, i, cut, nullptr}; }
constexpr Item T(const char* text) { return {Src::Fixed, 0, 0, text}; }
constexpr Item kEmpty = {Src::Fixed, 0, 0, ""};

struct Row {
  int reversal;  // the reversal frame's type (MessageTypes.h)
  Item items[16];
  int count;
};

const Row kRows[] = {
    {1109,
     {R(0), T("1109"), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), A(6, 6), A(8), kEmpty},
     13},
    {1909,
     {R(0), T("1909"), R(2), R(3), R(4), R(5), R(6), A(12), A(13), A(14), A(6, 6), A(9), A(8),
      T("00"), T("N")},
     15},
    {5109,
     {R(0), T("5109"), R(2), R(3), R(4), R(5), R(6), R(8), R(9), R(10), A(7, 6), A(9), kEmpty},
     13},
    {5209,
     {R(0), T("5209"), R(2), R(3), R(4), R(5), R(6), R(8), R(9), R(10), A(7, 6), A(9), kEmpty},
     13},
    {5409,
     {R(0), T("5409"), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), A(7, 6), A(9), kEmpty},
     13},
    {7109,
     {R(0),
      T("7109"),
      R(2),
      R(3),
      {Src::Identification, 4, 0, nullptr},
      kEmpty,
      {Src::ZeroThenRequest, 5, 0, nullptr},
      R(6),
      R(7),
      R(8),
      A(2, 6),
      A(4),
      kEmpty},
     13},
};

const Row* FindRow(int reversal) {
  for (const Row& row : kRows)
    if (row.reversal == reversal) return &row;
  return nullptr;
}

// A frame under construction in a bounded buffer; a frame that would not fit is no frame.
struct FrameBuf {
  unsigned char bytes[qov::kFrameStoreSize + 1];
  int len;
  bool overflow;
  void Put(const void* data, size_t n) {
    if (overflow || n > static_cast<size_t>(qov::kFrameStoreSize - len)) {
      overflow = true;
      return;
    }
    std::memcpy(bytes + len, data, n);
    len += static_cast<int>(n);
  }
  void Put(unsigned char c) { Put(&c, 1); }
  // ETX and the check byte over everything after STX; false when the frame did not fit.
  bool Close() {
    Put(qov::kEtx);
    if (overflow) return false;
    Put(MakeLrc(bytes + 1, len - 1));
    return !overflow;
  }
};

// The fields between STX and the ETX before the check byte, split in place at FS. The last
// field then never carries ETX and the check byte into a reversal field. Returns the count,
// or -1 for a text that is not STX ... ETX check byte.
int SplitFrame(const unsigned char* frame, int len, char (&copy)[qov::kFrameStoreSize + 1],
               char* (&fields)[kMaxFields]) {
  std::memset(copy, 0, sizeof copy);
  if (frame == nullptr || len < 3 || len > qov::kFrameStoreSize || frame[0] != qov::kStx ||
      frame[len - 2] != qov::kEtx)
    return -1;
  std::memcpy(copy, frame + 1, static_cast<size_t>(len - 3));
  int count = SplitFields(copy, static_cast<char>(qov::kFs), fields, kMaxFields);
  if (count == 0) {  // an empty body is one empty field
    fields[0] = copy;
    count = 1;
  }
  return count;
}

bool StartsWith0000(const char* field) { return std::strncmp(field, "0000", 4) == 0; }

// Whether every field the row reads is there: a field that is not there is never read.
bool FieldsThere(const Row& row, int requestFields, int answerFields) {
  for (int i = 0; i < row.count; ++i) {
    const Item& item = row.items[i];
    if (item.src == Src::Answer && item.index >= answerFields) return false;
    if (item.src != Src::Answer && item.src != Src::Fixed && item.index >= requestFields)
      return false;
  }
  return true;
}

// The split request and answer, and the decrypted identification number (null when the type
// carries none).
struct Sources {
  char* const* r;
  char* const* a;
  const char* ident;
};

// One field into both frames; the log's copy shows "****" for a decrypted number.
void PutItem(const Item& item, const Sources& from, FrameBuf* wire, FrameBuf* logged) {
  const char* text = item.text;
  const char* shown = nullptr;
  switch (item.src) {
    case Src::Fixed: break;
    case Src::Request: text = from.r[item.index]; break;
    case Src::Answer: text = from.a[item.index]; break;
    case Src::ZeroThenRequest:
      wire->Put('0');
      logged->Put('0');
      text = from.r[item.index];
      break;
    case Src::Identification:
      text = from.ident != nullptr ? from.ident : from.r[item.index];
      if (from.ident != nullptr) shown = "****";
      break;
  }
  size_t n = std::strlen(text);
  std::string cutText;
  if (item.cut > 0 && n > static_cast<size_t>(item.cut)) {
    cutText = qov::platform::Cp949Cut(std::string_view(text, n), static_cast<size_t>(item.cut));
    text = cutText.c_str();
    n = cutText.size();
  }
  wire->Put(text, n);
  if (shown != nullptr)
    logged->Put(shown, std::strlen(shown));
  else
    logged->Put(text, n);
}

bool PutFrames(const Row& row, const Sources& from, FrameBuf* wire, FrameBuf* logged) {
  wire->Put(qov::kStx);
  logged->Put(qov::kStx);
  for (int i = 0; i < row.count; ++i) {
    if (i > 0) {
      wire->Put(qov::kFs);
      logged->Put(qov::kFs);
    }
    PutItem(row.items[i], from, wire, logged);
  }
  return wire->Close() && logged->Close();
}

// Builds the frame for the wire and, beside it, the copy the log shows, with the decrypted
// identification number replaced by "****" (and that copy's own check byte, so that the log
// carries nothing computed from the number).
bool BuildFrames(const unsigned char* requestFrame, int requestLen,
                 const unsigned char* answerFrame, int answerLen, const char* messageType,
                 FrameBuf* wire, FrameBuf* logged) {
  static thread_local char request[qov::kFrameStoreSize + 1], answer[qov::kFrameStoreSize + 1];
  static thread_local char* r[kMaxFields];
  static thread_local char* a[kMaxFields];
  char ident[kIdentLimit + 1] = {};
  bool built = false;
  do {
    if (messageType == nullptr || strnlen(messageType, 4) < 4) break;
    const qov::MessageType* type = qov::FindMessageType(DigitsToInt(messageType, 4));
    const Row* row = type != nullptr ? FindRow(type->reversal) : nullptr;
    if (row == nullptr) break;
    const int answerFields = SplitFrame(answerFrame, answerLen, answer, a);
    if (answerFields < 2 || !StartsWith0000(a[1])) break;
    const int requestFields = SplitFrame(requestFrame, requestLen, request, r);
    if (requestFields < 0 || !FieldsThere(*row, requestFields, answerFields)) break;
    if (type->decryptsIdent && cryptCard_QOV_Cash(2, r[4], ident) != 0) break;
    built = PutFrames(*row, {r, a, type->decryptsIdent ? ident : nullptr}, wire, logged);
  } while (false);
  qov::platform::SecureWipe(ident, sizeof ident);
  qov::platform::SecureWipe(request, sizeof request);
  qov::platform::SecureWipe(answer, sizeof answer);
  if (!built) {
    qov::platform::SecureWipe(wire, sizeof *wire);
    qov::platform::SecureWipe(logged, sizeof *logged);
  }
  return built;
}

const char* ResultText(const char* type) {
  const qov::MessageType* known = qov::FindMessageType(qov::MessageTypeCode(type));
  return known != nullptr && known->doneText != nullptr ? known->doneText : "기타 망취소 완료";
}

}  // namespace

int BuildReversalFrame(const unsigned char* requestFrame, int requestLen,
                       const unsigned char* answerFrame, int answerLen, const char* messageType,
                       unsigned char* out) {
  static thread_local FrameBuf wire, logged;
  wire = FrameBuf{};
  logged = FrameBuf{};
  int len = 0;
  if (out != nullptr &&
      BuildFrames(requestFrame, requestLen, answerFrame, answerLen, messageType, &wire, &logged)) {
    std::memcpy(out, wire.bytes, static_cast<size_t>(wire.len));
    len = wire.len;
  }
  qov::platform::SecureWipe(&wire, sizeof wire);
  qov::platform::SecureWipe(&logged, sizeof logged);
  return len;
}

namespace {

// The exchange on the new connection once the greeting is in: the frame goes out again after
// each NAK up to the limit, and other units are passed over a bounded number of times, so a
// chattering host cannot hold the caller.
bool ExchangeReversal(qov::HostSession& session, const FrameBuf& wire, const FrameBuf& logged) {
  const qov::HostOutgoing out = {reinterpret_cast<const char*>(wire.bytes), logged.bytes,
                                 logged.len, "DLL->VAN] 망취소 SEND_DATA OK[%.*s]",
                                 "DLL->APP] 망취소 SEND_DATA FAIL[%.*s]-종료"};
  const uint32_t waitMs = kReversalWaitMs;
  int naks = 0, strays = 0;
  bool send = true;
  for (;;) {
    const qov::HostReply reply = session.Step(send ? &out : nullptr, waitMs);
    if (reply == qov::HostReply::SendFailed) return false;
    if (reply == qov::HostReply::Ack) {
      WriteLog("VAN->DLL] 망취소 ACK RECV_DATA OK-정상");
      return true;
    }
    if (reply == qov::HostReply::Nak) {
      send = true;
      if (++naks <= kMaxNaks) continue;
      char line[128];
      std::snprintf(line, sizeof line, "DLL->APP] 망취소 NAK RECV_DATA FAIL-재시도 회수초과[%d]",
                    naks);
      WriteLog(line);
      return false;
    }
    if (!qov::Received(reply) || ++strays > kMaxStrayFrames) {
      WriteLog("DLL->APP] 망취소 RECV_DATA FAIL-종료");
      return false;
    }
    send = false;
  }
}

bool RunReversal(const char* hostAddress, long port, const FrameBuf& wire, const FrameBuf& logged) {
  qov::HostSession session;
  if (!session.Start()) return false;
  if (!session.Open(hostAddress, port)) {
    session.Close();
    return false;
  }
  char line[256];
  std::snprintf(line, sizeof line, "DLL->VAN] 망취소 IP :[%s], Port=[%ld] Connect OK", hostAddress,
                port);
  WriteLog(line);
  if (!session.Greeted(kReversalWaitMs)) {
    WriteLog("DLL->APP] 망취소 WAIT ENQ ERROR-종료");
    return false;
  }
  return ExchangeReversal(session, wire, logged);
}

}  // namespace

void SendReversal(const char* hostAddress, long port, const unsigned char* requestFrame,
                  int requestLen, const unsigned char* answerFrame, int answerLen,
                  const char* messageType, char* result) {
  static thread_local FrameBuf wire, logged;  // zero-filled: a frame not built is an empty text
  wire = FrameBuf{};
  logged = FrameBuf{};
  BuildFrames(requestFrame, requestLen, answerFrame, answerLen, messageType, &wire, &logged);
  if (RunReversal(hostAddress, port, wire, logged) && result != nullptr)
    std::memcpy(result, "ACK", 3);
  qov::platform::SecureWipe(&wire, sizeof wire);
  qov::platform::SecureWipe(&logged, sizeof logged);
}

int ReportReversal(const char* hostAddress, long port, const unsigned char* requestFrame,
                   int requestLen, const unsigned char* answerFrame, int answerLen,
                   const char* messageType, char* answer) {
  char holder[4] = {};
  if (answer != nullptr) std::memset(answer, 0, 30);
  // A reversal the library could not finish is reported by what the host had answered by then:
  // without its ACK it failed. The socket has been closed on the way out.
  qov::GuardExport(
      0, [] {},
      [&] {
        SendReversal(hostAddress, port, requestFrame, requestLen, answerFrame, answerLen,
                     messageType, holder);
        return 0;
      });
  const char* text = std::memcmp(holder, "ACK", 3) == 0 ? ResultText(messageType) : "망취소 실패";
  if (answer != nullptr) std::memcpy(answer, text, std::strlen(text));
  char line[64];
  std::snprintf(line, sizeof line, "DLL->APP] %s", text);
  WriteLog(line);
  return 0;
}
