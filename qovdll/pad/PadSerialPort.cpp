#include "qovdll/pad/PadSerialPort.h"

namespace qov::pad {

std::atomic<void*> ghPadWnd{nullptr};
const char* const kQueueFullText = "Error: Queue Buffer Full Error !!";

namespace {
constexpr uint32_t kPadBaud = 38400;
// A write may take its line time and this much more before it counts as failed.
constexpr uint32_t kWriteSlackMs = 2000;
}  // namespace

int CPadSerialPort::Open(int port) {
  Close();
  m_Link.SetNotice([this](qov::platform::LinkNotice what) { OnNotice(what); });
  if (!m_Link.Open(port, kPadBaud, kPadQueueBytes)) return 0;
  m_bOpened.store(1, std::memory_order_release);
  return 1;
}

void CPadSerialPort::Close() {
  m_bOpened.store(0, std::memory_order_release);
  m_Link.Close(true);
}

int CPadSerialPort::Write(const char* data, int count) {
  if (!IsOpen() || data == nullptr || count <= 0) return 0;
  const uint32_t lineMs = static_cast<uint32_t>(static_cast<uint64_t>(count) * 10000u / kPadBaud);
  return m_Link.Write(data, static_cast<size_t>(count), lineMs + kWriteSlackMs) ? count : 0;
}

int CPadSerialPort::Take(unsigned char* out, int max) {
  if (out == nullptr || max <= 0) return 0;
  return static_cast<int>(m_Link.Take(out, static_cast<size_t>(max)));
}

void CPadSerialPort::OnNotice(qov::platform::LinkNotice what) {
  switch (what) {
    case qov::platform::LinkNotice::Data:
      if (m_Notice) m_Notice(ghPadWnd.load(std::memory_order_acquire));
      break;
    case qov::platform::LinkNotice::Overflow:
      if (m_QueueFull) m_QueueFull();
      break;
    case qov::platform::LinkNotice::HungUp:
      break;  // nothing more will come: the dialog's time-out ends it
  }
}

}  // namespace qov::pad
