#!/usr/bin/env bash
# Every ELF file under FOLDER was built with Debian's hardening flags: a read-only GOT bound at
# start (RELRO, BIND_NOW), position-independent programs, the stack protector, _FORTIFY_SOURCE's
# checked calls, and control-flow protection (the compile flags recorded in the debug info, or
# else the endbr64 at each exported function). One line per file, and a failure per flag missing.
#   check_hardening.sh FOLDER...
#   check_hardening.sh --install CMAKE BUILD     (installs BUILD into a temporary prefix first)
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: check_hardening.sh FOLDER... | --install CMAKE BUILD" >&2; exit 2; }
if [ "$1" = --install ]; then
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  "${2:?cmake}" --install "${3:?build folder}" --prefix "$prefix" >/dev/null || exit 1
  set -- "$prefix"
fi

# libc functions that _FORTIFY_SOURCE replaces with a checked __NAME_chk where it can.
fortifiable='^(memcpy|memmove|mempcpy|memset|stpcpy|stpncpy|strcpy|strncpy|strcat|strncat|sprintf|snprintf|vsprintf|vsnprintf|printf|fprintf|vprintf|vfprintf|dprintf|read|pread|readlink|realpath|getcwd|gets|fgets|explicit_bzero|longjmp|poll|ppoll|recv|recvfrom)$'

status=0
checked=0
fail() {
  echo "  $1: $2"
  status=1
}

check_file() {
  local f=$1 dyn phdr syms und producers
  dyn=$(readelf -W -d "$f" 2>/dev/null)
  phdr=$(readelf -W -l "$f" 2>/dev/null)
  syms=$(readelf -W --dyn-syms "$f" 2>/dev/null)
  und=$(awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' <<<"$syms" | sort -u)
  echo "$f"
  checked=$((checked + 1))

  grep -q GNU_RELRO <<<"$phdr" || fail "$f" "no RELRO (-Wl,-z,relro)"
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' <<<"$dyn" || fail "$f" "no BIND_NOW (-Wl,-z,now)"
  if grep -q INTERP <<<"$phdr"; then
    grep -qE '\(FLAGS_1\).*\bPIE\b' <<<"$dyn" || fail "$f" "a program that is no PIE (-fPIE -pie)"
  fi
  grep -qx __stack_chk_fail <<<"$und" || fail "$f" "no stack protector (-fstack-protector-strong)"
  if ! grep -qE '^__.*_chk$' <<<"$(grep -vx __stack_chk_fail <<<"$und")"; then
    # No checked call: fine only when the file calls nothing that has a checked form.
    if grep -qE "$fortifiable" <<<"$und"; then
      fail "$f" "libc calls without _FORTIFY_SOURCE ($(grep -E "$fortifiable" <<<"$und" | head -5 | tr '\n' ' '))"
    fi
  fi

  # Control-flow protection: each compile unit's recorded flags, when the debug info is there.
  producers=$(readelf -p .debug_str "$f" 2>/dev/null | grep -o 'GNU C[^]]*' | sort -u)
  if [ -n "$producers" ]; then
    local without
    without=$(grep -v -- '-fcf-protection' <<<"$producers")
    [ -z "$without" ] || fail "$f" "units without -fcf-protection: $(head -1 <<<"$without" | cut -c1-160)"
    without=$(grep -v -- '-fstack-protector-strong' <<<"$producers")
    [ -z "$without" ] || fail "$f" "units without -fstack-protector-strong: $(head -1 <<<"$without" | cut -c1-160)"
  else
    # Stripped: the functions it exports each begin with endbr64.
    local value name first
    while read -r value name; do
      first=$(objdump -d --no-show-raw-insn --start-address="0x$value" \
                --stop-address="$((0x$value + 4))" "$f" 2>/dev/null | awk '/^ +[0-9a-f]+:/ { print $2; exit }')
      [ "$first" = endbr64 ] || { fail "$f" "exported $name does not begin with endbr64 (-fcf-protection)"; break; }
    done < <(awk '$4 == "FUNC" && $7 != "UND" && $3 > 0 { sub(/@.*/, "", $8); print $2, $8 }' <<<"$syms" | sort -u)
  fi
}

for folder in "$@"; do
  while IFS= read -r -d '' f; do
    [ -L "$f" ] && continue
    [ "$(head -c 4 "$f" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    check_file "$f"
  done < <(find "$folder" -type f -print0 | sort -z)
done
if [ "$checked" -eq 0 ]; then
  echo "check_hardening: no ELF file under $*" >&2
  exit 1
fi
[ $status -eq 0 ] && echo "check_hardening: $checked ELF files hardened" || echo "check_hardening: FAILED" >&2
exit $status
