#!/usr/bin/env bash
# Times the K-line chart's zoom and page keys in the running terminal, from the key to the changed
# pixels on the screen (goal at most 30 ms on the 15,000 bars of the 1分 chart of AU2701):
#   bench/live_kline_keys.sh [--rounds N] [BUILD_DIR [BUILD_DIR2]]
# starts ./run.sh against each build dir (default build/) under Xvfb, logs in, opens the chart and
# presses 48 keys a round through scripts/x_key_probe.py (Down, Up, Ctrl+Left, Ctrl+Right), each
# followed by the CPU time the terminal's main thread spent on it. With two build dirs both
# terminals run at once and are timed in turn, the first of each round alternating, so that both
# meet the same load. Prints each round and then each build's keys together, with the load.
set -euo pipefail
. "$(dirname "$0")/live_lib.sh"
rounds=3
if [ "${1:-}" = --rounds ]; then rounds=$2; shift 2; fi
live_builds "$@"
keys=()
for _ in 1 2 3 4 5 6; do keys+=(Down Down Up Up ctrl+Left ctrl+Left ctrl+Right ctrl+Right); done
for i in "${!builds[@]}"; do
  s=${slots[$i]}
  live_start "$s" "${builds[$i]}"
  live_kline "$s"
  echo "$s: ${builds[$i]}, terminal $(printf %s "${live_pid[$s]}") on ${live_display[$s]}, run tree ${live_tree[$s]}"
  : >"${live_tree[$s]}/keys.txt"
done

# The median, 90th percentile and worst of the probe's key lines on stdin.
summary() {
  python3 -c '
import re, sys
t, c = [], []
for line in sys.stdin:
    m = re.match(r"\S+: ([0-9.]+) ms key to changed pixels, main thread on CPU ([0-9.]+) ms", line)
    if m:
        t.append(float(m.group(1)))
        c.append(float(m.group(2)))
if not t:
    sys.exit("no key changed the chart")
t.sort()
c.sort()
n = len(t)
print("%d keys: median %.1f ms, p90 %.1f ms, worst %.1f ms; main thread on CPU median %.1f ms, mean %.1f ms"
      % (n, t[n // 2], t[n * 9 // 10], t[-1], c[n // 2], sum(c) / n))'
}

for r in $(seq "$rounds"); do
  order=("${!builds[@]}")
  [ $((r % 2)) = 0 ] && [ ${#order[@]} = 2 ] && order=(1 0)
  for i in "${order[@]}"; do
    s=${slots[$i]}
    load=$(live_load)
    out=$(on "$s" python3 "$here/scripts/x_key_probe.py" --pid "${live_pid[$s]}" 100 300 900 40 "${keys[@]}")
    printf '%s\n' "$out" >>"${live_tree[$s]}/keys.txt"
    echo "round $r $s (load $load): $(printf '%s\n' "$out" | summary)"
  done
done
for i in "${!builds[@]}"; do
  s=${slots[$i]}
  echo "$s all (load now $(live_load)): $(summary <"${live_tree[$s]}/keys.txt")"
done
