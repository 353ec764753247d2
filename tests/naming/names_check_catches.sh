#!/usr/bin/env bash
# tools/check_names.sh with the tree's .clang-tidy, on one unit of a small tree: our own names
# against docs/style.md fail and are named, the historic spellings pass, a listed known name
# passes (and fails with QOV_NAMES_STRICT=1).
#   names_check_catches.sh SOURCE_ROOT
set -u
src=$(cd "$1" && pwd)
check="$src/tools/check_names.sh"
. "$(dirname "$0")/../support/cases.sh"

mkdir -p "$tmp/root/vouchterm/core" "$tmp/build"
cp "$src/.clang-tidy" "$tmp/root/"
cat >"$tmp/root/vouchterm/core/x.cpp" <<'UNIT'
namespace qov {
constexpr int BAD_CONSTANT = 2;
int bad_function() { return BAD_CONSTANT; }
class NewThing {
 public:
  int Count() const { return count; }
  int Sum() const {
    int Local_Sum = count;
    return Local_Sum;
  }

 private:
  int count = 0;
};

// What the payment network, a device, a caller or the historic code knows.
constexpr int kLimit = 3;
int gHostSocket = -1;
extern "C" int CARVIO_PinNormal(int port) { return port + kLimit; }
class CSignPadDialog {
 public:
  int QovPad_GetPin(int Sender) { return Sender + m_nResult; }
  int Panel1 = 0;
  int FProgramFolder = 0;
  int edTno = 0;

 private:
  int m_nResult = 0;
  int tidy_ = 0;
};
}  // namespace qov
UNIT
printf '[{"directory": "%s", "file": "vouchterm/core/x.cpp", "command": "c++ -std=c++17 -c vouchterm/core/x.cpp"}]\n' \
  "$tmp/root" >"$tmp/build/compile_commands.json"

ours=("constexpr variable 'BAD_CONSTANT'" "function 'bad_function'" "local variable 'Local_Sum'"
      "private member 'count'")
historic=(kLimit gHostSocket CARVIO_PinNormal QovPad_GetPin Sender Panel1 FProgramFolder edTno
          m_nResult tidy_ NewThing CSignPadDialog)

out=$(NAMES_JOBS=2 "$check" "$tmp/root" "$tmp/build" 2>&1)
[ $? -eq 1 ] || fail "the check passed names against the style: $out"
for name in "${ours[@]}"; do
  grep -qF "vouchterm/core/x.cpp: $name" <<<"$out" || fail "not caught: $name"
done
for name in "${historic[@]}"; do
  grep -qF "'$name'" <<<"$out" && fail "wrongly caught: $name"
done

# Listed as known, they pass; with the strict switch they fail again; one left off fails.
printf '# known\n' >"$tmp/root/.clang-tidy-known-names"
for name in "${ours[@]}"; do echo "vouchterm/core/x.cpp: $name" >>"$tmp/root/.clang-tidy-known-names"; done
out=$(NAMES_JOBS=2 "$check" "$tmp/root" "$tmp/build" 2>&1) || fail "known names refused: $out"
grep -qF "4 names known from before" <<<"$out" || fail "the known names were not told: $out"
QOV_NAMES_STRICT=1 NAMES_JOBS=2 "$check" "$tmp/root" "$tmp/build" >/dev/null 2>&1 &&
  fail "QOV_NAMES_STRICT=1 passed the known names"
sed -i '/Local_Sum/d' "$tmp/root/.clang-tidy-known-names"
out=$(NAMES_JOBS=2 "$check" "$tmp/root" "$tmp/build" 2>&1)
[ $? -eq 1 ] || fail "a name left off the known list passed"
grep -qF "x.cpp: local variable 'Local_Sum'" <<<"$out" || fail "the name left off was not named: $out"

# A unit that clang-tidy cannot read is no pass.
echo 'int broken(' >>"$tmp/root/vouchterm/core/x.cpp"
NAMES_JOBS=2 "$check" "$tmp/root" "$tmp/build" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a unit clang-tidy could not read passed"

[ "$failures" -eq 0 ] && echo "names check: all cases right"
exit $((failures > 0))
