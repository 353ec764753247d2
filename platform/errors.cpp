#include "platform/errors.h"

#include <cstring>

namespace qov::platform {

std::string ErrorDescription(int error) {
  // The C library's own description, which its message catalogues never translate.
  const char* text = ::strerrordesc_np(error);
  return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace qov::platform
