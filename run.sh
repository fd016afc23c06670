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
echo "Built into $build/bin; installation laid out in $inst."
if [ -x "$build/bin/KorlanClient" ]; then
  cd "$inst/bin" && exec ./KorlanClient "$@"
fi
echo "The terminal window is not built yet: this build has the platform layer, the base library,"
echo "the packed date-times, the DES file cipher and the logger binding, all exercised by ./test.sh."
