#!/usr/bin/env bash
# The Debian packages made from a build folder, as a packager takes them up:
# - cpack -G DEB makes exactly qovdll, qovdll-dev and qov-terminal;
# - lintian --pedantic reports exactly the findings that docs/packaging.md explains, one by one
#   (an unexplained finding fails, and so does an explanation of one that no longer appears);
# - the split: the library needs no web engine, the header package only the library, every
#   package that shows Korean text depends on a Korean font; no maintainer scripts; the shop's
#   settings are a conffile;
# - every ELF file in them is hardened (check_hardening.sh);
# - a build without the tests configures without GoogleTest.
#   check_packages.sh SOURCE BUILD
set -uo pipefail
source_dir=$(cd "${1:?source folder}" && pwd)
build=$(cd "${2:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "check_packages: $*" >&2
  status=1
}

rm -f "$build"/*.deb
# With the umask of a normal user on Debian (0002), whose files must still get the modes a
# package wants.
if ! (umask 0002 && cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
  exit 1
fi
debs=()
for name in qovdll qovdll-dev qov-terminal; do
  deb=$(ls "$build/${name}"_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { fail "no package $name"; continue; }
  debs+=("$deb")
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
for deb in "${debs[@]}"; do
  pkg=$(field "$deb" Package)
  depends=$(field "$deb" Depends)
  maintainer=$(field "$deb" Maintainer)
  case "$maintainer" in *@localhost* | *@*.localdomain* | "") fail "$pkg: maintainer \"$maintainer\"" ;; esac
  dpkg-deb -e "$deb" "$work/control-$pkg"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control-$pkg/$script" ] || fail "$pkg has a $script script"
  done
  case "$pkg" in
    qovdll | qov-terminal)
      grep -qE '(^|, )fonts-nanum($|,| )' <<<"$depends" || fail "$pkg does not depend on fonts-nanum: $depends" ;;
  esac
  case "$pkg" in
    qovdll) ! grep -qi webengine <<<"$depends" || fail "qovdll depends on the web engine: $depends" ;;
    qovdll-dev) [ "$depends" = "qovdll (= $(field "$deb" Version))" ] || fail "qovdll-dev depends on: $depends" ;;
    qov-terminal)
      grep -qi webengine <<<"$depends" || fail "qov-terminal does not depend on the web engine: $depends"
      grep -qx /etc/qov/QOV_Demo.ini "$work/control-$pkg/conffiles" 2>/dev/null ||
        fail "qov-terminal: /etc/qov/QOV_Demo.ini is no conffile" ;;
  esac
  mkdir -p "$work/files/$pkg"
  dpkg-deb -x "$deb" "$work/files/$pkg"
done
"$here/check_hardening.sh" "$work/files" >"$work/hardening.log" || {
  cat "$work/hardening.log" >&2
  fail "ELF files in the packages without the hardening flags"
}
tail -1 "$work/hardening.log"

# The tests are the only part that needs GoogleTest.
if ! cmake -S "$source_dir" -B "$work/notests" -DQOV_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
       >"$work/notests.log" 2>&1; then
  cat "$work/notests.log" >&2
  fail "a build with -DQOV_BUILD_TESTS=OFF does not configure without GoogleTest"
fi

[ $status -eq 0 ] && echo "check_packages: passed"
exit $status
