// Synthetic key presses. A Windows keybd_event of one virtual key, down then up, becomes a
// posted key press and a posted key release to the widget that has the keyboard focus, so the
// keys reach it after the handler that sent them has returned, as queued input does.
#pragma once
#include <cstdint>

namespace qov::platform {

constexpr uint8_t kVkBack = 0x08;
constexpr uint8_t kVkTab = 0x09;
constexpr uint8_t kVkReturn = 0x0D;
constexpr uint8_t kVkNumpad0 = 0x60;  // to 0x69 for the digit 9

// Posts the press and release of the virtual key to the focus widget. A key outside the ones
// above and the digit keys 0x30 to 0x39, or no widget with the focus, posts nothing; the result
// says whether anything was posted.
bool PostKeyStroke(uint8_t virtualKey);

}  // namespace qov::platform
