// The log's masking step on any bytes: the length stays, a byte only ever becomes '*', a shorter
// output is the front of the whole one, in place gives the same, and no run of 13 to 19 digits
// that passes the Luhn check is left.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qovdll/core/LogMask.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool PassesLuhn(const std::string& digits) {
  unsigned sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    unsigned d = static_cast<unsigned>(digits[digits.size() - 1 - i] - '0');
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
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

  for (size_t i = 0; i < size;) {
    if (!IsDigit(whole[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < size && IsDigit(whole[end])) ++end;
    const std::string run = whole.substr(i, end - i);
    if (run.size() >= 13 && run.size() <= 19 && PassesLuhn(run)) std::abort();
    i = end;
  }
  return 0;
}
