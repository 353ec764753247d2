// A payment terminal on a pseudo-terminal pair, for tests, benchmarks and the demo (see
// PtyDevice.h for the line, the recording and the script). What the library sends is a request
// frame (STX .. the first ETX and the byte after it), answered by the key kFrame, or a single
// byte outside a frame (its ACK), answered by the key Byte(b).
#pragma once
#include <string>

#include "tools/devicesim/PtyDevice.h"

namespace qov::tools {

class TerminalSim : public PtyDevice {
 public:
  static constexpr int kFrame = 0x100;
  static constexpr int Byte(unsigned char b) { return 0x200 + b; }

  // comPort: the n of COMn; the link is made under $QOV_ROOT/ports (folders made when missing).
  explicit TerminalSim(int comPort);
  ~TerminalSim() override;

  // STX + body + ETX + check byte.
  static std::string Frame(const std::string& body);
  // XOR of the bytes after STX through ETX, then OR 0x20 (computed here, apart from the library).
  static unsigned char CheckByte(const std::string& frameFromStx);

 private:
  void Take(unsigned char b) override;
};

}  // namespace qov::tools
