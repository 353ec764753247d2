#!/usr/bin/env bash
# The architecture page's check itself: a tree whose page names each folder passes; a new
# folder, or a folder the page stops naming, fails it and is named; corpus folders are data.
set -u
check="$(cd "$(dirname "$0")" && pwd)/architecture_doc.sh"
. "$(dirname "$0")/../support/cases.sh"

mkdir -p "$tmp/docs" "$tmp/qovdll/core" "$tmp/fuzz/corpus/hostframe"
: >"$tmp/qovdll/core/Log.cpp"
: >"$tmp/fuzz/corpus/hostframe/seed1"
printf '%s\n' '| `docs/` | pages |' '| `qovdll/` | library |' '| `qovdll/core/` | shared |' \
  '| `fuzz/` | targets |' >"$tmp/docs/architecture.md"
out=$(bash "$check" "$tmp") || fail "a page naming every folder was refused: $out"

mkdir -p "$tmp/qovdll/session"
: >"$tmp/qovdll/session/DeviceSession.cpp"
out=$(bash "$check" "$tmp")
[ $? -eq 1 ] || fail "a folder missing from the page passed"
grep -qF '`qovdll/session/`' <<<"$out" || fail "the missing folder was not named: $out"

rm -rf "$tmp/qovdll/session"
sed -i '/qovdll\/core/d' "$tmp/docs/architecture.md"
out=$(bash "$check" "$tmp")
[ $? -eq 1 ] || fail "a folder the page stopped naming passed"
grep -qF '`qovdll/core/`' <<<"$out" || fail "the folder no longer named was not named: $out"

[ "$failures" -eq 0 ] && echo "architecture check: all cases right"
exit $((failures > 0))
