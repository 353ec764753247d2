// Where Windows paths land on this machine.
//   C:\dir\file      -> $QOV_ROOT/drive_c/dir/file (components matched without regard to case)
//   %USERPROFILE%    -> $HOME
//   COMn, LPT1       -> the target of the link $QOV_ROOT/ports/NAME, else /dev/ttyS(n-1), /dev/lp0
#pragma once
#include <string>

namespace qov::platform {

// An environment variable's value, empty when unset. Read with secure_getenv: a program that
// runs with more rights than its caller (set-user-ID, capabilities) sees none of them.
std::string EnvironmentText(const char* name);

// $QOV_ROOT, default ~/.local/share/qov (no trailing slash). Empty, with one trace line, when
// QOV_ROOT is unset and there is no profile folder: never a shared folder in its place.
std::string QovRoot();

// The user's profile folder ($HOME, else the password database's entry); empty when unknown.
std::string HomeDir();

// Joins base and a relative path of '/' or '\\' separated components. Every component that
// already exists under a different letter case resolves to the existing name; the rest is
// kept as written. Empty components and "." are dropped; ".." is refused (empty result) so
// that a text can never climb out of its base.
std::string ResolveUnder(const std::string& base, const std::string& relative);

// A Windows path with a drive letter ("C:\x\y") on the drive folder; a path without a drive
// letter is taken relative to the current folder. Empty when the path cannot be mapped, and
// for a drive path when QovRoot is empty.
std::string MapWindowsPath(const std::string& windowsPath);

// The inverse of MapWindowsPath: a host path on a drive folder ($QOV_ROOT/drive_x/dir/file,
// written directly or reached through links on either side) as Windows names it, "X:\dir\file"
// with the host's letter case; any other path comes back as it is.
std::string WindowsPathOf(const std::string& hostPath);

// The absolute path with every link, "." and ".." resolved; empty when it does not exist.
std::string RealPath(const std::string& path);

// The device for a port name: "COM3", "\\\\.\\COM3", "//./COM3", "LPT1" (letter case ignored).
// Empty for a name that is none of these, and when QovRoot is empty.
std::string PortDevice(const std::string& portName);

}  // namespace qov::platform
