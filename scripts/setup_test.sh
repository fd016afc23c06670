#!/usr/bin/env bash
# What setup.sh takes for missing from the one package query: only a package the database has
# as installed, in any of its architectures, counts as there.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$(cd "$(dirname "$0")" && pwd)/setup.sh" "$work/tree/scripts/"
# The database: one line per known package and architecture; unknown names go to stderr and
# fail the query, as dpkg-query does.
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
shift 2
status=0
for p; do
  case "$p" in
    here) printf 'here\tinstall ok installed\n' ;;
    removed) printf 'removed\tdeinstall ok config-files\n' ;;
    twoarch) printf 'twoarch\tunknown ok not-installed\ntwoarch\tinstall ok installed\n' ;;
    *) echo "dpkg-query: no packages found matching $p" >&2; status=1 ;;
  esac
done
exit $status
FAKE
printf '#!/usr/bin/env bash\necho "$*" >> "%s/apt"\n' "$work" > "$work/bin/apt-get"
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*
run() { printf '%s\n' "$@" > "$work/tree/packages.txt"; rm -f "$work/apt"; PATH=$work/bin:$PATH "$work/tree/scripts/setup.sh" > /dev/null; }
failures=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}
run "# comment" "" here twoarch
check "all there: nothing installed" "" "$(cat "$work/apt" 2>/dev/null || true)"
run here removed unknown twoarch
check "the removed and the unknown are installed" "install -y -qq --no-install-recommends removed unknown" \
  "$(sed -n 2p "$work/apt")"
[ "$failures" -eq 0 ] && echo "setup: all passed"
exit "$failures"
