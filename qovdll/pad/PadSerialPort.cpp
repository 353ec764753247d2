#include "qovdll/pad/PadSerialPort.h"

#include <cstdio>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/memory.h"

namespace qov::pad {

std::atomic<void*> ghPadWnd{nullptr};
const char* const kQueueFullText = "Error: Queue Buffer Full Error !!";

namespace {
constexpr uint32_t kPadBaud = 38400;
constexpr int kReadChunk = 2048;
// The reader's pause after each wake-up: what arrives meanwhile is taken in one batch.
constexpr uint32_t kReaderPauseMs = 50;
// A write may take its line time and this much more before it counts as failed.
constexpr uint32_t kWriteSlackMs = 2000;
constexpr uint32_t kOpenDrainMs = 1000;
}  // namespace

// --- CByteRing ---------------------------------------------------------------------------

void CByteRing::Clear() {
  for (unsigned char& cell : m_Buffer) cell = 0;
  m_nHead.store(0, std::memory_order_release);
  m_nTail.store(0, std::memory_order_release);
}

int CByteRing::Count() const {
  int head = m_nHead.load(std::memory_order_acquire);
  int tail = m_nTail.load(std::memory_order_acquire);
  return (head - tail + kRingSize) % kRingSize;
}

int CByteRing::Put(unsigned char byte) {
  int head = m_nHead.load(std::memory_order_relaxed);  // only this side writes it
  int tail = m_nTail.load(std::memory_order_acquire);
  if ((head - tail + kRingSize) % kRingSize == kRingSize - 1) return 0;
  m_Buffer[head] = byte;
  m_nHead.store((head + 1) % kRingSize, std::memory_order_release);
  return 1;
}

int CByteRing::Get(char* out) {
  int tail = m_nTail.load(std::memory_order_relaxed);  // only this side writes it
  int head = m_nHead.load(std::memory_order_acquire);
  if (head == tail) return 0;
  if (out != nullptr) *out = static_cast<char>(m_Buffer[tail]);
  m_nTail.store((tail + 1) % kRingSize, std::memory_order_release);
  return 1;
}

// --- CPadSerialPort ----------------------------------------------------------------------

CPadSerialPort::CPadSerialPort() = default;

CPadSerialPort::~CPadSerialPort() {
  // The owner closes the port; a port it left open must still not keep a thread on this object.
  if (m_bOpened.load(std::memory_order_acquire) != 0 || m_Serial.IsOpen()) Close();
  // The ring may still hold a PIN the pad sent.
  qov::platform::SecureWipe(m_Ring.m_Buffer, sizeof m_Ring.m_Buffer);
}

std::string CPadSerialPort::DeviceName(int port) {
  if (port < 1 || port > 9999) return std::string();
  char name[16];
  std::snprintf(name, sizeof name, port < 10 ? "COM%d" : "\\\\.\\COM%d", port);
  return name;
}

int CPadSerialPort::Open(int port) {
  if (m_bOpened.load(std::memory_order_acquire) != 0 || m_Serial.IsOpen()) Close();
  m_nDropped.store(0, std::memory_order_release);
  m_nBytesRead.store(0, std::memory_order_release);
  std::string name = DeviceName(port);
  if (name.empty()) return 0;
  std::string device = qov::platform::PortDevice(name);
  if (device.empty() || !m_Serial.Open(device, kPadBaud)) return 0;
  // Nothing that was waiting before the dialog began belongs to it.
  m_Serial.Purge(kOpenDrainMs);
  m_bOpened.store(1, std::memory_order_release);
  bool started = false;
  try {
    started = m_Serial.StartReader(
        [this](const unsigned char* data, size_t len) { ReadThread(data, len); }, [] {});
  } catch (const std::system_error&) {
    started = false;  // no thread could be started: a port that did not open
  }
  if (!started) {
    Close();
    return 0;
  }
  return 1;
}

void CPadSerialPort::Close() {
  m_bOpened.store(0, std::memory_order_release);
  m_Serial.PurgeInput();
  m_Serial.SetDtr(false);
  m_Serial.Close();  // stops and joins the reader (after its pause), then closes the device
}

int CPadSerialPort::Write(const char* data, int count) {
  if (m_bOpened.load(std::memory_order_acquire) == 0 || data == nullptr || count <= 0) return 0;
  uint32_t lineMs = static_cast<uint32_t>(static_cast<uint64_t>(count) * 10000u / kPadBaud);
  auto result = m_Serial.Write(data, static_cast<size_t>(count), lineMs + kWriteSlackMs);
  return result == qov::platform::SerialWrite::Done ? count : 0;
}

bool CPadSerialPort::TakeByte(unsigned char* out) {
  char c = 0;
  if (m_Ring.Get(&c) != 1) return false;
  if (out != nullptr) *out = static_cast<unsigned char>(c);
  return true;
}

int CPadSerialPort::Read(void* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  long n = m_Serial.ReadAvailable(buffer, static_cast<size_t>(size));
  return n > 0 ? static_cast<int>(n) : 0;
}

void CPadSerialPort::Queue(const unsigned char* chunk, int n) {
  // A chunk is stored whole or dropped whole; bytes already queued are never discarded.
  if (n >= kRingSize - m_Ring.Count()) {
    m_nDropped.fetch_add(1, std::memory_order_acq_rel);
    if (m_QueueFull) m_QueueFull();
    return;
  }
  if (m_bPaused.load(std::memory_order_acquire) != 0) return;
  for (int i = 0; i < n; ++i) m_Ring.Put(chunk[i]);
}

void CPadSerialPort::ReadThread(const unsigned char* data, size_t len) {
  if (m_bOpened.load(std::memory_order_acquire) == 0) return;
  for (size_t off = 0; off < len; off += kReadChunk) {
    size_t n = len - off < static_cast<size_t>(kReadChunk) ? len - off : kReadChunk;
    Queue(data + off, static_cast<int>(n));
  }
  // Everything the driver has queued by now belongs to this wake-up.
  long long total = static_cast<long long>(len);
  unsigned char buf[kReadChunk];
  for (int n = Read(buf, kReadChunk); n > 0 && m_bOpened.load(std::memory_order_acquire) != 0;
       n = Read(buf, kReadChunk)) {
    Queue(buf, n);
    total += n;
  }
  if (m_bPaused.load(std::memory_order_acquire) == 0 && m_Ring.Count() > 0 && m_Notice)
    m_Notice(ghPadWnd.load(std::memory_order_acquire));
  // Counted once the wake-up's work is done, so that a count the owner sees covers its notice.
  m_nBytesRead.fetch_add(total, std::memory_order_acq_rel);
  qov::platform::SleepMs(kReaderPauseMs);
}

}  // namespace qov::pad
