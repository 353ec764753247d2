// A payment terminal on a pseudo-terminal pair, for tests and the demo: $QOV_ROOT/ports/COMn
// links to the slave, the simulator holds the master and keeps its own slave descriptor open, so
// the library's close never hangs the line up. It runs a script of steps (read the library's
// frame, read single bytes, send bytes, pause, hang up) and records every byte the library sends.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::tools {

class TerminalSim {
 public:
  struct Step {
    enum class Kind { ReadFrame, ReadBytes, Send, Pause, HangUp, Reply };
    Kind kind;
    std::string bytes;  // Send
    int count = 0;      // ReadBytes
    int ms = 0;         // Pause: how long; ReadFrame, ReadBytes: time-out
    std::function<std::string(const std::string& lastRead)> reply;
  };
  using Script = std::vector<Step>;

  // Reads the library's next frame: up to the first ETX and the byte after it.
  static Step ReadFrame(int timeoutMs = 20000);
  static Step ReadBytes(int count, int timeoutMs = 20000);
  static Step Send(std::string bytes);
  // Waits while still recording what arrives.
  static Step Pause(int ms);
  // Closes the master: the library's side of the line sees a hang-up.
  static Step HangUp();
  // Sends what the function makes of the frame or bytes read last.
  static Step Reply(std::function<std::string(const std::string& lastRead)> make);

  // STX + body + ETX + check byte.
  static std::string Frame(const std::string& body);
  // XOR of the bytes after STX through ETX, then OR 0x20 (computed here, apart from the library).
  static unsigned char CheckByte(const std::string& frameFromStx);

  // comPort: the n of COMn; the link is made under $QOV_ROOT/ports (folders made when missing).
  explicit TerminalSim(int comPort);
  ~TerminalSim();
  TerminalSim(const TerminalSim&) = delete;
  TerminalSim& operator=(const TerminalSim&) = delete;

  bool ok() const { return ok_; }
  const std::string& slavePath() const { return slavePath_; }

  // Appends steps to the script; they run after the steps queued before.
  void Run(Script script);
  // Waits until every queued step has run (or a read step has timed out).
  bool WaitDone(int timeoutMs) const;
  // True when a read step ran out of time; the rest of its script was dropped.
  bool ScriptFailed() const;

  // Everything the library sent, in order.
  std::string Received() const;
  bool WaitReceived(size_t count, int timeoutMs) const;

 private:
  void Loop();
  // Runs the front step as far as it goes; true when it is done.
  bool Advance(std::unique_lock<std::mutex>& lock);
  void WriteAll(const std::string& bytes);

  bool ok_ = false;
  int master_ = -1, slave_ = -1;
  std::string slavePath_, link_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::string received_;
  size_t readPos_ = 0;  // received_ up to here has been taken by read steps
  std::string lastRead_;
  std::deque<Step> steps_;
  bool stepStarted_ = false;
  uint64_t stepStartMs_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qov::tools
