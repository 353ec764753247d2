// The demo's transaction server: a scripted host on 127.0.0.1 that greets every connection,
// answers its request with a plausible approval and waits for the acknowledgement.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tools/scripthost/ScriptedHost.h"
#include "tools/scripthost/XemoAnswers.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
  int port = 19976;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = std::atoi(argv[++i]);
  }
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "usage: qov_host [--port N]\n");
    return 2;
  }
  qov::tools::ScriptedHost host(static_cast<uint16_t>(port));
  if (!host.ok()) {
    std::fprintf(stderr, "qov_host: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  using namespace qov::tools;
  host.SetDefault(
      {Send("\x05\x05\x05"), ReadFrame(20000), Reply(DemoXemoAnswer), ReadBytes(2, 20000)});
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("qov_host: transaction server on 127.0.0.1:%d\n", host.port());
  std::fflush(stdout);
  while (!gStop) pause();
  host.Stop();
  return 0;
}
