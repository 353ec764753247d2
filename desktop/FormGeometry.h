// Where the launcher's controls lie, shared by the form and the picture generator, so that the
// clickable areas and the button faces drawn in the background picture never drift apart.
#pragma once

namespace desktop::geometry {

struct Rect {
  int left, top, width, height;
};

constexpr int kFormWidth = 1024;
constexpr int kFormHeight = 768;
// The background picture is drawn 2 pixels larger and stretched to the form.
constexpr int kPictureWidth = 1026;
constexpr int kPictureHeight = 770;

constexpr Rect kSpeedButton1{256, 120, 105, 113};   // POS program
constexpr Rect kSpeedButton2{256, 330, 105, 113};   // product web site
constexpr Rect kSpeedButton3{730, 332, 105, 113};   // radio program
constexpr Rect kSpeedButton4{730, 120, 105, 113};   // client web page
constexpr Rect kSpeedButton10{258, 538, 105, 113};  // vouchterm
constexpr Rect kSpeedButton6{730, 541, 105, 113};   // power off
constexpr Rect kSpeedButton7{51, 36, 70, 69};       // minimise
constexpr Rect kSpeedButton8{968, 8, 47, 41};       // settings panel
constexpr Rect kLabel4{8, 728, 157, 13};
constexpr Rect kListBox1{376, 120, 345, 201};
constexpr Rect kPanel1{847, 0, 177, 145};
constexpr Rect kSpeedButton9{152, 120, 23, 22};  // on Panel1

// The settings links on Panel1: left 0, 175 wide.
constexpr int kLinkWidth = 175;
constexpr int kLinkHeight = 13;
constexpr int kLabel1Top = 8;
constexpr int kLabel2Top = 27;
constexpr int kLabel3Top = 45;
constexpr int kLabel5Top = 64;
constexpr int kLabel6Top = 85;

}  // namespace desktop::geometry
