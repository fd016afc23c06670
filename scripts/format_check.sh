#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says: clang-format --dry-run -Werror
# over every tracked .cpp and .h (or the files given), each difference printed with its place.
# Exit status 0 when all are formatted; 1 when a file differs. `clang-format -i FILE` mends a
# file; `git clang-format` mends only the lines a change touched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- client platform tradelib tools bench siblings | grep -E '\.(cpp|h)$')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "${KORLAN_JOBS:-$(nproc)}" clang-format --dry-run -Werror; then
  echo "format_check: the files above are not formatted (clang-format -i FILE mends one)" >&2
  exit 1
fi
