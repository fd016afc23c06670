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
# Market data made from a fixed seed, once: a run tree that has data keeps it.
if [ ! -f "$inst/cfg/mkinfo.cfg" ]; then
  "$build/bin/market_gen" --seed 1 --out "$inst" >/dev/null
fi
# The shipped default settings; files already there (the user's run tree) are left alone.
for f in "$here"/install/cfg/*; do
  [ -e "$inst/cfg/$(basename "$f")" ] || cp -p "$f" "$inst/cfg/"
done
# The shipped system indicators: the build's store replaces an older one.
if [ -f "$build/cfg/QxIndexS.dat" ] && [ "$build/cfg/QxIndexS.dat" -nt "$inst/cfg/QxIndexS.dat" ]; then
  cp -p "$build/cfg/QxIndexS.dat" "$inst/cfg/QxIndexS.dat"
fi
echo "Built into $build/bin; installation laid out in $inst:"
echo "  bin/ the program folder, cfg/ the shipped default settings (missing ones copied from"
echo "  install/cfg), data/ the market data folder (generated), and $here/run/KorlanUser the"
echo "  user folder. build/bin/market_print $inst prints the loaded market set."
if [ -x "$build/bin/KorlanClient" ]; then
  cd "$inst/bin" && exec ./KorlanClient "$@"
fi
echo "The terminal window is not built yet: this build has the platform layer, the base library,"
echo "the packed date-times, the DES file cipher, the logger binding, the settings store and the"
echo "start-up environment, all exercised by ./test.sh."
