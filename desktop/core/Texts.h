// The launcher's fixed texts, names and paths as CP949 bytes (this unit is compiled to CP949):
// window titles, program paths, Run-key values, settings files and every text it shows.
#pragma once
#include <string>

namespace qov::desktop {

// The application's title: taskbar text and title of the plain message boxes.
extern const char kApplicationTitle[];
extern const char kVersionCaption[];

// Programs outside the system: the titles their windows carry and their files.
extern const char kPosWindowTitle[];
extern const char kPosProgram[];
extern const char kRadioWindowTitle[];
extern const char kRadioProgram[];
// vouchterm, in the launcher's own folder.
extern const char kVouchtermProgram[];

// Questions and notices of the launcher form.
extern const char kRadioRestartQuestion[];
extern const char kRadioRestartTitle[];
extern const char kPowerOffQuestion[];

// The two auto-start toggles of the settings panel.
struct AutostartToggle {
  const char* valueName;
  const char* valueData;
  const char* captionNotRegistered;  // Tag 0
  const char* captionRegistered;     // Tag 1
  const char* registerQuestion;
  const char* registerTitle;
  const char* deleteQuestion;
  const char* deleteTitle;
};
extern const AutostartToggle kLauncherToggle;  // Label1
extern const AutostartToggle kCaptureToggle;   // Label5
extern const char kRegisteredNotice[];
extern const char kDeletedNotice[];

// The other links of the settings panel.
extern const char kSingleStoreCaption[];
extern const char kManualCaption[];
extern const char kPictureCaption[];
extern const char kSingleStoreQuestion[];
extern const char kSingleStoreTitle[];
extern const char kSingleStoreNotice[];
extern const char kManualQuestion[];
extern const char kManualTitle[];
extern const char kManualNotice[];
// The open dialog's first folder.
extern const char kPictureFolder[];

// The background picture's failures: a file of a kind the launcher does not draw, a file that
// does not load (with its cause), a path the settings file cannot hold.
std::string PictureExtensionMessage(const std::string& extension);
std::string PictureLoadMessage(const std::string& path, const std::string& reason);
std::string PathNotCp949Message(const std::string& pathUtf8AsCp949);
// The causes of a picture that does not load.
extern const char kJpegUnreadable[];
extern const char kPictureUnreadable[];

}  // namespace qov::desktop
