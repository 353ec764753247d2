#!/usr/bin/env bash
# The platform layer is the only code that knows it runs on Linux, and Qt stays out of the
# library's link and device code and of every core/ folder. Two nets over the system's own code
# outside platform/:
#  1. each folder has a list of the headers it may include in angle brackets (the C++ standard
#     library everywhere, Qt's where Qt is allowed); any other is reported with its file and
#     line, and so is a quoted include that names no file of the tree (the compiler would find a
#     system header by it);
#  2. calls of Linux and POSIX interfaces, and of the C library's GNU extensions, that a header
#     of the allowed list still lets through;
#  3. includes of the tree's own headers that run against the direction of dependence which
#     docs/architecture.md gives (platform/ included: it includes nothing of the system).
# Simulators and other programs in tools/, the tests, the fuzz targets' harnesses and the
# benchmark programs (which measure this very machine) may use them.
#   platform_boundary.sh [SOURCE_ROOT]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

# --- 1. the headers each folder may include ---------------------------------------------------

# The C++17 standard library, without the doors it opens to signals and to changing the file
# system (<csignal>, <filesystem>), which are the platform layer's; the C library comes through
# its <cNAME> headers.
std_headers=(
  algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  ciso646 climits clocale cmath codecvt complex condition_variable csetjmp cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator limits list locale map memory memory_resource mutex new numeric optional ostream
  queue random ratio regex scoped_allocator set shared_mutex sstream stack stdexcept streambuf
  string string_view system_error thread tuple type_traits typeindex typeinfo unordered_map
  unordered_set utility valarray variant vector
)
declare -A is_std
for h in "${std_headers[@]}"; do is_std[$h]=1; done
# Qt's class headers, alone (<QWidget>) or under their module (<QtWidgets/QWidget>).
qt_header='^(Qt[A-Za-z0-9]+/)?Q[A-Za-z0-9_]*$'

# Each folder and what it may include; a folder not named here has its parent's list, and a
# core/ folder at any depth has the standard library alone.
declare -A folder_rule=(
  [.]="std"
  [qovdll]="std"
  [qovdll/pad/qt]="std qt"
  [vouchterm]="std qt"
  [vouchterm/core]="std"
  [desktop]="std qt"
  [desktop/core]="std"
)

# The rule of a folder (a path relative to the root, "." for the root itself).
rule_of() {
  local dir=$1
  [[ "/$dir/" == */core/* ]] && { rule=std; return; }
  while [ -z "${folder_rule[$dir]+x}" ]; do
    [[ "$dir" == */* ]] && dir=${dir%/*} || dir=.
  done
  rule=${folder_rule[$dir]}
}

allowed() {
  local header=$1 rule=$2
  [ -n "${is_std[$header]+x}" ] && [[ " $rule " == *" std "* ]] && return 0
  [[ "$header" =~ $qt_header ]] && [[ " $rule " == *" qt "* ]] && return 0
  return 1
}

# The include lines of the files ("FILE:LINE:TEXT"), each reported as "FILE:LINE: ..." when its
# folder may not include that header.
check_includes() {
  local hit file rel dir line text header rule
  while IFS= read -r hit; do
    file=${hit%%:*}
    text=${hit#*:}
    line=${text%%:*}
    text=${text#*:}
    rel=${file#./}
    [[ "$rel" == */* ]] && dir=${rel%/*} || dir=.
    rule_of "$dir"
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
      header=${BASH_REMATCH[1]}
      allowed "$header" "$rule" ||
        echo "$file:$line: <$header> is not among the headers $dir/ may include (${rule// / and })"
    elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
      header=${BASH_REMATCH[1]}
      # Qt's generated units are the build's, not the tree's.
      [[ "$header" == *.moc || "$header" == moc_* || "$header" == ui_* ]] && continue
      [ -f "$dir/$header" ] || [ -f "$header" ] ||
        echo "$file:$line: \"$header\" is no file of the tree: the compiler would take a system header"
    fi
  done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include' "$@")
}

# --- 2. calls of Linux and POSIX interfaces ----------------------------------------------------

# POSIX and Linux functions called in the global namespace ("::name("): a header of the list
# above may still declare them.
posix_calls='access|accept4?|alarm|bind|chdir|chmod|chown|clock_gettime|close|closedir|connect|dup[23]?|epoll_[a-z_]+|eventfd|exec[lv]p?e?|fchmod|fcntl|flock|fork|fstat|fsync|ftruncate|getaddrinfo|getcwd|getegid|geteuid|getgid|gethostname|getpgid|getpid|getppid|getpwnam|getpwuid|getsid|getsockopt|gettimeofday|getuid|gmtime_r|inet_ntop|inet_pton|inotify_[a-z_]+|ioctl|isatty|kill|link|listen|localtime_r|lseek|lstat|mkdir|mkfifo|mkstemp|mmap|munmap|nanosleep|opendir|openpty|pause|pipe2?|poll|posix_spawnp?|ppoll|pread|putenv|raise|read|readdir|readlink|readv|recv|recvfrom|recvmsg|rename|rmdir|sched_yield|select|send|sendmsg|sendto|setegid|setenv|seteuid|setgid|setresuid|setsid|setsockopt|setuid|shutdown|sigaction|signal|sleep|socket|stat|symlink|sysconf|syslog|tcdrain|tcflush|tcgetattr|tcsetattr|truncate|umask|uname|unlink|unsetenv|usleep|vfork|waitpid'
# Of those, the ones no class of ours or Qt's has as a member, caught without "::" as well.
bare_calls='fork|vfork|exec[lv]p?e?|waitpid|getpid|getppid|getuid|geteuid|getgid|getegid|setuid|seteuid|setgid|setegid|setresuid|setsid'

# The GNU C library's own extensions (besides every "_np" function), which no other C library
# need have: the platform layer may use them behind a portable function of ours.
gnu_calls='get_current_dir_name|canonicalize_file_name|secure_getenv|strchrnul|mempcpy|wmempcpy|rawmemchr|memrchr|memmem|asprintf|vasprintf|strcasestr|strverscmp|euidaccess|eaccess|error_at_line|program_invocation_name|program_invocation_short_name|sigabbrev_np|tdestroy|fopencookie|open_memstream|getauxval|gettid|pthread_getattr_np'

# Each name, then what it finds.
checks=(
  "library loading"      '\bdl(open|sym|close|addr|error)\b|<dlfcn\.h>'
  "iconv"                '\biconv(_open|_close|_t)?\b|<iconv\.h>'
  "/proc/self"           '/proc/self'
  "xcb"                  '\bxcb_[A-Za-z0-9_]+\(|<xcb/'
  "raw file open/write"  '(^|[^A-Za-z0-9_.>:])(::)?(open|openat|creat|write|pwrite|writev|pwritev)\(|\b(fopen|freopen|fdopen)\(|\bofstream\b'
  "signal masks"         '\b(sigprocmask|pthread_sigmask)\b'
  "realpath"             '\brealpath\('
  "POSIX calls"          "(^|[^A-Za-z0-9_:])::($posix_calls)\(|(^|[^A-Za-z0-9_.>:])($bare_calls)\("
  "glibc extensions"     "(^|[^A-Za-z0-9_.>:])(::)?([A-Za-z0-9_]+_np|$gnu_calls)\\("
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

hits=$(check_includes "${list[@]}")
if [ -n "$hits" ]; then
  echo "outside platform/: headers the folder may not include"
  echo "$hits" | sed 's/^/  /'
  found=1
fi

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
fi

# --- 3. the direction of dependence ------------------------------------------------------------

# The table between the "directions" marks of docs/architecture.md: a folder, then the folders
# whose headers it may include besides its own. The rules are this tree's, also when the check
# runs over a copy of it.
doc="$(cd "$(dirname "$0")/../.." && pwd)/docs/architecture.md"
declare -A may_include=()
while IFS= read -r row; do
  [[ "$row" =~ ^\|[[:space:]]*\`([^\`]*)/\`[[:space:]]*\|(.*)\|[[:space:]]*$ ]] || continue
  folder=${BASH_REMATCH[1]}
  list=$(grep -oE '`[^`]*/`' <<<"${BASH_REMATCH[2]}" | tr -d '`' | sed 's#/$##' | tr '\n' ' ')
  may_include[$folder]=" $folder $list"
done < <(sed -n '/<!-- directions/,/<!-- end of directions -->/p' "$doc")
if [ ${#may_include[@]} -eq 0 ]; then
  echo "platform boundary: no table of directions in $doc"
  exit 2
fi

# The row of a folder: its own, or its nearest parent's; empty when none has one.
row_of() {
  local dir=$1
  while [ -z "${may_include[$dir]+x}" ]; do
    [[ "$dir" == */* ]] || { row_dir=""; return; }
    dir=${dir%/*}
  done
  row_dir=$dir
}

direction_hits() {
  local hit file rel dir line text header target
  while IFS= read -r hit; do
    file=${hit%%:*}
    text=${hit#*:}
    line=${text%%:*}
    text=${text#*:}
    [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]] || continue
    header=${BASH_REMATCH[1]}
    rel=${file#./}
    [[ "$rel" == */* ]] && dir=${rel%/*} || dir=.
    if [ -f "$dir/$header" ]; then
      target=$dir/$header
    elif [ -f "$header" ]; then
      target=$header
    else
      continue  # named by the include net above
    fi
    target=$(realpath -m --relative-to=. "$target")
    [[ "$target" == */* ]] && target=${target%/*} || target=.
    [ "$target" = "$dir" ] && continue
    row_of "$dir"
    if [ -z "$row_dir" ]; then
      echo "$file:$line: $dir/ has no row in docs/architecture.md's directions, so it may include nothing of the tree (\"$header\")"
    elif [[ "${may_include[$row_dir]}" != *" $target "* ]]; then
      echo "$file:$line: $dir/ may not include $target/ (\"$header\"): docs/architecture.md gives $row_dir/ only${may_include[$row_dir]}"
    fi
  done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$@")
}

mapfile -d '' own < <(find . -type d \( -name .git -o -name 'build*' -o -path ./tools -o -path ./tests \
                                      -o -path ./bench -o -path ./fuzz \) -prune -o \
                      -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0)
hits=$( [ ${#own[@]} -gt 0 ] && direction_hits "${own[@]}")
if [ -n "$hits" ]; then
  echo "includes against the direction of dependence"
  echo "$hits" | sed 's/^/  /'
  found=1
fi
[ "$found" -ne 0 ] && exit 1
echo "platform boundary: no Linux interface outside platform/, tools/, tests/ and bench/;" \
     "each folder includes only the headers it may, in the direction docs/architecture.md gives"
