// The current user's Run key as XDG autostart entries: one NAME.desktop file per value in
// $XDG_CONFIG_HOME/autostart/ (default ~/.config/autostart/). An entry holds the value's data
// as written (X-QOV-RunValue) and an Exec line that starts the host file of that Windows path
// (see ProgramFileFor). Names and data are CP949 bytes; the files are UTF-8, as the entry
// format requires, and convert back when read.
// Value names match without regard to ASCII letter case, as the registry's do; the listing
// gives each name as stored.
#pragma once
#include <string>
#include <vector>

namespace qov::platform {

// The autostart folder; empty when neither XDG_CONFIG_HOME nor a home folder is known.
std::string AutostartFolder();

// Whether the key opens without creating it: the folder is known and either exists as a
// folder or does not exist yet (a key without values). A file in its place does not open.
bool RunKeyOpens();

// The names of the values, sorted; false when the key does not open.
bool RunValueNames(std::vector<std::string>* names);

// The data of a value; false when it is absent or unreadable.
bool ReadRunValue(const std::string& name, std::string* data);

// Writes a string value, creating the folder when missing and replacing the entry of the same
// name (in any letter case) whole. False, with nothing changed, when the name cannot be a file
// name (empty, "/", NUL, "." or ".."), the data has no host path, or a write fails.
bool WriteRunValue(const std::string& name, const std::string& data);

// Removes the value; false when it is absent or cannot be removed.
bool DeleteRunValue(const std::string& name);

}  // namespace qov::platform
