// A sign and PIN pad on a pseudo-terminal pair, for tests: $QOV_ROOT/ports/COMn links to the
// slave, the simulator holds the master (and its own slave descriptor, so the library's close
// never hangs the line up). It takes the library's frames apart (STX, LEN, CMD, data, ETX,
// check byte), answers each command by a script, and records every byte in both directions
// with its time.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::tools {

struct PadSimFrame {
  double ms = 0;         // when its last byte arrived, since the simulator started
  unsigned char cmd = 0;
  std::string data;      // between CMD and ETX
  std::string bytes;     // the whole frame as received
  bool checkOk = false;  // the check byte matched
};

struct PadSimByte {
  double ms;
  bool fromPad;  // false: the library sent it
  unsigned char byte;
};

// What to send when a command arrives: the bytes, after a pause. A reply made from the frame
// (make) wins over the fixed bytes.
struct PadSimAnswer {
  std::string bytes;
  int delayMs = 0;
  std::function<std::string(const PadSimFrame&)> make;
};

class PadSim {
 public:
  // comPort: the n of COMn; the link is made under $QOV_ROOT/ports (folder made when missing).
  explicit PadSim(int comPort);
  ~PadSim();
  PadSim(const PadSim&) = delete;
  PadSim& operator=(const PadSim&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slavePath() const { return slavePath_; }

  // Queues answers for a command: each queued answer serves one arrival, in order; once the
  // queue is empty the standing answer (if any) serves every further arrival; else silence.
  void Answer(unsigned char cmd, PadSimAnswer answer);
  void Answer(unsigned char cmd, std::string bytes, int delayMs = 0);
  void Always(unsigned char cmd, PadSimAnswer answer);
  void Always(unsigned char cmd, std::string bytes, int delayMs = 0);
  void Silence(unsigned char cmd);  // drops the queued and standing answers of cmd

  // Sends bytes now (from the simulator's thread, in order with the answers).
  void Send(std::string bytes, int delayMs = 0);
  // Closes the master: the library's side sees a hang-up.
  void HangUp();

  std::vector<PadSimFrame> Frames() const;
  std::vector<PadSimFrame> FramesOf(unsigned char cmd) const;
  std::vector<PadSimByte> Bytes() const;
  std::string ReceivedBytes() const;  // everything the library sent, in order
  // Waits until count frames (of cmd, or of any command with cmd < 0) have arrived.
  bool WaitFrames(size_t count, int timeoutMs, int cmd = -1) const;
  double Now() const;
  void Clear();  // forgets what was recorded

  // Frame helpers: STX, LEN, CMD, data, ETX, check byte; and the short point frame.
  static std::string Frame(unsigned char cmd, const std::string& data = std::string());
  static std::string ShortFrame(unsigned char first, unsigned char second);
  static unsigned char CheckByte(const std::string& frameUpToEtx);  // XOR of bytes 1 to end

 private:
  void Loop();
  void Parse(unsigned char c);
  void Dispatch(const PadSimFrame& frame);
  void SendNow(const std::string& bytes);

  int master_ = -1, slave_ = -1, wake_ = -1;
  std::string slavePath_, link_;
  std::thread thread_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stop_ = false;
  std::map<unsigned char, std::deque<PadSimAnswer>> queued_;
  std::map<unsigned char, PadSimAnswer> standing_;
  struct Pending { std::chrono::steady_clock::time_point at; std::string bytes; };
  std::deque<Pending> pending_;
  std::vector<PadSimFrame> frames_;
  std::vector<PadSimByte> bytes_;
  std::string parse_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qov::tools
