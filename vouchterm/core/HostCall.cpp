/*
 * Runs one host exchange through the library's QOVDataProcPos export: the library at an absolute
 * path is loaded for the call, the request goes in a zero-filled buffer, and the answer is read
 * back as text up to its first zero byte. The result reports whether the export was found, what it
 * returned and the answer.
 */
#include "vouchterm/core/HostCall.h"

#include <cstring>
#include <vector>

#include "platform/library.h"
#include "platform/process.h"

#ifndef QOV_SERVER_ADDRESS
#define QOV_SERVER_ADDRESS "127.0.0.1"
#endif

namespace qov::vouchterm {

const char kServerAddress[] = QOV_SERVER_ADDRESS;

namespace {

using DataProcPos = int (*)(const char* hostAddress, int port, const char* request, char* answer);

constexpr size_t kRequestBuffer = 1025;
constexpr size_t kAnswerBuffer = 4097;

}  // namespace

std::string ProgramFolder() { return qov::platform::RunningProgramFolder(); }

std::string DefaultLibraryPath() {
  std::string folder = ProgramFolder();
  // An empty path is refused later by CallQovDataProcPos, which needs a leading '/'.
  if (folder.empty()) return std::string();
  // The root folder gives "/QOVDLL.so", not a doubled slash.
  return (folder == "/" ? std::string() : folder) + "/QOVDLL.so";
}

HostCallResult CallQovDataProcPos(const std::string& libraryPath, const std::string& hostAddress,
                                  int port, const std::string& request) {
  HostCallResult out;
  if (libraryPath.empty() || libraryPath[0] != '/') return out;
  qov::platform::Library lib(libraryPath);
  auto call = lib.Find<DataProcPos>("QOVDataProcPos");
  if (call == nullptr) return out;
  out.bound = true;
  // The request must leave at least one zero byte after it, so at most 1024 bytes; a longer one
  // leaves bound true with no call made.
  if (request.size() < kRequestBuffer) {
    std::vector<char> req(kRequestBuffer, '\0');
    std::vector<char> answer(kAnswerBuffer, '\0');
    std::memcpy(req.data(), request.data(), request.size());
    out.result = call(hostAddress.c_str(), port, req.data(), answer.data());
    // The export copies at most 4096 bytes; the last byte stays zero, so the text ends inside.
    answer[kAnswerBuffer - 1] = '\0';
    // The answer ends at its first zero byte.
    out.answer.assign(answer.data(), ::strnlen(answer.data(), kAnswerBuffer));
  }
  return out;  // the library is unloaded here
}

}  // namespace qov::vouchterm
