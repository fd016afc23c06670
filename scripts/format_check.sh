#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says: clang-format --dry-run -Werror,
# each difference printed with its place. Exit status 0 when all are formatted, 1 when one differs.
#   scripts/format_check.sh                  every tracked .cpp and .h
#   scripts/format_check.sh FILE...          the files given, whole
#   scripts/format_check.sh --changed BASE   only the lines changed since the branch left BASE (a
#                                            commit or branch, e.g. main), in the working tree and
#                                            new files: a change without the lines it did not touch
# `clang-format -i FILE` mends a file; `git clang-format BASE` mends only the lines since BASE.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=${KORLAN_JOBS:-$(nproc)}
fail() {
  echo "format_check: the places above are not formatted ($1)" >&2
  exit 1
}
if [ "${1:-}" = "--changed" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --changed BASE" >&2; exit 2; }
  git rev-parse --verify --quiet "$2^{commit}" >/dev/null || { echo "format_check: no commit $2" >&2; exit 2; }
  # From where the branch left BASE, so that what BASE gained since is not counted as this change.
  base=$(git merge-base "$2" HEAD)
  status=0
  # One "file first:last ..." line for each changed file: the added lines of each hunk.
  while read -r file ranges; do
    [ -f "$file" ] || continue
    args=()
    for r in $ranges; do args+=("--lines=$r"); done
    clang-format --dry-run -Werror "${args[@]}" "$file" || status=1
  done < <(git diff -U0 --no-color --no-ext-diff --diff-filter=ACMR "$base" -- '*.cpp' '*.h' | awk '
    /^\+\+\+ / { if (f != "" && r != "") print f, r; f = substr($0, 7); r = ""; next }
    /^@@ / {
      split($3, p, ","); start = substr(p[1], 2); n = (p[2] == "") ? 1 : p[2]
      if (n > 0) r = r " " start ":" (start + n - 1)
    }
    END { if (f != "" && r != "") print f, r }'
    git ls-files --others --exclude-standard -- '*.cpp' '*.h' | awk '{ print $0, "1:" 2147483647 }')
  [ $status -eq 0 ] || fail "git add, then git clang-format $base mends them"
  exit 0
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- client platform tradelib tools bench siblings | grep -E '\.(cpp|h)$')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$jobs" clang-format --dry-run -Werror; then
  fail "clang-format -i FILE mends one"
fi
