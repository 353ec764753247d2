#include "qovdll/core/LogMask.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kShortestCard = 13, kLongestCard = 19;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A single byte that may stand between two digit groups of one written number.
bool JoinsGroups(char c) { return c == ' ' || c == '-'; }

// A byte that ends a field: the frames' separators and every other control byte.
bool EndsTrack(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The Luhn check over count digits, whose places in text are at[0] .. at[count - 1].
bool PassesLuhn(const char* text, const size_t* at, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned d = static_cast<unsigned>(text[at[count - 1 - i]] - '0');
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

// How many leading digits of a card number of count digits may stay in clear; the last four
// always may.
size_t ClearHead(size_t count) { return count >= 16 ? 8 : 6; }

constexpr size_t kLengths = kLongestCard - kShortestCard + 1;

// Marks in hide every byte of text that the log must not show. The digits of one written number
// are its digit groups joined by single spaces or hyphens; every window of 13 to 19 consecutive
// digits of it that passes the Luhn check is a card number, wherever it starts, so a number
// among fixed-width fields without separators is found too. A window that lies inside a longer
// one that passes is a chance match of that number's digits and gives way to it, so a number
// alone keeps the form its length gives it; the longer one hides at least four of the shorter
// one's digits. Windows that overlap otherwise are masked together: a digit that one of them
// hides stays hidden, so no card number keeps more than its head and last four in clear. When a
// card number ends at the written number's last digit and '=' or 'D' follows that digit, the
// track data after the separator is hidden to the next control byte.
void MarkCardNumbers(const char* text, size_t len, std::vector<char>& hide) {
  std::vector<size_t> at;   // places of the current number's digits: no copy of a digit is kept
  std::vector<char> valid;  // valid[first * kLengths + n - 13]: that window passes the check
  for (size_t i = 0; i < len;) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    at.clear();
    size_t end = i;
    for (;;) {
      at.push_back(end++);
      if (end < len && IsDigit(text[end])) continue;
      if (end + 1 < len && JoinsGroups(text[end]) && IsDigit(text[end + 1])) {
        ++end;
        continue;
      }
      break;
    }
    i = end;
    const size_t count = at.size();
    if (count < kShortestCard) continue;
    valid.assign(count * kLengths, 0);
    for (size_t first = 0; first + kShortestCard <= count; ++first)
      for (size_t n = kShortestCard; n <= kLongestCard && first + n <= count; ++n)
        valid[first * kLengths + n - kShortestCard] = PassesLuhn(text, at.data() + first, n);
    const auto inLonger = [&](size_t first, size_t n) {
      const size_t from = first + n > kLongestCard ? first + n - kLongestCard : 0;
      for (size_t f = from; f <= first; ++f)
        for (size_t m = first + n - f; m <= kLongestCard && f + m <= count; ++m)
          if (m > n && valid[f * kLengths + m - kShortestCard]) return true;
      return false;
    };
    for (size_t first = 0; first + kShortestCard <= count; ++first) {
      for (size_t n = kShortestCard; n <= kLongestCard && first + n <= count; ++n) {
        if (!valid[first * kLengths + n - kShortestCard] || inLonger(first, n)) continue;
        for (size_t k = first + ClearHead(n); k < first + n - 4; ++k) hide[at[k]] = 1;
        if (first + n == count && end < len && (text[end] == '=' || text[end] == 'D'))
          for (size_t k = end + 1; k < len && !EndsTrack(text[k]); ++k) hide[k] = 1;
      }
    }
  }
}

}  // namespace

void MaskCardNumbers(const char* text, size_t len, char* out, size_t outLen) {
  if (text == nullptr || out == nullptr) return;
  if (outLen > len) outLen = len;
  // The whole text is looked at before a byte is written, so that masking in place cannot
  // change what is found.
  std::vector<char> hide(len, 0);
  MarkCardNumbers(text, len, hide);
  if (out != text) std::memmove(out, text, outLen);
  for (size_t k = 0; k < outLen; ++k)
    if (hide[k]) out[k] = '*';
}
