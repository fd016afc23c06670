#!/usr/bin/env bash
# How run.sh refreshes the shipped settings of a run tree: what the terminal and run.sh write
# there leaves a copy refreshable, what a user changes keeps it.
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/shipped_settings.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}
crlf() { printf '%s\r\n' "$@"; }
names() { printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'; }

ship=$work/install run=$work/cfg
mkdir -p "$ship" "$run"
manifest=$run/.shipped
touch "$manifest"
# As shipped: CRLF lines with an LF tail, as the shipped Setting.ini has.
{ crlf "[Parameter]" "LastTheme=0" ""; printf '[Index]\nStoreKey=K\n'; } > "$ship/Setting.ini"
crlf "[Colour]" "Back=0" > "$ship/clrfont.ini"
printf 'page\0\r\n' > "$ship/page.ppg"
refresh_shipped_settings "$ship" "$run"
check "first layout copies" "$(cat "$ship/Setting.ini")" "$(cat "$run/Setting.ini")"
check "nothing refreshed or kept at first" "0 0" "${#refreshed[@]} ${#kept[@]}"

# The terminal clears and records the news address, rewriting the file in CRLF; run.sh names
# the time server; the user changes a colour.
{ crlf "[Parameter]" "LastTheme=0" "TimeServer=127.0.0.1:40123" "" "[Index]" "StoreKey=K" \
    "[News]" "URL=10.0.0.7"; } > "$run/Setting.ini"
crlf "[Colour]" "Back=255" > "$run/clrfont.ini"
refresh_shipped_settings "$ship" "$run"
check "the program's keys alone change nothing" "0 1" "${#refreshed[@]} ${#kept[@]}"
check "the program's keys stay while the shipped file is the same" \
  "URL=10.0.0.7" "$(grep -a URL "$run/Setting.ini" | tr -d '\r')"

# A new shipped version: the copy the program wrote to is refreshed, the user's is kept.
{ crlf "[Parameter]" "LastTheme=0" "MaxDataRecords=15000" ""; printf '[Index]\nStoreKey=K\n'; } \
  > "$ship/Setting.ini"
crlf "[Colour]" "Back=1" > "$ship/clrfont.ini"
printf 'page2\0\r\n' > "$ship/page.ppg"
refresh_shipped_settings "$ship" "$run"
check "refreshed" "Setting.ini page.ppg" "$(names "${refreshed[@]}")"
check "kept" "clrfont.ini" "${kept[*]}"
check "copied byte for byte, line ends and all" "$(od -c "$ship/Setting.ini")" "$(od -c "$run/Setting.ini")"
check "the user's colour stays" "Back=255" "$(tr -d '\r' < "$run/clrfont.ini" | sed -n 2p)"

# A user's change of a shipped key in the same file keeps it, whatever else the program wrote.
{ crlf "[Parameter]" "LastTheme=2" "MaxDataRecords=15000" "" "[Index]" "StoreKey=K" "[News]" "URL="; } \
  > "$run/Setting.ini"
crlf "[Parameter]" "LastTheme=0" "MaxDataRecords=20000" > "$ship/Setting.ini"
refresh_shipped_settings "$ship" "$run"
check "a user's value keeps the copy" "Setting.ini clrfont.ini" "$(names "${kept[@]}")"

# A run tree recorded by the checksum of its bytes is still known as shipped.
rm -f "$run"/* "$manifest"
touch "$manifest"
crlf "[A]" "x=1" > "$ship/Setting.ini"
cp -p "$ship/Setting.ini" "$run/Setting.ini"
record Setting.ini "$(sha256sum < "$run/Setting.ini" | cut -d' ' -f1)"
crlf "[A]" "x=2" > "$ship/Setting.ini"
refresh_shipped_settings "$ship" "$run"
check "an old record still refreshes" "Setting.ini" "${refreshed[*]:-}"

# The market generator's files are recorded as its own, and only they: a shipped copy it did
# not write stays refreshable after a new market day.
rm -f "$run"/* "$manifest"
touch "$manifest"
crlf "[A]" "x=1" > "$ship/Setting.ini"
crlf "[Holiday]" > "$ship/holiday.ini"
refresh_shipped_settings "$ship" "$run"
mark=$work/mark
: > "$mark"
touch -d '1 minute ago' "$run/Setting.ini"
crlf "[Holiday]" "20260101=1" > "$run/holiday.ini"
record_generated "$ship" "$run" "$mark"
crlf "[A]" "x=2" > "$ship/Setting.ini"
crlf "[Holiday]" "new=1" > "$ship/holiday.ini"
refresh_shipped_settings "$ship" "$run"
check "after a new day, only the copy the generator did not write is refreshed" "Setting.ini" "${refreshed[*]:-}"
check "the generator's copy stays its own" "20260101=1" "$(grep -a 2026 "$run/holiday.ini" | tr -d '\r')"
# A run tree where an earlier run recorded every copy as generated gets the records back.
record Setting.ini generated
touch -d '1 minute ago' "$run/Setting.ini"
record_generated "$ship" "$run" "$mark"
refresh_shipped_settings "$ship" "$run"
crlf "[A]" "x=3" > "$ship/Setting.ini"
refresh_shipped_settings "$ship" "$run"
check "a copy wrongly recorded as generated is judged again" "Setting.ini" "${refreshed[*]:-}"

# Pointing the run tree at the simulator keeps each file's line ends; new lines take them.
here=$(cd "$(dirname "$0")" && pwd)
printf '[RIGHT]\nsvraddr0=10.0.0.1\ncompany0=A\n' > "$work/SERVER.INI"
{ crlf "[Parameter]" "LastTheme=0" ""; printf '[Index]\nStoreKey=K\n'; } > "$work/Setting.ini"
python3 "$here/point_at_quote_sim.py" "$work/SERVER.INI" "$work/USER.INI" 4000 4001 \
  "$work/Setting.ini" 4002
check "an LF file stays LF" "0" "$(grep -c $'\r' "$work/SERVER.INI" || true)"
check "the time server in a CRLF section" "TimeServer=127.0.0.1:4002"$'\r' \
  "$(grep -a TimeServer "$work/Setting.ini")"
check "the LF tail stays LF" "StoreKey=K" "$(grep -a StoreKey "$work/Setting.ini")"
check "a new file is CRLF" "$(wc -l < "$work/USER.INI")" "$(grep -c $'\r$' "$work/USER.INI")"

# What the run tree's own script writes into the shipped copies (the time server, the news
# view's source, the real-time messages, the company information server) leaves them shipped:
# a new shipped version replaces them.
rm -f "$run"/* "$manifest"
touch "$manifest"
rm -f "$ship"/*
{ crlf "[Parameter]" "LastTheme=0" ""; printf '[Index]\nStoreKey=K\n'; } > "$ship/Setting.ini"
crlf "[MktMap]" "" "[Server]" > "$ship/F10Info.ini"
refresh_shipped_settings "$ship" "$run"
printf '[RIGHT]\n' > "$work/SERVER2.INI"
python3 "$here/point_at_quote_sim.py" "$work/SERVER2.INI" "$work/USER2.INI" 4000 4001 \
  "$run/Setting.ini" 4002 4003
check "the script wrote its keys" "Address0=127.0.0.1:4003" "$(grep -a Address0 "$run/F10Info.ini" | tr -d '\r')"
refresh_shipped_settings "$ship" "$run"
check "the script's keys keep nothing" "0" "${#kept[@]}"
{ crlf "[Parameter]" "LastTheme=0" "MaxDataRecords=1" ""; printf '[Index]\nStoreKey=K\n'; } > "$ship/Setting.ini"
crlf "[MktMap]" "" "[Server]" "Timeout=5" > "$ship/F10Info.ini"
refresh_shipped_settings "$ship" "$run"
check "both refreshed after the script's keys" "F10Info.ini Setting.ini" "$(names "${refreshed[@]}")"

[ "$failures" -eq 0 ] && echo "shipped settings: all passed"
exit "$failures"
