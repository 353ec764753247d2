// Powering the computer off (ExitWindowsEx with EWX_POWEROFF) through systemd-logind on the
// system bus: its Manager's PowerOff, the shutdown privilege being logind's and polkit's to
// grant. The call does not block: the answer arrives in the event loop later.
#pragma once
#include <QString>

#include <functional>

namespace qov::platform {

// Asks logind to power off; interactive lets polkit ask the user for a password. done, when
// given, is called in the event loop with an empty text on success, else the bus's error name
// and message (a refusal, no logind, no system bus).
void RequestPowerOff(bool interactive, std::function<void(const QString& error)> done = nullptr);

}  // namespace qov::platform
