#!/usr/bin/env bash
# The running terminal's CPU per pushed quote (goal at most 0.1 ms at 1,000 quotes a second, and
# no more than a plain Qt program's on the same stream):
#   bench/live_quote_cpu.sh [--rounds N] [--rate N] [BUILD_DIR [BUILD_DIR2]]
# starts ./run.sh against each build dir (default build/) under Xvfb with the quote simulator
# pushing N quotes a second (default 1,000), logs in and leaves the terminal on the board of its
# default page. The terminal's subscription is read from its push link as it logs in (strace of
# its sends), and the yardstick bin/live_quote_qt of the first build dir that has one (a plain Qt program:
# a socket, a board of one row per key, each quote's row repainted) subscribes the same keys on
# the same simulator and display, so both get the same quotes. Each round reads the CPU time of
# the terminal (all its threads, and the main thread) and of the yardstick over the same ten
# seconds, against the quotes pushed (the terminal) and received (the yardstick) in them, with
# the load. The simulator's clock is 13:35 of the market's day (KORLAN_SIM_CLOCK says another):
# every instrument of the board and of the status bar is then in its session until 15:00. The
# quote watcher run.sh starts beside the terminal is held back, so that every quote pushed is
# the terminal's. With two build dirs both run at once and are read in turn.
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
yardstick=
for b in "${builds[@]}"; do [ -x "$b/bin/live_quote_qt" ] && { yardstick=$b/bin/live_quote_qt; break; }; done
[ -n "$yardstick" ] || live_fail "no build dir holds bin/live_quote_qt"
declare -A tracer yard
trap 'for y in "${yard[@]}"; do kill "$y" 2>/dev/null; done; live_stop_all' EXIT
TZ=Asia/Shanghai printf -v market_day '%(%Y-%m-%d)T' -1
export KORLAN_SIM_CLOCK=${KORLAN_SIM_CLOCK:-$(TZ=Asia/Shanghai date -d "$market_day 13:35" +%s)}
export KORLAN_QUOTE_FOLLOW_DELAY=86400

# The terminal's sends from the login on, until its start is done.
live_before_login() {
  strace -f -qq -p "$2" -e trace=sendto,write -e signal=none -s 1100 -xx -o "${live_tree[$1]}/sends.txt" &
  tracer[$1]=$!
  sleep 1
}
# The keys ("ID:ROW,...") of the last subscription the terminal sent: a frame '&' 'd' of 1030 bytes.
subscription_keys() {
  python3 - "$1" <<'EOF'
import re, struct, sys
keys = None
for line in open(sys.argv[1], errors="replace"):
    for m in re.finditer(r'"((?:\\x[0-9a-f]{2})+)"', line):
        data = bytes.fromhex(m.group(1).replace("\\x", ""))
        at = data.find(b"&d\x01\x00\x06\x04")
        if at < 0 or len(data) < at + 10 + 1030:
            continue
        body = data[at + 10:at + 10 + 1030]
        count = struct.unpack_from("<H", body, 1024)[0]
        keys = ["%d:%d" % struct.unpack_from("<HH", body, 4 * i) for i in range(min(count, 256))]
print(",".join(keys or []))
EOF
}

for i in "${!builds[@]}"; do
  s=${slots[$i]}
  live_start "$s" "${builds[$i]}" "$rate"
  kill "${tracer[$s]}" 2>/dev/null || true
  wait "${tracer[$s]}" 2>/dev/null || true
  keys=$(subscription_keys "${live_tree[$s]}/sends.txt")
  [ -n "$keys" ] || live_fail "slot $s: no subscription seen on the push link"
  rm -f "${live_tree[$s]}/yardstick.count"
  on "$s" "$yardstick" --port "${live_push_port[$s]}" --keys "$keys" \
    --count "${live_tree[$s]}/yardstick.count" >"${live_tree[$s]}/yardstick.log" 2>&1 &
  yard[$s]=$!
  echo "$s: ${builds[$i]}, terminal ${live_pid[$s]} on ${live_display[$s]}, $rate quotes a second, $(tr -cd , <<<"$keys" | wc -c | awk '{ print $1 + 1 }') keys, yardstick ${yard[$s]}, run tree ${live_tree[$s]}"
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
received() { cat "${live_tree[$1]}/yardstick.count" 2>/dev/null || echo 0; }

declare -A all_ms all_main all_quotes all_yard_ms all_yard_quotes
for r in $(seq "$rounds"); do
  order=("${!builds[@]}")
  [ $((r % 2)) = 0 ] && [ ${#order[@]} = 2 ] && order=(1 0)
  for i in "${order[@]}"; do
    s=${slots[$i]} p=${live_pid[$s]} y=${yard[$s]}
    kill -0 "${live_sim[$s]}" 2>/dev/null || live_fail "slot $s: the quote simulator ended"
    kill -0 "$y" 2>/dev/null || live_fail "slot $s: the yardstick ended"
    load=$(live_load)
    read -r ms0 main0 < <(cpu "$p")
    read -r yms0 _ < <(cpu "$y")
    received0=$(received "$s")
    t0=$EPOCHREALTIME
    sleep "$seconds"
    read -r ms1 main1 < <(cpu "$p")
    read -r yms1 _ < <(cpu "$y")
    t1=$EPOCHREALTIME
    received1=$(received "$s")
    ms=$((ms1 - ms0)) main=$((main1 - main0)) yms=$((yms1 - yms0)) yquotes=$((received1 - received0))
    quotes=$(awk -v a="$t0" -v b="$t1" -v r="$rate" 'BEGIN { printf "%d", (b - a) * r }')
    all_ms[$s]=$((${all_ms[$s]:-0} + ms)) all_main[$s]=$((${all_main[$s]:-0} + main))
    all_quotes[$s]=$((${all_quotes[$s]:-0} + quotes))
    all_yard_ms[$s]=$((${all_yard_ms[$s]:-0} + yms)) all_yard_quotes[$s]=$((${all_yard_quotes[$s]:-0} + yquotes))
    awk -v r="$r" -v s="$s" -v l="$load" -v q="$quotes" -v ms="$ms" -v m="$main" -v yq="$yquotes" -v yms="$yms" 'BEGIN {
      printf "round %s %s (load %s): %d quotes, CPU %d ms (main thread %d ms): %.3f ms a quote (main thread %.3f); yardstick %d quotes, %d ms: %.3f ms a quote; ratio %.2f\n",
        r, s, l, q, ms, m, ms / q, m / q, yq, yms, yq ? yms / yq : 0, yq && yms ? (ms / q) / (yms / yq) : 0 }'
  done
done
for i in "${!builds[@]}"; do
  s=${slots[$i]}
  awk -v s="$s" -v l="$(live_load)" -v q="${all_quotes[$s]}" -v ms="${all_ms[$s]}" -v m="${all_main[$s]}" \
    -v yq="${all_yard_quotes[$s]}" -v yms="${all_yard_ms[$s]}" 'BEGIN {
    printf "%s all (load now %s): %d quotes, %.3f ms a quote (main thread %.3f); yardstick %.3f ms a quote; ratio %.2f (target <= 1.0)\n",
      s, l, q, ms / q, m / q, yq ? yms / yq : 0, yq && yms ? (ms / q) / (yms / yq) : 0 }'
done
