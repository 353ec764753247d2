// The payment terminal's byte parser on any bytes from the terminal, and the log copy of each
// good frame with its card field masked, as the export makes it: the code from the frame's own
// bytes, each field index, into an output buffer of exactly its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qovdll/devices/TermLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parser = std::make_unique<TermFrameParser>();
  std::unique_ptr<char[]> output(new char[kTermBufSize]);
  for (size_t i = 0; i < size; ++i) {
    const int state = parser->Feed(data[i]);
    if (state < TERM_STATE_NONE || state > TERM_STATE_LINK_FAILED) std::abort();
    if (state != TERM_STATE_GOOD_FRAME) continue;
    const int len = parser->FrameLen();
    if (len < 3 || len > kTermBufSize || parser->Frame()[0] != 0x02) std::abort();
    // The frame as the export keeps it (gTermFrame): the bytes, a zero after them.
    std::unique_ptr<char[]> frame(new char[kTermBufSize]);
    std::memset(frame.get(), 0, kTermBufSize);
    std::memcpy(frame.get(), parser->Frame(), static_cast<size_t>(len));
    for (int index = 0; index < 5; ++index) {
      MaskCardField(frame.get() + 1, frame.get(), len, index, output.get());
      if (strnlen(output.get(), kTermBufSize) >= static_cast<size_t>(kTermBufSize)) std::abort();
    }
  }
  return 0;
}
