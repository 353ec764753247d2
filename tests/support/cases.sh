# Sourced by the shell tests that try a checker on planted cases: a temporary folder removed at
# exit, and fail(), which prints a case that went wrong (after $fail_prefix) and counts it in
# $failures.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "${fail_prefix:-}$1"
  failures=$((failures + 1))
}
