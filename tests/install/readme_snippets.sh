#!/usr/bin/env bash
# The README's key-file commands and the udev rule's ports link, run as written with QOV_ROOT
# unset (its default is ~/.local/share/qov) in a private HOME:
# - the key file lands in the default root, readable by its owner only;
# - the ports link is made where none is, replaces an old link, and leaves a folder of links
#   made by hand alone with a message.
#   readme_snippets.sh SOURCE
set -uo pipefail
source_dir=$(cd "${1:?source folder}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# The fenced block of the README that writes keys.ini.
keys=$(awk '/^```/ { if (block ~ /keys\.ini/) { print block; exit } block = ""; inside = !inside; next }
            inside { block = block $0 "\n" }' "$source_dir/README.md")
[ -n "$keys" ] || { echo "FAIL: no key-file block in README.md" >&2; exit 1; }
# The commented commands of the udev rule, from "root=" to "fi".
ports=$(sed -n '/^#     root=/,/^#     fi/ s/^#     //p' "$source_dir/docs/udev/99-qov-ports.rules")
[ -n "$ports" ] || { echo "FAIL: no ports commands in 99-qov-ports.rules" >&2; exit 1; }

run() {  # HOME, then the commands; QOV_ROOT and QOV_KEYS unset, from an empty current folder
  local home=$1
  mkdir -p "$home" "$work/cwd"
  (cd "$work/cwd" && env -u QOV_ROOT -u QOV_KEYS HOME="$home" bash -euc "$2") >"$work/out" 2>&1
}

home="$work/home1"
run "$home" "$keys" || fail "the key-file block failed: $(cat "$work/out")"
key="$home/.local/share/qov/keys.ini"
if [ -f "$key" ]; then
  [ "$(stat -c %a "$key")" = 600 ] || fail "keys.ini has mode $(stat -c %a "$key")"
  grep -qx '1=0123456789ABCDEF' "$key" || fail "keys.ini lacks the card key entry"
else
  fail "no key file at $key"
fi
[ -z "$(ls -A "$work/cwd")" ] || fail "the key-file block wrote into the current folder"

# No ports yet: the link is made.
home="$work/home2"
run "$home" "$ports" || fail "the ports commands failed: $(cat "$work/out")"
[ "$(readlink "$home/.local/share/qov/ports")" = /dev/qov ] || fail "no ports link to /dev/qov"
# An old link: replaced.
run "$home" "ln -sfn /nowhere \"\$HOME/.local/share/qov/ports\"" && run "$home" "$ports" ||
  fail "the ports commands failed over an old link: $(cat "$work/out")"
[ "$(readlink "$home/.local/share/qov/ports")" = /dev/qov ] || fail "the old ports link was not replaced"
# A folder of links made by hand: left as it was, with a message.
home="$work/home3"
mkdir -p "$home/.local/share/qov/ports"
ln -s /dev/null "$home/.local/share/qov/ports/COM1"
run "$home" "$ports"
[ "$(ls -A "$home/.local/share/qov/ports")" = COM1 ] || fail "the ports folder changed: $(ls -A "$home/.local/share/qov/ports")"
grep -q "is a folder" "$work/out" || fail "no message about the ports folder: $(cat "$work/out")"

# The fixed ports that the tests and the demo listen on (the demo's --port options, the ports
# test's list) are named where the README tells of ./run.sh test.
ports_used=$( (sed -nE 's/.*--port ([0-9]+).*/\1/p' "$source_dir/tools/demo.sh"
               sed -nE 's/.*for port in \(([0-9, ]+)\).*/\1/p' "$source_dir/tests/demo/test_demo_ports.py" | tr ', ' '\n\n') |
             grep -E '^[0-9]+$' | sort -u)
[ -n "$ports_used" ] || fail "no fixed port found in tools/demo.sh and tests/demo/test_demo_ports.py"
commands=$(awk '/^## The commands/ { on = 1; next } /^## / { on = 0 } on' "$source_dir/README.md" |
           awk -v RS= '/`\.\/run\.sh test` exits/')
for port in $ports_used; do
  grep -qw "$port" <<<"$commands" || fail "the README's words on ./run.sh test do not name port $port"
done

[ $status -eq 0 ] && echo "readme_snippets: passed"
exit $status
