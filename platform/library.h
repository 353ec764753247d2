// Shared libraries (LoadLibrary, GetProcAddress, FreeLibrary): loading one by its path, looking
// up its functions, and keeping a loaded one in memory for the life of the process.
#pragma once
#include <string>

namespace qov::platform {

// A loaded library, unloaded when the last handle to it goes unless it was kept.
class Library {
 public:
  Library() = default;
  // Loads the library at path, binding every symbol at once and sharing none with later loads.
  // A name without '/' is refused: the loader's search folders (the current folder among
  // them, through LD_LIBRARY_PATH) must never pick the code that runs.
  explicit Library(const std::string& path);
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The loader's reason when loading failed; empty otherwise.
  const std::string& error() const { return error_; }

  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;
  // The same as a function pointer type.
  template <class Function>
  Function Find(const char* name) const {
    return reinterpret_cast<Function>(Symbol(name));
  }

  // Gives up the handle without unloading: the library stays for the life of the process
  // (code it started, a thread or a web engine, goes on using it).
  void Keep();

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The file of the loaded library (or program) whose code or data holds address; empty when no
// loaded file holds it.
std::string LoadedFileOf(const void* address);

// Keeps the loaded library that holds address in memory for the life of the process, even once
// every handle to it is closed: for a library that starts threads of its own which run its code.
// False when no loaded library holds address.
bool PinLoadedLibrary(const void* address);

}  // namespace qov::platform
