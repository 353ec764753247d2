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
  std::unique_ptr<char[]> output(new char[qov::kFrameStoreSize]);
  for (size_t i = 0; i < size; ++i) {
    const TermEvent event = parser->Feed(data[i]);
    // The ends of a wait belong to the session, never to the parser.
    if (event == TermEvent::TimedOut || event == TermEvent::HungUp) std::abort();
    if (event != TermEvent::GoodFrame) continue;
    const int len = parser->FrameLen();
    if (len < 3 || len > qov::kFrameStoreSize || parser->Frame()[0] != 0x02) std::abort();
    // The frame as the export keeps it (gTermFrame): the bytes, a zero after them.
    std::unique_ptr<char[]> frame(new char[qov::kFrameStoreSize]);
    std::memset(frame.get(), 0, qov::kFrameStoreSize);
    std::memcpy(frame.get(), parser->Frame(), static_cast<size_t>(len));
    for (int index = 0; index < 5; ++index) {
      MaskCardField(frame.get() + 1, frame.get(), len, index, output.get());
      if (strnlen(output.get(), qov::kFrameStoreSize) >= static_cast<size_t>(qov::kFrameStoreSize))
        std::abort();
    }
  }
  return 0;
}
