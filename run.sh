#!/usr/bin/env bash
# ./run.sh deps | demo | test | check — installs what is missing, builds, and runs.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

packages=(cmake g++ pkg-config qt6-base-dev qt6-webengine-dev libjpeg62-turbo-dev libfontconfig-dev
          libxcb1-dev libxcb-ewmh-dev libgtest-dev libgmock-dev fonts-nanum xvfb xauth libssl-dev dbus-daemon
          openbox icewm python3 dpkg-dev xdotool qt6-translations-l10n
          clang libclang-rt-14-dev clang-format clang-tidy)
# The manual pages (help2man), and the package check: lintian, the ELF reader of the hardening check.
packages+=(help2man lintian binutils)
# Memcheck, which sees the exit of a program that showed a pad dialog read no freed memory.
packages+=(valgrind)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "run.sh: installing ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "run.sh: installing packages needs root: run ./run.sh deps as root, or install sudo" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)"
}

# --- ./run.sh check: the sanitizer builds, short fuzz runs and the style check ---------------
# Every sanitizer report goes to a file under the build folder's sanitizer-reports/ as well as
# failing its test: a report from a program a test starts without reading its status still
# fails the check.
sanitizer_env() {
  local reports=$1
  rm -rf "$reports"
  mkdir -p "$reports"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1:log_path=$reports/report:log_exe_name=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report:log_exe_name=1"
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/report:log_exe_name=1"
}

# Fails when a sanitizer wrote any report, and shows them.
no_reports() {
  local reports=$1 found
  found=$(find "$reports" -type f 2>/dev/null | head -20)
  [ -z "$found" ] && return 0
  echo "run.sh check: sanitizer reports in $reports:" >&2
  for f in $found; do echo "--- $f" >&2; head -60 "$f" >&2; done
  return 1
}

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
check_asan() {
  # GCC warns of uninitialised values inside the standard library that only its sanitizer
  # instrumentation makes it see; those warnings are off in this build alone.
  local flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  flags+=" -Wno-maybe-uninitialized"
  # Every program keeps libgomp loaded for its whole life (see tests/lsan.supp).
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -Wl,--no-as-needed,-lgomp,--as-needed" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build build-asan -j"$(nproc)"
  sanitizer_env "$here/build-asan/sanitizer-reports"
  local status=0
  # The web tab's tests load the web engine, whose own library frees with a sized delete what
  # it allocated through another type: that one check is off for those tests alone.
  local web='MainForm\.TabsSwitchPages.*WebPage|WebTab\.'
  # The web tab's click tests drive the real program through an X server and its GL driver:
  # they measure when the program's window takes clicks, which the sanitizers' slowdown moves,
  # and the GL driver's start-up allocations are reported from a module LeakSanitizer can no
  # longer name. They run in the plain build (./run.sh test).
  local clicks='WebTabClicks'
  (cd build-asan && ctest --output-on-failure -j"$(nproc)" -E "$web|$clicks" </dev/null) || status=1
  (cd build-asan && ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0" \
     ctest --output-on-failure -R "$web" </dev/null) || status=1
  no_reports "$here/build-asan/sanitizer-reports" || status=1
  return $status
}

# The library's link and host tests under ThreadSanitizer.
# The pad dialog's tests are not among them: Qt's own threads synchronise inside the
# uninstrumented Qt libraries, which ThreadSanitizer reports as races there.
tsan_dirs=(hostlink crypto reversal cardreader terminal pad)
check_tsan() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="-fsanitize=thread" \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build build-tsan -j"$(nproc)" --target test_hostlink test_qovdll_so test_crypto test_crypt_so \
        test_reversal test_threads test_threads_so test_boundary test_cardreader test_cardreader_so \
        test_terminal test_terminal_so test_pad test_pad_bitmap test_pad_so test_serial
  sanitizer_env "$here/build-tsan/sanitizer-reports"
  local status=0 d
  for d in "${tsan_dirs[@]}"; do
    (cd "build-tsan/tests/$d" && ctest --output-on-failure -j"$(nproc)" </dev/null) || status=1
  done
  (cd build-tsan/tests/platform && ctest --output-on-failure -j"$(nproc)" -R '^Serial' </dev/null) || status=1
  no_reports "$here/build-tsan/sanitizer-reports" || status=1
  return $status
}

# Each fuzz target for a short time on its corpus, and the CP949 literals of the clang build
# against the GCC build's.
check_fuzz() {
  cmake -S fuzz -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j"$(nproc)"
  cmake -S fuzz -B build-fuzz-gcc -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
  cmake --build build-fuzz-gcc -j"$(nproc)" --target cp949_texts
  local status=0
  if ! cmp <(build-fuzz-gcc/cp949_texts) <(build-fuzz/cp949_texts); then
    echo "run.sh check: the clang build's CP949 texts differ from the GCC build's" >&2
    status=1
  fi
  FUZZ_JOBS=$(nproc) fuzz/run.sh build-fuzz "${FUZZ_SECONDS:-20}" || status=1
  return $status
}

# The Debian packages as the README makes them (in its own folder, twice, the same bytes):
# lintian's findings against docs/packaging.md, the split into three packages, every ELF file
# in them hardened, and as root the README's install, a cashier program's package built against
# them, then the README's remove and purge.
check_packages() {
  tests/install/check_packages.sh "$here"
}

# Every C and C++ file of the tree matches .clang-format (docs/style.md has the rest).
style_check() {
  local files=()
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
  else
    mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
  fi
  if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "run.sh check: the files above do not match .clang-format (clang-format -i FILE mends one)" >&2
    return 1
  fi
}

# Our own names as docs/style.md has them, over the product's units (tools/check_names.sh): a
# name found that .clang-tidy-known-names does not list fails the check.
names_check() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  tools/check_names.sh . build
}

case "${1:-}" in
  deps)
    install_missing
    ;;
  test)
    install_missing
    # The tests are on whatever build/ was configured with before, and a build without any
    # fails rather than passing on nothing; every case runs once.
    tools/test_suite.sh configure . build
    cmake --build build -j"$(nproc)"
    tools/test_suite.sh run build
    ;;
  demo)
    install_missing
    build
    exec "$here/tools/demo.sh" "$here/build"
    ;;
  check)
    install_missing
    status=0
    check_asan || status=1
    check_tsan || status=1
    check_fuzz || status=1
    check_packages || status=1
    style_check || status=1
    names_check || status=1
    [ $status -eq 0 ] && echo "run.sh check: passed" || echo "run.sh check: FAILED" >&2
    exit $status
    ;;
  *)
    echo "usage: ./run.sh deps | ./run.sh demo | ./run.sh test | ./run.sh check" >&2
    exit 2
    ;;
esac
