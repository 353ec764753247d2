#!/usr/bin/env bash
# The boundary check itself: every kind of Linux call and every header it must catch, in a file
# of the system's code, is reported; the same lines in platform/, tools/, tests/ and bench/, and
# look-alikes that are no such call, pass; Qt's headers pass only where Qt is allowed; a build
# folder is not searched; a copy of this tree passes, and fails once a header is planted in it.
set -u
check="$(cd "$(dirname "$0")" && pwd)/platform_boundary.sh"
. "$(dirname "$0")/../support/cases.sh"

caught=(
  '#include <dlfcn.h>'
  '  void* h = dlopen(path, RTLD_NOW);'
  '  auto f = ::dlsym(h, "x");'
  '  ::dlclose(h);'
  '  if (dladdr(p, &info) != 0) {}'
  '#include <iconv.h>'
  '  iconv_t cd = iconv_open("UTF-8", "CP949");'
  '  ::readlink("/proc/self/exe", buf, sizeof buf);'
  '#include <xcb/xcb.h>'
  '  xcb_connection_t* c = xcb_connect(display, nullptr);'
  '  int fd = ::open(path.c_str(), O_WRONLY);'
  '  int fd = open(path, O_RDONLY);'
  '  ssize_t n = ::write(fd, data, len);'
  '  if (write(fd, "x", 1) != 1) return;'
  '  int fd = ::openat(dir, name, O_RDONLY);'
  '  FILE* f = fopen("/tmp/x", "w");'
  '  std::ofstream out(path);'
  '  ::sigprocmask(SIG_BLOCK, &set, nullptr);'
  '  pthread_sigmask(SIG_SETMASK, &old, nullptr);'
  '  ::realpath(p, buf);'
  '  void* h = dlopen(p, RTLD_NOW);  // the web module'
  '  if (::geteuid() != 0) return;'
  '  pid_t me = getpid();'
  '  pid_t child = fork();'
  '  ::unlink(path.c_str());'
  '  int s = ::socket(AF_INET, SOCK_STREAM, 0);'
  '  ::nanosleep(&ts, nullptr);'
  '  ::kill(pid, SIGTERM);'
  '  ::localtime_r(&now, &local);'
  '  if (::setenv("TZ", "UTC", 1) != 0) return;'
  '#include <unistd.h>'
  '#include <sys/socket.h>'
  '#  include <termios.h>'
  '#include<fcntl.h>'
  '#include <stdio.h>'
  '#include <gtest/gtest.h>'
  '#include <csignal>'
  '#include <filesystem>'
  '#include <boost/asio.hpp>'
  '#include "unistd.h"'
)
passed=(
  '  if (!file.open(QIODevice::ReadOnly)) return QImage();'
  '  socket->write(bytes);'
  '  QFile::open(name);'
  '  port.Write(out.data(), out.size(), timeoutMs);'
  '// the port is not open ("Com port is not open (3)").'
  '  qov::platform::Library lib(path);'
  '  bool reopen(int fd);'
  '  std::ifstream in(path);'
  '// A cashier program may load the library with dlopen(3) and dlsym.'
  ' * or load QOVDLL.so with dlopen and look the names up with dlsym;'
  '/* the folder of /proc/self/exe */'
  '  close();'
  '  socket->close();'
  '  process.kill();'
  '  QThread::sleep(1);'
  '  std::this_thread::sleep_for(kPause);'
  '  if (qov::platform::RunningAsRoot()) return;'
  '  size_t n = ::strnlen(text, size);'
  '  const bool ok = dialog.exec() == QDialog::Accepted;'
  '  const int pid = ReadChildPid(port);'
  '#include <QWidget>'
  '#include <QtWebEngineWidgets/QWebEngineView>'
  '#include <cstdio>'
  '#include <string_view>'
  '#include "qovdll/QOVDLL.h"'
  '#include "x.h"'
  '#include "uFavora.moc"'
  '// #include <unistd.h> is for platform/ alone.'
)
# Where Qt must not be: each of these gets Qt headers in both spellings, and each is reported.
no_qt_folders=(qovdll qovdll/core qovdll/hostlink qovdll/devices qovdll/pad vouchterm/core desktop/core
               vouchterm/web/core docs)
# Where Qt is allowed, and the standard library everywhere.
qt_folders=(vouchterm vouchterm/web desktop qovdll/pad/qt)
system_folders=(vouchterm qovdll/pad/qt desktop/core)
allowed_folders=(platform platform/qt tools/padsim tests/pad bench)

# Each caught line alone in a file of the system's code: every one of those files is reported.
mkdir -p "$tmp/caught"
for i in "${!caught[@]}"; do
  folder="$tmp/caught/${system_folders[i % ${#system_folders[@]}]}"
  mkdir -p "$folder"
  printf '%s\n' "${caught[i]}" >"$folder/x$i.cpp"
done
out=$("$check" "$tmp/caught")
[ $? -eq 1 ] || fail "the check passed a tree with Linux calls in the system's code"
for i in "${!caught[@]}"; do
  grep -q "/x$i.cpp:1:" <<<"$out" || fail "not caught: ${caught[i]}"
done

# The same lines where they belong, and the look-alikes in the system's code: all pass.
mkdir -p "$tmp/passed/vouchterm"
for folder in "${allowed_folders[@]}"; do
  mkdir -p "$tmp/passed/$folder"
  printf '%s\n' "${caught[@]}" >"$tmp/passed/$folder/x.cpp"
done
printf '%s\n' "${passed[@]}" >"$tmp/passed/vouchterm/x.cpp"
: >"$tmp/passed/vouchterm/x.h"
mkdir -p "$tmp/passed/qovdll"
: >"$tmp/passed/qovdll/QOVDLL.h"
for folder in "${qt_folders[@]}"; do
  mkdir -p "$tmp/passed/$folder"
  printf '%s\n' '#include <QString>' '#include <QtCore/QByteArray>' '#include <vector>' >"$tmp/passed/$folder/q.cpp"
done
for folder in "${no_qt_folders[@]}"; do
  mkdir -p "$tmp/passed/$folder"
  printf '%s\n' '#include <cstring>' '#include <mutex>' '#include <thread>' >"$tmp/passed/$folder/s.cpp"
done
out=$("$check" "$tmp/passed") || fail "wrongly refused: $out"

# Qt's headers where Qt must not be.
mkdir -p "$tmp/qt"
for i in "${!no_qt_folders[@]}"; do
  mkdir -p "$tmp/qt/${no_qt_folders[i]}"
  printf '%s\n' '#include <string>' '#include <QString>' '#include <QtWidgets/QWidget>' >"$tmp/qt/${no_qt_folders[i]}/q$i.cpp"
done
out=$("$check" "$tmp/qt")
[ $? -eq 1 ] || fail "the check passed Qt's headers where Qt must not be"
for i in "${!no_qt_folders[@]}"; do
  for at in "2: <QString>" "3: <QtWidgets/QWidget>"; do
    grep -qF "/${no_qt_folders[i]}/q$i.cpp:$at" <<<"$out" || fail "not caught: Qt ($at) in ${no_qt_folders[i]}/"
  done
  grep -qF "/q$i.cpp:1:" <<<"$out" && fail "refused <string> in ${no_qt_folders[i]}/"
done

# A build folder's generated files are not the system's code; a source file named build_* is.
mkdir -p "$tmp/build/build-asan/x" "$tmp/build/vouchterm"
echo '  void* h = dlopen(p, 0);' >"$tmp/build/build-asan/x/moc.cpp"
echo 'int x;' >"$tmp/build/vouchterm/x.cpp"
"$check" "$tmp/build" >/dev/null || fail "a build folder was searched"
echo '  void* h = dlopen(p, 0);' >"$tmp/build/vouchterm/build_table.cpp"
"$check" "$tmp/build" >/dev/null && fail "a source file named build_* was passed over"

# A copy of this tree's system code and platform layer passes; a header of the system planted
# in one of vouchterm's files, or Qt in the host link, fails it, naming the file, line and header.
src="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$tmp/tree"
cp -r "$src/platform" "$src/qovdll" "$src/vouchterm" "$src/desktop" "$tmp/tree/"
out=$("$check" "$tmp/tree") || fail "the copy of the tree was refused: $out"
for plant in "vouchterm/main.cpp:#include <unistd.h>" "vouchterm/web/WebPage.cpp:#include <unistd.h>" \
             "qovdll/hostlink/HostSocket.cpp:#include <QString>"; do
  file=${plant%%:*}
  header=${plant#*:}
  rm -rf "$tmp/planted"
  cp -r "$tmp/tree" "$tmp/planted"
  [ -f "$tmp/planted/$file" ] || { fail "no $file in the tree to plant in"; continue; }
  sed -i "1a $header" "$tmp/planted/$file"
  out=$("$check" "$tmp/planted")
  [ $? -eq 1 ] || fail "the check passed $header planted in $file"
  grep -qF "./$file:2: ${header#\#include }" <<<"$out" || fail "$header planted in $file not named: $out"
done

# Includes against the direction of dependence, each planted alone in the copy of the tree: a
# device including the pad's, the core a link, the library the programs, the platform layer the
# library, a program the library's inside; and the C library's GNU extensions in the system's
# code. Each fails the check, naming its file and line.
for plant in "qovdll/devices/RdxLink.cpp:#include \"qovdll/pad/PadFrames.h\":may not include qovdll/pad/" \
             "qovdll/core/Log.cpp:#include \"qovdll/hostlink/HostSocket.h\":may not include qovdll/hostlink/" \
             "qovdll/hostlink/HostExchange.cpp:#include \"vouchterm/core/Receipt.h\":may not include vouchterm/core/" \
             "qovdll/pad/carvio.cpp:#include \"desktop/core/Launcher.h\":may not include desktop/core/" \
             "platform/files.cpp:#include \"qovdll/core/Log.h\":may not include qovdll/core/" \
             "desktop/uDesktop.cpp:#include \"qovdll/pad/PadFrames.h\":may not include qovdll/pad/" \
             "qovdll/core/Log.cpp:  const char* d = strerrordesc_np(errno);:glibc extensions" \
             "vouchterm/core/Receipt.cpp:  pthread_setname_np(pthread_self(), \"x\");:glibc extensions" \
             "qovdll/hostlink/HostSocket.cpp:  char* cwd = get_current_dir_name();:glibc extensions" \
             "desktop/core/Launcher.cpp:  const char* end = ::strchrnul(text, ',');:glibc extensions"; do
  file=${plant%%:*}
  rest=${plant#*:}
  line=${rest%:*}
  expected=${rest##*:}
  rm -rf "$tmp/planted"
  cp -r "$tmp/tree" "$tmp/planted"
  [ -f "$tmp/planted/$file" ] || { fail "no $file in the tree to plant in"; continue; }
  printf '%s\n' "$line" >>"$tmp/planted/$file"
  at=$(wc -l <"$tmp/planted/$file")
  out=$("$check" "$tmp/planted")
  [ $? -eq 1 ] || fail "the check passed '$line' planted in $file"
  grep -qF "$expected" <<<"$out" || fail "'$line' planted in $file: no '$expected' in: $out"
  grep -qF "./$file:$at:" <<<"$out" || fail "'$line' planted in $file not named at line $at: $out"
done
# The same calls where they belong pass: the platform layer, and a member of our own or Qt's.
rm -rf "$tmp/planted"
cp -r "$tmp/tree" "$tmp/planted"
echo '  const char* d = strerrordesc_np(errno);' >>"$tmp/planted/platform/files.cpp"
echo '  text = QString::asprintf("%d", n);' >>"$tmp/planted/vouchterm/uFavora.cpp"
out=$("$check" "$tmp/planted") || fail "wrongly refused a GNU call in platform/ or a member asprintf: $out"

[ "$failures" -eq 0 ] && echo "boundary check: all cases right"
exit $((failures > 0))
