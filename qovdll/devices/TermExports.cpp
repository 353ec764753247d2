// K7700_AuthReq and ZIZODIVO_AuthReq: one request frame to the payment terminal, its response
// frame back.
#include "qovdll/devices/TermExports.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/waits.h"
#include "qovdll/devices/TermLink.h"
#include "qovdll/hostlink/Helpers.h"
#include "qovdll/hostlink/Log.h"

namespace plat = qov::platform;

namespace {

constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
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

// Exports are not re-entrant; a second caller waits for the first instead of sharing its state.
std::mutex gTermCallMutex;

void PutText(char* response, const char* text) {
  if (response != nullptr) std::memcpy(response, text, std::strlen(text));
}

void LogResult(const char* text) { WriteLog((std::string("K7700 Res[") + text).c_str()); }

// The log copy of a frame: the card field masked by its command code; empty for codes whose
// frames are not logged ("D7" requests and unknown codes), the whole frame for a "D7" response.
std::string LogCopy(const char* frame, int length, bool response) {
  static char copy[kTermBufSize];
  std::memset(copy, 0, sizeof copy);
  if (length < 3) return std::string();
  const char* code = frame + 1;
  if (code[0] != 'D') return std::string();
  if (code[1] >= '1' && code[1] <= '5') {
    MaskCardField(code, frame, length, 0, copy);
  } else if (code[1] == '6') {
    MaskCardField(code, frame, length, 3, copy);
  } else if (code[1] == '7' && response) {
    return std::string(frame, strnlen(frame, static_cast<size_t>(length)));
  } else {
    return std::string();
  }
  return std::string(copy);
}

// Ends a call that failed after the port opened: its text, its log line, the closed link.
int Fail(char* response, int result, const char* text, bool log = true) {
  PutText(response, text);
  if (log) LogResult(text);
  CloseTerminalPort();
  return result;
}

int FailureOf(int state) {
  switch (state) {
    case TERM_STATE_NAK: return -4;
    case TERM_STATE_ENDED: return -3;
    case TERM_STATE_LINK_FAILED: return -5;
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

uint32_t Since(uint32_t tick) { return plat::TickCount() - tick; }

int Exchange(int port, char* request, char* response) {
  std::memset(response, 0, 4);
  gTermFrameLen.store(0, std::memory_order_relaxed);

  // The request ends at its ETX; a text that ends (or runs past 4096 bytes) without one is
  // refused before anything goes out, rather than read past its end.
  int e = -1;
  for (int i = 0; i < kTermBufSize && request[i] != '\0'; ++i) {
    if (request[i] == kEtx) {
      e = i;
      break;
    }
  }
  if (e < 0) {
    int len = static_cast<int>(strnlen(request, kTermBufSize));
    WriteLog(("K7700 Req[" + LogCopy(request, len, false)).c_str());
    PutText(response, kDataError);
    LogResult(kDataError);
    return -4;
  }
  request[e + 1] = static_cast<char>(MakeLrc(reinterpret_cast<const unsigned char*>(request + 1), e));
  WriteLog(("K7700 Req[" + LogCopy(request, e + 2, false)).c_str());

  CloseTerminalPort();
  gnTermState.store(TERM_STATE_NONE, std::memory_order_relaxed);
  const uint32_t start = plat::TickCount();
  const uint32_t overall = plat::ScaledWait(kOverallMs);
  const uint32_t reply = plat::ScaledWait(kReplyMs);

  if (!OpenTerminalPort(port)) {
    PutText(response, kPortOpenError);
    WriteLog(kPortOpenError);
    return -1;
  }
  plat::SleepMs(plat::ScaledWait(kSettleMs));
  SendTerminalBytes(request, e + 2);
  uint32_t phase = plat::TickCount();

  // The ACK of the request (one sent during the pause counts). A reply the terminal sent
  // decides before any time-out is looked at.
  for (bool acked = false; !acked;) {
    bool failed = TerminalLinkFailed();  // read first: every state before the failure is then queued
    for (int state; !acked && (state = TakeTerminalState()) != TERM_STATE_NONE;) {
      if (state == TERM_STATE_ACK) {
        acked = true;
      } else if (int result = FailureOf(state)) {
        return Fail(response, result, FailureText(result));
      }
    }
    if (acked) break;
    if (Since(start) >= overall) return Fail(response, -2, kTimeOut, false);
    // A hung-up port can bring no ACK: the same failure as the terminal's silence, at once.
    if (Since(phase) >= reply || failed) return Fail(response, -1, kSerialError);
    plat::SleepMs(1);
  }

  // The response frame: only the overall limit applies.
  for (bool framed = false; !framed;) {
    bool failed = TerminalLinkFailed();
    for (int state; !framed && (state = TakeTerminalState()) != TERM_STATE_NONE;) {
      if (state == TERM_STATE_GOOD_FRAME) {
        framed = true;
      } else if (int result = FailureOf(state)) {
        return Fail(response, result, FailureText(result));
      }
    }
    if (framed) break;
    if (Since(start) >= overall) return Fail(response, -2, kTimeOut);
    if (failed) return Fail(response, -1, kSerialError);
    plat::SleepMs(1);
  }
  SendTerminalBytes(&kAck, 1);
  phase = plat::TickCount();

  // The terminal's EOT after the library's ACK.
  for (bool ended = false; !ended;) {
    bool failed = TerminalLinkFailed();
    for (int state; !ended && (state = TakeTerminalState()) != TERM_STATE_NONE;)
      ended = state == TERM_STATE_EOT;
    if (ended) break;
    if (Since(start) >= overall) return Fail(response, -2, kTimeOut);
    if (Since(phase) >= reply || failed) return Fail(response, -1, kLinkError);
    plat::SleepMs(1);
  }

  // The good-frame state was taken with acquire after the reader stored the frame and its
  // length, and the reader publishes no second frame in an opening.
  int frameLen = gTermFrameLen.load(std::memory_order_acquire);
  if (frameLen > kTermBufSize) frameLen = kTermBufSize;
  std::memcpy(response, gTermFrame, static_cast<size_t>(frameLen));
  int responseLen = static_cast<int>(strnlen(response, static_cast<size_t>(frameLen)));
  WriteLog(("K7700 Res[" + LogCopy(response, responseLen, true)).c_str());
  CloseTerminalPort();
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int K7700_AuthReq(int port, char* request, char* response) {
  std::lock_guard<std::mutex> lock(gTermCallMutex);
  if (request == nullptr || response == nullptr) {
    // Nothing to send or nowhere to answer: refused before the port is touched.
    PutText(response, kDataError);
    LogResult(kDataError);
    return -4;
  }
  return Exchange(port, request, response);
}

extern "C" __attribute__((visibility("default"))) int ZIZODIVO_AuthReq(int port, char* request, char* response) {
  return K7700_AuthReq(port, request, response);
}
