#!/usr/bin/env bash
# Configures (once) and builds everything into build/ with Ninja.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KORLAN_BUILD_DIR:-$here/build}
# CI's build turns warnings into errors; it configures every time so the switch always holds.
werror=()
[ "${CI:-}" = true ] && werror=(-DKORLAN_WERROR=ON)
if [ ! -f "$build/build.ninja" ] || [ ${#werror[@]} -gt 0 ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KORLAN_BUILD_TYPE:-RelWithDebInfo} "${werror[@]}"
fi
cmake --build "$build" -j "${KORLAN_JOBS:-$(nproc)}"
