#!/usr/bin/env bash
# The two steps of ./run.sh test, kept here so that its own test runs exactly these:
#   test_suite.sh configure SOURCE BUILD   configures BUILD with the tests on, whatever it held
#   test_suite.sh run BUILD [JOBS]         runs every test of BUILD; a build without tests fails
# A build folder configured for installing (QOV_BUILD_TESTS=OFF) would otherwise give ctest
# nothing to run, and ctest passes on nothing.
set -euo pipefail
case "${1:-}" in
  configure)
    [ $# -eq 3 ] || { echo "usage: $0 configure SOURCE BUILD" >&2; exit 2; }
    cmake -S "$2" -B "$3" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOV_BUILD_TESTS=ON >/dev/null
    ;;
  run)
    [ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 run BUILD [JOBS]" >&2; exit 2; }
    ctest --test-dir "$2" --output-on-failure --no-tests=error -j"${3:-$(nproc)}" </dev/null
    ;;
  *)
    echo "usage: $0 configure SOURCE BUILD | $0 run BUILD [JOBS]" >&2
    exit 2
    ;;
esac
