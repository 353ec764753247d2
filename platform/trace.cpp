#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace qov::platform {
namespace {

// A trace file that is refused is named once on standard error (the other sink there is),
// not on every line; naming it again waits until another path is refused.
void ReportRefusedSink(const char* sink, PrivateFault fault) {
  static std::mutex mutex;
  static std::string reported;
  std::lock_guard<std::mutex> lock(mutex);
  if (reported == sink) return;
  reported = sink;
  std::fprintf(stderr, "trace file [%s] refused (%s): its lines are dropped\n", sink,
               PrivateFaultText(fault));
  std::fflush(stderr);
}

}  // namespace

void TraceOutput(const char* text) {
  if (text == nullptr) return;
  const char* sink = ::secure_getenv("QOV_TRACE");
  if (sink == nullptr || *sink == '\0') return;
  size_t len = std::strlen(text);
  if (std::strcmp(sink, "stderr") == 0) {
    std::fwrite(text, 1, len, stderr);
    std::fflush(stderr);
    return;
  }
  PrivateFault fault = PrivateFault::None;
  if (!AppendLine(sink, std::string_view(text, len), 0600, &fault) && fault != PrivateFault::Failed)
    ReportRefusedSink(sink, fault);
}

}  // namespace qov::platform
