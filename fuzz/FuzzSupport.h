// Shared by the fuzz targets: a private root for the library's files (log, key file, settings),
// made once per process in memory-backed storage when there is some, so writes stay cheap.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qov::fuzz {

inline const char kCardKey[] = "7A3F19C4E5082BD6";
inline const unsigned char kSignKey[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// The folder, made on first use; HOME, QOV_ROOT and QOV_KEYS point into it. The key file holds
// card key 1 and the signature key above, mode 0600.
inline const std::string& PrivateRoot() {
  static const std::string root = [] {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/qov_fuzz.XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    const std::string home = templ + "/home", qovRoot = templ + "/root";
    ::mkdir(home.c_str(), 0700);
    ::mkdir(qovRoot.c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("QOV_ROOT", qovRoot.c_str(), 1);
    ::unsetenv("QOV_TRACE");
    const std::string keys = qovRoot + "/keys.ini";
    FILE* f = std::fopen(keys.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fprintf(f, "[CardKeys]\r\n1=%s\r\n[SignKey]\r\nKey=0123456789ABCDEF\r\n", kCardKey);
    std::fclose(f);
    ::chmod(keys.c_str(), 0600);
    ::setenv("QOV_KEYS", keys.c_str(), 1);
    return templ;
  }();
  return root;
}

// Removes the day's log files of the library now and then, so that a long run does not fill
// the folder.
inline void TrimLogs() {
  static unsigned calls = 0;
  if (++calls % 512 != 0) return;
  const std::string dir = PrivateRoot() + "/home/Log";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ::unlink((dir + "/" + e->d_name).c_str());
  ::closedir(d);
}

}  // namespace qov::fuzz
