// A small cashier-style client: loads QOVDLL.so from its own folder as a cashier program
// would, sends one voucher inquiry through QOVDataProcPos and prints the answer. The export's
// type comes from the public header, so the call is checked against the contract.
#include <dlfcn.h>
#include <iconv.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/options.h"
#include "qovdll/QOVDLL.h"

namespace {

std::string OwnFolder() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string s(path);
  return s.substr(0, s.rfind('/'));
}

// The answer bytes as readable UTF-8: control bytes as <XX>, CP949 text converted.
std::string Printable(const char* bytes, size_t len) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "CP949");
  size_t i = 0;
  while (i < len) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < len && static_cast<unsigned char>(bytes[j]) >= 0x20) ++j;
    std::string in(bytes + i, j - i);
    std::string conv(in.size() * 3 + 4, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = conv.data();
    size_t ol = conv.size();
    if (cd == reinterpret_cast<iconv_t>(-1) ||
        iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      out += in;
    } else {
      out.append(conv.data(), conv.size() - ol);
    }
    i = j;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

const qov::platform::ProgramUsage kUsage = {
    QOV_VERSION,
    "[ADDRESS [PORT]]",
    "Sends one voucher inquiry through QOVDLL.so (beside this program) to the transaction\n"
    "server at ADDRESS (default 127.0.0.1) and PORT (default 19976), and prints the answer.",
    nullptr,
    0,
    "Exit status: 0 when the library's result is 1, 1 otherwise, 2 on a wrong command line.\n",
    false};

// A TCP port number of 1 to 65535 written in decimal, else 0.
int PortNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const int port = std::atoi(text.c_str());
  return port <= 65535 ? port : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const qov::platform::OptionOutcome options = qov::platform::ReadOptions(argc, argv, kUsage);
  if (options.exit) return options.status;
  const std::vector<std::string>& operands = options.operands;
  if (operands.size() > 2) {
    std::fprintf(stderr, "qov_cashier_demo: too many arguments\nTry '%s --help'.\n", argv[0]);
    return 2;
  }
  const char* address = !operands.empty() ? operands[0].c_str() : "127.0.0.1";
  const int port = operands.size() > 1 ? PortNumber(operands[1]) : 19976;
  if (port == 0) {
    std::fprintf(stderr, "qov_cashier_demo: %s is no port number (1 to 65535)\n",
                 operands[1].c_str());
    return 2;
  }
  std::string library = OwnFolder() + "/QOVDLL.so";
  void* lib = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), ::dlerror());
    return 1;
  }
  auto proc = reinterpret_cast<decltype(&QOVDataProcPos)>(::dlsym(lib, "QOVDataProcPos"));
  if (proc == nullptr) {
    std::fprintf(stderr, "QOVDataProcPos not found in %s\n", library.c_str());
    ::dlclose(lib);
    return 1;
  }
  // A voucher inquiry: head, terminal id (20), voucher number (13), business number.
  std::string request = "\x02XEMO\x1c"
                        "9100\x1c";
  request += "DEMO-TERM-0001      ";
  request += "1234567890123";
  request += "1234567890";
  request += "\x03";
  // The answer buffer: 4096 bytes and zero-filled, as the header asks, and one zero more so the
  // answer can be printed as a text.
  char answer[4097] = {};
  std::printf("request : %s\n", Printable(request.data(), request.size()).c_str());
  int result = proc(address, port, request.c_str(), answer);
  std::printf("result  : %d\n", result);
  std::printf("answer  : %s\n", Printable(answer, std::strlen(answer)).c_str());
  ::dlclose(lib);
  return result == 1 ? 0 : 1;
}
