// A cashier program in miniature: loads QOVDLL.so with dlopen and calls CARVIO_PinNormal from a
// thread of its own, then prints the result and the two texts as hex.
//   paddialog_caller LIBRARY PORT
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using PinNormal = int (*)(int, const char*, int, char*, char*);

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  auto call = reinterpret_cast<PinNormal>(dlsym(lib, "CARVIO_PinNormal"));
  if (call == nullptr) return 4;
  char len[5] = {}, data[42] = {};
  int result = 99;
  std::thread caller([&] { result = call(std::atoi(argv[2]), "PIN", 30, len, data); });
  caller.join();
  std::printf("result=%d len=%s data=", result, len);
  for (const char* p = data; *p != '\0'; ++p) std::printf("%02X", static_cast<unsigned char>(*p));
  std::printf("\n");
  // The library stays loaded when its GUI thread runs; the close is the caller's as usual.
  dlclose(lib);
  return 0;
}
