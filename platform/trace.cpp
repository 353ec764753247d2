#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  int fd = ::open(sink, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  while (len > 0) {
    ssize_t n = ::write(fd, text, len);
    if (n <= 0) break;
    text += n;
    len -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace qov::platform
