/*
 * Reports whether the effective user ID is root (zero).
 */
#include "platform/user.h"

#include <unistd.h>

namespace qov::platform {

bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace qov::platform
