// The pad dialog's serial link: the pad's port at 38400 baud 8N1 through the system's one serial
// link (platform/seriallink.h), the dialog's frames written in one call each, a notice to the
// dialog's window each time the link has queued what the pad sent, and the dialog's parser. The
// link's queue holds 8191 bytes; a read that does not fit is dropped whole and bytes already queued
// stay.
#pragma once
#include <atomic>
#include <functional>

#include "platform/seriallink.h"
#include "qovdll/core/DeviceSession.h"
#include "qovdll/pad/PadParser.h"

namespace qov::pad {

// Bytes the link's queue holds for the dialog.
constexpr int kPadQueueBytes = 8191;
constexpr uint32_t kPadBaud = 38400;

// The window the link tells about new bytes: the pad dialog sets it (before Open and with every
// command); the notice reads it each time. An opaque pointer here: the dialog knows what it
// points to.
extern std::atomic<void*> ghPadWnd;

// The notice "bytes have arrived" (WM_USER + 1 of the dialog): called on the link's reader
// thread with ghPadWnd. It must only queue the notice for the window's thread (post, never send).
using PadNoticePoster = std::function<void(void* window)>;

// Text of the box for a read that does not fit in the queue.
extern const char* const kQueueFullText;  // "Error: Queue Buffer Full Error !!"

class CPadSerialPort {
 public:
  CPadSerialPort() = default;
  // Closes a port the owner left open, so that no reader thread outlives the object.
  virtual ~CPadSerialPort() { Close(); }
  CPadSerialPort(const CPadSerialPort&) = delete;
  CPadSerialPort& operator=(const CPadSerialPort&) = delete;

  // Set before Open: how notices reach the window, and what a read that did not fit tells
  // (both run on the reader thread and must only queue work for the owner's thread).
  void SetNoticePoster(PadNoticePoster poster) { m_Notice = std::move(poster); }
  void SetQueueFullHandler(std::function<void()> handler) { m_QueueFull = std::move(handler); }

  // 1 when the port is open and the reader thread runs, 0 after any failure (nothing left open);
  // the parser waits on no request.
  int Open(int port);
  // Ends the link: input purged, DTR cleared, reader stopped and joined, port closed, the queue
  // wiped (it may have held a PIN).
  void Close();
  // The number of bytes written: all of them, or 0 when the port is not open, the device
  // refused the write or did not take it within the links' write budget.
  int Write(const char* data, int count);

  bool IsOpen() const { return m_bOpened.load(std::memory_order_acquire) != 0; }
  // While paused the link drops what it reads and posts no notice; bytes queued before stay.
  void Pause() { m_Link.Pause(); }
  void Resume() { m_Link.Resume(); }
  // Takes up to max queued bytes, oldest first, without waiting; their count. The owner takes
  // them on its notice and feeds them to Parser() on its own thread.
  int Take(unsigned char* out, int max);
  PadParser& Parser() { return parser_; }

  // True once the device hung up or failed while open; later writes return 0.
  bool Faulted() const { return m_Link.HungUp(); }
  // Reads dropped because they did not fit in the queue, and bytes taken from the device,
  // since Open.
  int DroppedChunks() const { return static_cast<int>(m_Link.DroppedReads()); }
  long long BytesRead() const { return static_cast<long long>(m_Link.BytesRead()); }

 private:
  void OnNotice(qov::platform::LinkNotice what);

  qov::DeviceSession session_{kPadBaud, qov::DtrOnClose::Drop};
  // The session's link: the dialog takes the bytes itself on the link's notice.
  qov::platform::SerialLink& m_Link = session_.Link();
  std::atomic<int> m_bOpened{0};
  PadNoticePoster m_Notice;
  std::function<void()> m_QueueFull;
  PadParser parser_;  // the dialog's: by the request it waits on
};

}  // namespace qov::pad
