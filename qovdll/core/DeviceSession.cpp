/*
 * Opens the link at the session's baud rate; each write's time budget comes from count and baud.
 */
#include "qovdll/core/DeviceSession.h"

namespace qov {

bool DeviceSession::Open(int port, size_t queueBytes) {
  return link_.Open(port, baud_, queueBytes);
}

bool DeviceSession::Write(const void* bytes, size_t count) {
  return link_.Write(bytes, count, platform::LinkWriteBudgetMs(count, baud_));
}

}  // namespace qov
