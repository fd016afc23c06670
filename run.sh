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
# The companion programs' stand-ins the trading panel starts.
for p in Zanterop Brimsal; do if [ -x "$build/bin/$p" ]; then cp -p "$build/bin/$p" "$inst/bin/"; fi; done
# The shipped default settings, refreshed where the run tree still holds them as shipped
# (scripts/shipped_settings.sh says how that is judged).
. "$here/scripts/shipped_settings.sh"
manifest=$inst/cfg/.shipped
touch "$manifest"
# Market data made for the day of the run (the exchanges' date, UTC+8), from a seed that is the
# date unless KORLAN_MARKET_SEED says otherwise: each day looks alive, and one seed and day give
# one market. It is made again when the day or the seed changes.
market_day=$(TZ=Asia/Shanghai date +%Y%m%d)
market_seed=${KORLAN_MARKET_SEED:-$market_day}
market_stamp="$market_day $market_seed"
if [ ! -f "$inst/cfg/mkinfo.cfg" ] || [ "$(cat "$inst/data/.market_day" 2>/dev/null)" != "$market_stamp" ]; then
  rm -rf "$inst/data"
  "$build/bin/market_gen" --seed "$market_seed" --date "$market_day" --out "$inst" >/dev/null
  printf '%s\n' "$market_stamp" >"$inst/data/.market_day"
  for f in "$here"/install/cfg/*; do
    [ -e "$inst/cfg/$(basename "$f")" ] && record "$(basename "$f")" generated
  done
fi
refresh_shipped_settings "$here/install/cfg" "$inst/cfg"
# The default skin lies in the program folder (skin\<layout>\<number>\).
cp -a "$here/install/skin" "$inst/bin/"
# The login window's skin lies beside it (images\login\).
cp -a "$here/install/images" "$inst/bin/"
# The disclaimer the help menu shows lies in the program folder too.
cp -p "$here/install/notice.txt" "$inst/bin/"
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
  # The quote simulator on loopback serves a data folder of its own, made from the same seed and
  # day; today's market runs from each session's open up to the clock. The ports are free ones unless KORLAN_SIM_PORT / KORLAN_SIM_PUSH_PORT /
  # KORLAN_SIM_TIME_PORT / KORLAN_SIM_NEWS_PORT say which. The run tree's server list, its time
  # server (the clock check's) and its news and company information servers point at it, so a
  # run sends nothing off this machine; it stops when the terminal exits.
  server=$here/run/quote_server
  if [ ! -f "$server/cfg/mkinfo.cfg" ] || [ "$(cat "$server/.market_day" 2>/dev/null)" != "$market_stamp" ]; then
    rm -rf "$server"
    "$build/bin/market_gen" --seed "$market_seed" --date "$market_day" --out "$server" >/dev/null
    printf '%s\n' "$market_stamp" >"$server/.market_day"
  fi
  simlog=$here/run/quote_sim.log
  "$build/bin/quote_sim" --data "$server" --port "${KORLAN_SIM_PORT:-0}" \
    --push-port "${KORLAN_SIM_PUSH_PORT:-0}" --time-port "${KORLAN_SIM_TIME_PORT:-0}" \
    --news-port "${KORLAN_SIM_NEWS_PORT:-0}" --message-notice "${KORLAN_SIM_MESSAGE_NOTICE:-0}" \
    --push-seed "$market_seed" \
    ${KORLAN_SIM_FEATURES:+--features "$KORLAN_SIM_FEATURES"} \
    >"$simlog" 2>&1 &
  sim=$!
  trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
  listening=
  for _ in $(seq 100); do
    listening=$(sed -n 's/^quote_sim listening on 127.0.0.1:\([0-9]*\) (push link \([0-9]*\)).*/\1 \2/p' "$simlog")
    [ -n "$listening" ] && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$listening" ]; then
    echo "The quote simulator did not start:" >&2
    cat "$simlog" >&2
    exit 1
  fi
  read -r port push_port <<<"$listening"
  time_port=$(sed -n 's/^quote_sim time server on 127.0.0.1:\([0-9]*\) .*/\1/p' "$simlog")
  if [ -z "$time_port" ]; then
    echo "The quote simulator named no time server:" >&2
    cat "$simlog" >&2
    exit 1
  fi
  news_port=$(sed -n 's/^quote_sim news server on 127.0.0.1:\([0-9]*\) .*/\1/p' "$simlog")
  # The terminal finds its settings files whatever their case; so must this.
  program_ini=$(find "$inst/bin" -maxdepth 1 -iname server.ini | head -1)
  user_ini=$(find "$here/run/KorlanUser" -maxdepth 1 -iname server.ini | head -1)
  setting_ini=$(find "$inst/cfg" -maxdepth 1 -iname setting.ini | head -1)
  "$here/scripts/point_at_quote_sim.py" "${program_ini:-$inst/bin/SERVER.INI}" \
    "${user_ini:-$here/run/KorlanUser/SERVER.INI}" "$port" "$push_port" \
    "${setting_ini:-$inst/cfg/Setting.ini}" "$time_port" ${news_port:+"$news_port"}
  echo "Quote simulator on 127.0.0.1:$port (push link $push_port, time server $time_port, news server ${news_port:-none}), log $simlog."
  # The trading simulator on loopback, on a free port unless KORLAN_TRADE_SIM_PORT says which;
  # the trade system's server list points at it, and it stops with the quote simulator.
  tradelog=$here/run/trade_sim.log
  # The simulator's prices are its own, not the quotes': run/trade_prices.txt moves them while it
  # runs ("CODE PRICE" lines), so that orders priced from the quotes can meet them.
  tradeprices=$here/run/trade_prices.txt
  [ -f "$tradeprices" ] || printf '# CODE PRICE, e.g. AG01 7530: the trading simulator reads this file every second.\n' >"$tradeprices"
  # Its clock is the host's; numbers from the time of the start keep a new run's orders and
  # trades apart from those the trade library remembers of an earlier run on that day.
  first_no=$(date +%s)0
  "$build/bin/trade_sim" --port "${KORLAN_TRADE_SIM_PORT:-0}" --price-file "$tradeprices" \
    --first-order-no "$first_no" --first-trade-no "$first_no" >"$tradelog" 2>&1 &
  tradesim=$!
  trap 'kill "$sim" "$tradesim" 2>/dev/null; wait "$sim" "$tradesim" 2>/dev/null || true' EXIT
  trade_url=
  for _ in $(seq 100); do
    trade_url=$(sed -n 's/^trade_sim listening on \(http:\/\/127\.0\.0\.1:[0-9]*\/*\).*/\1/p' "$tradelog")
    [ -n "$trade_url" ] && break
    kill -0 "$tradesim" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$trade_url" ]; then
    echo "The trading simulator did not start:" >&2
    cat "$tradelog" >&2
    exit 1
  fi
  consign_ini=$(find "$inst/cfg" -maxdepth 1 -iname consign.ini | head -1)
  trading_ini=$(find "$here/run/KorlanUser" -maxdepth 1 -iname trading.ini | head -1)
  # The generated commodity contracts begin with the month after the market's day.
  near_year=$((10#${market_day:0:4} % 100)) near_month=$((10#${market_day:4:2} + 1))
  if [ "$near_month" -gt 12 ]; then near_month=1 near_year=$((near_year + 1)); fi
  "$here/scripts/point_at_trade_sim.py" "${consign_ini:-$inst/cfg/Consign.ini}" "$trade_url" \
    "${trading_ini:-$here/run/KorlanUser/Trading.ini}" "$(printf '%02d%02d' "$near_year" "$near_month")"
  # Its prices then follow the quotes of the instruments its contracts trade as: a quote watcher
  # keeps the price file on their last prices. It starts once the terminal is up: started with
  # it, the terminal was seen to wait without showing a window.
  trading_ini=${trading_ini:-$here/run/KorlanUser/Trading.ini}
  read -r -a watch_codes <<<"$("$here/scripts/follow_quotes.py" --codes "$trading_ini")"
  (sleep "${KORLAN_QUOTE_FOLLOW_DELAY:-20}"
   exec "$build/bin/quote_watch" --port "$port" --push-port "$push_port" \
     --install "$here/run/watch-install" --run-time 0 "${watch_codes[@]}" 2>/dev/null) \
    > >("$here/scripts/follow_quotes.py" "$tradeprices" "$trading_ini") &
  watcher=$!
  trap 'kill "$sim" "$tradesim" "$watcher" 2>/dev/null; wait "$sim" "$tradesim" "$watcher" 2>/dev/null || true' EXIT
  echo "Trading simulator at $trade_url (accounts 1001/111111, 1002/222222), log $tradelog; its"
  echo "prices follow the quotes from ${KORLAN_QUOTE_FOLLOW_DELAY:-20} s on ($tradeprices)."
  echo "Starting $inst/bin/KorlanClient: press \"联    机\" in the login window (account demo/demo)."
  cd "$inst/bin" && ./KorlanClient "$@"
  exit $?
fi
echo "Nothing was started: this build has no terminal program (KorlanClient) yet."
echo "build/bin/market_print $inst prints the loaded market set; ./test.sh runs every test."
