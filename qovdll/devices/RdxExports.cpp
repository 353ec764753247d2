// The card reader's exports: open the link, send one request, parse the reply as it comes,
// acknowledge it, send the end frame, close, and hand back a text.
#include "qovdll/devices/RdxExports.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/memory.h"
#include "platform/seriallink.h"
#include "platform/waits.h"
#include "qovdll/devices/RdxLink.h"
#include "qovdll/core/DeviceTurns.h"
#include "qovdll/core/ExportGuard.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/core/LinkBytes.h"

namespace plat = qov::platform;
using namespace rdx;

namespace {

// Traces that begin with the source file and line of the call.
#define RDX_TRACE_AT(format, ...) \
  DebugTrace("(%s)(%d)" format, SourceBaseName(__FILE__), __LINE__, __VA_ARGS__)

constexpr int kRecordSize = 51;
// The record area of the caller's buffer holds 20 records.
constexpr int kMaxRecords = 20;
constexpr int kCardLayoutLen = 52;
constexpr uint32_t kLogonResponseWaitMs = 1000;

const char kTimeOutText[] = "02TimeOut입니다";
const char kDeviceFaultText[] = "04동글장비 이상";
const char kNoTerminalText[] = "해당단말 정보 없음";
const char kNoCardText[] = "해당카드 정보 없음";

enum class Request { Logon, CardNo, MemberNo, CardMember };

// What sets the reading exports apart: their request, their answer layout and their traces.
struct ReadKind {
  Request request;
  const char* refusalText;
  int refusalLen;            // 20, or 21 with a zero byte at the end
  bool traces;               // the logon traces nothing
  bool traceRefusalResult;   // strRet after strErrCD
  bool traceTimeOutDataLen;  // the time-out trace shows gRDXDataLen instead of ret
};

const ReadKind kLogonKind{Request::Logon, kNoTerminalText, 20, false, false, false};
const ReadKind kCardNoKind{Request::CardNo, kNoCardText, 20, true, true, false};
const ReadKind kMemberNoKind{Request::MemberNo, kNoCardText, 20, true, true, false};
const ReadKind kCashReceiptKind{Request::MemberNo, kNoCardText, 21, true, false, true};
const ReadKind kCardMemberKind{Request::CardMember, kNoCardText, 21, true, false, true};

// The reader is one device: one call at a time over all six exports, in the order they came.
qov::DeviceTurns gRdxTurns;

// "More than time-out x 1000 ms" after the noted start.
plat::Deadline ReplyDeadline(plat::Deadline start, uint32_t limitMs) {
  return start + std::chrono::milliseconds(static_cast<uint64_t>(limitMs) + 1);
}

int PortFailure(int port, char* result) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "Com 포트[%02d] 이상입니다", port);
  if (result != nullptr && n > 0) std::memcpy(result, text, static_cast<size_t>(n));
  return -3;
}

int Put(char* result, const char* text, int len) {
  std::memcpy(result, text, static_cast<size_t>(len));
  return len;
}

void TraceResult(const ReadKind& kind, const char* text, int ret) {
  if (kind.traces) DebugTrace("strRet=[%s],ret=[%d]\n", text, ret);
}

// Data bytes from..from+count-1 with every zero byte as a space.
void PutSpaced(plat::SecretString& out, int from, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned char c = gRdxData[from + i];
    out += c == 0 ? ' ' : static_cast<char>(c);
  }
}

// Data bytes 0 to 10 (byte 9 as a space when zero), 12 and 13, then 14 to 50.
void PutCardLayout(plat::SecretString& out) {
  out.append(reinterpret_cast<const char*>(gRdxData), 11);
  if (gRdxData[9] == 0) out[out.size() - 2] = ' ';
  out.append(reinterpret_cast<const char*>(gRdxData) + 12, 2);
  out.append(reinterpret_cast<const char*>(gRdxData) + 14, 37);
}

// The record count at data byte at - 1 and its records from data byte at. False when the
// reader announces more records than the caller's buffer is made for, or more than its reply
// carries.
bool PutRecords(plat::SecretString& out, int at) {
  int n = gRdxData[at - 1];
  if (n > kMaxRecords || at + kRecordSize * n > gRDXDataLen) return false;
  char count[3];
  std::snprintf(count, sizeof count, "%02d", n);
  out.append(count, 2);
  size_t start = out.size();
  PutSpaced(out, at, n * kRecordSize);
  // The records are card data: the trace shows their length only.
  std::string masked(out.size() - start, '*');
  RDX_TRACE_AT("idx=[%d],strCDData=[%s]\n", at, masked.c_str());
  return true;
}

// The answer of a "00" reply; false when its layout cannot be built.
bool BuildAnswer(const ReadKind& kind, plat::SecretString& out) {
  out = "00";
  switch (kind.request) {
    case Request::Logon:
      out.append(reinterpret_cast<const char*>(gRdxData), static_cast<size_t>(gRDXDataLen));
      return true;
    case Request::CardNo: PutCardLayout(out); return true;
    case Request::MemberNo:
      out.append(reinterpret_cast<const char*>(gRdxData), 11);
      if (gRdxData[9] == 0) out[out.size() - 2] = ' ';
      return PutRecords(out, 13);
    case Request::CardMember: PutCardLayout(out); return PutRecords(out, 53);
  }
  return false;
}

int SendRequest(const ReadKind& kind, const char* logonText, const char* field10,
                const char* field7) {
  switch (kind.request) {
    case Request::Logon: return SendRdxLogon(logonText);
    case Request::CardNo: return SendRdxCardNoRequest(field10, field7);
    case Request::MemberNo: return SendRdxMemberNoRequest(field10, field7);
    case Request::CardMember: return SendRdxCardMemberRequest(field10, field7);
  }
  return 0;
}

int DeviceFault(const ReadKind& kind, char* result) {
  TraceResult(kind, kDeviceFaultText, 15);
  return Put(result, kDeviceFaultText, 15);
}

int RunRead(const ReadKind& kind, int port, int timeoutSec, const char* logonText,
            const char* field10, const char* field7, char* result) {
  // Without a buffer there is nowhere to say anything: nothing is opened or sent.
  if (result == nullptr) return -3;
  ResetRdxStores();
  if (OpenRdxPort(port) == 0) return PortFailure(port, result);
  const plat::Deadline start = plat::LinkClock::now();
  SendRequest(kind, logonText, field10, field7);
  RdxWait wait =
      AwaitRdxReply(ReplyDeadline(start, plat::ScaledWait(plat::SecondsToMs(timeoutSec))));

  if (wait == RdxWait::TimedOut) {
    SendRdxEnd();
    CloseRdxPort();
    if (kind.traceTimeOutDataLen)
      DebugTrace("strRet=[%s],gRDXDataLen=[%d]\n", kTimeOutText, gRDXDataLen);
    else
      TraceResult(kind, kTimeOutText, 15);
    return Put(result, kTimeOutText, 15);
  }
  // A reader that hung up can send nothing more: a device fault at once.
  if (wait == RdxWait::Fault || gRdxFrame[0] != kRdxHead) {
    SendRdxEnd();
    CloseRdxPort();
    return DeviceFault(kind, result);
  }
  gRdxSession.Write(&qov::kAck, 1);
  SendRdxEnd();
  CloseRdxPort();

  if (gRdxFrame[1] == qov::kNak) {
    char code[3] = {static_cast<char>(gRdxFrame[5]), static_cast<char>(gRdxFrame[6]), 0};
    char text[32] = {};
    std::memcpy(text, code, 2);
    std::memcpy(text + 2, kind.refusalText, std::strlen(kind.refusalText));
    if (kind.traces) {
      RDX_TRACE_AT("strErrCD=[%s]\n", code);
      if (kind.traceRefusalResult) DebugTrace("strRet=[%s],ret=[%d]\n", text, kind.refusalLen);
    }
    return Put(result, text, kind.refusalLen);
  }
  plat::SecretString answer;
  if (!BuildAnswer(kind, answer)) return DeviceFault(kind, result);
  return Put(result, answer.data(), static_cast<int>(answer.size()));
}

qov::DeviceTurn TakeTurn() { return qov::DeviceTurn(gRdxTurns); }

// One call at a time, and nothing escapes into the caller: a failure inside (a thread that
// cannot start, memory) ends the call with the reader's failure result, -3 and the port's text.
// The result is written only as a call's last step, so nothing of the call stands beside it.
int ReadExport(const ReadKind& kind, int port, int timeoutSec, const char* logonText,
               const char* field10, const char* field7, char* result) {
  return qov::GuardHeldExport(
      TakeTurn, [&] { return PortFailure(port, result); },
      [] {
        CloseRdxPort();
        WipeRdxReply();
      },
      [&](qov::DeviceTurn&) {
        const int r = RunRead(kind, port, timeoutSec, logonText, field10, field7, result);
        WipeRdxReply();
        return r;
      });
}

int LogonResponse(int port, const char* data, int length, char* result) {
  // A length the frame cannot carry is refused before the port is touched, with the text of
  // a port failure so that a caller who shows the text of -3 shows no stale bytes.
  if (!RdxLogonResponseLengthOk(data, length)) return PortFailure(port, result);
  ResetRdxStores();
  if (OpenRdxPort(port) == 0) return PortFailure(port, result);
  const plat::Deadline start = plat::LinkClock::now();
  SendRdxLogonResponse(data, length);
  // A reply within the second is published and acknowledged; the export acknowledges after it.
  AwaitRdxReply(ReplyDeadline(start, plat::ScaledWait(kLogonResponseWaitMs)));
  gRdxSession.Write(&qov::kAck, 1);
  CloseRdxPort();
  WipeRdxReply();
  return 0;
}

}  // namespace

QOV_EXPORT int RDX2200_Logon(int port, int timeoutSec, const char* logonText, char* result) {
  return ReadExport(kLogonKind, port, timeoutSec, logonText, nullptr, nullptr, result);
}

QOV_EXPORT int RDX2200_CDNo_Req(int port, int timeoutSec, const char* field10, const char* field7,
                                char* result) {
  return ReadExport(kCardNoKind, port, timeoutSec, nullptr, field10, field7, result);
}

QOV_EXPORT int RDX2200_MShipNo_Req(int port, int timeoutSec, const char* field10,
                                   const char* field7, char* result) {
  return ReadExport(kMemberNoKind, port, timeoutSec, nullptr, field10, field7, result);
}

QOV_EXPORT int RDX2200_CashRctNo_Req(int port, int timeoutSec, const char* field10,
                                     const char* field7, char* result) {
  return ReadExport(kCashReceiptKind, port, timeoutSec, nullptr, field10, field7, result);
}

QOV_EXPORT int RDX2200_CD_MSHIP_Req(int port, int timeoutSec, const char* field10,
                                    const char* field7, char* result) {
  return ReadExport(kCardMemberKind, port, timeoutSec, nullptr, field10, field7, result);
}

QOV_EXPORT int RDX2200_CAT_LOGON_RES(int port, int /*unused*/, const char* data, int length,
                                     char* result) {
  return qov::GuardHeldExport(
      TakeTurn, [&] { return PortFailure(port, result); },
      [] {
        CloseRdxPort();
        WipeRdxReply();
      },
      [&](qov::DeviceTurn&) { return LogonResponse(port, data, length, result); });
}
