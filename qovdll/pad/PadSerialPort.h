// The pad dialog's serial link: the pad's port at 38400 baud 8N1, the dialog's frames written
// in one call each, and a reader thread that queues what the pad sends in an 8192-byte ring and
// tells the dialog's window about it. The link without dialog has a port of its own (carvio.cpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/serial.h"

namespace qov::pad {

constexpr int kRingSize = 8192;

// A single-producer, single-consumer byte queue: the reader thread puts, the owner's thread
// gets. One cell always stays free, so it holds at most 8191 bytes. Each index is published
// with release after the cell it covers and read with acquire before the cell that depends on it.
class CByteRing {
 public:
  CByteRing() { Clear(); }
  // Empties the queue and zero-fills the cells; never while the reader thread runs.
  void Clear();
  // Bytes queued, 0 to 8191.
  int Count() const;
  // 1 when stored, 0 (the byte dropped) when the queue is full.
  int Put(unsigned char byte);
  // 1 with the oldest byte in *out, 0 (out unchanged) when empty.
  int Get(char* out);
  // Free cells, 8191 - Count.
  int Free() const { return kRingSize - 1 - Count(); }

  unsigned char m_Buffer[kRingSize];
  std::atomic<int32_t> m_nHead{0};  // the cell the next Put fills
  std::atomic<int32_t> m_nTail{0};  // the cell the next Get takes
};

// The window the reader thread tells about new bytes: the pad dialog sets it (before Open and
// with every command); the reader reads it at each notice. An opaque pointer here: the dialog
// knows what it points to.
extern std::atomic<void*> ghPadWnd;

// The notice "bytes have arrived" (WM_USER + 1 of the dialog): called on the reader thread
// with ghPadWnd. It must only queue the notice for the window's thread (post, never send).
using PadNoticePoster = std::function<void(void* window)>;

// Text of the box for a chunk that does not fit in the ring.
extern const char* const kQueueFullText;  // "Error: Queue Buffer Full Error !!"

class CPadSerialPort {
 public:
  CPadSerialPort();
  // Does not close the port: the owner closes it first (the object still closes a port left
  // open, so that no reader thread outlives it).
  virtual ~CPadSerialPort();
  CPadSerialPort(const CPadSerialPort&) = delete;
  CPadSerialPort& operator=(const CPadSerialPort&) = delete;

  // Set before Open: how notices reach the window, and what a chunk that did not fit tells
  // (both run on the reader thread and must only queue work for the owner's thread).
  void SetNoticePoster(PadNoticePoster poster) { m_Notice = std::move(poster); }
  void SetQueueFullHandler(std::function<void()> handler) { m_QueueFull = std::move(handler); }

  // "COM%d" below 10, "\\.\COM%d" from 10 on; empty for a number outside 1 to 9999.
  static std::string DeviceName(int port);

  // 1 when the port is open and the reader thread runs, 0 after any failure (nothing left open).
  int Open(int port);
  // Ends the link: reader stopped and joined, input purged, DTR cleared, port closed.
  void Close();
  // The number of bytes written: all of them, or 0 when the port is not open, the device
  // refused the write or did not take it within its time-out (line time plus 2 s).
  int Write(const char* data, int count);
  // What the driver has queued, at most size bytes; 0 when nothing is queued or on a failure.
  // The reader thread's own read: the owner takes bytes with TakeByte.
  int Read(void* buffer, int size);

  // 1 from a successful Open until Close.
  bool IsOpen() const { return m_bOpened.load(std::memory_order_acquire) != 0; }
  // While paused the reader drops what it reads and posts no notice; bytes queued before stay.
  void Pause() { m_bPaused.store(1, std::memory_order_release); }
  void Resume() { m_bPaused.store(0, std::memory_order_release); }
  // The owner's side of the ring: bytes queued, and the oldest one taken (false when empty).
  int Queued() const { return m_Ring.Count(); }
  bool TakeByte(unsigned char* out);

  // True once the device hung up or failed while open; later writes return 0.
  bool Faulted() const { return m_Serial.Faulted(); }
  // Chunks dropped because they did not fit in the ring (since Open).
  int DroppedChunks() const { return m_nDropped.load(std::memory_order_acquire); }
  // Bytes the reader thread has taken from the device since Open, queued or dropped.
  long long BytesRead() const { return m_nBytesRead.load(std::memory_order_acquire); }

 private:
  // The reader thread's handling of one batch of bytes from the device.
  void ReadThread(const unsigned char* data, size_t len);
  void Queue(const unsigned char* chunk, int n);

  std::atomic<int> m_bOpened{0};
  std::atomic<int> m_bPaused{0};
  CByteRing m_Ring;
  qov::platform::SerialPort m_Serial;
  PadNoticePoster m_Notice;
  std::function<void()> m_QueueFull;
  std::atomic<int> m_nDropped{0};
  std::atomic<long long> m_nBytesRead{0};
};

}  // namespace qov::pad
