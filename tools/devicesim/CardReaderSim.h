// A card reader on a pseudo-terminal pair, for tests and benchmarks: $QOV_ROOT/ports/COMn
// links to the slave, the simulator holds the master and keeps its own slave descriptor open,
// so the library's close never hangs the line up. It takes the library's frames apart
// (0x6B, 0x00, LEN high, LEN low, command, LEN payload bytes, XOR check byte), answers each
// command from a queue, and records every byte the library sends.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::tools {

struct ReaderFrame {
  unsigned char cmd = 0;
  std::string payload;   // the LEN bytes after the command
  std::string bytes;     // the whole frame as received
  bool checkOk = false;  // the check byte matched
};

// What the reader does when a command arrives: send the bytes after a pause, then, when
// hangUp is set, close the master so that the library's side sees a hang-up.
struct ReaderAnswer {
  std::string bytes;
  int delayMs = 0;
  bool hangUp = false;
};

class CardReaderSim {
 public:
  // comPort: the n of COMn; the link is made under $QOV_ROOT/ports (folder made when missing).
  explicit CardReaderSim(int comPort);
  ~CardReaderSim();
  CardReaderSim(const CardReaderSim&) = delete;
  CardReaderSim& operator=(const CardReaderSim&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slavePath() const { return slavePath_; }

  // Queues an answer for the next arrival of a command; without one the reader stays silent.
  void Answer(unsigned char cmd, ReaderAnswer answer);
  void Answer(unsigned char cmd, std::string bytes, int delayMs = 0);
  // Sends bytes now, in order with the answers.
  void Send(std::string bytes);
  // Closes the master now.
  void HangUp();

  std::string ReceivedBytes() const;     // everything the library sent, in order
  std::vector<ReaderFrame> Frames() const;
  // Waits until at least count bytes have arrived from the library.
  bool WaitBytes(size_t count, int timeoutMs) const;
  void Clear();

  // 0x6B, 0x00, LEN, command, payload, check byte.
  static std::string Frame(unsigned char cmd, const std::string& payload);
  // A reply whose data (frame bytes 9 on) begin with data: four header bytes, then data.
  static std::string Reply(const std::string& data, unsigned char cmd = 0x0A);
  static unsigned char CheckByte(const std::string& bytes);  // XOR of all bytes

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
    bool hangUp;
  };
  void Loop();
  void Take(unsigned char b);
  void WriteAll(const std::string& bytes);
  void CloseMaster();

  int master_ = -1, slave_ = -1;
  std::string slavePath_, link_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::string received_;
  std::string partial_;  // a frame being taken apart
  std::vector<ReaderFrame> frames_;
  std::map<unsigned char, std::deque<ReaderAnswer>> answers_;
  std::deque<Pending> pending_;
  bool stop_ = false;
  bool hangUpNow_ = false;
  std::thread thread_;
};

}  // namespace qov::tools
