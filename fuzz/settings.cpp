// The settings reader and writer on any file bytes. The first byte picks the section and key
// looked up and written; the rest is the file. Whatever the file holds, every read stays inside
// it, and a write that reports success reads back as written while every other key of the file
// keeps its value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/settings.h"

namespace {

const char* const kSections[] = {"S", "Main", "main ", "\xB0\xA1", ""};
const char* const kKeys[] = {"Key", "A", "a",
                             "\xB0\xA1"
                             "b",
                             "Port"};

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string path = qov::fuzz::PrivateRoot() + "/s.ini";
  const unsigned pick = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const char* section = kSections[pick % 5];
  const char* key = kKeys[(pick / 5) % 5];

  std::string_view value;
  for (const char* s : kSections)
    for (const char* k : kKeys)
      if (qov::platform::FindProfileValue(text, s, k, &value))
        (void)qov::platform::ProfileValueToInt(value, -7);

  WriteBytes(path, text);
  // What every other key reads before the write.
  std::string before[5][5];
  bool had[5][5];
  for (int s = 0; s < 5; ++s)
    for (int k = 0; k < 5; ++k) {
      had[s][k] = qov::platform::FindProfileValue(text, kSections[s], kKeys[k], &value);
      if (had[s][k]) before[s][k] = std::string(value);
    }
  const std::string newValue = "V" + std::to_string(pick);
  if (!qov::platform::WriteProfileString(path, section, key, newValue)) return 0;
  qov::platform::ProfileFile file(path);
  if (file.ReadString(section, key, "<none>") != newValue) std::abort();
  for (int s = 0; s < 5; ++s)
    for (int k = 0; k < 5; ++k) {
      if (!had[s][k]) continue;
      // The key written, or another spelling of it (names match without regard to case).
      std::string_view dummy;
      std::string probe = "[" + std::string(kSections[s]) + "]\n" + kKeys[k] + "=x\n";
      if (qov::platform::FindProfileValue(probe, section, key, &dummy)) continue;
      if (file.ReadString(kSections[s], kKeys[k], "<none>") != before[s][k]) std::abort();
    }
  return 0;
}
