#!/usr/bin/env bash
# The boundary check itself: every kind of Linux call it must catch, in a file of the system's
# code, is reported; the same lines in platform/, tools/, tests/ and bench/, and look-alikes that
# are no such call, pass; a build folder is not searched.
set -u
check="$(cd "$(dirname "$0")" && pwd)/platform_boundary.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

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
)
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
out=$("$check" "$tmp/passed") || fail "wrongly refused: $out"

# A build folder's generated files are not the system's code; a source file named build_* is.
mkdir -p "$tmp/build/build-asan/x" "$tmp/build/vouchterm"
echo '  void* h = dlopen(p, 0);' >"$tmp/build/build-asan/x/moc.cpp"
echo 'int x;' >"$tmp/build/vouchterm/x.cpp"
"$check" "$tmp/build" >/dev/null || fail "a build folder was searched"
echo '  void* h = dlopen(p, 0);' >"$tmp/build/vouchterm/build_table.cpp"
"$check" "$tmp/build" >/dev/null && fail "a source file named build_* was passed over"

[ "$failures" -eq 0 ] && echo "boundary check: all cases right"
exit $((failures > 0))
