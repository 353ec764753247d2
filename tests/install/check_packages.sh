#!/usr/bin/env bash
# The Debian packages as the README tells a user to make them, taken up as a packager and a
# cashier program's packager would:
# - the README's own configure-and-build line and cpack line run as written, in the README's
#   folder (never build/, which ./run.sh test uses), and again in a second folder: both give
#   the same bytes, and exactly qovdll, qovdll-dev and qov-terminal;
# - lintian --pedantic reports exactly the findings that docs/packaging.md explains, one by one
#   (an unexplained finding fails, and so does an explanation of one that no longer appears);
# - the split: the library needs no web engine, the header package only the library, every
#   package that shows Korean text depends on a Korean font and Qt's Korean texts; no
#   maintainer scripts; the shop's settings are a conffile; the library's shlibs, symbols and
#   ldconfig trigger;
# - every ELF file in them is hardened (check_hardening.sh), the web module exports its entry
#   points alone;
# - a build without the tests configures without GoogleTest;
# - as root: the README's install command, a C program built against the installed packages
#   and packaged gets "qovdll (>= VERSION)" from dpkg-shlibdeps and runs without a run path,
#   then the README's remove and purge commands in that order leave nothing of the packages.
#   check_packages.sh SOURCE
set -uo pipefail
source_dir=$(cd "${1:?source folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
status=0
fail() {
  echo "check_packages: $*" >&2
  status=1
}
packages=(qovdll qovdll-dev qov-terminal)

# The README's fenced block that makes the packages, and its lines without their comments.
block=$(awk '/^```/ { if (block ~ /cpack -G DEB/) { print block; exit } block = ""; inside = !inside; next }
             inside { block = block $0 "\n" }' "$source_dir/README.md")
readme_line() { grep -E "$1" <<<"$block" | head -1 | sed -E 's/[[:space:]]+# .*$//'; }
configure=$(readme_line '^cmake -S ')
package=$(readme_line 'cpack -G DEB')
install=$(readme_line '^apt-get install \./')
folder=$(sed -nE 's/.*-B ([^ ]+).*/\1/p' <<<"$configure")
if [ -z "$configure" ] || [ -z "$package" ] || [ -z "$install" ] || [ -z "$folder" ]; then
  echo "check_packages: README.md has no block with the cmake, cpack and apt-get install lines" >&2
  exit 1
fi
# ./run.sh test builds in build/: the README's install and package steps stay out of it.
for line in "$configure" "$package" "$install"; do
  if grep -qE '(^|[ (./])build(/|[ )]|$)' <<<"$line"; then
    fail "the README's line \"$line\" uses build/, the folder of ./run.sh test"
  fi
done
# Which this check must not touch either.
[ $status -eq 0 ] || exit 1

# Runs the README's configure-and-build and package lines in FOLDER instead of the README's.
make_packages() {
  local into=$1 log=$2
  local c=${configure//"$folder"/$into} p=${package//"$folder"/$into}
  echo "check_packages: $c && $p"
  # With the umask of a normal user on Debian (0002), whose files must still get the modes a
  # package wants.
  if ! (cd "$source_dir" && umask 0002 && rm -f "$into"/*.deb && bash -ec "$c" && bash -ec "$p") >"$log" 2>&1; then
    tail -40 "$log" >&2
    return 1
  fi
}
# The second folder lies beside the first, at the same depth under the source, as a compiler
# cache that turns paths under a base folder into relative ones would see it.
build=$source_dir/$folder
again=$source_dir/$folder-again
make_packages "$folder" "$work/build.log" || { fail "the README's package lines failed in $folder"; exit 1; }
make_packages "$folder-again" "$work/again.log" || { fail "the README's package lines failed in $again"; exit 1; }

debs=()
for name in "${packages[@]}"; do
  deb=$(ls "$build/${name}"_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { fail "no package $name"; continue; }
  debs+=("$deb")
  if cmp "$deb" "$again/$(basename "$deb")"; then
    echo "check_packages: $(basename "$deb") is the same in two builds"
  else
    fail "$(basename "$deb") differs between two builds of one tree ($build, $again)"
  fi
done
[ "$(ls "$build"/*.deb | wc -l)" -eq 3 ] || fail "cpack made other packages: $(ls "$build"/*.deb)"
[ ${#debs[@]} -eq 3 ] || exit 1

# lintian's findings as "SEVERITY package tag", against the table of docs/packaging.md.
lintian --pedantic --display-info --display-experimental "${debs[@]}" 2>/dev/null |
  sed -nE 's/^([EWIPX]): ([^:]+): ([^ ]+).*/\1 \2 \3/p' | sort -u >"$work/found"
sed -nE 's/^\| *([EWIPX]) *\| *`?([a-z0-9.+-]+)`? *\| *`?([a-z0-9.+-]+)`? *\|.*/\1 \2 \3/p' \
  "$source_dir/docs/packaging.md" | sort -u >"$work/explained"
unexplained=$(comm -23 "$work/found" "$work/explained")
stale=$(comm -13 "$work/found" "$work/explained")
[ -z "$unexplained" ] || fail "lintian findings that docs/packaging.md does not explain:
$unexplained"
[ -z "$stale" ] || fail "docs/packaging.md explains findings that lintian no longer reports:
$stale"
[ -n "$unexplained$stale" ] ||
  echo "check_packages: lintian: $(wc -l <"$work/found") kinds of finding, all explained in docs/packaging.md"

field() { dpkg-deb -f "$1" "$2"; }
depends_on() { grep -qE "(^|, )$2( \\(|,|$)" <<<"$1"; }
version=$(field "${debs[0]}" Version)
for deb in "${debs[@]}"; do
  pkg=$(field "$deb" Package)
  depends=$(field "$deb" Depends)
  maintainer=$(field "$deb" Maintainer)
  case "$maintainer" in *@localhost* | *@*.localdomain* | "") fail "$pkg: maintainer \"$maintainer\"" ;; esac
  dpkg-deb -e "$deb" "$work/control-$pkg"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control-$pkg/$script" ] || fail "$pkg has a $script script"
  done
  # The pad dialog and the programs show Korean texts: a font for them, and Qt's own in Korean.
  case "$pkg" in
    qovdll | qov-terminal)
      for needed in fonts-nanum qt6-translations-l10n; do
        depends_on "$depends" "$needed" || fail "$pkg does not depend on $needed: $depends"
      done ;;
  esac
  case "$pkg" in
    qovdll)
      ! grep -qi webengine <<<"$depends" || fail "qovdll depends on the web engine: $depends"
      [ "$(cat "$work/control-$pkg/triggers" 2>/dev/null)" = "activate-noawait ldconfig" ] ||
        fail "qovdll has no ldconfig trigger"
      grep -qE '^QOVDLL [0-9]+ qovdll \(>= [0-9.]+\)$' "$work/control-$pkg/shlibs" 2>/dev/null ||
        fail "qovdll's shlibs file: $(cat "$work/control-$pkg/shlibs" 2>&1)"
      # The symbols file names the 17 exports of QOVDLL.def, nothing more.
      sed -nE 's/^ ([A-Za-z0-9_]+)@Base .*/\1/p' "$work/control-$pkg/symbols" 2>/dev/null | sort >"$work/symbols"
      awk '/^[[:space:]]*;/ {next} /@[0-9]+/ {print $1}' "$source_dir/qovdll/QOVDLL.def" | sort >"$work/def"
      diff -u "$work/def" "$work/symbols" >&2 || fail "qovdll's symbols file differs from QOVDLL.def" ;;
    qovdll-dev) [ "$depends" = "qovdll (= $version)" ] || fail "qovdll-dev depends on: $depends" ;;
    qov-terminal)
      grep -qi webengine <<<"$depends" || fail "qov-terminal does not depend on the web engine: $depends"
      grep -qx /etc/qov/QOV_Demo.ini "$work/control-$pkg/conffiles" 2>/dev/null ||
        fail "qov-terminal: /etc/qov/QOV_Demo.ini is no conffile" ;;
  esac
  mkdir -p "$work/files/$pkg"
  dpkg-deb -x "$deb" "$work/files/$pkg"
done
# The changelog's entry: the project's version, and the packages' time (SOURCE_DATE_EPOCH, else
# the last commit's).
changelog=$(zcat "$work/files/qovdll/usr/share/doc/qovdll/changelog.gz")
project=$(sed -nE 's/^project\(qov VERSION ([0-9.]+) .*/\1/p' "$source_dir/CMakeLists.txt")
[ "$version" = "$project" ] || fail "the packages' version $version is not the project's $project"
[ "$(head -1 <<<"$changelog")" = "qov ($project) unstable; urgency=medium" ] ||
  fail "the changelog's entry is \"$(head -1 <<<"$changelog")\" for version $project"
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null)}
if [ -n "$epoch" ]; then
  signed=$(sed -nE 's/^ -- .*  (.*)$/\1/p' <<<"$changelog" | head -1)
  [ "$signed" = "$(date -u -R -d "@$epoch")" ] ||
    fail "the changelog's date \"$signed\" is not the packages' time $(date -u -R -d "@$epoch")"
fi

"$here/check_hardening.sh" "$work/files" >"$work/hardening.log" || {
  cat "$work/hardening.log" >&2
  fail "ELF files in the packages without the hardening flags"
}
tail -1 "$work/hardening.log"
"$here/check_web_exports.sh" "$source_dir/vouchterm/web/WebPage.h" \
  "$work/files/qov-terminal/usr/lib/qov/vouchterm_web.so" || fail "the packaged web module exports more than its entry points"

# The tests are the only part that needs GoogleTest.
if ! cmake -S "$source_dir" -B "$work/notests" -DQOV_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
       >"$work/notests.log" 2>&1; then
  cat "$work/notests.log" >&2
  fail "a build with -DQOV_BUILD_TESTS=OFF does not configure without GoogleTest"
fi

# The README's install, remove and purge commands as a user gives them, in that order. They
# change the machine's packages, so they run only as root and only where none of the three is
# installed; the purge at the end, also after a failure, leaves the machine as it was.
installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -qv '^un'; }
purge_at_exit=0
cleanup() {
  if [ $purge_at_exit = 1 ]; then
    # dpkg, not apt: apt no longer knows a package from a file once it is removed.
    dpkg --purge "${packages[@]}" >/dev/null 2>&1 </dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$(id -u)" -ne 0 ]; then
  fail "the install, consumer and purge step installs packages and needs root (CI runs as root)"
else
  for pkg in "${packages[@]}"; do
    if installed "$pkg"; then
      fail "$pkg is installed already: remove and purge it before this check"
      already=1
    fi
  done
fi
removal=$(awk '/^```/ { if (block ~ /apt-get purge/) { print block; exit } block = ""; inside = !inside; next }
               inside { block = block $0 "\n" }' "$source_dir/README.md")
# Its lines: the remove, the purge after it, and the purge instead of both.
remove=$(grep -E '^apt-get remove ' <<<"$removal" | head -1 | sed -E 's/[[:space:]]+# .*$//')
purge=$(grep -E '^apt-get purge ' <<<"$removal" | sed -n 1p | sed -E 's/[[:space:]]+# .*$//')
purge_all=$(grep -E '^apt-get purge ' <<<"$removal" | sed -n 2p | sed -E 's/[[:space:]]+# .*$//')
[ -n "$remove" ] && [ -n "$purge" ] && [ -n "$purge_all" ] ||
  fail "README.md has no block with the apt-get remove line and the two purge lines"

# A README line as the user runs it, answering apt's question with yes.
echo 'APT::Get::Assume-Yes "true";' >"$work/apt.conf"
as_user() {
  echo "check_packages: $1"
  (cd "$source_dir" && APT_CONFIG=$work/apt.conf DEBIAN_FRONTEND=noninteractive bash -ec "$1") \
    >"$work/apt.log" 2>&1 </dev/null || { cat "$work/apt.log" >&2; return 1; }
}
if [ "$(id -u)" -eq 0 ] && [ -z "${already:-}" ]; then
  purge_at_exit=1
  as_user "$install" || fail "the README's install command failed"
  for pkg in "${packages[@]}"; do
    installed "$pkg" || fail "$pkg is not installed after the README's install command"
  done

  # A cashier program's package: built with pkg-config against the installed packages, its
  # Depends from dpkg-shlibdeps as a package build makes them.
  tree=$work/consumer
  mkdir -p "$tree/debian/qov-consumer/DEBIAN" "$tree/debian/qov-consumer/usr/bin" "$work/home"
  printf 'Source: qov-consumer\nMaintainer: %s\n\nPackage: qov-consumer\nArchitecture: any\nDepends: ${shlibs:Depends}\nDescription: cashier program linked against QOVDLL\n A test.\n' \
    "$(field "${debs[0]}" Maintainer)" >"$tree/debian/control"
  printf 'qov-consumer (1.0) unstable; urgency=medium\n\n  * Test.\n\n -- %s  %s\n' \
    "$(field "${debs[0]}" Maintainer)" "$(date -R)" >"$tree/debian/changelog"
  program=$tree/debian/qov-consumer/usr/bin/qov-consumer
  flags=$(pkg-config --cflags --libs qovdll)
  case "$flags" in *rpath*) fail "pkg-config gives a run path for the packages' library: $flags" ;; esac
  if cc -std=c99 -pedantic-errors -Wall -Werror "$source_dir/tests/header/test_header_c99.c" $flags -o "$program" \
       >"$work/cc.log" 2>&1 &&
     (cd "$tree" && dpkg-shlibdeps -Tdebian/qov-consumer.substvars debian/qov-consumer/usr/bin/qov-consumer &&
        dpkg-gencontrol -pqov-consumer -Pdebian/qov-consumer -Tdebian/qov-consumer.substvars &&
        dpkg-deb --root-owner-group --build debian/qov-consumer "$work/qov-consumer.deb") >"$work/consumer.log" 2>&1; then
    consumer_depends=$(dpkg-deb -f "$work/qov-consumer.deb" Depends)
    echo "check_packages: the cashier program's package: Depends: $consumer_depends"
    abi=$(sed -nE 's/^QOVDLL [0-9]+ qovdll \(>= ([0-9.]+)\)$/\1/p' "$work/control-qovdll/shlibs")
    grep -qE "(^|, )qovdll \\(>= ${abi//./\\.}\\)(,|$)" <<<"$consumer_depends" ||
      fail "the cashier program's package does not depend on qovdll (>= $abi): $consumer_depends"
    ! readelf -d "$program" | grep -qE 'RPATH|RUNPATH' || fail "the cashier program has a run path"
    (cd "$work" && HOME=$work/home "$program") >"$work/run.log" 2>&1 && grep -q 'all checks passed' "$work/run.log" ||
      { cat "$work/run.log" >&2; fail "the cashier program does not run against the installed library"; }
  else
    cat "$work/cc.log" "$work/consumer.log" >&2
    fail "the cashier program did not build or package against the installed packages"
  fi

  # Every file of the packages, for what stays after a remove and after a purge.
  for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' |
    sort -u >"$work/shipped"
  left() { while read -r f; do [ ! -e "$f" ] && [ ! -L "$f" ] || echo "$f"; done <"$work/shipped"; }
  if as_user "$remove"; then
    # The conffile alone stays: the shop's settings.
    [ "$(left)" = /etc/qov/QOV_Demo.ini ] || fail "after the README's remove command these are left: $(left | tr '\n' ' ')"
  else
    fail "the README's remove command failed"
  fi
  # Nothing of the packages is left, and dpkg knows none of them.
  purged() {
    for pkg in "${packages[@]}"; do
      ! installed "$pkg" || fail "$pkg is still known to dpkg after the README's \"$1\""
    done
    [ "$(left)" = "" ] || fail "files left after the README's \"$1\": $(left | tr '\n' ' ')"
    [ ! -e /etc/qov ] || fail "/etc/qov is left after the README's \"$1\": $(ls -A /etc/qov)"
    [ ! -e /usr/lib/qov ] || fail "/usr/lib/qov is left after the README's \"$1\""
  }
  if as_user "$purge"; then purged "$purge"; else fail "the README's \"$purge\" after its remove failed"; fi
  # Installed again, the purge instead of both.
  if as_user "$install" && as_user "$purge_all"; then
    purged "$purge_all"
  else
    fail "the README's install and then \"$purge_all\" failed"
  fi
fi

[ $status -eq 0 ] && echo "check_packages: passed"
exit $status
