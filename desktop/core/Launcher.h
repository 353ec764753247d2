// What the launcher does outside its form, as CP949 texts: program starts, web addresses,
// the POS program's settings files and the texts of their failures.
#pragma once
#include <string>
#include <vector>

#include "platform/paths.h"

namespace qov::desktop {

// Starts the program named by a Windows path (the mapped file, or that path without ".exe"),
// with no arguments. False when it could not be started; the launcher passes over that.
bool StartWindowsProgram(const std::string& windowsPath);
// Starts the program file name in the folder appDir (which ends with '/'), with no arguments.
bool StartProgramIn(const std::string& appDir, const std::string& name);

// The web addresses (settings of the build): the product site's root page, the client page,
// the operator manual. The manual's file name is Korean: these are CP949 texts.
std::string ProductSiteUrl();
std::string ClientPageUrl();
std::string ManualUrl();

// One entry of a settings file, the file named by its Windows path.
struct ProfileEntry {
  std::string file;
  std::string section;
  std::string key;
  std::string value;
};

// The single-store defaults in the order they are written.
std::vector<ProfileEntry> SingleStoreEntries();
// The background picture's entry for a chosen file.
ProfileEntry BackgroundEntry(const std::string& picturePath);

// Writes the entries in order and stops at the first that fails, giving its file's Windows
// name; the entries before it stay written.
bool WriteEntries(const std::vector<ProfileEntry>& entries, std::string* failedFile);

// A host path as the POS installation names it: a file on a drive folder gets its Windows path
// ("C:\PLUMVALE\image\a.jpg"), any other path stays as it is.
using platform::WindowsPathOf;

// The error texts of a failed change.
std::string UnableToWriteMessage(const std::string& file);
std::string FailedToSetDataMessage(const std::string& valueName);
std::string FailedToDeleteMessage(const std::string& valueName);

// The diagnostic line for standard output when the power-off was refused.
std::string PowerOffRefusedLine(const std::string& reason);

}  // namespace qov::desktop

namespace qov::desktop {

// Writes a diagnostic line to standard output; a closed or missing output loses it, and a
// reader that went away never kills the launcher (SIGPIPE is held back for the write).
void WriteDiagnosticLine(const std::string& line);

}  // namespace qov::desktop
