// Where the controls of the main form lie, in one place for the form and for the picture
// generator, so that the active areas and the drawn buttons can never drift apart.
// Header controls are in form coordinates; page controls in page coordinates (the page area
// begins at y = 80).
#pragma once

namespace vouchterm::geometry {

struct Rect {
  int left, top, width, height;
};

constexpr int kFormWidth = 1024;
constexpr int kFormHeight = 768;

// Header.
constexpr Rect kImage1{0, 0, 1024, 80};          // header picture
constexpr Rect kImageButton1{0, 22, 257, 58};    // voucher tab
constexpr Rect kImageButton2{262, 22, 260, 59};  // e-cash tab
constexpr Rect kImageButton3{528, 21, 259, 59};  // web tab
constexpr Rect kImage4{808, 8, 209, 57};         // close area
constexpr Rect kPageArea{0, 80, 1024, 688};
constexpr int kBackgroundWidth = 1016;
constexpr int kBackgroundHeight = 678;

// Voucher page.
constexpr Rect kSpeedButton1{224, 248, 161, 41};  // inquiry
constexpr Rect kSpeedButton2{87, 509, 161, 41};   // use
constexpr Rect kSpeedButton3{320, 509, 161, 41};  // cancel
constexpr Rect kEdTno{232, 205, 193, 21};
constexpr Rect kEdTamt{232, 382, 193, 21};
constexpr Rect kEdTdt{232, 426, 193, 21};
constexpr Rect kEdTreg{232, 470, 193, 21};

// E-cash page.
constexpr Rect kSpeedButton5{223, 263, 161, 41};  // approval
constexpr Rect kSpeedButton6{224, 482, 161, 41};  // cancel
constexpr Rect kEdMno{232, 178, 193, 21};
constexpr Rect kEdMamt{232, 222, 193, 21};
constexpr Rect kEdMdt{232, 392, 193, 21};
constexpr Rect kEdMreg{233, 435, 193, 21};

// The message label of either page (left, top; it sizes itself to its text).
constexpr int kMessageLeft = 152;
constexpr int kMessageTop = 605;

// Keypad: the same grid on both pages.
constexpr int kKeyWidth = 115;
constexpr int kKeyHeight = 79;
struct Key {
  const char* hint;
  int left, top;
};
constexpr Key kKeypad[12] = {
    {"1", 574, 164}, {"2", 708, 165}, {"3", 840, 165},  {"4", 575, 258},
    {"5", 708, 258}, {"6", 840, 258}, {"7", 575, 347},  {"8", 708, 347},
    {"9", 840, 347}, {"0", 575, 442}, {"00", 708, 442}, {"BACK", 840, 442},
};

}  // namespace vouchterm::geometry
