/* A cashier program in C that knows nothing of Qt: loads QOVDLL.so, shows one pad dialog
 * through CARVIO_PinNormal with a time-out of 1 s, prints the result, optionally closes the
 * library, and returns from main, so that the library's exit runs as a real program's does.
 *   exit_caller LIBRARY PORT keep|close */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*PinNormal)(int, const char*, int, char*, char*);

int main(int argc, char** argv) {
  void* lib;
  PinNormal call;
  char len[5] = {0}, data[42] = {0};
  int result;
  if (argc != 4) return 2;
  lib = dlopen(argv[1], RTLD_NOW);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  call = (PinNormal)dlsym(lib, "CARVIO_PinNormal");
  if (call == NULL) return 4;
  result = call(atoi(argv[2]), "PIN", 1, len, data);
  printf("result=%d\n", result);
  fflush(stdout);
  if (strcmp(argv[3], "close") == 0 && dlclose(lib) != 0) return 5;
  return 0;
}
