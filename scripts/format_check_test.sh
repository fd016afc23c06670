#!/usr/bin/env bash
# What format_check.sh reports, in a repository of its own with the project's .clang-format: a
# long line planted in a change fails --changed with its place; lines the change did not touch
# are not its business, and a whole-file check still sees them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/client"
cp "$here/scripts/format_check.sh" "$work/scripts/"
cp "$here/.clang-format" "$work/"
cd "$work"
git init -q -b main . && git config user.email t@t && git config user.name t
printf 'int Formatted(int a) { return a + 1; }\n' > client/good.cpp
# Written before the layout was chosen: the check of a change must not blame it on the change.
printf 'int  OldSpacing(int a)  { return a; }\n\nint Next() { return 0; }\n' > client/old.cpp
git add -A && git commit -qm base
git checkout -qb work
failures=0
check() {  # what, expected status, expected text in the output (or "" for none), command...
  local what=$1 want=$2 text=$3 out status=0
  shift 3
  out=$("$@" 2>&1) || status=$?
  if [ "$status" != "$want" ]; then
    echo "FAILED: $what: exit $status, expected $want"; echo "$out"; failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED: $what: no [$text] in"; echo "$out"; failures=$((failures + 1))
  fi
}
check "nothing changed" 0 "" scripts/format_check.sh --changed main
printf 'int Planted(int aaaaaaaaaaaaaaaaaaaaaa, int bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, int cccccccccccccccccc) { return 0; }\n' >> client/good.cpp
check "a long line in the working tree" 1 "client/good.cpp:2:" scripts/format_check.sh --changed main
git commit -qam planted
check "the same line committed" 1 "client/good.cpp:2:" scripts/format_check.sh --changed main
git revert --no-edit HEAD >/dev/null
# main formats the old file after the branch left it: the branch still has the old line, which
# is not its change.
git checkout -q main && clang-format -i client/old.cpp && git commit -qam "main formats" && git checkout -q work
check "against a base that moved on" 0 "" scripts/format_check.sh --changed main
sed -i 's/return 0;/return 1;/' client/old.cpp
check "a touched line beside an old one" 0 "" scripts/format_check.sh --changed main
check "the old line in a whole-file check" 1 "client/old.cpp:1:" scripts/format_check.sh client/old.cpp
printf 'int  Fresh;\n' > client/fresh.cpp
check "a new file not yet added" 1 "client/fresh.cpp:1:" scripts/format_check.sh --changed main
check "no such base" 2 "no commit" scripts/format_check.sh --changed nowhere
[ "$failures" -eq 0 ] && echo "format_check: all passed"
exit "$failures"
