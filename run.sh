#!/usr/bin/env bash
# Installs what is missing, builds, lays out the installation and starts what exists.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${KORLAN_BUILD_DIR:-$here/build}
inst=$here/run/korlan
mkdir -p "$inst/bin" "$inst/cfg" "$inst/data" "$here/run/KorlanUser"
cp -a "$build"/bin/lib*.so* "$inst/bin/" 2>/dev/null || true
# The shipped default settings. cfg/.shipped records the checksum of each file as it was
# shipped: a copy still as shipped is replaced when the shipped file changes; a copy that
# differs from its record is the user's and is never touched, nor is one without a record.
# Settings the market generator wrote belong to its data and are recorded as "generated".
manifest=$inst/cfg/.shipped
touch "$manifest"
refreshed=() kept=()
recorded() { awk -v n="$1" '$2 == n { print $1 }' "$manifest"; }
record() {
  { awk -v n="$1" '$2 != n' "$manifest"; echo "$2 $1"; } > "$manifest.new"
  mv "$manifest.new" "$manifest"
}
# Market data made from a fixed seed, once: a run tree that has data keeps it.
if [ ! -f "$inst/cfg/mkinfo.cfg" ]; then
  "$build/bin/market_gen" --seed 1 --out "$inst" >/dev/null
  for f in "$here"/install/cfg/*; do
    [ -e "$inst/cfg/$(basename "$f")" ] && record "$(basename "$f")" generated
  done
fi
for f in "$here"/install/cfg/*; do
  name=$(basename "$f") target=$inst/cfg/$(basename "$f")
  shipped=$(sha256sum < "$f" | cut -d' ' -f1)
  if [ ! -e "$target" ]; then
    cp -p "$f" "$target" && record "$name" "$shipped"
    continue
  fi
  was=$(recorded "$name")
  [ "$was" = generated ] && continue
  current=$(sha256sum < "$target" | cut -d' ' -f1)
  if [ "$current" = "$shipped" ]; then
    [ "$was" = "$shipped" ] || record "$name" "$shipped"
  elif [ -n "$was" ] && [ "$current" = "$was" ]; then
    cp -p "$f" "$target" && record "$name" "$shipped" && refreshed+=("$name")
  else
    kept+=("$name")
  fi
done
# The default skin lies in the program folder (skin\<layout>\<number>\).
cp -a "$here/install/skin" "$inst/bin/"
# The login window's skin lies beside it (images\login\).
cp -a "$here/install/images" "$inst/bin/"
# The shipped system indicators: the build's store replaces an older one.
if [ -f "$build/cfg/QxIndexS.dat" ] && [ "$build/cfg/QxIndexS.dat" -nt "$inst/cfg/QxIndexS.dat" ]; then
  cp -p "$build/cfg/QxIndexS.dat" "$inst/cfg/QxIndexS.dat"
fi
echo "Built into $build/bin; installation laid out in $inst:"
echo "  bin/ the program folder, cfg/ the shipped default settings, data/ the market data folder"
echo "  (generated), and $here/run/KorlanUser the user folder."
[ ${#refreshed[@]} -eq 0 ] || echo "  Shipped settings refreshed: ${refreshed[*]}."
if [ ${#kept[@]} -gt 0 ]; then
  echo "  Not refreshed, as they differ from what was shipped (changed in the run tree, or there"
  echo "  before the record was kept; delete one to take the shipped copy): ${kept[*]}."
fi
if [ -x "$build/bin/KorlanClient" ]; then
  # The program folder is the executable's: it runs from bin/ of the installation.
  cp -p "$build/bin/KorlanClient" "$inst/bin/"
  echo "Starting $inst/bin/KorlanClient."
  cd "$inst/bin" && exec ./KorlanClient "$@"
fi
echo "Nothing was started: this build has no terminal program (KorlanClient) yet."
echo "build/bin/market_print $inst prints the loaded market set; ./test.sh runs every test."
