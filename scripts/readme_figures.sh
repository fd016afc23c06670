#!/usr/bin/env bash
# Measures the figures the README gives, each printed with the load average it was taken at:
#   scripts/readme_figures.sh            the disk the build, the run tree, the checkout and the
#                                        packages take, and the objects the build compiles
#   scripts/readme_figures.sh --builds   also a cold build (nothing from the compiler cache) and a
#                                        warm one (all from it), each in a fresh folder
#   scripts/readme_figures.sh --login    also the time from ./run.sh to the login window, with
#                                        the build and run/ up to date (Xvfb on a free display)
# KORLAN_BUILD_DIR is the build measured (default build/); KORLAN_JOBS the builds' jobs (default
# every core); KORLAN_FIGURES_TARGET what the builds build (default all; one program's build is a
# sample of the objects' costs on a machine too busy for the whole); KORLAN_FIGURES_DISPLAY the
# first X display tried (default 99) and KORLAN_FIGURES_XAUTH the key file written for it
# (default a temporary one). The fresh folders are removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KORLAN_BUILD_DIR:-$here/build}
jobs=${KORLAN_JOBS:-$(nproc)}
target=${KORLAN_FIGURES_TARGET:-all}
builds=false login=false
for a in "$@"; do
  case "$a" in
    --builds) builds=true ;;
    --login) login=true ;;
    *) echo "usage: $0 [--builds] [--login]" >&2; exit 2 ;;
  esac
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
mb() { echo "$(( ($1 + 524288) / 1048576 )) MB"; }
size_of() { du -sb "$1" 2>/dev/null | cut -f1; }

echo "cores $(nproc), load $(load)"
[ -f "$build/build.ninja" ] || { echo "no build in $build: run scripts/build.sh first" >&2; exit 1; }
echo "build/: $(mb "$(size_of "$build")"), $(find "$build" -name '*.o' | wc -l) objects compiled" \
     "of $(ninja -C "$build" -t commands all | grep -c -- ' -c ') in the build"
[ -d "$here/run" ] && echo "run/: $(mb "$(size_of "$here/run")")"
echo "checkout (tracked files): $(mb "$(cd "$here" && git ls-files -z | du -cb --files0-from=- | tail -1 | cut -f1)")"
# The packages of packages.txt and all they pull in, as installed here: what a machine without any
# of them takes at most.
mapfile -t wanted < <(sed -e 's/#.*//' -e '/^\s*$/d' "$here/packages.txt" | awk '{print $1}')
mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${wanted[@]}" 2>/dev/null | grep -v '^ ' | grep -v '^<' | sort -u)
kb=$( { dpkg-query -W -f='${db:Status-Status} ${Installed-Size}\n' "${closure[@]}" 2>/dev/null || true; } |
     awk '$1 == "installed" {s += $2} END {print s + 0}')
echo "packages: ${#wanted[@]} named, ${#closure[@]} with what they pull in, $(mb $((kb * 1024))) installed"

# build_into DIR [cmake arguments]: configures and builds a fresh folder, and prints the wall time
# and the CPU time of the compiles.
build_into() {
  local dir=$1 start end cpu
  shift
  rm -rf "$dir"
  start=$(date +%s.%N)
  # shellcheck disable=SC2016 # the inner script expands its own arguments
  if ! /usr/bin/time -o "$dir.cpu" -f '%U %S' bash -c 'cmake -S "$0" -B "$1" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:4}" && cmake --build "$1" -j "$2" --target "$3"' \
      "$here" "$dir" "$jobs" "$target" "$@" >"$dir.log" 2>&1; then
    tail -20 "$dir.log" >&2
    echo "the build in $dir failed" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  cpu=$(tail -1 "$dir.cpu")
  awk -v s="$start" -v e="$end" -v c="$cpu" -v n="$(find "$dir" -name '*.o' | wc -l)" 'BEGIN {
    split(c, t, " "); printf "%d objects, %.0f s (%d min %02d s), CPU %.0f s, %.2f s of CPU an object",
    n, e - s, (e - s) / 60, (e - s) % 60, t[1] + t[2], (t[1] + t[2]) / n }'
}

if $builds; then
  fresh=$(mktemp -d "${TMPDIR:-/tmp}/korlan-figures-XXXXXX")
  trap 'rm -rf "$fresh"' EXIT
  # Cold: every object compiled (the cache is written, not read); warm: a second fresh folder,
  # every object taken from the cache as a new clone on this machine would.
  echo "cold build of $target, $jobs jobs, load $(load): $(CCACHE_RECACHE=1 build_into "$fresh/cold")"
  echo "warm build of $target (compiler cache), $jobs jobs, load $(load): $(build_into "$fresh/warm")"
  rm -rf "$fresh/cold" "$fresh/warm"
fi

if $login; then
  # ./run.sh twice: the first brings build/ and run/ up to date, the second is timed from its
  # start to the login window being shown.
  "$here/scripts/build.sh" >/dev/null
  n=${KORLAN_FIGURES_DISPLAY:-99}
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  auth=${KORLAN_FIGURES_XAUTH:-$(mktemp)}
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -auth "$auth" >/dev/null 2>&1 &
  xvfb=$!
  xauth -f "$auth" add ":$n" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  export DISPLAY=":$n" XAUTHORITY=$auth
  sid=""
  # Ends the session run.sh was started in: the simulators and the terminal it started.
  stop_run() {
    local pids
    if [ -n "$sid" ]; then
      pids=$(ps -o pid= -s "$sid" || true)
      # shellcheck disable=SC2086
      [ -n "$pids" ] && kill $pids 2>/dev/null
      while [ -n "$(ps -o pid= -s "$sid" || true)" ]; do sleep 0.1; done
    fi
    sid=""
  }
  trap 'stop_run; kill "$xvfb" 2>/dev/null; rm -f "$auth"; rm -rf "${fresh:-}"' EXIT
  for _ in prepare timed; do
    start=$(date +%s.%N)
    setsid env -u CI TZ=Asia/Shanghai KORLAN_BUILD_DIR="$build" "$here/run.sh" >/dev/null 2>&1 &
    sid=$!
    timeout 600 xdotool search --sync --onlyvisible --name "连接至服务器" >/dev/null
    end=$(date +%s.%N)
    stop_run
  done
  awk -v s="$start" -v e="$end" -v l="$(load)" 'BEGIN { printf "./run.sh to the login window: %.1f s, load %s\n", e - s, l }'
fi
