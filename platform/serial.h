// A serial port as the system's device links use it: raw 8N1, no flow control, every byte
// unchanged, writes bounded by a time-out, and an optional reader thread that hands received
// bytes to a handler and reports a hang-up as a device fault.
//
// The device is a path (see PortDevice in platform/paths.h for "COMn"). The port is exclusive:
// TIOCEXCL keeps other openers out, and an advisory lock keeps out a second opener that TIOCEXCL
// does not stop (a privileged process).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qov::platform {

enum class SerialWrite {
  Done,      // the port took every byte and, on a real port, sent them within the time-out
  TimedOut,  // the time-out ran out first; some bytes may have gone out
  Failed,    // the port is not open, or it refused the write (hang-up, device error)
};

class SerialPort {
 public:
  // Called on the reader thread with the bytes just received.
  using DataHandler = std::function<void(const unsigned char* data, size_t len)>;
  // Called once on the reader thread when the device hangs up or fails; the reader then ends.
  using FaultHandler = std::function<void()>;

  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device at the given baud rate. False (with LastError) when the device is
  // missing, is not a terminal, is held by another opener or refuses the line settings.
  // Opening an open port closes it first.
  bool Open(const std::string& device, uint32_t baud);
  bool IsOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }
  // The errno of the last failed step (0 when none).
  int LastError() const { return lastError_.load(std::memory_order_acquire); }
  const std::string& Device() const { return device_; }

  // Writes all bytes within timeoutMs (see SerialWrite). Writers are serialised.
  SerialWrite Write(const void* data, size_t len, uint32_t timeoutMs);

  // Waits until the output queue is empty (never drops written bytes); false on time-out.
  bool DrainOutput(uint32_t timeoutMs);
  // Drops received bytes that nobody has read yet.
  bool PurgeInput();

  // Bytes not yet sent (a pseudo-terminal always reports 0); -1 when closed.
  long QueuedOutput() const;

  // Raises or drops DTR; a device without modem lines (a pseudo-terminal) counts as done.
  bool SetDtr(bool on);

  // Starts the reader thread (once per open). Handlers run on that thread and must not call Close.
  bool StartReader(DataHandler onData, FaultHandler onFault);

  // True once a hang-up or device error has been seen.
  bool Faulted() const { return faulted_.load(std::memory_order_acquire); }

  // Stops the reader (signals it, joins it), then closes the device. Safe to call twice.
  void Close();

 private:
  void ReaderLoop();
  void Fault();

  std::atomic<int> fd_{-1};
  int wakeFd_ = -1;
  std::atomic<int> lastError_{0};
  std::atomic<bool> faulted_{false};
  std::atomic<bool> stopping_{false};
  uint32_t baud_ = 0;
  std::string device_;
  std::mutex writeMu_;
  std::thread reader_;
  DataHandler onData_;
  FaultHandler onFault_;
};

}  // namespace qov::platform
