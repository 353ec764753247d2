#!/bin/sh
# The header, the export list and the library's dynamic symbol table name the same 17 exports:
# the header in ordinal order with each ordinal as the list gives it, the library nothing more.
# usage: check_exports.sh QOVDLL.h QOVDLL.def QOVDLL.so
set -eu
header=$1 def=$2 lib=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# "NAME @N" lines of the export list, in its order.
awk '/^[[:space:]]*;/ {next} /@[0-9]+/ {print $1, $2}' "$def" >"$tmp/def"
# The header: each prototype "int NAME(" and the "@N NAME" that documents it.
sed -n 's/^int \([A-Za-z0-9_]*\)(.*/\1/p' "$header" >"$tmp/h.names"
sed -n 's/^.*\(@[0-9][0-9]*\) \([A-Za-z0-9_]*\):.*/\2 \1/p' "$header" >"$tmp/h.docs"
cut -d' ' -f1 "$tmp/def" >"$tmp/def.names"
nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWiu]$/ || $2 == "D" || $2 == "B" {print $3}' |
  sort >"$tmp/so.names"

status=0
if [ "$(wc -l <"$tmp/def")" -ne 17 ]; then
  echo "the export list names $(wc -l <"$tmp/def") exports, not 17"; status=1
fi
if ! diff -u "$tmp/def.names" "$tmp/h.names"; then
  echo "the header's prototypes differ from the export list (order or names)"; status=1
fi
if ! diff -u "$tmp/def" "$tmp/h.docs"; then
  echo "the header's ordinals differ from the export list"; status=1
fi
sort "$tmp/def.names" >"$tmp/def.sorted"
if ! diff -u "$tmp/def.sorted" "$tmp/so.names"; then
  echo "the library's dynamic symbols differ from the export list"; status=1
fi
[ $status -eq 0 ] && echo "17 exports agree: header, export list, library"
exit $status
