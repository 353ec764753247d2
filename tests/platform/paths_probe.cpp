// Prints what the platform layer makes of its environment: the test runs it set-user-ID, where
// the C library marks the process as one that must not trust its environment.
#include <cstdio>

#include "platform/paths.h"
#include "platform/trace.h"

int main() {
  namespace plat = qov::platform;
  plat::TraceOutput("probe\n");
  std::printf("QOV_ROOT=[%s]\nHOME=[%s]\nroot=[%s]\n", plat::EnvironmentText("QOV_ROOT").c_str(),
              plat::EnvironmentText("HOME").c_str(), plat::QovRoot().c_str());
  return 0;
}
