/*
 * Simulates a card reader on top of the pseudo-terminal base. Each byte the library sends reaches
 * Take, which collects it into a frame and passes the finished frame to Received to be recorded
 * and answered by the script. Frame and Reply build frames in the same layout with the XOR check
 * byte, so tests can script answers the library will accept.
 */
#include "tools/devicesim/CardReaderSim.h"

namespace qov::tools {

// Start comes last so the reading thread never calls Take before the object is fully built.
CardReaderSim::CardReaderSim(int comPort) : PtyDevice(comPort) { Start(); }

CardReaderSim::~CardReaderSim() { Stop(); }

unsigned char CardReaderSim::CheckByte(const std::string& bytes) {
  unsigned char x = 0;
  // An empty string gives 0. Because the check byte is the XOR of everything before it, the XOR of
  // a whole valid frame is 0.
  for (char c : bytes) x ^= static_cast<unsigned char>(c);
  return x;
}

std::string CardReaderSim::Frame(unsigned char cmd, const std::string& payload) {
  std::string f;
  f += static_cast<char>(0x6B);
  f += '\0';
  f += static_cast<char>((payload.size() >> 8) & 0xFF);
  f += static_cast<char>(payload.size() & 0xFF);
  f += static_cast<char>(cmd);
  f += payload;
  f += static_cast<char>(CheckByte(f));
  return f;
}

std::string CardReaderSim::Reply(const std::string& data, unsigned char cmd) {
  // The four zero header bytes come first, so the caller's data begins at frame byte 9 and the
  // command defaults to 0x0A.
  return Frame(cmd, std::string("\x00\x00\x00\x00", 4) + data);
}

void CardReaderSim::Take(unsigned char b) {
  // Bytes before a 0x6B start byte never reach partial_, so a frame is always taken from its start
  // byte.
  if (partial_.empty() && b != 0x6B) return;  // an ACK or a stray byte between frames
  partial_ += static_cast<char>(b);
  if (partial_.size() < 5) return;
  size_t len =
      (static_cast<unsigned char>(partial_[2]) << 8) | static_cast<unsigned char>(partial_[3]);
  // A frame is 5 header bytes, then LEN payload bytes, then one check byte. With LEN 3 it is
  // complete at 9 bytes.
  if (partial_.size() < len + 6) return;
  DeviceFrame f;
  f.cmd = static_cast<unsigned char>(partial_[4]);
  f.key = f.cmd;
  f.data = partial_.substr(5, len);
  f.bytes = partial_;
  // A bad check byte does not drop the frame. It is still recorded and answered, with checkOk
  // false.
  f.checkOk = CheckByte(partial_.substr(0, partial_.size() - 1)) ==
              static_cast<unsigned char>(partial_.back());
  partial_.clear();
  Received(f);
}

}  // namespace qov::tools
