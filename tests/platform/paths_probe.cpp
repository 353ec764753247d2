// Prints what the platform layer makes of its environment: the test runs it set-user-ID, where
// the C library marks the process as one that must not trust its environment.
#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/trace.h"

int main() {
  namespace plat = qov::platform;
  plat::TraceOutput("probe\n");
  std::printf("QOV_ROOT=[%s]\nHOME=[%s]\nroot=[%s]\n", plat::EnvironmentText("QOV_ROOT").c_str(),
              plat::EnvironmentText("HOME").c_str(), plat::QovRoot().c_str());
  std::fflush(stdout);
  // Without the exit handlers: a sanitizer build's leak check at exit cannot stop a set-user-ID
  // process and would end it with a failure of its own.
  std::_Exit(0);
}
