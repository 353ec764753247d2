// QOVDataProcPos: one request to the payment host and its answer back.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/waits.h"
#include "qovdll/hostlink/Helpers.h"
#include "qovdll/hostlink/HostExchange.h"
#include "qovdll/hostlink/HostSocket.h"
#include "qovdll/hostlink/Log.h"
#include "qovdll/hostlink/Reversal.h"

namespace plat = qov::platform;

namespace {

constexpr int kMaxRequest = 4094;
constexpr int kMaxAddress = 63;
constexpr int kMaxRetries = 3;
constexpr int kMaxStrayFrames = 10;
constexpr uint32_t kGreetingMs = 15000, kAnswerMs = 15000, kEotMs = 2000, kRefusedPauseMs = 500;

// Types whose approved answer must be followed by the host's EOT.
const char* const kEotWaitTypes[] = {"1100", "1103", "1104", "1105", "1106", "7100", "7107",
                                     "7400", "7407", "1900", "1904", "5400", "5100", "5200"};

bool NeedsEot(const char* type) {
  for (const char* t : kEotWaitTypes)
    if (std::memcmp(type, t, 4) == 0) return true;
  return false;
}

void Fail(char* answer, const char* text) { std::memcpy(answer, text, std::strlen(text)); }

void LogText(const char* text) { WriteLog(text); }

// Logs a format holding one "%.*s" for a frame.
void LogFrame(const char* format, int len, const unsigned char* frame) {
  static thread_local char line[kHostBufSize + 256];
  std::snprintf(line, sizeof line, format, len, reinterpret_cast<const char*>(frame));
  WriteLog(line);
}

int WaitAndReceive(uint32_t waitMs, bool greeting, bool* timedOut) {
  int ready = plat::SocketWaitReadable(gHostSocket, plat::ScaledWait(waitMs));
  *timedOut = ready != 1;
  if (ready != 1) return 0;
  return ReceiveHostFrame(plat::ScaledWait(waitMs), greeting);
}

bool AnswerCheckByteRight(const unsigned char* frame, int len) {
  return len >= 2 && frame[len - 1] == MakeLrc(frame + 1, len - 2);
}

int End(int result) {
  CloseHostSocket();
  StopSockets();
  return result;
}

// How the exchange answers a refused unit: a NAK from the host sends the request again, an
// answer with a wrong check byte is refused with a NAK of ours and awaited again. The two share
// one count and one limit.
struct Refusal {
  bool resendRequest;
  const char* again;   // log line with the count, 1 to 3
  const char* giveUp;  // log line with the count, 4
};
const Refusal kHostNak = {true, "VAN->DLL] NAK RECV_DATA FAIL-재시도[%d]",
                          "DLL->APP] NAK RECV_DATA FAIL-재시도 회수초과[%d]"};
const Refusal kWrongCheckByte = {false, "DLL->VAN] NAK 전송재시도[%d]",
                                 "DLL->APP] LRC 검증 FAIL-재시도 회수초과[%d]"};

// One retry step: counts the refusal and logs it; false when the count has passed the limit and
// the call ends with "LRC CHECK ERROR".
bool Retry(const Refusal& refusal, int* retries, char* answer) {
  const bool exhausted = *retries >= kMaxRetries;
  ++*retries;
  if (exhausted)
    Fail(answer, "LRC CHECK ERROR");
  else if (!refusal.resendRequest)
    SendHostBytes(&NAK, 1);
  char line[128];
  std::snprintf(line, sizeof line, exhausted ? refusal.giveUp : refusal.again, *retries);
  LogText(line);
  return !exhausted;
}

int Exchange(const char* hostAddress, int port, const char* request, char* answer) {
  if (answer == nullptr) return 0;
  if (hostAddress == nullptr || request == nullptr) {
    Fail(answer, "Invalid Argument");
    return 0;
  }
  int requestLen = static_cast<int>(strnlen(request, kMaxRequest + 1));
  if (requestLen > kMaxRequest) {
    Fail(answer, "Request Too Long");
    return 0;
  }
  if (requestLen < 11 || static_cast<unsigned char>(request[0]) != STX ||
      static_cast<unsigned char>(request[requestLen - 1]) != ETX) {
    Fail(answer, "Request Format Error");
    return 0;
  }
  char address[kMaxAddress + 1] = {};
  size_t addressLen = strnlen(hostAddress, kMaxAddress + 1);
  if (addressLen <= kMaxAddress) std::memcpy(address, hostAddress, addressLen);

  if (!StartSockets()) {
    Fail(answer, "Socket Start Error");
    return 0;
  }
  const HostSocketScope socketScope;
  if (addressLen > kMaxAddress || !OpenHostSocket(address, port)) {
    CloseHostSocket();
    StopSockets();
    Fail(answer, "Open Socket Error");
    return 0;
  }
  char line[256];
  std::snprintf(line, sizeof line, "DLL->VAN] IP :[%s], Port=[%ld] Connect OK", address,
                static_cast<long>(port));
  LogText(line);

  bool timedOut = false;
  if (!WaitAndReceive(kGreetingMs, true, &timedOut) || gHostRecvBuf[0] != ENQ) {
    Fail(answer, "WAIT ENQ ERROR");
    LogText("DLL->APP] Recv ENQ FAIL-종료");
    return End(0);
  }
  LogText("VAN->DLL] RECV ENQ OK");

  unsigned char frame[kHostBufSize] = {};
  std::memcpy(frame, request, static_cast<size_t>(requestLen));
  frame[requestLen] = MakeLrc(frame + 1, requestLen - 1);
  const int frameLen = requestLen + 1;
  char messageType[5] = {};
  unsigned char saved[kHostBufSize] = {};
  int savedLen = 0;
  int retries = 0;

  bool sendFrame = true;
  for (;;) {
    if (sendFrame) {
      if (!SendHostFrame(reinterpret_cast<const char*>(frame))) {
        Fail(answer, "SEND_DATA FAIL");
        LogFrame("DLL->APP] SEND_DATA FAIL[%.*s]-종료", frameLen, frame);
        return End(0);
      }
      std::memcpy(messageType, frame + 6, 4);
      LogFrame("DLL->VAN] SEND_DATA OK[%.*s]", frameLen, frame);
    }
    if (!WaitAndReceive(kAnswerMs, false, &timedOut)) {
      Fail(answer, timedOut ? "RECV_DATA TimeOut" : "RECV_DATA ERROR");
      LogText("DLL->APP] RECV_DATA FAIL-종료");
      return End(0);
    }
    const Refusal* refusal = gHostRecvBuf[0] == NAK                               ? &kHostNak
                             : !AnswerCheckByteRight(gHostRecvBuf, gnHostRecvLen) ? &kWrongCheckByte
                                                                                  : nullptr;
    if (refusal == nullptr) break;
    if (!Retry(*refusal, &retries, answer)) return End(0);
    sendFrame = refusal->resendRequest;
  }

  savedLen = gnHostRecvLen;
  std::memcpy(saved, gHostRecvBuf, static_cast<size_t>(savedLen));
  LogFrame("VAN->DLL] RECV_DATA OK[%.*s]", savedLen, saved);
  static const unsigned char kAckEot[] = {ACK, EOT};
  SendHostBytes(kAckEot, sizeof kAckEot);
  LogText("DLL->VAN] ACK+EOT전송");

  if (std::memcmp(saved + 12, "0000", 4) != 0) {
    plat::SleepMs(plat::ScaledWait(kRefusedPauseMs));
    std::memcpy(answer, saved, static_cast<size_t>(savedLen));
    LogFrame("DLL->APP] 거절응답[%.*s]", savedLen, saved);
    return End(1);
  }
  if (!NeedsEot(messageType)) {
    std::memcpy(answer, saved, static_cast<size_t>(savedLen));
    LogFrame("DLL->APP] 정상응답[%.*s]", savedLen, saved);
    return End(1);
  }
  plat::SleepMs(plat::ScaledWait(kRefusedPauseMs));

  int strayFrames = 0;
  for (;;) {
    if (WaitAndReceive(kEotMs, false, &timedOut)) {
      if (gHostRecvBuf[0] == EOT) {
        std::memcpy(answer, saved, static_cast<size_t>(savedLen));
        LogText("VAN->DLL] EOT 수신 OK");
        LogFrame("DLL->APP] 정상응답[%.*s]", savedLen, saved);
        return End(1);
      }
      // Another frame restarts the wait without counting, but a host that keeps sending them
      // must not hold the caller forever.
      if (++strayFrames <= kMaxStrayFrames) continue;
      timedOut = true;
    }
    LogText("VAN->DLL] EOT 미수신-망취소");
    if (!timedOut || retries >= 1) break;  // a receive failure, or the last window gone
    ++retries;
  }
  End(0);
  return ReportReversal(address, port, frame, frameLen, saved, savedLen, messageType, answer);
}

}  // namespace

// Nothing may escape into the C caller: a failure inside the library (no memory) ends the call
// with its socket closed, result 0 and the text of a call that could not get under way.
extern "C" __attribute__((visibility("default"))) int QOVDataProcPos(const char* hostAddress,
                                                                     int port, const char* request,
                                                                     char* answer) {
  try {
    return Exchange(hostAddress, port, request, answer);
  } catch (...) {
    CloseHostSocket();
    if (answer != nullptr) Fail(answer, "Socket Start Error");
    return 0;
  }
}
