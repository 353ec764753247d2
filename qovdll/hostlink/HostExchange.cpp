// QOVDataProcPos: one request to the payment host and its answer back.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/waits.h"
#include "qovdll/core/ExportGuard.h"
#include "qovdll/core/Helpers.h"
#include "qovdll/hostlink/HostExchange.h"

#include "platform/memory.h"
#include "qovdll/hostlink/HostSocket.h"
#include "qovdll/core/LinkBytes.h"
#include "qovdll/core/Log.h"
#include "qovdll/hostlink/MessageTypes.h"
#include "qovdll/hostlink/Reversal.h"

namespace plat = qov::platform;

namespace {

constexpr int kMaxRequest = 4094;
constexpr int kMaxAddress = 63;
constexpr int kMaxRetries = 3;
constexpr int kMaxStrayFrames = 10;
constexpr uint32_t kGreetingMs = 15000, kAnswerMs = 15000, kEotMs = 2000, kRefusedPauseMs = 500;

// Whether an approval of type must be followed by the host's EOT.
bool NeedsEot(const char* type) {
  const qov::MessageType* known = qov::FindMessageType(qov::MessageTypeCode(type));
  return known != nullptr && known->waitsForEot;
}

void Fail(char* answer, const char* text) { std::memcpy(answer, text, std::strlen(text)); }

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

// How a call ends: with its result, or with the reversal of an approval whose EOT never came.
enum class Outcome { Failed, Answered, Reverse };

// One call's state: the frame as sent, the accepted answer and the shared retry count.
class Call {
 public:
  explicit Call(char* answer) : answer_(answer) {}
  // The request and the answer may hold a card number.
  ~Call() {
    qov::platform::SecureWipe(frame_, sizeof frame_);
    qov::platform::SecureWipe(saved_, sizeof saved_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Checks the arguments and builds the frame; false with the failure text in answer.
  bool Prepare(const char* hostAddress, const char* request);
  Outcome Run(int port);
  void Close() { session_.Close(); }
  int Reverse(int port) const {
    return ReportReversal(address_, port, frame_, frameLen_, saved_, savedLen_, messageType_,
                          answer_);
  }

 private:
  bool Connect(int port);
  bool AwaitAnswer();
  bool Retry(const Refusal& refusal);
  Outcome Deliver();
  Outcome AwaitEot();
  void Answer(const char* line) {
    std::memcpy(answer_, saved_, static_cast<size_t>(savedLen_));
    LogFrame(line, savedLen_, saved_);
  }

  char* answer_;
  qov::HostSession session_;
  char address_[kMaxAddress + 1] = {};
  bool addressTooLong_ = false;
  unsigned char frame_[qov::kFrameStoreSize] = {};
  int frameLen_ = 0;
  char messageType_[5] = {};
  unsigned char saved_[qov::kFrameStoreSize] = {};
  int savedLen_ = 0;
  int retries_ = 0;
};

bool Call::Prepare(const char* hostAddress, const char* request) {
  if (hostAddress == nullptr || request == nullptr) {
    Fail(answer_, "Invalid Argument");
    return false;
  }
  const int requestLen = static_cast<int>(strnlen(request, kMaxRequest + 1));
  if (requestLen > kMaxRequest) {
    Fail(answer_, "Request Too Long");
    return false;
  }
  if (requestLen < 11 || static_cast<unsigned char>(request[0]) != qov::kStx ||
      static_cast<unsigned char>(request[requestLen - 1]) != qov::kEtx) {
    Fail(answer_, "Request Format Error");
    return false;
  }
  const size_t addressLen = strnlen(hostAddress, kMaxAddress + 1);
  addressTooLong_ = addressLen > kMaxAddress;
  if (!addressTooLong_) std::memcpy(address_, hostAddress, addressLen);
  std::memcpy(frame_, request, static_cast<size_t>(requestLen));
  frame_[requestLen] = MakeLrc(frame_ + 1, requestLen - 1);
  frameLen_ = requestLen + 1;
  std::memcpy(messageType_, frame_ + 6, 4);
  return true;
}

bool Call::Connect(int port) {
  if (!session_.Start()) {
    Fail(answer_, "Socket Start Error");
    return false;
  }
  if (addressTooLong_ || !session_.Open(address_, port)) {
    session_.Close();
    Fail(answer_, "Open Socket Error");
    return false;
  }
  char line[256];
  std::snprintf(line, sizeof line, "DLL->VAN] IP :[%s], Port=[%ld] Connect OK", address_,
                static_cast<long>(port));
  WriteLog(line);
  if (!session_.Greeted(kGreetingMs)) {
    Fail(answer_, "WAIT ENQ ERROR");
    WriteLog("DLL->APP] Recv ENQ FAIL-종료");
    return false;
  }
  WriteLog("VAN->DLL] RECV ENQ OK");
  return true;
}

// One retry step: counts the refusal and logs it; false when the count has passed the limit and
// the call ends with "LRC CHECK ERROR".
bool Call::Retry(const Refusal& refusal) {
  const bool exhausted = retries_ >= kMaxRetries;
  ++retries_;
  if (exhausted)
    Fail(answer_, "LRC CHECK ERROR");
  else if (!refusal.resendRequest)
    session_.SendBytes(&qov::kNak, 1);
  char line[128];
  std::snprintf(line, sizeof line, exhausted ? refusal.giveUp : refusal.again, retries_);
  WriteLog(line);
  return !exhausted;
}

// Sends the request and waits for an answer with a right check byte, refusing the others.
bool Call::AwaitAnswer() {
  const qov::HostOutgoing out = {reinterpret_cast<const char*>(frame_), frame_, frameLen_,
                                 "DLL->VAN] SEND_DATA OK[%.*s]",
                                 "DLL->APP] SEND_DATA FAIL[%.*s]-종료"};
  bool send = true;
  for (;;) {
    const qov::HostReply reply = session_.Step(send ? &out : nullptr, kAnswerMs);
    if (reply == qov::HostReply::SendFailed) {
      Fail(answer_, "SEND_DATA FAIL");
      return false;
    }
    if (!qov::Received(reply)) {
      Fail(answer_, reply == qov::HostReply::TimedOut ? "RECV_DATA TimeOut" : "RECV_DATA ERROR");
      WriteLog("DLL->APP] RECV_DATA FAIL-종료");
      return false;
    }
    if (reply == qov::HostReply::Frame) return true;
    const Refusal& refusal = reply == qov::HostReply::Nak ? kHostNak : kWrongCheckByte;
    if (!Retry(refusal)) return false;
    send = refusal.resendRequest;
  }
}

// Acknowledges the accepted answer and hands it over, or goes on to wait for the EOT.
Outcome Call::Deliver() {
  savedLen_ = gnHostRecvLen;
  std::memcpy(saved_, gHostRecvBuf, static_cast<size_t>(savedLen_));
  LogFrame("VAN->DLL] RECV_DATA OK[%.*s]", savedLen_, saved_);
  static const unsigned char kAckEot[] = {qov::kAck, qov::kEot};
  session_.SendBytes(kAckEot, sizeof kAckEot);
  WriteLog("DLL->VAN] ACK+EOT전송");

  if (std::memcmp(saved_ + 12, "0000", 4) != 0) {
    plat::SleepMs(plat::ScaledWait(kRefusedPauseMs));
    Answer("DLL->APP] 거절응답[%.*s]");
    return Outcome::Answered;
  }
  if (!NeedsEot(messageType_)) {
    Answer("DLL->APP] 정상응답[%.*s]");
    return Outcome::Answered;
  }
  plat::SleepMs(plat::ScaledWait(kRefusedPauseMs));
  return AwaitEot();
}

// Two windows for the EOT (one after any retry); other frames restart the wait without
// counting, but a host that keeps sending them must not hold the caller forever.
Outcome Call::AwaitEot() {
  int strayFrames = 0;
  for (;;) {
    const qov::HostReply reply = session_.Step(nullptr, kEotMs);
    bool timedOut = reply == qov::HostReply::TimedOut;
    if (reply == qov::HostReply::Eot) {
      std::memcpy(answer_, saved_, static_cast<size_t>(savedLen_));
      WriteLog("VAN->DLL] EOT 수신 OK");
      LogFrame("DLL->APP] 정상응답[%.*s]", savedLen_, saved_);
      return Outcome::Answered;
    }
    if (qov::Received(reply)) {
      if (++strayFrames <= kMaxStrayFrames) continue;
      timedOut = true;
    }
    WriteLog("VAN->DLL] EOT 미수신-망취소");
    if (!timedOut || retries_ >= 1) return Outcome::Reverse;
    ++retries_;
  }
}

Outcome Call::Run(int port) {
  if (!Connect(port) || !AwaitAnswer()) return Outcome::Failed;
  return Deliver();
}

int Exchange(const char* hostAddress, int port, const char* request, char* answer) {
  if (answer == nullptr) return 0;
  Call call(answer);
  if (!call.Prepare(hostAddress, request)) return 0;
  const Outcome outcome = call.Run(port);
  call.Close();
  if (outcome == Outcome::Reverse) return call.Reverse(port);
  return outcome == Outcome::Answered ? 1 : 0;
}

}  // namespace

// A failure inside the library (no memory) ends the call with its socket closed, result 0 and
// the text of a call that could not get under way.
QOV_EXPORT int QOVDataProcPos(const char* hostAddress, int port, const char* request,
                              char* answer) {
  return qov::GuardExport(
      [answer] {
        if (answer != nullptr) Fail(answer, "Socket Start Error");
        return 0;
      },
      CloseHostSocket, [&] { return Exchange(hostAddress, port, request, answer); });
}
