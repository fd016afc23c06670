#!/usr/bin/env bash
# The running terminal's CPU per pushed quote (goal at most 0.1 ms at 1,000 quotes a second):
#   bench/live_quote_cpu.sh [--rounds N] [--rate N] [BUILD_DIR [BUILD_DIR2]]
# starts ./run.sh against each build dir (default build/) under Xvfb with the quote simulator
# pushing N quotes a second (default 1,000), logs in and leaves the terminal on the board of its
# default page; then reads the terminal's CPU time (all its threads, and the main thread) over ten
# seconds against the quotes pushed in that time, with the load. The simulator's clock is 13:35
# of the market's day (KORLAN_SIM_CLOCK says another): every instrument of the board and of the
# status bar is then in its session until 15:00. The quote watcher run.sh starts beside the
# terminal is held back, so that every quote pushed is the terminal's. With two build dirs both
# run at once and are read in turn.
set -euo pipefail
. "$(dirname "$0")/live_lib.sh"
rounds=3 rate=1000 seconds=10
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    *) break ;;
  esac
done
live_builds "$@"
TZ=Asia/Shanghai printf -v market_day '%(%Y-%m-%d)T' -1
export KORLAN_SIM_CLOCK=${KORLAN_SIM_CLOCK:-$(TZ=Asia/Shanghai date -d "$market_day 13:35" +%s)}
export KORLAN_QUOTE_FOLLOW_DELAY=86400
for i in "${!builds[@]}"; do
  s=${slots[$i]}
  live_start "$s" "${builds[$i]}" "$rate"
  echo "$s: ${builds[$i]}, terminal ${live_pid[$s]} on ${live_display[$s]}, $rate quotes a second, run tree ${live_tree[$s]}"
done
# The quotes' first seconds fill the board's caches: not counted.
sleep 5

# cpu PID: the process's CPU time and its main thread's, in milliseconds.
cpu() {
  local f
  read -r -a f <"/proc/$1/stat"
  # utime and stime (fields 14 and 15, after a name without spaces) in clock ticks.
  echo $(((f[13] + f[14]) * 1000 / $(getconf CLK_TCK))) $(($(cut -d' ' -f1 "/proc/$1/task/$1/schedstat") / 1000000))
}

declare -A all_ms all_main all_quotes
for r in $(seq "$rounds"); do
  order=("${!builds[@]}")
  [ $((r % 2)) = 0 ] && [ ${#order[@]} = 2 ] && order=(1 0)
  for i in "${order[@]}"; do
    s=${slots[$i]} p=${live_pid[$s]}
    kill -0 "${live_sim[$s]}" 2>/dev/null || live_fail "slot $s: the quote simulator ended"
    load=$(live_load)
    read -r ms0 main0 < <(cpu "$p")
    t0=$EPOCHREALTIME
    sleep "$seconds"
    read -r ms1 main1 < <(cpu "$p")
    t1=$EPOCHREALTIME
    ms=$((ms1 - ms0)) main=$((main1 - main0))
    quotes=$(awk -v a="$t0" -v b="$t1" -v r="$rate" 'BEGIN { printf "%d", (b - a) * r }')
    all_ms[$s]=$((${all_ms[$s]:-0} + ms)) all_main[$s]=$((${all_main[$s]:-0} + main))
    all_quotes[$s]=$((${all_quotes[$s]:-0} + quotes))
    awk -v r="$r" -v s="$s" -v l="$load" -v q="$quotes" -v ms="$ms" -v m="$main" 'BEGIN {
      printf "round %s %s (load %s): %d quotes, CPU %d ms (main thread %d ms): %.3f ms a quote (main thread %.3f)\n",
        r, s, l, q, ms, m, ms / q, m / q }'
  done
done
for i in "${!builds[@]}"; do
  s=${slots[$i]}
  awk -v s="$s" -v l="$(live_load)" -v q="${all_quotes[$s]}" -v ms="${all_ms[$s]}" -v m="${all_main[$s]}" 'BEGIN {
    printf "%s all (load now %s): %d quotes, %.3f ms a quote (main thread %.3f)\n", s, l, q, ms / q, m / q }'
done
