# Starting and ending terminals for the live benches (bench/live_kline_keys.sh,
# bench/live_quote_cpu.sh); sourced, not run. Each terminal runs ./run.sh from a run tree of its
# own (run/live/SLOT: its settings, market data and logs) against the build dir given, under
# Xvfb on a free display, in a session of its own: ending that session ends all it started.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
live_root=${KORLAN_LIVE_DIR:-$here/run/live}
width=1280 height=1024
declare -A live_display live_auth live_sid live_pid live_sim live_tree live_push_port

# live_builds BUILD_DIR...: the build dirs to run (default build/, at most two) into `builds`, the
# slots they run in into `slots`, and whatever they started ended when the script ends.
live_builds() {
  builds=("${@:-$here/build}")
  [ ${#builds[@]} -le 2 ] || live_fail "at most two build dirs"
  slots=(A B)
  trap live_stop_all EXIT
  trap 'exit 130' INT TERM
}

live_fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

live_load() { cut -d' ' -f1-3 /proc/loadavg; }

# on SLOT COMMAND...: runs the command on that terminal's display.
on() {
  DISPLAY=${live_display[$1]} XAUTHORITY=${live_auth[$1]} "${@:2}"
}

# on SLOT x11 hash | x11 mean X Y W H | x11 changed DIGEST: a digest of the screen, the mean
# brightness (0-255) of a part of it, or a wait until the screen differs from the digest and then
# stays the same for half a second (a loaded machine draws slowly) or three seconds have passed
# (the quotes and the clocks keep it moving); fails after a minute without a change.
x11() {
  python3 - "$here/scripts" "$@" <<'EOF'
import hashlib, sys, time
sys.path.insert(0, sys.argv.pop(1))
from x_screen import Screen
screen = Screen("live")
args = sys.argv[1:]
def grab(cx=0, cy=0, w=None, h=None):
    return screen.grab(cx, cy, w, h)[2]
def digest():
    return hashlib.sha1(grab()).hexdigest()
if args[0] == "hash":
    print(digest())
elif args[0] == "mean":
    cx, cy, w, h = (int(v) for v in args[1:5])
    raw = grab(cx, cy, w, h)
    print((sum(raw) - sum(raw[3::4])) // (w * h * 3))
else:
    start = time.monotonic()
    while (now := digest()) == args[1]:
        if time.monotonic() - start > 60:
            sys.exit("the screen did not change")
        time.sleep(0.05)
    start = since = time.monotonic()
    while time.monotonic() - since < 0.5 and time.monotonic() - start < 3:
        time.sleep(0.05)
        if (later := digest()) != now:
            now, since = later, time.monotonic()
EOF
}

# press SLOT ACTION...: does the action (a command on the display) and waits for the change.
press() {
  local before
  before=$(on "$1" x11 hash)
  on "$1" "${@:2}"
  on "$1" x11 changed "$before" || live_fail "slot $1: nothing changed after: ${*:2}"
}

# The pids of a session.
session_pids() { ps -o pid= -s "$1" 2>/dev/null || true; }

# live_start SLOT BUILD_DIR [QUOTES_A_SECOND]: starts ./run.sh for the build dir in SLOT's run tree
# under Xvfb, logs in, closes the start's dialogs and the trading panel and leaves the terminal's
# window at 1280x1024 on its default page. With QUOTES_A_SECOND the quote simulator is started
# again on run.sh's ports, pushing that many quotes a second.
live_start() {
  local slot=$1 build=$2 rate=${3:-} tree=$live_root/$1 f n port push_port time_port news_port
  [ -x "$build/bin/KorlanClient" ] || live_fail "$build/bin/KorlanClient does not exist"
  build=$(cd "$build" && pwd)
  live_tree[$slot]=$tree
  mkdir -p "$tree"
  # run.sh finds its run tree, scripts and shipped files beside itself.
  for f in run.sh scripts install packages.txt; do ln -sfn "$here/$f" "$tree/$f"; done
  rm -f "$tree/display"
  # Not a job of its own, so setsid makes this one the session's leader without a fork. Without
  # CI, as CI makes build.sh configure again, from the run tree, which holds no sources.
  # KORLAN_LIVE_DISPLAY: the first display number tried (a developer's own range on a shared
  # machine); the next free one from there.
  setsid xvfb-run -a -n "${KORLAN_LIVE_DISPLAY:-99}" -f "$tree/xauth" -s "-screen 0 ${width}x${height}x24" \
    sh -c 'echo "$DISPLAY" >"$0.new" && mv "$0.new" "$0" && exec "$@"' "$tree/display" \
    env -u CI TZ=Asia/Shanghai KORLAN_BUILD_DIR="$build" "$tree/run.sh" >"$tree/run.log" 2>&1 &
  live_sid[$slot]=$!
  live_auth[$slot]=$tree/xauth
  # Starting: the run tree laid out, the simulators listening and the terminal on its way.
  for n in $(seq 6000); do
    grep -q '^Starting ' "$tree/run.log" 2>/dev/null && [ -f "$tree/display" ] && break
    kill -0 "${live_sid[$slot]}" 2>/dev/null || { cat "$tree/run.log" >&2; live_fail "run.sh ended"; }
    sleep 0.1
  done
  [ -f "$tree/display" ] || live_fail "run.sh did not start the terminal in ten minutes"
  live_display[$slot]=$(cat "$tree/display")
  if [ -n "$rate" ]; then
    local old log=$tree/run/quote_sim.log
    old=$(pgrep -s "${live_sid[$slot]}" -x quote_sim) || live_fail "slot $slot: no quote simulator"
    local args
    mapfile -d '' args <"/proc/$old/cmdline"
    time_port=$(sed -n 's/^quote_sim time server on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
    news_port=$(sed -n 's/^quote_sim news server on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
    port=$(sed -n 's/^quote_sim listening on 127\.0\.0\.1:\([0-9]*\) (push link \([0-9]*\)).*/\1/p' "$log")
    push_port=$(sed -n 's/^quote_sim listening on 127\.0\.0\.1:\([0-9]*\) (push link \([0-9]*\)).*/\2/p' "$log")
    live_push_port[$slot]=$push_port
    kill "$old"
    while kill -0 "$old" 2>/dev/null; do sleep 0.05; done
    # The later of two same options counts: run.sh's arguments, its ports, and the rate.
    "${args[@]}" --port "$port" --push-port "$push_port" --time-port "$time_port" \
      --news-port "$news_port" --push-rate "$rate" >"$tree/quote_sim_rate.log" 2>&1 &
    live_sim[$slot]=$!
    for n in $(seq 300); do
      grep -q '^quote_sim listening' "$tree/quote_sim_rate.log" && break
      kill -0 "${live_sim[$slot]}" 2>/dev/null || { cat "$tree/quote_sim_rate.log" >&2; live_fail "the quote simulator ended"; }
      sleep 0.1
    done
  fi
  local login main X Y WIDTH HEIGHT SCREEN WINDOW w
  # The first of the windows found (a pipe into head could end the search with SIGPIPE).
  login=$(on "$slot" timeout 600 xdotool search --sync --onlyvisible --name "连接至服务器") ||
    live_fail "slot $slot: no login window"
  login=${login%%$'\n'*}
  # A script that watches the login defines live_before_login SLOT PID.
  if declare -F live_before_login >/dev/null; then
    live_before_login "$slot" "$(pgrep -o -s "${live_sid[$slot]}" -x KorlanClient)"
  fi
  eval "$(on "$slot" xdotool getwindowgeometry --shell "$login")"
  # "联    机", the login without an account of the trading system.
  on "$slot" xdotool mousemove $((X + 522)) $((Y + 299)) click 1
  main=$(on "$slot" timeout 300 xdotool search --sync --onlyvisible --name "^Korlan$") ||
    live_fail "slot $slot: no main window"
  main=${main%%$'\n'*}
  # The oldest: a program the terminal starts is its own fork for a moment, under the same name.
  live_pid[$slot]=$(pgrep -o -s "${live_sid[$slot]}" -x KorlanClient)
  # The start's messages come a moment after the window; each is closed with Escape.
  for n in $(seq 300); do
    [ "$(on "$slot" xdotool search --onlyvisible --name . 2>/dev/null | grep -vcx "$main")" -gt 0 ] && break
    sleep 0.1
  done
  sleep 2
  for n in 1 2 3; do
    for w in $(on "$slot" xdotool search --onlyvisible --name . 2>/dev/null); do
      [ "$w" = "$main" ] && continue
      on "$slot" xdotool windowfocus --sync "$w" key Escape 2>/dev/null || true
      sleep 0.3
    done
  done
  on "$slot" xdotool windowsize "$main" "$width" "$height" windowmove "$main" 0 0
  sleep 1
  # The opening notice over the board (its close box), then the trading panel, which F12 hides
  # once the main window has the keyboard: its grey face fills the lower part of the window.
  on "$slot" xdotool mousemove 1008 429 click 1
  for n in $(seq 10); do
    [ "$(on "$slot" x11 mean 40 800 200 100)" -lt 100 ] && break
    [ "$n" = 10 ] && live_fail "slot $slot: the trading panel stays open"
    on "$slot" xdotool windowfocus --sync "$main" 2>/dev/null || true
    press "$slot" xdotool key F12
  done
  on "$slot" xdotool mousemove $((width - 1)) $((height - 1))
  sleep 1
}

# The 1分 chart of AU2701, the first row of the default page's board: Enter opens its tick chart,
# Enter again its K-line chart, and the toolbar's "1分钟" its 1-minute period.
live_kline() {
  press "$1" xdotool mousemove 160 85 click 1
  press "$1" xdotool key Return
  press "$1" xdotool key Return
  press "$1" xdotool mousemove 519 42 click 1
  on "$1" xdotool mousemove $((width - 1)) $((height - 1))
  sleep 1
}

live_stop() {
  local slot=$1 p n pids
  [ -n "${live_sim[$slot]:-}" ] && kill "${live_sim[$slot]}" 2>/dev/null
  [ -n "${live_sid[$slot]:-}" ] || return 0
  pids=$(session_pids "${live_sid[$slot]}")
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill $pids 2>/dev/null
  # The terminal saves its settings as it closes: given ten seconds before it is killed.
  for n in $(seq 100); do
    [ -z "$(session_pids "${live_sid[$slot]}")" ] && break
    sleep 0.1
  done
  pids=$(session_pids "${live_sid[$slot]}")
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  wait "${live_sid[$slot]}" ${live_sim[$slot]:+"${live_sim[$slot]}"} 2>/dev/null || true
  unset "live_sid[$slot]" "live_sim[$slot]"
}

live_stop_all() {
  local slot
  for slot in "${!live_sid[@]}"; do live_stop "$slot"; done
}
