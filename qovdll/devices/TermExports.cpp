// K7700_AuthReq and ZIZODIVO_AuthReq: one request frame to the payment terminal, its response
// frame back.
#include "qovdll/devices/TermExports.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/seriallink.h"
#include "platform/waits.h"
#include "qovdll/devices/TermLink.h"
#include "qovdll/core/DeviceTurns.h"
#include "qovdll/core/ExportGuard.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/core/LinkBytes.h"
#include "qovdll/core/Log.h"
#include "qovdll/core/LogMask.h"

namespace plat = qov::platform;

namespace {

constexpr uint32_t kSettleMs = 500;     // after opening, before the request goes out
constexpr uint32_t kReplyMs = 3000;     // for the ACK of the request, and for the EOT
constexpr uint32_t kOverallMs = 60000;  // for the whole exchange

const char kSerialError[] = "시리얼 통신 오류";
const char kLinkError[] = "통신 오류";
const char kTimeOut[] = "Time Out";
const char kEnded[] = "단말기 종료";
const char kDataError[] = "데이터 오류";
const char kApprovalLinkFailed[] = "단말기 승인 통신 장애";
const char kPortOpenError[] = "PortOpen err";

// One terminal: one call at a time over both exports, in the order they came.
qov::DeviceTurns gTermTurns;

void PutText(char* response, const char* text) {
  if (response != nullptr) std::memcpy(response, text, std::strlen(text));
}

void LogResult(const char* text) {
  char line[64];
  std::snprintf(line, sizeof line, "K7700 Res[%s", text);
  WriteLog(line);
}

// The log copy of a frame: the card field masked by its command code; empty for codes whose
// frames are not logged ("D7" requests and unknown codes), the whole frame for a "D7" response.
// The log's own masking step sees the frame first, whole: the field's "****" splits a card
// number, so the step could no longer find it, nor the track data after it, in the field mask's
// copy. The field mask then masks on top of it.
std::string LogCopy(const char* frame, int length, bool response) {
  static char seen[qov::kFrameStoreSize];
  static char copy[qov::kFrameStoreSize];
  std::memset(copy, 0, sizeof copy);
  if (length < 3) return std::string();
  const char* code = frame + 1;
  if (code[0] != 'D') return std::string();
  const int fieldIndex = code[1] >= '1' && code[1] <= '5' ? 0 : code[1] == '6' ? 3 : -1;
  if (fieldIndex >= 0) {
    const int seenLen = length < qov::kFrameStoreSize ? length : qov::kFrameStoreSize;
    MaskCardNumbers(frame, static_cast<size_t>(length), seen, static_cast<size_t>(seenLen));
    MaskCardField(code, seen, seenLen, fieldIndex, copy);
  } else if (code[1] == '7' && response) {
    return std::string(frame, strnlen(frame, static_cast<size_t>(length)));
  } else {
    return std::string();
  }
  return std::string(copy);
}

// The log line of a frame. One that cannot be built (no memory) is dropped as any log line is:
// the exchange goes on, and an approval the terminal has given still reaches the caller.
void LogFrameCopy(const char* prefix, const char* frame, int length, bool response) noexcept {
  try {
    WriteLog((prefix + LogCopy(frame, length, response)).c_str());
  } catch (...) {
  }
}

// Ends a call that failed after the port opened: its text, its log line, the closed link.
int Fail(char* response, int result, const char* text, bool log = true) {
  PutText(response, text);
  if (log) LogResult(text);
  CloseTerminalPort();
  return result;
}

int FailureOf(TermEvent event) {
  switch (event) {
    case TermEvent::Nak: return -4;
    case TermEvent::Ended: return -3;
    case TermEvent::LinkFailed: return -5;
    default: return 0;
  }
}

const char* FailureText(int result) {
  switch (result) {
    case -3: return kEnded;
    case -4: return kDataError;
    default: return kApprovalLinkFailed;
  }
}

plat::Deadline Earlier(plat::Deadline a, plat::Deadline b) { return a < b ? a : b; }

// A request refused before anything goes out.
int RefuseRequest(char* response) {
  PutText(response, kDataError);
  LogResult(kDataError);
  return -4;
}

void LogRequest(const char* request, int length) {
  LogFrameCopy("K7700 Req[", request, length, false);
}

// The check byte after the request's ETX; the frame's length with it. -1, the text not changed,
// when the text ends without an ETX that leaves room for the check byte and a zero after it in
// the 4096 bytes.
int SealRequest(char* request) {
  for (int i = 0; i < qov::kFrameStoreSize - 2 && request[i] != '\0'; ++i) {
    if (request[i] != static_cast<char>(qov::kEtx)) continue;
    request[i + 1] =
        static_cast<char>(MakeLrc(reinterpret_cast<const unsigned char*>(request + 1), i));
    return i + 2;
  }
  return -1;
}

// One wait of the exchange after the request went out.
struct Step {
  TermEvent awaited;
  bool phased;             // within the reply time as well as the overall limit
  const char* silentText;  // for the terminal's silence within the reply time, or its hang-up
  bool logOverallTimeOut;  // whether the end of the overall limit is logged
};

// The ACK of the request (one sent during the settling pause counts).
constexpr Step kAckStep{TermEvent::Ack, true, kSerialError, false};
// The response frame: only the overall limit applies.
constexpr Step kFrameStep{TermEvent::GoodFrame, false, kSerialError, true};
// The terminal's EOT after the library's ACK (after a good frame the parser reports nothing
// else, so the terminal's failure bytes cannot end this wait).
constexpr Step kEotStep{TermEvent::Eot, true, kLinkError, true};

// 0 when the step's event came; else the call's failure, its text put and the link closed. A
// reply the terminal sent decides before any time-out is looked at, and a hung-up port, which
// can bring nothing more, fails at once as the terminal's silence does.
int AwaitStep(const Step& step, plat::Deadline overall, uint32_t replyMs, char* response) {
  const plat::Deadline until =
      step.phased ? Earlier(overall, plat::DeadlineAfter(replyMs)) : overall;
  for (;;) {
    const TermEvent state = gTermSession.Await(until);
    if (state == step.awaited) return 0;
    if (int result = FailureOf(state)) return Fail(response, result, FailureText(result));
    if (state == TermEvent::TimedOut && plat::LinkClock::now() >= overall)
      return Fail(response, -2, kTimeOut, step.logOverallTimeOut);
    if (state == TermEvent::TimedOut || state == TermEvent::HungUp)
      return Fail(response, -1, step.silentText);
  }
}

// The good frame into the caller's buffer, its log line, the closed link.
int Answer(char* response) {
  int frameLen = gTermFrameLen > qov::kFrameStoreSize ? qov::kFrameStoreSize : gTermFrameLen;
  std::memcpy(response, gTermFrame, static_cast<size_t>(frameLen));
  int responseLen = static_cast<int>(strnlen(response, static_cast<size_t>(frameLen)));
  LogFrameCopy("K7700 Res[", response, responseLen, true);
  CloseTerminalPort();
  return 0;
}

int Exchange(int port, char* request, char* response) {
  std::memset(response, 0, 4);
  gTermFrameLen = 0;
  const int length = SealRequest(request);
  if (length < 0) {
    LogRequest(request, static_cast<int>(strnlen(request, qov::kFrameStoreSize)));
    return RefuseRequest(response);
  }
  LogRequest(request, length);

  CloseTerminalPort();
  gnTermState = static_cast<int>(TermEvent::None);
  const plat::Deadline overall = plat::DeadlineAfter(plat::ScaledWait(kOverallMs));
  const uint32_t replyMs = plat::ScaledWait(kReplyMs);
  if (!OpenTerminalPort(port)) {
    PutText(response, kPortOpenError);
    WriteLog(kPortOpenError);
    return -1;
  }
  plat::SleepMs(plat::ScaledWait(kSettleMs));
  SendTerminalBytes(request, length);
  if (int failed = AwaitStep(kAckStep, overall, replyMs, response)) return failed;
  if (int failed = AwaitStep(kFrameStep, overall, replyMs, response)) return failed;
  SendTerminalBytes(reinterpret_cast<const char*>(&qov::kAck), 1);
  if (int failed = AwaitStep(kEotStep, overall, replyMs, response)) return failed;
  return Answer(response);
}

int Call(int port, char* request, char* response) {
  // Nothing to send or nowhere to answer: refused before the port is touched.
  if (request == nullptr || response == nullptr) return RefuseRequest(response);
  return Exchange(port, request, response);
}

qov::DeviceTurn TakeTurn() { return qov::DeviceTurn(gTermTurns); }

}  // namespace

// A second caller waits for the calls that came before it. Nothing escapes into the caller: a
// failure inside (memory, a lock) ends the call as a link failure.
QOV_EXPORT int K7700_AuthReq(int port, char* request, char* response) {
  return qov::GuardHeldExport(
      TakeTurn,
      [response] {
        PutText(response, kSerialError);
        return -1;
      },
      CloseTerminalPort, [&](qov::DeviceTurn&) { return Call(port, request, response); });
}

QOV_EXPORT int ZIZODIVO_AuthReq(int port, char* request, char* response) {
  return K7700_AuthReq(port, request, response);
}
