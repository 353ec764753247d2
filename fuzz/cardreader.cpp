// The card reader's reply parser on any bytes from the reader: a reply is complete after LEN + 5
// bytes, never beyond the store, and every byte of it lies in the collection.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "qovdll/devices/RdxLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parser = std::make_unique<rdx::RdxReplyParser>();
  int replies = 0;
  for (size_t i = 0; i < size; ++i) {
    const rdx::RdxEvent e = parser->Feed(data[i]);
    const int count = parser->CollectedCount();
    if (count < 0 || count > qov::kFrameStoreSize) std::abort();
    if (e != rdx::RdxEvent::Reply) continue;
    // One reply per opening.
    if (++replies > 1) std::abort();
    const int len = parser->Len();
    if (len < 0 || count != len + 5) std::abort();
    volatile unsigned char last = parser->Collected()[count - 1];
    (void)last;
  }
  return 0;
}
