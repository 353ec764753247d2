#!/bin/sh
# The web module's dynamic symbol table defines exactly the entry points that its header
# declares: nothing of what is linked into it (the platform layer) is exported.
# usage: check_web_exports.sh WebPage.h vouchterm_web.so
set -eu
header=$1 module=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed -nE 's/^[A-Za-z].*[ *](vouchterm_web_[A-Za-z0-9_]+)\(.*/\1/p' "$header" | sort -u >"$tmp/entries"
nm -D --defined-only "$module" | awk '{ print $3 }' | sed 's/@.*//' | sort -u >"$tmp/exported"
if [ ! -s "$tmp/entries" ]; then
  echo "no entry point declared in $header"
  exit 1
fi
if ! diff -u "$tmp/entries" "$tmp/exported"; then
  echo "$module exports other names than the entry points of $header (- declared, + exported)"
  exit 1
fi
echo "$module exports its $(wc -l <"$tmp/entries") entry points alone"
