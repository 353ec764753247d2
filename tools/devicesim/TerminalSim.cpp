/*
 * Simulates a payment terminal on the pseudo-terminal base. Take turns each byte outside a frame
 * into its own one-byte unit keyed Byte(b). It collects bytes that start with STX until the byte
 * after the first ETX, then hands the frame to Received keyed kFrame. Frame and CheckByte build
 * frames for scripted answers.
 */
#include "tools/devicesim/TerminalSim.h"

namespace qov::tools {

TerminalSim::TerminalSim(int comPort) : PtyDevice(comPort) { Start(); }

TerminalSim::~TerminalSim() { Stop(); }

unsigned char TerminalSim::CheckByte(const std::string& frameFromStx) {
  unsigned char x = 0;
  size_t etx = frameFromStx.find('\x03', 1);
  // When there is no ETX, every byte after STX counts. For STX 'A' ETX, 0x41 XOR 0x03 is 0x42, and
  // OR 0x20 gives 0x62.
  size_t end = etx == std::string::npos ? frameFromStx.size() : etx + 1;
  for (size_t i = 1; i < end; ++i)
    x = static_cast<unsigned char>(x ^ static_cast<unsigned char>(frameFromStx[i]));
  return static_cast<unsigned char>(x | 0x20);
}

std::string TerminalSim::Frame(const std::string& body) {
  std::string f = "\x02" + body + "\x03";
  return f + static_cast<char>(CheckByte(f));
}

void TerminalSim::Take(unsigned char b) {
  if (partial_.empty() && b != 0x02) {
    DeviceFrame single;
    single.key = Byte(b);
    single.cmd = b;
    single.bytes = std::string(1, static_cast<char>(b));
    single.checkOk = true;
    Received(single);
    return;
  }
  partial_ += static_cast<char>(b);
  // The frame ends with the byte after its first ETX.
  size_t etx = partial_.find('\x03', 1);
  // The frame is only complete once one byte beyond the first ETX has arrived.
  if (etx == std::string::npos || partial_.size() < etx + 2) return;
  DeviceFrame f;
  f.key = kFrame;
  f.bytes = partial_;
  f.data = partial_.substr(1, etx - 1);
  f.cmd = partial_.size() > 1 ? static_cast<unsigned char>(partial_[1]) : 0;
  // A bad check byte still records and answers the frame, with checkOk false.
  f.checkOk = CheckByte(partial_) == static_cast<unsigned char>(partial_.back());
  partial_.clear();
  Received(f);
}

}  // namespace qov::tools
