// The call of QOVDataProcPos in QOVDLL.so, bound afresh for every request.
#pragma once
#include <string>

namespace qov::vouchterm {

// The folder of the running program file, without a trailing slash; empty when it cannot be
// read.
std::string ProgramFolder();

// QOVDLL.so in the program's own folder. Never the current folder: a library picked up from
// whatever folder the program was started in would be code run unchecked.
std::string DefaultLibraryPath();

// The transaction server (a setting of the build) and its port.
extern const char kServerAddress[];
constexpr int kServerPort = 19976;

struct HostCallResult {
  bool bound = false;  // false: the library did not load or has no QOVDataProcPos
  int result = 0;      // the export's result: 1 an answer frame, 0 a failure text
  std::string answer;  // the answer buffer up to its first zero byte
};

// Loads the library (an absolute path; anything else counts as missing), looks up
// QOVDataProcPos, calls it with zero-filled buffers of 1025 (request) and 4097 (answer)
// bytes, and unloads the library again. The request must be at most 1024 bytes; a longer one
// is not sent (bound stays true, result 0, empty answer) - callers refuse it first.
HostCallResult CallQovDataProcPos(const std::string& libraryPath, const std::string& hostAddress,
                                  int port, const std::string& request);

}  // namespace qov::vouchterm
