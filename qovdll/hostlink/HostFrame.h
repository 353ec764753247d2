// The host link's frame parser: fed the bytes from the host one at a time, it tells where a
// unit of the link ends. It reads by position only: ACK, NAK, LF and EOT end a unit wherever
// they stand, three ENQ at its start end a greeting, and the byte after ETX (the check byte)
// ends a frame; a unit that fills the 4096-byte store ends there. It does no I/O and reads no
// clock: the window within which a unit must end is its caller's.
#pragma once

#include "qovdll/core/LinkBytes.h"

namespace qov {

enum class HostFrameEvent {
  More,      // the byte is stored and the unit goes on
  Frame,     // the byte is stored and ends the unit
  Overflow,  // the store was full: the byte is dropped and the stored bytes are the unit
};

class HostFrameParser {
 public:
  // Empties the store for the next unit; a unit that has ended does so on the next Feed too.
  void Restart() {
    len_ = 0;
    ended_ = false;
  }

  HostFrameEvent Feed(unsigned char byte);

  const unsigned char* Bytes() const { return bytes_; }
  int Length() const { return len_; }
  // A greeting run of ENQ so far (at least one byte, nothing else), which a window may end.
  bool IsEnqRun() const;

 private:
  unsigned char bytes_[kFrameStoreSize] = {};
  int len_ = 0;
  bool ended_ = false;
};

}  // namespace qov
