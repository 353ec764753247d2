// A sign and PIN pad on a pseudo-terminal pair, for tests (see tools/devicesim/PtyDevice.h for
// the line, the recording and the script). It takes the library's frames apart (STX, LEN, CMD,
// data, ETX, check byte) and answers them by their command byte.
#pragma once
#include <string>

#include "tools/devicesim/PtyDevice.h"

namespace qov::tools {

using PadSimFrame = DeviceFrame;  // data: the bytes between CMD and ETX
using PadSimByte = DeviceByte;
using PadSimAnswer = DeviceAnswer;

class PadSim : public PtyDevice {
 public:
  // comPort: the n of COMn; the link is made under $QOV_ROOT/ports (folder made when missing).
  explicit PadSim(int comPort);
  ~PadSim() override;

  // Frame helpers: STX, LEN, CMD, data, ETX, check byte; and the short point frame.
  static std::string Frame(unsigned char cmd, const std::string& data = std::string());
  static std::string ShortFrame(unsigned char first, unsigned char second);
  static unsigned char CheckByte(const std::string& frameUpToEtx);  // XOR of bytes 1 to end

 private:
  void Take(unsigned char c) override;
};

}  // namespace qov::tools
