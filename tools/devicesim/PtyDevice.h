// The base of the device simulators (pad, card reader, payment terminal): a pseudo-terminal pair
// whose slave $QOV_ROOT/ports/COMn links to, the master held here together with a slave
// descriptor of our own, so the library's close never hangs the line up. One thread reads what
// the library sends, hands it byte by byte to the device's frame splitter, records every byte
// in both directions with its time, and sends the scripted answers when they are due. It sleeps
// in poll on the master and an eventfd; nothing polls on a timer.
//
// The one script format: what the library sent is a unit with a key (a frame's command byte
// for the pad and the reader; TerminalSim::kFrame or TerminalSim::Byte(b) for the terminal).
// Answer(key, ...) queues an answer for one arrival of that key, in order; once the queue is
// empty, the standing answer of Always(key, ...) serves every further arrival; else silence.
// An answer sends its bytes (or what make builds from the unit) after its delay, then its
// `then` answers, each after its own delay, and closes the line when hangUp is set.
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

struct DeviceFrame {
  double ms = 0;  // when its last byte arrived, since the simulator started
  int key = 0;    // what the script answers it by
  unsigned char cmd = 0;
  std::string data;      // the device's payload of the frame
  std::string bytes;     // the whole unit as received
  bool checkOk = false;  // the check byte matched
};

struct DeviceByte {
  double ms;
  bool fromPad;  // false: the library sent it; true: the simulated device did
  unsigned char byte;
};

struct DeviceAnswer {
  std::string bytes;
  int delayMs = 0;
  bool hangUp = false;                                  // close the line after this answer's bytes
  std::function<std::string(const DeviceFrame&)> make;  // wins over bytes
  std::vector<DeviceAnswer> then;
};

class PtyDevice {
 public:
  virtual ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  bool ok() const { return ok_; }
  const std::string& slavePath() const { return slavePath_; }

  void Answer(int key, DeviceAnswer answer);
  void Answer(int key, std::string bytes, int delayMs = 0);
  void Always(int key, DeviceAnswer answer);
  void Always(int key, std::string bytes, int delayMs = 0);
  void Silence(int key);  // drops the queued and standing answers of key

  // Sends bytes after the delay, in order with the answers.
  void Send(std::string bytes, int delayMs = 0);
  // Closes the line now: the library's side sees a hang-up.
  void HangUp();

  std::vector<DeviceFrame> Frames() const;
  std::vector<DeviceFrame> FramesOf(int key) const;
  std::vector<DeviceByte> Bytes() const;
  std::string ReceivedBytes() const;  // everything the library sent, in order
  // Waits until count units (of key, or of any key with key < 0) have arrived.
  bool WaitFrames(size_t count, int timeoutMs, int key = -1) const;
  // Waits until the library has sent at least count bytes.
  bool WaitBytes(size_t count, int timeoutMs) const;
  // Waits until every queued answer has been used and every due send has gone out.
  bool WaitDone(int timeoutMs) const;
  double Now() const;
  void Clear();  // forgets what was recorded

 protected:
  explicit PtyDevice(int comPort);
  // The derived constructor calls Start last and the derived destructor calls Stop first, so
  // that the thread never runs Take on a half-built or half-gone device.
  void Start();
  void Stop();
  // One byte from the library, with mu_ held; a complete unit goes to Received.
  virtual void Take(unsigned char b) = 0;
  // With mu_ held: records the unit and schedules its answer.
  void Received(DeviceFrame unit);

  std::string partial_;  // the unit being taken apart (mu_)

 private:
  struct Pending {
    std::chrono::steady_clock::time_point at;
    std::string bytes;
    bool hangUp;
  };
  void Loop();
  void Schedule(const DeviceAnswer& a, const DeviceFrame& unit,
                std::chrono::steady_clock::time_point from);
  void SendNow(const std::string& bytes);
  void CloseLine();
  void Wake();

  bool ok_ = false;
  int master_ = -1, slave_ = -1, wake_ = -1;
  std::string slavePath_, link_;
  std::thread thread_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stop_ = false;
  std::map<int, std::deque<DeviceAnswer>> queued_;
  std::map<int, DeviceAnswer> standing_;
  std::deque<Pending> pending_;
  std::vector<DeviceFrame> frames_;
  std::vector<DeviceByte> bytes_;
  size_t received_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qov::tools
