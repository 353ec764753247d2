#!/usr/bin/env bash
# docs/architecture.md names every folder of the tree (as `folder/`), so that the page drawing
# the whole stays true as folders come and go. The seed folders under fuzz/corpus/ are data and
# are named by their parent.
#   architecture_doc.sh [SOURCE_ROOT]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2
doc=docs/architecture.md
[ -f "$doc" ] || { echo "architecture: no $doc"; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  folders=$(git ls-files --cached --others --exclude-standard | xargs -r -n1 dirname | sort -u)
else
  folders=$(find . -type d \( -name .git -o -name 'build*' \) -prune -o -type f -print |
            xargs -r -n1 dirname | sed 's#^\./##' | sort -u)
fi
[ -n "$folders" ] || { echo "architecture: no files under $root"; exit 2; }

missing=0
while IFS= read -r folder; do
  [ "$folder" = "." ] && continue
  [[ "$folder" == fuzz/corpus/* ]] && continue
  if ! grep -qF "\`$folder/\`" "$doc"; then
    echo "architecture: $doc does not name the folder \`$folder/\`"
    missing=1
  fi
done <<<"$folders"
[ "$missing" -eq 0 ] && echo "architecture: $doc names every folder of the tree"
exit $missing
