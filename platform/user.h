// The user the program runs as.
#pragma once

namespace qov::platform {

// True when the program runs with the administrator's rights (effective user root).
bool RunningAsRoot();

}  // namespace qov::platform
