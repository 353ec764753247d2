// The program's command line (ParamStr): --help and --version, answered before a program opens
// a window or a connection, and a strict reading of the options a program without Qt takes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qov::platform {

struct ProgramOption {
  const char* name;      // "--screenshot"
  const char* argument;  // "FILE", or nullptr for an option without one
  const char* help;      // one line
};

struct ProgramUsage {
  const char* version;   // "1.0.0"
  const char* operands;  // after "[OPTION]...", e.g. "[ADDRESS [PORT]]"; may be empty
  const char* summary;   // one sentence of what the program does
  const ProgramOption* options;
  size_t optionCount;
  const char* notes;  // lines after the option list, or nullptr
  // A Qt program leaves every option it does not know to Qt (-platform, -display, ...); a
  // program without Qt refuses it.
  bool passOthers;
};

struct OptionOutcome {
  bool exit = false;  // the program ends now with status; it has printed what it had to
  int status = 0;
  std::vector<std::string> operands;  // what was neither an option nor its argument
};

// Reads argv: --help prints the usage to standard output and --version the version, each with
// status 0; an unknown option (without passOthers) or an option missing its argument prints a
// short error to standard error with status 2. Options with an argument are skipped with it, so
// "--screenshot --help" names a file. "--" ends the options.
OptionOutcome ReadOptions(int argc, const char* const* argv, const ProgramUsage& usage);

// The text --help prints, for a program started as argv0.
std::string UsageText(const char* argv0, const ProgramUsage& usage);

}  // namespace qov::platform
