// The host link's frame parser on any bytes from the host. Every unit it ends is the next run
// of the stream (a byte after a full 4096-byte unit dropped), never longer than the store, and
// at the end of the input the open unit is what is left of the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qovdll/hostlink/HostFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static qov::HostFrameParser parser;
  parser.Restart();
  size_t pos = 0;  // where the open unit starts in the stream
  bool open = false;
  for (size_t i = 0; i < size; ++i) {
    const qov::HostFrameEvent event = parser.Feed(data[i]);
    const size_t len = static_cast<size_t>(parser.Length());
    if (len < 1 || len > static_cast<size_t>(qov::kFrameStoreSize)) std::abort();
    if (std::memcmp(parser.Bytes(), data + pos, len) != 0) std::abort();
    if (event == qov::HostFrameEvent::More) {
      if (pos + len != i + 1) std::abort();
      open = true;
      continue;
    }
    const bool dropped = event == qov::HostFrameEvent::Overflow;
    if (dropped != (len == static_cast<size_t>(qov::kFrameStoreSize) && pos + len == i))
      std::abort();
    if (!dropped && pos + len != i + 1) std::abort();
    pos = i + 1;
    open = false;
  }
  if (open != (pos < size)) std::abort();
  if (open && parser.IsEnqRun() && parser.Bytes()[0] != qov::kEnq) std::abort();
  return 0;
}
