#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace qov::platform {

void TraceOutput(const char* text) {
  if (text == nullptr) return;
  const char* sink = std::getenv("QOV_TRACE");
  if (sink == nullptr || *sink == '\0') return;
  size_t len = std::strlen(text);
  if (std::strcmp(sink, "stderr") == 0) {
    std::fwrite(text, 1, len, stderr);
    std::fflush(stderr);
    return;
  }
  AppendLine(sink, std::string_view(text, len), 0600);
}

}  // namespace qov::platform
