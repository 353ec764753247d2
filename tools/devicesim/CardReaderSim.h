// A card reader on a pseudo-terminal pair, for tests and benchmarks (see PtyDevice.h for the
// line, the recording and the script). It takes the library's frames apart (0x6B, 0x00, LEN
// high, LEN low, command, LEN payload bytes, XOR check byte) and answers them by command.
#pragma once
#include <string>

#include "tools/devicesim/PtyDevice.h"

namespace qov::tools {

using ReaderFrame = DeviceFrame;  // data: the LEN payload bytes after the command
using ReaderAnswer = DeviceAnswer;

class CardReaderSim : public PtyDevice {
 public:
  // comPort: the n of COMn; the link is made under $QOV_ROOT/ports (folder made when missing).
  explicit CardReaderSim(int comPort);
  ~CardReaderSim() override;

  // 0x6B, 0x00, LEN, command, payload, check byte.
  static std::string Frame(unsigned char cmd, const std::string& payload);
  // A reply whose data (frame bytes 9 on) begin with data: four header bytes, then data.
  static std::string Reply(const std::string& data, unsigned char cmd = 0x0A);
  static unsigned char CheckByte(const std::string& bytes);  // XOR of all bytes

 private:
  void Take(unsigned char b) override;
};

}  // namespace qov::tools
