// The control bytes of the host link and of the serial devices' frames, and the size of the
// frame and answer stores they fill: one home for each, so the links cannot drift apart.
#pragma once

namespace qov {

constexpr unsigned char kStx = 0x02, kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kAck = 0x06, kLf = 0x0A,
                        kNak = 0x15, kEsc = 0x1B, kFs = 0x1C;

// A frame, a store of what a device or the host sent, and a log line's text: 4096 bytes.
constexpr int kFrameStoreSize = 4096;

}  // namespace qov
