#include "qovdll/core/Helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/cp949.h"
#include "platform/memory.h"
#include "platform/trace.h"
#include "qovdll/core/LinkBytes.h"
#include "qovdll/core/LogMask.h"

namespace {
// Each thread formats its trace text in its own buffer.
thread_local char gTraceText[qov::kFrameStoreSize];
}  // namespace

namespace {

// Clears a formatted copy of a long text however its trace line ends.
struct WipedText {
  std::vector<char> bytes;
  ~WipedText() { qov::platform::SecureWipe(bytes.data(), bytes.size()); }
};

void TraceFormatted(const char* format, va_list args, va_list again) {
  const int n = std::vsnprintf(gTraceText, sizeof gTraceText, format, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof gTraceText) {
    MaskCardNumbers(gTraceText, static_cast<size_t>(n), gTraceText, static_cast<size_t>(n));
    qov::platform::TraceOutput(gTraceText);
  } else if (n > 0) {
    WipedText whole;
    whole.bytes.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(whole.bytes.data(), whole.bytes.size(), format, again);
    const size_t cut = sizeof gTraceText - 1;
    MaskCardNumbers(whole.bytes.data(), static_cast<size_t>(n), gTraceText, cut);
    gTraceText[cut] = '\0';
    qov::platform::MendCp949Cut(gTraceText, cut);
    qov::platform::TraceOutput(gTraceText);
  }
}

}  // namespace

// Every trace text passes the log's masking step before it leaves. A text too long for the
// buffer is cut to it, but masked as a whole first, so that a card number across the cut is
// still recognised; the cut never leaves half a character. A line that cannot be made (no
// memory for a long text or for the sink's path) is dropped, as a log line is: the trace is
// called inside every export and must never end one.
void DebugTrace(const char* format, ...) noexcept {
  if (format == nullptr) return;
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  try {
    TraceFormatted(format, args, again);
  } catch (...) {
  }
  va_end(again);
  va_end(args);
  qov::platform::SecureWipe(gTraceText, sizeof gTraceText);
}

int DigitsToInt(const char* text, int count) {
  // Unsigned arithmetic: a long text wraps instead of overflowing a signed value.
  unsigned value = 0;
  for (int i = 0; text != nullptr && i < count; ++i)
    value = value * 10u + (static_cast<unsigned char>(text[i]) & 0x0Fu);
  return static_cast<int>(value);
}

unsigned char MakeLrc(const unsigned char* bytes, int count) {
  unsigned char lrc = 0;
  for (int i = 0; bytes != nullptr && i < count; ++i) lrc ^= bytes[i];
  return static_cast<unsigned char>(lrc | 0x20);
}

int SplitFields(char* text, char separator, char** fields, int limit) {
  if (text == nullptr || fields == nullptr || text[0] == '\0') return 0;
  int count = 1;
  fields[0] = text;
  char* p = text;
  while (count < limit) {
    char* sep = std::strchr(p, separator);
    if (sep == nullptr || separator == '\0') break;
    *sep = '\0';
    p = sep + 1;
    fields[count++] = p;
  }
  return count;
}

void AppendChar(char* text, char c) {
  size_t len = std::strlen(text);
  text[len] = c;
  text[len + 1] = '\0';
}
