// Memory that held a key, a PIN or a card number is cleared through this one routine, which the
// compiler may not drop as a dead store.
#pragma once
#include <cstddef>

namespace qov::platform {

void SecureWipe(void* data, size_t len);

}  // namespace qov::platform
