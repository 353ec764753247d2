// The three card-encryption exports in both modes on any text. The first byte picks the export
// and the mode; the rest is the text, given in a buffer of exactly its size (zero-terminated
// except for cryptCard_QOV_IC's 40-byte texts, which need no zero), and the output buffer is
// exactly as large as the export may write, so a byte read or written beyond shows at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "qovdll/hostlink/CardCrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  (void)qov::fuzz::PrivateRoot();
  const unsigned pick = data[0];
  const int mode = (pick & 1) ? 2 : 1;
  const int which = (pick >> 1) % 3;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  size_t inputSize = text.size() + 1;
  if (which == 2 && text.size() >= 40) inputSize = 40;  // cryptCard_QOV_IC reads at most 40
  std::unique_ptr<char[]> input(new char[inputSize]);
  std::memcpy(input.get(), text.data(), std::min(inputSize, text.size()));
  if (inputSize > text.size()) input[text.size()] = '\0';
  // cryptCard and cryptCard_QOV_IC write 40 bytes; cryptCard_QOV_Cash at most its input's
  // length or 16, never more than 39.
  const size_t outputSize = which == 1 ? 39 : 40;
  std::unique_ptr<char[]> output(new char[outputSize]);
  std::memset(output.get(), '#', outputSize);

  int result;
  if (which == 0)
    result = cryptCard(mode, input.get(), output.get());
  else if (which == 1)
    result = cryptCard_QOV_Cash(mode, input.get(), output.get());
  else
    result = cryptCard_QOV_IC(mode, input.get(), output.get());
  if (result != 0 && result != -1 && result != -2) std::abort();
  // A failure writes nothing.
  if (result != 0)
    for (size_t i = 0; i < outputSize; ++i)
      if (output[i] != '#') std::abort();
  // The key never reaches an output as it is, unless the caller's text holds pieces of it
  // (the remainder and a clear prefix are copied as they are).
  const std::string key = qov::fuzz::kCardKey;
  bool textHoldsPieces = false;
  for (size_t i = 0; i + 4 <= key.size(); ++i)
    textHoldsPieces |= text.find(key.substr(i, 4)) != std::string::npos;
  if (!textHoldsPieces && std::string(output.get(), outputSize).find(key) != std::string::npos)
    std::abort();
  return 0;
}
