// The machine's font configuration, read once at a program's start before Qt lays out any text.
#pragma once

struct _FcConfig;  // fontconfig's FcConfig

namespace qov::platform {

// The font configuration fontconfig's own set-up would read (the file FONTCONFIG_FILE names,
// else the system's fonts.conf, and every file it includes), with the system's fonts, read
// afresh; nullptr when it cannot be read or names no cache folder. fontconfig's own set-up also
// parses every template of its conf.avail folder for their descriptions, which only lists of the
// available files show and which cost a third of its time: this one leaves them out.
_FcConfig* ReadFontConfiguration();

// Makes ReadFontConfiguration's result the process's font configuration, the one Qt then finds,
// before anything has asked fontconfig for it; once per process, on the GUI thread before the
// application object is made. False when it cannot be read: fontconfig then makes its own when
// first asked, as without this call.
bool SetUpFontConfiguration();

}  // namespace qov::platform
