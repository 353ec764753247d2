#include "platform/memory.h"

#include <string.h>

namespace qov::platform {

void SecureWipe(void* data, size_t len) {
  if (data != nullptr && len > 0) explicit_bzero(data, len);
}

}  // namespace qov::platform
