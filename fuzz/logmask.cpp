// The log's masking step on any bytes: the length stays, a byte only ever becomes '*', a shorter
// output is the front of the whole one, in place gives the same. Of the input's written numbers
// (digit groups joined by single spaces or hyphens), every window of 13 to 19 digits that passes
// the Luhn check has at least three of its digits hidden, and all between its clear head (6
// digits, 8 from 16 digits on) and its last four unless a longer such window holds it; a digit
// in no such window and in no track data (after '=' or 'D' that follows such a window's last
// digit, up to a control byte, all hidden) stays.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qovdll/core/LogMask.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool PassesLuhn(const std::string& text, const std::vector<size_t>& at, size_t first, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned d = static_cast<unsigned>(text[at[first + n - 1 - i]] - '0');
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

// Checks the windows of one written number and marks in kept the digits that are in none of them.
// True when one of them ends at the number's last digit: track data may follow.
bool CheckNumber(const std::string& in, const std::string& out, const std::vector<size_t>& at,
                 std::vector<char>& kept) {
  const size_t count = at.size();
  std::vector<char> inWindow(count, 0);
  struct Window {
    size_t first, n;
  };
  std::vector<Window> valid;
  for (size_t first = 0; first < count; ++first)
    for (size_t n = 13; n <= 19 && first + n <= count; ++n)
      if (PassesLuhn(in, at, first, n)) valid.push_back({first, n});
  for (const Window& w : valid) {
    bool held = false;
    for (const Window& v : valid)
      if (v.n > w.n && v.first <= w.first && v.first + v.n >= w.first + w.n) held = true;
    size_t hidden = 0;
    for (size_t k = w.first; k < w.first + w.n; ++k) {
      inWindow[k] = 1;
      if (out[at[k]] == '*') ++hidden;
    }
    if (hidden < 3) std::abort();
    const size_t head = w.n >= 16 ? 8 : 6;
    if (!held)
      for (size_t k = w.first + head; k < w.first + w.n - 4; ++k)
        if (out[at[k]] != '*') std::abort();
  }
  bool endsAtLast = false;
  for (const Window& w : valid) endsAtLast = endsAtLast || w.first + w.n == count;
  for (size_t k = 0; k < count; ++k) kept[at[k]] = !inWindow[k];
  return endsAtLast;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  std::string whole(size, '\0');
  MaskCardNumbers(in.data(), size, whole.data(), size);
  for (size_t i = 0; i < size; ++i)
    if (whole[i] != in[i] && whole[i] != '*') std::abort();

  std::string inPlace = in;
  MaskCardNumbers(inPlace.data(), size, inPlace.data(), size);
  if (inPlace != whole) std::abort();

  const size_t cut = size / 2;
  std::string front(cut, '\0');
  MaskCardNumbers(in.data(), size, front.data(), cut);
  if (front != whole.substr(0, cut)) std::abort();

  std::vector<size_t> at;
  std::vector<char> kept(size, 0);
  for (size_t i = 0; i < size;) {
    if (!IsDigit(in[i])) {
      ++i;
      continue;
    }
    at.clear();
    size_t end = i;
    for (;;) {
      at.push_back(end++);
      if (end < size && IsDigit(in[end])) continue;
      if (end + 1 < size && (in[end] == ' ' || in[end] == '-') && IsDigit(in[end + 1])) {
        ++end;
        continue;
      }
      break;
    }
    if (CheckNumber(in, whole, at, kept) && end < size && (in[end] == '=' || in[end] == 'D')) {
      // Track data: hidden to the next control byte.
      for (++end; end < size && static_cast<unsigned char>(in[end]) >= 0x20 && in[end] != 0x7F;
           ++end) {
        if (whole[end] != '*') std::abort();
        kept[end] = 0;
      }
    }
    i = end;
  }
  for (size_t k = 0; k < size; ++k)
    if (kept[k] && whole[k] != in[k]) std::abort();
  return 0;
}
