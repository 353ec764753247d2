/*
 * Runs the dialog's serial link. Open closes any earlier session, resets the parser and routes the
 * link's notices to OnNotice. OnNotice runs on the reader thread: it hands data notices to the
 * poster with the current ghPadWnd, and reports overflows to the queue-full handler.
 */
#include "qovdll/pad/PadSerialPort.h"

namespace qov::pad {

std::atomic<void*> ghPadWnd{nullptr};
const char* const kQueueFullText = "Error: Queue Buffer Full Error !!";

int CPadSerialPort::Open(int port) {
  Close();
  parser_.Restart(PAD_REQ_NONE);
  m_Link.SetNotice([this](qov::platform::LinkNotice what) { OnNotice(what); });
  if (!session_.Open(port, kPadQueueBytes)) return 0;
  // Set with release only after the session opened, so IsOpen, which reads with acquire, turns
  // true only for a port that opened.
  m_bOpened.store(1, std::memory_order_release);
  return 1;
}

void CPadSerialPort::Close() {
  m_bOpened.store(0, std::memory_order_release);
  session_.Close();
}

int CPadSerialPort::Write(const char* data, int count) {
  if (!IsOpen() || data == nullptr || count <= 0) return 0;
  const size_t bytes = static_cast<size_t>(count);
  // A write is all or nothing: the result is count or 0, never a part.
  return session_.Write(data, bytes) ? count : 0;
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
