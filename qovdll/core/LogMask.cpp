#include "qovdll/core/LogMask.h"

#include <cstring>

namespace {

constexpr size_t kShortestCard = 13, kLongestCard = 19;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte that ends a field: the frames' separators and every other control byte.
bool EndsTrack(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool PassesLuhn(const char* digits, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned d = static_cast<unsigned>(digits[n - 1 - i] - '0');
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

}  // namespace

void MaskCardNumbers(const char* text, size_t len, char* out, size_t outLen) {
  if (text == nullptr || out == nullptr) return;
  if (outLen > len) outLen = len;
  if (out != text) std::memmove(out, text, outLen);
  for (size_t i = 0; i < len;) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < len && IsDigit(text[end])) ++end;
    const size_t n = end - i;
    if (n >= kShortestCard && n <= kLongestCard && PassesLuhn(text + i, n)) {
      for (size_t k = end - 8; k < end - 4 && k < outLen; ++k) out[k] = '*';
      if (end < len && text[end] == '=') {
        ++end;
        for (; end < len && !EndsTrack(text[end]); ++end)
          if (end < outLen) out[end] = '*';
      }
    }
    i = end;
  }
}
