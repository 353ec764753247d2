/*
 * Decides byte by byte where a host unit ends; a unit that has ended is cleared only when the next
 * byte is fed.
 */
#include "qovdll/hostlink/HostFrame.h"

namespace qov {

HostFrameEvent HostFrameParser::Feed(unsigned char byte) {
  if (ended_) Restart();
  if (len_ >= kFrameStoreSize) {
    ended_ = true;
    return HostFrameEvent::Overflow;
  }
  bytes_[len_++] = byte;
  // The ETX test looks one byte back: for STX '1' ETX c, the unit ends at c, when len_ is 4.
  ended_ = byte == kAck || byte == kNak || byte == kLf || byte == kEot ||
           (len_ == 3 && bytes_[0] == kEnq && bytes_[1] == kEnq && bytes_[2] == kEnq) ||
           (len_ >= 2 && bytes_[len_ - 2] == kEtx);
  return ended_ ? HostFrameEvent::Frame : HostFrameEvent::More;
}

bool HostFrameParser::IsEnqRun() const {
  if (len_ == 0) return false;
  for (int i = 0; i < len_; ++i)
    if (bytes_[i] != kEnq) return false;
  return true;
}

}  // namespace qov
