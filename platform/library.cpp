/*
 * Loads shared libraries by path with dlopen, looks up their symbols, and unloads them on
 * destruction unless Keep() gives up the handle. Each Library owns at most one handle; a move
 * hands it over and leaves the source null, so the handle is closed once. LoadedFileOf maps an
 * address back to its file through dladdr, and PinLoadedLibrary reopens that file to hold it
 * loaded.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <utility>

namespace qov::platform {

Library::Library(const std::string& path) {
  if (path.find('/') == std::string::npos) {
    error_ = "not a path: " + path;
    return;
  }
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    error_ = why != nullptr ? why : "cannot be loaded";
  }
}

Library::~Library() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    // The handle held before is closed first; overwriting it would leave that library loaded with
    // no owner.
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

void* Library::Symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

// Only the pointer is dropped, so the destructor skips dlclose and this load's reference is never
// released.
void Library::Keep() { handle_ = nullptr; }

std::string LoadedFileOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  return info.dli_fname;
}

bool PinLoadedLibrary(const void* address) {
  const std::string file = LoadedFileOf(address);
  if (file.empty()) return false;
  // Only an object already loaded is taken (NOLOAD); NODELETE then holds it past its last close.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

}  // namespace qov::platform
