#!/usr/bin/env bash
# Every ELF file under FOLDER was built with Debian's hardening flags: a read-only GOT bound at
# start (RELRO, BIND_NOW), position-independent programs, the stack protector, _FORTIFY_SOURCE's
# checked calls, and our code compiled with control-flow protection (the compile flags recorded
# in the debug info, or else the endbr64 at each exported function). One line per file, and a
# failure per flag missing.
#
# The ELF note that marks a whole file as IBT and SHSTK safe (what hardening-check's "Control
# flow integrity" reads) is the linker's AND over every object linked in. Debian 12's C library
# start files (Scrt1.o, crti.o, crtn.o) carry no such property, so no program or library linked
# with them gets the note, and forcing it (-z ibt -z shstk) would mark their code, which has no
# endbr64, as safe. A file without the note passes only while a probe link names those start
# files alone as the cause; once the toolchain's start files carry the property, every file must
# carry the note.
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
unmarked=0

# The objects that a link with -fcf-protection names as lacking the IBT and SHSTK properties, for
# a program and for a shared library.
probe=$(mktemp -d)
printf 'int main(void) { return 0; }\n' >"$probe/probe.c"
for kind in "-pie -fPIE" "-shared -fPIC"; do
  # shellcheck disable=SC2086
  cc -O2 -fcf-protection $kind "$probe/probe.c" -o "$probe/out" -Wl,-z,cet-report=warning 2>&1 |
    sed -nE 's/^.*ld[^:]*: ([^:]+): warning: missing IBT and SHSTK properties$/\1/p'
done | xargs -r -n1 basename | sort -u >"$probe/missing"
rm -f "$probe/probe.c" "$probe/out"
start_files_only=false
if [ -s "$probe/missing" ] && ! grep -qvE '^(S?crt1|crti|crtn|gcrt1|rcrt1)\.o$' "$probe/missing"; then
  start_files_only=true
fi
missing_list=$(tr "\n" " " <"$probe/missing" | sed "s/ $//")
rm -rf "$probe"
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

  # The file's own note, or the start files as its only cause.
  if ! readelf -n "$f" 2>/dev/null | grep -qE 'x86 feature: .*IBT.*SHSTK'; then
    if $start_files_only; then
      unmarked=$((unmarked + 1))
    else
      fail "$f" "no IBT and SHSTK note, and the C library's start files are not the cause (probe link: ${missing_list:-none lack it})"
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
if [ $status -eq 0 ]; then
  note="every one marked IBT and SHSTK safe in its ELF note"
  [ $unmarked -eq 0 ] || note="$unmarked of them without the IBT and SHSTK note, as the C library's start files ($missing_list) carry none"
  echo "check_hardening: $checked ELF files hardened, our code compiled with -fcf-protection; $note"
else
  echo "check_hardening: FAILED" >&2
fi
exit $status
