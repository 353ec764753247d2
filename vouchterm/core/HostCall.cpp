#include "vouchterm/core/HostCall.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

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

std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string s(path, static_cast<size_t>(n));
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash == 0 ? 1 : slash);
}

std::string DefaultLibraryPath() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return std::string();
  return (folder == "/" ? std::string() : folder) + "/QOVDLL.so";
}

HostCallResult CallQovDataProcPos(const std::string& libraryPath, const std::string& hostAddress, int port,
                                  const std::string& request) {
  HostCallResult out;
  if (libraryPath.empty() || libraryPath[0] != '/') return out;
  void* lib = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return out;
  auto call = reinterpret_cast<DataProcPos>(::dlsym(lib, "QOVDataProcPos"));
  if (call == nullptr) {
    ::dlclose(lib);
    return out;
  }
  out.bound = true;
  if (request.size() < kRequestBuffer) {
    std::vector<char> req(kRequestBuffer, '\0');
    std::vector<char> answer(kAnswerBuffer, '\0');
    std::memcpy(req.data(), request.data(), request.size());
    out.result = call(hostAddress.c_str(), port, req.data(), answer.data());
    // The export copies at most 4096 bytes; the last byte stays zero, so the text ends inside.
    answer[kAnswerBuffer - 1] = '\0';
    out.answer.assign(answer.data(), ::strnlen(answer.data(), kAnswerBuffer));
  }
  ::dlclose(lib);
  return out;
}

}  // namespace qov::vouchterm
