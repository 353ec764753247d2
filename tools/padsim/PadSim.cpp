/*
 * Builds and parses a pad's serial frames for the pseudo-terminal device: Frame and ShortFrame
 * assemble outgoing frames that end in a check byte, and Take collects incoming bytes one at a
 * time until the length field says the frame is complete, then passes it to Received.
 */
#include "tools/padsim/PadSim.h"

namespace qov::tools {
namespace {
constexpr unsigned char kStx = 0x02, kEtx = 0x03;
}  // namespace

PadSim::PadSim(int comPort) : PtyDevice(comPort) { Start(); }

PadSim::~PadSim() { Stop(); }

// The loop starts at index 1, so STX is left out and every byte through ETX is XORed in.
unsigned char PadSim::CheckByte(const std::string& frameUpToEtx) {
  unsigned char x = 0;
  for (size_t i = 1; i < frameUpToEtx.size(); ++i) x ^= static_cast<unsigned char>(frameUpToEtx[i]);
  return x;
}

std::string PadSim::Frame(unsigned char cmd, const std::string& data) {
  // LEN counts CMD plus data plus one, so for two data bytes LEN is 4 and the whole frame is LEN +
  // 4 = 8 bytes.
  size_t len = data.size() + 2;
  std::string f;
  f += static_cast<char>(kStx);
  f += static_cast<char>((len >> 8) & 0xFF);
  f += static_cast<char>(len & 0xFF);
  f += static_cast<char>(cmd);
  f += data;
  f += static_cast<char>(kEtx);
  f += static_cast<char>(CheckByte(f));
  return f;
}

std::string PadSim::ShortFrame(unsigned char first, unsigned char second) {
  std::string f;
  f += static_cast<char>(kStx);
  f += static_cast<char>(0xB1);
  f += static_cast<char>(first);
  f += static_cast<char>(second);
  f += static_cast<char>(kEtx);
  f += static_cast<char>(CheckByte(f));
  return f;
}

// Frames are taken apart by their length field.
void PadSim::Take(unsigned char c) {
  if (partial_.empty() && c != kStx) return;  // noise between frames
  partial_ += static_cast<char>(c);
  // The byte count must reach 3, STX plus the two LEN bytes, before the length can be read.
  if (partial_.size() < 3) return;
  size_t len =
      static_cast<unsigned char>(partial_[1]) * 256u + static_cast<unsigned char>(partial_[2]);
  // The frame is complete at LEN + 4 bytes: STX, two LEN bytes, LEN - 1 bytes of CMD and data, ETX
  // and check byte.
  if (partial_.size() < len + 4) return;
  DeviceFrame f;
  f.bytes = partial_;
  f.cmd = len >= 1 ? static_cast<unsigned char>(partial_[3]) : 0;
  f.key = f.cmd;
  if (len >= 2) f.data = partial_.substr(4, len - 2);
  // The check byte is checked but the frame is passed on either way; checkOk records the result.
  f.checkOk = static_cast<unsigned char>(partial_.back()) ==
              CheckByte(partial_.substr(0, partial_.size() - 1));
  partial_.clear();
  Received(f);
}

}  // namespace qov::tools
