// The one link to a serial device (the pad, the card reader, the payment terminal). It knows no
// protocol: it opens the port by its number, purges it, runs the reader thread, bounds every
// write, turns a hang-up into a device fault, and hands the received bytes to the calling thread
// through one queue with one wait that sleeps.
//
// How a device uses it:
//
//   qov::platform::SerialLink link;
//   if (!link.Open(port, 38400)) return PortFailure();       // purged, reader thread running
//   link.Write(frame, len, LinkWriteBudgetMs(len, 38400));   // false: not all bytes went out
//   const Deadline until = DeadlineAfter(ScaledWait(SecondsToMs(timeoutSec)));
//   for (;;) {
//     int b = link.Next(until);                 // sleeps until a byte, a hang-up or the deadline
//     if (b == kLinkTimedOut) ...;  if (b == kLinkHungUp) ...;
//     Event e = parser.Feed(static_cast<unsigned char>(b));  // the device's pure parser
//     ...
//   }
//   link.Close();
//
// The reader thread only appends what it reads to the queue (it is the queue's one producer);
// the device's parser runs on the thread that takes the bytes, so no parser state is ever
// shared between threads. A device that lives in an event loop (the pad dialog) sets a notice
// before Open: the reader thread calls it after each post, and it must only queue work for the
// owner's thread, which then takes the bytes with Take().
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/serial.h"

namespace qov::platform {

// Points in time of the link's waits: the monotonic clock, so a change of the wall clock never
// shortens or stretches a wait.
using LinkClock = std::chrono::steady_clock;
using Deadline = LinkClock::time_point;

// The longest wait the link gives anything: fits a 32-bit signed count of milliseconds (timers
// of the dialogs take that), about 24 days.
constexpr uint32_t kLinkMaxWaitMs = 0x7FFFFFFF;

// A caller's time-out in seconds as milliseconds, computed in 64 bits: 0 for 0 or less (a
// negative time-out ends at once rather than never), at most kLinkMaxWaitMs.
uint32_t SecondsToMs(int64_t seconds);

// The one write policy of the device links: the line time of the bytes at the baud rate (ten
// bits a byte) plus two seconds, for the device to take them.
uint32_t LinkWriteBudgetMs(size_t bytes, uint32_t baud);

// The point ms milliseconds from now.
Deadline DeadlineAfter(uint32_t ms);

// Milliseconds from now until the deadline: 0 when it has passed, at most kLinkMaxWaitMs.
uint32_t MsUntil(Deadline deadline);

// The port-name rule: "COMn", "\\.\COMn" and "//./COMn" (letters in any case) with n of one or
// two digits, 1 to 99, name the same port. The port number, or 0 for any other name.
int LinkPortNumber(const std::string& name);
// "COMn" for a port number from 1 to 99; empty for any other number.
std::string LinkPortName(int port);

// What Next returns instead of a byte.
constexpr int kLinkTimedOut = -1;  // the deadline passed with nothing queued
constexpr int kLinkHungUp = -2;  // the device hung up or failed, and every byte before it was taken

enum class LinkWait {
  Ready,     // bytes are queued
  TimedOut,  // the deadline passed, nothing queued
  HungUp,    // nothing queued and the device has hung up or failed
};

// What the reader thread tells a device's notice.
enum class LinkNotice {
  Data,      // bytes were queued
  Overflow,  // a read did not fit in the queue and was dropped whole
  HungUp,    // the device hung up or failed; nothing more will come
};

class SerialLink {
 public:
  using Notice = std::function<void(LinkNotice)>;
  static constexpr size_t kDefaultQueueBytes = 8192;

  SerialLink() = default;
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Set before Open; runs on the reader thread, must not block or call into the link.
  void SetNotice(Notice notice) { notice_ = std::move(notice); }

  // Opens port n ("COMn", see LinkPortNumber) at the baud rate with a queue of queueBytes,
  // drops whatever the device sent before, and starts the reader thread. False, with nothing
  // left open, when the number names no port, the device does not open or the thread cannot
  // start. Opening an open link closes it first.
  bool Open(int port, uint32_t baud, size_t queueBytes = kDefaultQueueBytes);
  bool IsOpen() const { return port_.IsOpen(); }
  // The errno of the port's last failed step.
  int LastError() const { return port_.LastError(); }

  // Ends the link: input purged, DTR dropped when asked, reader stopped and joined, port
  // closed, and the queue wiped (it may have held a PIN). Safe to call when closed.
  void Close(bool dropDtr = false);

  // Writes every byte after whatever earlier output is still queued; the whole within timeoutMs.
  // True when the port took and sent every byte; false on a time-out, a hang-up or a closed link.
  bool Write(const void* data, size_t len, uint32_t timeoutMs);
  // Drops what the driver and the queue hold that was not taken yet.
  void PurgeInput();

  // While paused the reader drops what it reads and posts nothing.
  void Pause();
  void Resume();

  // Sleeps until bytes are queued, the device has hung up, or the deadline passes, in that
  // order of precedence. Never polls.
  LinkWait WaitUntil(Deadline deadline);
  // The next byte (0 to 255), waiting for it until the deadline; else kLinkTimedOut or
  // kLinkHungUp.
  int Next(Deadline deadline);
  // Takes up to max queued bytes without waiting; their count.
  size_t Take(unsigned char* out, size_t max);
  // True once the device hung up or failed during this opening.
  bool HungUp() const;

  // Since Open: bytes the reader took from the device, and reads dropped for want of room.
  uint64_t BytesRead() const;
  uint32_t DroppedReads() const;

 private:
  void OnData(const unsigned char* data, size_t len);
  void OnFault();

  SerialPort port_;
  Notice notice_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  // The queue and the calling thread's batch live in memory kept out of core dumps: what a
  // device sends may be a PIN.
  std::unique_ptr<SecretBytes> store_;
  unsigned char* ring_ = nullptr;  // the queue: count_ bytes from head_
  size_t ringSize_ = 0;
  size_t head_ = 0, count_ = 0;
  bool hungUp_ = false, paused_ = false;
  uint64_t bytesRead_ = 0;
  uint32_t dropped_ = 0;
  // The calling thread's batch taken from the queue, handed out by Next.
  static constexpr size_t kBatchBytes = 256;
  unsigned char* batch_ = nullptr;
  size_t batchAt_ = 0, batchLen_ = 0;
};

}  // namespace qov::platform
