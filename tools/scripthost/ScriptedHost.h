// A scripted payment host on 127.0.0.1 for tests, benchmarks and the demo. Each accepted
// connection runs the next queued script (or the default script); every byte that arrives is
// recorded with its time, whatever the script is doing.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::tools {

struct Step {
  enum class Kind { Send, ReadFrame, ReadBytes, Pause, Close, Reset, Reply };
  Kind kind;
  std::string bytes;  // Send
  int count = 0;      // ReadBytes: how many
  int ms = 0;         // Pause: how long; ReadFrame, ReadBytes: time-out
  std::function<std::string(const std::string& lastRead)> reply;  // Reply
};

Step Send(std::string bytes);
// Reads one request frame: up to ETX and the byte after it (time-out in ms).
Step ReadFrame(int timeoutMs = 60000);
Step ReadBytes(int count, int timeoutMs = 60000);
// Waits, but no longer than the peer stays connected.
Step Pause(int ms);
// Closes the connection at once (FIN).
Step Close();
// Resets the connection (RST).
Step Reset();
// Sends what the function makes of the last frame or bytes read.
Step Reply(std::function<std::string(const std::string& lastRead)> make);

using Script = std::vector<Step>;

// STX + body + ETX + check byte (XOR of body and ETX, OR 0x20).
std::string Frame(const std::string& body);
// The check byte over the bytes after STX up to and including ETX.
unsigned char CheckByte(const std::string& frame);

struct Arrival {
  int connection;  // 0 for the first accepted connection
  double ms;       // since the host started
  unsigned char byte;
};

class ScriptedHost {
 public:
  // port 0: an ephemeral port.
  explicit ScriptedHost(uint16_t port = 0);
  ~ScriptedHost();
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  bool ok() const { return listenFd_ >= 0; }
  uint16_t port() const { return port_; }

  // Queues the script of the next connection that has none yet.
  void Push(Script script);
  // The script for connections beyond the queued ones (default: greet, read, close).
  void SetDefault(Script script);

  int Connections() const;
  std::string Received(int connection) const;
  std::vector<Arrival> Arrivals() const;
  // Milliseconds since start at which connection n was accepted (-1 if not yet).
  double AcceptedAt(int connection) const;
  // Waits until n connections have finished their scripts and closed.
  bool WaitFinished(int n, int timeoutMs) const;
  void Stop();
  // Milliseconds since the host started, on the clock of Arrival::ms.
  double Now() const { return Elapsed(); }

 private:
  void AcceptLoop();
  void Serve(int connection, int fd);
  double Elapsed() const;

  int listenFd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Script> queued_;
  Script default_;
  std::vector<std::string> received_;
  std::vector<Arrival> arrivals_;
  std::vector<double> acceptedAt_;
  std::vector<bool> peerClosed_;
  int finished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> servers_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qov::tools
