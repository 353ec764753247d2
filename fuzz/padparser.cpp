// The pad's receive parser on any bytes from the pad: the first byte picks the request it
// waits on (none, init, sign, sign data, PIN, encrypted PIN); every byte after it is fed, and
// each complete answer is read as the dialog reads it, into buffers of exactly the dialog's
// sizes. A point never lies outside the pad's 128 x 64.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "qovdll/pad/PadParser.h"

namespace pad = qov::pad;

namespace {

// The dialog's signature text field holds 2047 characters and its zero.
constexpr int kMaxSignChars = 2047;

void ReadAnswer(const pad::PadParser& p, pad::PadEvent outcome) {
  const int len = p.DataLength();
  if (len < 0 || len > pad::kFrameBufSize) std::abort();
  if (outcome == pad::PadEvent::SignDataComplete) {
    std::unique_ptr<char[]> text(new char[kMaxSignChars + 1]);
    int declared = 0;
    // -1 is the refusal of a text longer than its frame carries; the output is then empty.
    const int n = p.CopySignText(text.get(), kMaxSignChars + 1, &declared);
    if (n < -1 || n > kMaxSignChars || text[n < 0 ? 0 : n] != '\0') std::abort();
  } else if (outcome == pad::PadEvent::PinComplete) {
    std::unique_ptr<char[]> pin(new char[pad::kMaxPinChars + 1]);
    const int n = p.CopyPin(pin.get(), pad::kMaxPinChars + 1);
    if (n < 0 || n > pad::kMaxPinChars || (n > 0 && pin[n] != '\0')) std::abort();
  } else if (outcome == pad::PadEvent::PinEncComplete) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[16]);
    if (p.CopyPinEncBlock(block.get()) < 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto parser = std::make_unique<pad::PadParser>();
  parser->Restart(data[0] % 6);
  for (size_t i = 1; i < size; ++i) {
    const pad::PadEvent e = parser->Feed(data[i]);
    if (parser->DataLength() < 0 || parser->DataLength() > pad::kFrameBufSize) std::abort();
    if (e == pad::PadEvent::Point && (parser->PointX() < 0 || parser->PointX() > 128 ||
                                      parser->PointY() < 0 || parser->PointY() > 64))
      std::abort();
    ReadAnswer(*parser, e);
  }
  return 0;
}
