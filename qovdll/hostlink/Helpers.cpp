/*
 * Text and byte helpers: formatted trace output through the platform, digit text to an integer,
 * the frames' check byte, in-place field splitting and appending one character.
 */
#include "qovdll/hostlink/Helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/trace.h"

namespace {
// Each thread formats its trace text in its own buffer.
thread_local char gTraceText[4096];
}  // namespace

void DebugTrace(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  // Text beyond 4095 characters is cut off by vsnprintf.
  std::vsnprintf(gTraceText, sizeof gTraceText, format, args);
  va_end(args);
  qov::platform::TraceOutput(gTraceText);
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
  // The XOR of all bytes with bit 0x20 set, e.g. 0x01 and 0x02 give 0x23.
  return static_cast<unsigned char>(lrc | 0x20);
}

int SplitFields(char* text, char separator, char** fields, int limit) {
  if (text == nullptr || fields == nullptr || text[0] == '\0') return 0;
  int count = 1;
  fields[0] = text;
  char* p = text;
  while (count < limit) {
    char* sep = std::strchr(p, separator);
    // A zero separator would make strchr find the terminator, so it ends the split.
    if (sep == nullptr || separator == '\0') break;
    *sep = '\0';
    p = sep + 1;
    fields[count++] = p;
  }
  // A text without separator gives 1, the whole text.
  return count;
}

void AppendChar(char* text, char c) {
  // The text needs room for two more bytes.
  size_t len = std::strlen(text);
  text[len] = c;
  text[len + 1] = '\0';
}
