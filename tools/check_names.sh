#!/usr/bin/env bash
# Our own names as docs/style.md has them: clang-tidy's readability-identifier-naming, set up in
# the tree's .clang-tidy, over every unit of the product's folders in BUILD/compile_commands.json
# (and the product headers they include), in parallel.
#   check_names.sh SOURCE_ROOT BUILD_DIR
# A name the check finds that .clang-tidy-known-names lists is told and passes (those are
# renamed later); any other fails. QOV_NAMES_STRICT=1 fails on the listed ones as well.
set -uo pipefail
root=$(cd "$1" && pwd) || exit 2
build=$(cd "$2" && pwd) || exit 2
known="$root/.clang-tidy-known-names"
folders='platform|qovdll|vouchterm|desktop'
tidy=${CLANG_TIDY:-clang-tidy}
command -v "$tidy" >/dev/null || { echo "check_names: $tidy is not installed" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "check_names: no $build/compile_commands.json" >&2; exit 2; }

mapfile -t units < <(python3 - "$root" "$build/compile_commands.json" "$folders" <<'EOF'
import json, os, re, sys
root, db, folders = sys.argv[1], sys.argv[2], sys.argv[3]
seen = set()
for entry in json.load(open(db, encoding="utf-8")):
    path = os.path.realpath(os.path.join(entry.get("directory", ""), entry["file"]))
    rel = os.path.relpath(path, root)
    if re.match(r"^(%s)/" % folders, rel) and path not in seen:
        seen.add(path)
        print(path)
EOF
)
[ ${#units[@]} -gt 0 ] || { echo "check_names: no unit of $folders in $build/compile_commands.json" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The units are compiled by clang here: its own warnings are no errors of this check, and the
# CP949 literals (which clang cannot make) do not change a name.
printf '%s\0' "${units[@]}" |
  xargs -0 -n 2 -P "${NAMES_JOBS:-$(nproc)}" "$tidy" -p "$build" --quiet \
    --config-file="$root/.clang-tidy" --header-filter="^$root/($folders)/" \
    --extra-arg=-Wno-error --extra-arg=-fexec-charset=UTF-8 >"$tmp/out" 2>"$tmp/err"
tidy_status=$?
if [ $tidy_status -ne 0 ]; then
  grep -E 'error:|Error while processing' "$tmp/out" "$tmp/err" | head -20 >&2
  echo "check_names: clang-tidy could not check every unit" >&2
  exit 2
fi

# "PATH: KIND 'NAME'", once each, without line numbers, which move as the code is edited.
sed -nE "s#^$root/([^:]+):[0-9]+:[0-9]+: warning: invalid case style for ([a-z ]+) '([^']+)'.*#\\1: \\2 '\\3'#p" \
  "$tmp/out" | LC_ALL=C sort -u >"$tmp/found"
{ [ -f "$known" ] && grep -vE '^(#|$)' "$known"; } | LC_ALL=C sort -u >"$tmp/known"
LC_ALL=C comm -13 "$tmp/known" "$tmp/found" >"$tmp/new"
LC_ALL=C comm -12 "$tmp/known" "$tmp/found" >"$tmp/listed"
LC_ALL=C comm -23 "$tmp/known" "$tmp/found" >"$tmp/gone"

status=0
if [ -s "$tmp/listed" ]; then
  echo "check_names: $(wc -l <"$tmp/listed") names known from before (.clang-tidy-known-names):"
  sed 's/^/  /' "$tmp/listed"
  [ "${QOV_NAMES_STRICT:-0}" = 1 ] && status=1
fi
if [ -s "$tmp/gone" ]; then
  echo "check_names: no longer found, to be taken off .clang-tidy-known-names:"
  sed 's/^/  /' "$tmp/gone"
fi
if [ -s "$tmp/new" ]; then
  echo "check_names: names against docs/style.md:" >&2
  sed 's/^/  /' "$tmp/new" >&2
  while IFS= read -r finding; do
    # Where each one is, with clang-tidy's proposed spelling.
    grep -F -A2 "$root/${finding%%: *}:" "$tmp/out" | grep -F -A2 "for ${finding#*: }" | head -3 >&2
  done <"$tmp/new"
  status=1
fi
[ $status -eq 0 ] && echo "check_names: ${#units[@]} units, no name against docs/style.md beyond the known ones"
exit $status
