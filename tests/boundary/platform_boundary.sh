#!/usr/bin/env bash
# The platform layer is the only code that knows it runs on Linux. This lists every use of a
# Linux interface in the system's own code outside platform/ and fails when there is one.
# Simulators and other programs in tools/, the tests, the fuzz targets' harnesses and the
# benchmark programs (which measure this very machine) may use them.
#   platform_boundary.sh [SOURCE_ROOT]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

# Each name, then what it finds.
checks=(
  "library loading"      '\bdl(open|sym|close|addr|error)\b|<dlfcn\.h>'
  "iconv"                '\biconv(_open|_close|_t)?\b|<iconv\.h>'
  "/proc/self"           '/proc/self'
  "xcb"                  '\bxcb_[A-Za-z0-9_]+\(|<xcb/'
  "raw file open/write"  '(^|[^A-Za-z0-9_.>:])(::)?(open|openat|creat|write|pwrite|writev|pwritev)\(|\b(fopen|freopen|fdopen)\(|\bofstream\b'
  "signal masks"         '\b(sigprocmask|pthread_sigmask)\b'
  "realpath"             '\brealpath\('
)

# The tree's code files, without build folders and without the parts that may know Linux.
files() {
  find . -type d \( -name .git -o -name 'build*' -o -path ./platform -o -path ./tools -o -path ./tests \
                   -o -path ./bench -o -path ./fuzz \) -prune -o \
         -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0
}

# Hits of the pattern in code, not in comments: a comment may tell an integrator to use dlopen.
# A line is taken without what follows "//", and a line that begins with "*" or "/*" is comment.
code_only() {
  local hit text
  while IFS= read -r hit; do
    text=${hit#*:*:}
    [[ "$text" =~ ^[[:space:]]*(\*|/\*) ]] && continue
    grep -qE -- "$1" <<<"${text%%//*}" && echo "$hit"
  done
}

mapfile -d '' list < <(files)
[ ${#list[@]} -gt 0 ] || { echo "platform boundary: no code files under $root"; exit 2; }
found=0
for ((i = 0; i < ${#checks[@]}; i += 2)); do
  name=${checks[i]}
  pattern=${checks[i + 1]}
  hits=$(grep -nHE -- "$pattern" "${list[@]}" 2>/dev/null | code_only "$pattern")
  if [ -n "$hits" ]; then
    echo "outside platform/: $name"
    echo "$hits" | sed 's/^/  /'
    found=1
  fi
done
if [ "$found" -ne 0 ]; then
  echo "These belong in platform/: give the system's code a platform function instead."
  exit 1
fi
echo "platform boundary: no Linux interface outside platform/, tools/, tests/ and bench/"
