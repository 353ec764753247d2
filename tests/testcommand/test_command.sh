#!/usr/bin/env bash
# The test command's steps (tools/test_suite.sh) after the install steps' kind of build: a
# folder configured with QOV_BUILD_TESTS=OFF. Its run step fails there and says why; its
# configure step turns the tests back on, so that the folder lists every test that this build
# (the one running this script) has.
#   test_command.sh SOURCE_ROOT THIS_BUILD
set -u
src=$(cd "$1" && pwd)
this=$2
suite="$src/tools/test_suite.sh"
fail_prefix="FAILED: "
. "$(dirname "$0")/../support/cases.sh"

# What a build folder runs: one name for each GoogleTest program (its cases are listed only
# once it is built, as NAME_NOT_BUILT before) and for each test of its own.
units() {
  ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, os, sys
for t in json.load(sys.stdin)["tests"]:
    name, command = t["name"], t.get("command") or [""]
    if name.endswith("_NOT_BUILT"):
        print(name[: -len("_NOT_BUILT")])
    elif any(a.startswith("--gtest_filter=") for a in command[1:]):
        print(os.path.basename(command[0]))
    else:
        print(name)
' | sort -u
}

scratch="$tmp/build"
cmake -S "$src" -B "$scratch" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOV_BUILD_TESTS=OFF \
  >"$tmp/off.log" 2>&1 || { cat "$tmp/off.log"; fail "a build without tests did not configure"; }

out=$("$suite" run "$scratch" 1 2>&1)
status=$?
[ $status -ne 0 ] || fail "the test command's run passed a build without tests: $out"
grep -q 'No tests were found' <<<"$out" || fail "the run did not say that it found no tests: $out"

"$suite" configure "$src" "$scratch" || fail "the test command's configure step failed"
grep -qx 'QOV_BUILD_TESTS:BOOL=ON' "$scratch/CMakeCache.txt" ||
  fail "the configure step left the tests off"

units "$this" >"$tmp/expected"
units "$scratch" >"$tmp/listed"
[ -s "$tmp/expected" ] || fail "this build lists no tests"
missing=$(comm -23 "$tmp/expected" "$tmp/listed")
[ -z "$missing" ] || fail "after the configure step these are not run:"$'\n'"$missing"
# This very test is among them, so the list is not merely the scripts' tests.
grep -qx 'TestCommand.TurnsTheTestsOnAndFailsWithoutAny' "$tmp/listed" ||
  fail "the configured folder does not list the test command's own test"
grep -qx 'test_display' "$tmp/listed" || fail "the configured folder lists no test program"

[ $failures -eq 0 ] && echo "test command: passed" || exit 1
