#!/usr/bin/env bash
# Installs what is missing, builds, lays out the installation and starts what exists. When all
# is in place already it starts few processes: each start is dear on a loaded machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
# KORLAN_NO_BUILD runs what is built (a walk or a bench whose build is up to date already).
[ -n "${KORLAN_NO_BUILD:-}" ] || "$here/scripts/build.sh"
build=${KORLAN_BUILD_DIR:-$here/build}
inst=$here/run/korlan
mkdir -p "$inst/bin" "$inst/cfg" "$inst/data" "$here/run/KorlanUser"
# Copies the files given into the folder $1 where it lacks them or holds them with another time
# (cp -a keeps the time, so a copy made here has the same), all in one cp.
copy_changed() {
  local dest=$1 f t changed=()
  shift
  for f; do
    t=$dest/${f##*/}
    if [ ! -e "$t" ] || [ "$f" -nt "$t" ] || [ "$t" -nt "$f" ]; then changed+=("$f"); fi
  done
  [ ${#changed[@]} -eq 0 ] || cp -a -- "${changed[@]}" "$dest/"
}
# The same for the folder $2 of $1 with all it holds, copied into the folder $3.
copy_changed_tree() {
  local f rel changed=()
  shopt -s globstar nullglob dotglob
  for f in "$1/$2"/**; do
    [ -d "$f" ] && [ ! -L "$f" ] && continue
    rel=${f#"$1"/}
    if [ ! -e "$3/$rel" ] || [ "$f" -nt "$3/$rel" ] || [ "$3/$rel" -nt "$f" ]; then changed+=("$rel"); fi
  done
  shopt -u globstar nullglob dotglob
  [ ${#changed[@]} -eq 0 ] || (cd "$1" && cp -a --parents -- "${changed[@]}" "$3/")
}
shopt -s nullglob
libs=("$build"/bin/lib*.so*)
shopt -u nullglob
# The companion programs' stand-ins the trading panel starts.
for p in Zanterop Brimsal; do if [ -x "$build/bin/$p" ]; then libs+=("$build/bin/$p"); fi; done
copy_changed "$inst/bin" "${libs[@]}"
# The shipped default settings, refreshed where the run tree still holds them as shipped
# (scripts/shipped_settings.sh says how that is judged).
. "$here/scripts/shipped_settings.sh"
manifest=$inst/cfg/.shipped
touch "$manifest"
# Market data made for the day of the run (the exchanges' date, UTC+8), from a seed that is the
# date unless KORLAN_MARKET_SEED says otherwise: each day looks alive, and one seed and day give
# one market. It is made again when the day or the seed changes. The quote simulator's data
# folder (below) is made from the same seed and day, at the same time.
TZ=Asia/Shanghai printf -v market_day '%(%Y%m%d)T' -1
market_seed=${KORLAN_MARKET_SEED:-$market_day}
market_stamp="$market_day $market_seed"
# The first line of a file, or nothing.
first_line() { local line=; [ -f "$1" ] && IFS= read -r line < "$1" || true; printf '%s' "$line"; }
server=$here/run/quote_server
server_gen=
if [ -x "$build/bin/KorlanClient" ] &&
   { [ ! -f "$server/cfg/mkinfo.cfg" ] || [ "$(first_line "$server/.market_day")" != "$market_stamp" ]; }; then
  rm -rf "$server"
  "$build/bin/market_gen" --seed "$market_seed" --date "$market_day" --out "$server" >/dev/null &
  server_gen=$!
fi
if [ ! -f "$inst/cfg/mkinfo.cfg" ] || [ "$(first_line "$inst/data/.market_day")" != "$market_stamp" ]; then
  rm -rf "$inst/data"
  generating=$here/run/.generating
  : >"$generating"
  "$build/bin/market_gen" --seed "$market_seed" --date "$market_day" --out "$inst" >/dev/null
  printf '%s\n' "$market_stamp" >"$inst/data/.market_day"
  record_generated "$here/install/cfg" "$inst/cfg" "$generating"
  rm -f "$generating"
fi
if [ -n "$server_gen" ]; then
  wait "$server_gen"
  printf '%s\n' "$market_stamp" >"$server/.market_day"
fi
refresh_shipped_settings "$here/install/cfg" "$inst/cfg"
# The default skin lies in the program folder (skin\<layout>\<number>\), the login window's
# beside it (images\login\), and the disclaimer the help menu shows too.
copy_changed_tree "$here/install" skin "$inst/bin"
copy_changed_tree "$here/install" images "$inst/bin"
copy_changed "$inst/bin" "$here/install/notice.txt"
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
  copy_changed "$inst/bin" "$build/bin/KorlanClient"
  # The quote simulator on loopback serves a data folder of its own, made above from the same
  # seed and day; today's market runs from each session's open up to the clock. The ports are
  # free ones unless KORLAN_SIM_PORT / KORLAN_SIM_PUSH_PORT / KORLAN_SIM_TIME_PORT /
  # KORLAN_SIM_NEWS_PORT say which; KORLAN_SIM_CLOCK (UTC seconds) starts its market clock
  # there instead of the host's. The run tree's server list, its time server (the clock check's)
  # and its news and company information servers point at it, so a run sends nothing off this
  # machine; it stops when the terminal exits.
  # Each log is emptied here, not by the started program's redirection, which runs after the
  # fork: the wait below must never read an earlier run's ports.
  simlog=$here/run/quote_sim.log
  : >"$simlog"
  "$build/bin/quote_sim" --data "$server" --port "${KORLAN_SIM_PORT:-0}" \
    --push-port "${KORLAN_SIM_PUSH_PORT:-0}" --time-port "${KORLAN_SIM_TIME_PORT:-0}" \
    --news-port "${KORLAN_SIM_NEWS_PORT:-0}" --message-notice "${KORLAN_SIM_MESSAGE_NOTICE:-0}" \
    --push-seed "$market_seed" \
    ${KORLAN_SIM_FEATURES:+--features "$KORLAN_SIM_FEATURES"} \
    ${KORLAN_SIM_CLOCK:+--clock "$KORLAN_SIM_CLOCK"} \
    >>"$simlog" 2>&1 &
  sim=$!
  started=("$sim")
  trap 'kill "${started[@]}" 2>/dev/null; wait "${started[@]}" 2>/dev/null || true' EXIT
  # The trading simulator on loopback, started beside it on a free port unless
  # KORLAN_TRADE_SIM_PORT says which; the trade system's server list points at it, and it stops
  # with the quote simulator.
  tradelog=$here/run/trade_sim.log
  # The simulator's prices are its own, not the quotes': run/trade_prices.txt moves them while it
  # runs ("CODE PRICE" lines), so that orders priced from the quotes can meet them.
  tradeprices=$here/run/trade_prices.txt
  [ -f "$tradeprices" ] || printf '# CODE PRICE, e.g. AG01 7530: the trading simulator reads this file every second.\n' >"$tradeprices"
  # Its clock is the host's; numbers from the time of the start keep a new run's orders and
  # trades apart from those the trade library remembers of an earlier run on that day.
  first_no=${EPOCHSECONDS}0
  : >"$tradelog"
  # KORLAN_TRADE_SIM_REQUEST_LOG names a file that gets a line for each request it receives.
  "$build/bin/trade_sim" --port "${KORLAN_TRADE_SIM_PORT:-0}" --price-file "$tradeprices" \
    --first-order-no "$first_no" --first-trade-no "$first_no" \
    ${KORLAN_TRADE_SIM_REQUEST_LOG:+--request-log "$KORLAN_TRADE_SIM_REQUEST_LOG"} >>"$tradelog" 2>&1 &
  tradesim=$!
  started+=("$tradesim")
  # Both say where they listen once they do (the time and news servers' lines come before the
  # quote simulator's own); a line not yet ended is not read.
  port= push_port= time_port= news_port= trade_url=
  for _ in {1..500}; do
    if [ -z "$port" ]; then
      while IFS= read -r line; do
        case "$line" in
          "quote_sim time server on 127.0.0.1:"*) time_port=${line#*127.0.0.1:} time_port=${time_port%% *} ;;
          "quote_sim news server on 127.0.0.1:"*) news_port=${line#*127.0.0.1:} news_port=${news_port%% *} ;;
          "quote_sim listening on 127.0.0.1:"*" (push link "*")"*)
            port=${line#*127.0.0.1:} port=${port%% *} push_port=${line#*push link } push_port=${push_port%%)*} ;;
        esac
      done <"$simlog"
    fi
    if [ -z "$trade_url" ]; then
      while IFS= read -r line; do
        [[ $line =~ ^trade_sim\ listening\ on\ (http://127\.0\.0\.1:[0-9]*/*) ]] && trade_url=${BASH_REMATCH[1]}
      done <"$tradelog"
    fi
    [ -n "$port" ] && [ -n "$trade_url" ] && break
    { [ -n "$port" ] || kill -0 "$sim" 2>/dev/null; } || break
    { [ -n "$trade_url" ] || kill -0 "$tradesim" 2>/dev/null; } || break
    sleep 0.02
  done
  if [ -z "$port" ]; then
    echo "The quote simulator did not start:" >&2
    cat "$simlog" >&2
    exit 1
  fi
  if [ -z "$time_port" ]; then
    echo "The quote simulator named no time server:" >&2
    cat "$simlog" >&2
    exit 1
  fi
  if [ -z "$trade_url" ]; then
    echo "The trading simulator did not start:" >&2
    cat "$tradelog" >&2
    exit 1
  fi
  # The terminal finds its settings files whatever their case; so must this (the file, or the
  # name in the folder when there is none).
  settings_file() {
    local found
    shopt -s nocaseglob nullglob
    found=("$1"/["${2:0:1}"]"${2:1}")
    shopt -u nocaseglob nullglob
    printf '%s' "${found[0]:-$1/$2}"
  }
  program_ini=$(settings_file "$inst/bin" SERVER.INI)
  user_ini=$(settings_file "$here/run/KorlanUser" SERVER.INI)
  setting_ini=$(settings_file "$inst/cfg" Setting.ini)
  consign_ini=$(settings_file "$inst/cfg" Consign.ini)
  trading_ini=$(settings_file "$here/run/KorlanUser" Trading.ini)
  # The generated commodity contracts begin with the month after the market's day.
  near_year=$((10#${market_day:0:4} % 100)) near_month=$((10#${market_day:4:2} + 1))
  if [ "$near_month" -gt 12 ]; then near_month=1 near_year=$((near_year + 1)); fi
  printf -v near '%02d%02d' "$near_year" "$near_month"
  # One interpreter for both simulators' settings; it says which instruments to watch.
  watch_line=$(python3 "$here/scripts/point_at_sims.py" "$program_ini" "$user_ini" "$port" \
    "$push_port" "$setting_ini" "$time_port" "$news_port" "$consign_ini" "$trade_url" \
    "$trading_ini" "$near")
  read -r -a watch_codes <<<"$watch_line"
  echo "Quote simulator on 127.0.0.1:$port (push link $push_port, time server $time_port, news server ${news_port:-none}), log $simlog."
  # Its prices then follow the quotes of the instruments its contracts trade as: a quote watcher
  # keeps the price file on their last prices. It starts once the terminal is up, and so does
  # the script reading it: started with it, the terminal was seen to wait without showing a
  # window.
  follow_delay=${KORLAN_QUOTE_FOLLOW_DELAY:-20}
  (sleep "$follow_delay"
   exec "$build/bin/quote_watch" --port "$port" --push-port "$push_port" \
     --install "$here/run/watch-install" --run-time 0 "${watch_codes[@]}" 2>/dev/null) \
    > >(sleep "$follow_delay"; exec "$here/scripts/follow_quotes.py" "$tradeprices" "$trading_ini") &
  started+=("$!")
  echo "Trading simulator at $trade_url (accounts 1001/111111, 1002/222222), log $tradelog; its"
  echo "prices follow the quotes from $follow_delay s on ($tradeprices)."
  echo "Starting $inst/bin/KorlanClient: press \"联    机\" in the login window (account demo/demo)."
  cd "$inst/bin" && ./KorlanClient "$@"
  exit $?
fi
echo "Nothing was started: this build has no terminal program (KorlanClient) yet."
echo "build/bin/market_print $inst prints the loaded market set; ./test.sh runs every test."
