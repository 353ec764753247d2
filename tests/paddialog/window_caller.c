/* A cashier program in C that waits on one pad dialog for as long as the test needs: loads
 * QOVDLL.so and calls CARVIO_PinNormal or CARVIO_Sign_View with the time-out given, prints the
 * result.
 *   window_caller LIBRARY PORT pin|sign TIMEOUT */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*PadCall)(int, const char*, int, char*, char*);

int main(int argc, char** argv) {
  void* lib;
  PadCall call;
  char len[5] = {0}, data[2048] = {0};
  if (argc != 5) return 2;
  lib = dlopen(argv[1], RTLD_NOW);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  call =
      (PadCall)dlsym(lib, strcmp(argv[3], "sign") == 0 ? "CARVIO_Sign_View" : "CARVIO_PinNormal");
  if (call == NULL) return 4;
  printf("result=%d\n", call(atoi(argv[2]), "PIN", atoi(argv[4]), len, data));
  return 0;
}
