#!/usr/bin/env bash
# Makes the pictures of README.md and docs/ from the real terminal: builds, lays out run/ and
# starts the simulators and the terminal under Xvfb (./run.sh), drives it with keys and clicks as
# a user would, and writes docs/images/*.png. Run it again after a change of the look.
# KORLAN_SHOTS_LOG names the run's log (default run/screenshots.log).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
images=$here/docs/images
width=1280 height=800

if [ -z "${KORLAN_SHOTS_INNER:-}" ]; then
  "$here/scripts/setup.sh"
  "$here/scripts/build.sh"
  mkdir -p "$here/run"
  exec xvfb-run -a -s "-screen 0 ${width}x${height}x24" env KORLAN_SHOTS_INNER=1 TZ=Asia/Shanghai "$0" "$@"
fi

log=${KORLAN_SHOTS_LOG:-$here/run/screenshots.log}
mkdir -p "$images"
# A fresh user folder, so that each run shows the same; the user's own is put back at the end.
user=$here/run/KorlanUser saved=$here/run/KorlanUser.before-screenshots
if [ -d "$user" ] && [ ! -d "$saved" ]; then mv "$user" "$saved"; fi
rm -rf "$user"
run=
# The terminal and the simulators are run.sh's children: ended by their ids, and run.sh with them,
# before the user folder goes back.
finish() {
  if [ -n "$run" ]; then
    local children p
    children=$(ps -o pid= --ppid "$run" || true)
    kill $children "$run" 2>/dev/null || true
    # The terminal saves into the user folder as it closes: that folder moves only once it is gone.
    for p in $children; do
      while kill -0 "$p" 2>/dev/null; do sleep 0.1; done
    done
    wait "$run" 2>/dev/null || true
  fi
  if [ -d "$saved" ]; then rm -rf "$user"; mv "$saved" "$user"; fi
}
trap finish EXIT
"$here/run.sh" >"$log" 2>&1 &
run=$!

# The display as a picture: "hash" prints a digest of it, "shot FILE [X Y W H]" writes it (or a
# part of it) as a PNG, in 256 colours where it has no more.
x11() {
  python3 - "$here/scripts" "$@" <<'EOF'
import hashlib, struct, sys, zlib
sys.path.insert(0, sys.argv.pop(1))
from x_screen import Screen
args = sys.argv[1:]
w, h, raw = Screen("make_screenshots").grab(*(int(v) for v in args[2:6]))
if args[0] == "hash":
    print(hashlib.sha1(raw).hexdigest())
    sys.exit(0)
rows = [raw[y * w * 4:(y + 1) * w * 4] for y in range(h)]
colours = {}
for r in rows:
    for i in range(0, len(r), 4):
        colours.setdefault(r[i:i + 3], len(colours))
        if len(colours) > 256:
            break
    if len(colours) > 256:
        break
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
if len(colours) <= 256:
    lookup = {c: bytes([i]) for c, i in colours.items()}
    data = b"".join(b"\0" + b"".join(lookup[r[i:i + 3]] for i in range(0, len(r), 4)) for r in rows)
    palette = b"".join(bytes((c[2], c[1], c[0])) for c in colours)
    head = struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)
    body = chunk(b"IHDR", head) + chunk(b"PLTE", palette)
else:
    out = bytearray()
    for r in rows:
        rgb = bytearray(w * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = r[2::4], r[1::4], r[0::4]
        out += b"\0" + rgb
    data = bytes(out)
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
with open(args[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + body + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))
EOF
}

fail() {
  echo "make_screenshots: $*" >&2
  tail -20 "$log" >&2
  exit 1
}

# The first window whose name matches, waited for (the terminal may still be building its tables).
window() {
  local id
  id=$(timeout "${2:-120}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1) ||
    fail "no window \"$1\""
  echo "$id"
}

# The display after something was pressed: it must change, then it is given a moment to finish
# drawing (quotes keep moving, so it never stands quite still).
changed_from() {
  for _ in $(seq 100); do
    [ "$(x11 hash)" != "$1" ] && { sleep 2; return 0; }
    sleep 0.1
  done
  fail "the display did not change"
}

press() {  # keys...: presses them and waits for the display to change
  local before
  before=$(x11 hash)
  xdotool key --delay 80 "$@"
  changed_from "$before"
}

click() {  # X Y [button]: clicks there and waits for the display to change
  local before
  before=$(x11 hash)
  xdotool mousemove "$1" "$2" click "${3:-1}"
  changed_from "$before"
}

geometry() {  # window: its X Y W H
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

shot() {  # name [X Y W H]: writes docs/images/name.png and says its size
  x11 shot "$images/$1.png" "${@:2}"
  echo "docs/images/$1.png: $(stat -c %s "$images/$1.png") bytes"
}

# Every window but the main one and the one being shown is closed: the notices after the
# login, the welcome after a new version, the real-time messages.
dismiss() {  # [window to keep]
  local w
  for _ in 1 2 3; do
    for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
      [ "$w" = "${main:-}" ] || [ "$w" = "${1:-}" ] && continue
      xdotool windowfocus --sync "$w" key Escape 2>/dev/null || true
      sleep 0.5
    done
  done
}

dialog() {  # name: waits for the dialog, writes it as docs/images/<file>.png, closes it
  local w
  w=$(window "$1" 30)
  sleep 1
  read -r dx dy dw dh <<<"$(geometry "$w")"
  shot "$2" "$dx" "$dy" "$dw" "$dh"
  xdotool windowfocus --sync "$w" key Escape
  sleep 1
}

menu() {  # X Y: opens the menu there
  xdotool mousemove "$1" "$2" click "${3:-1}"
  sleep 1
}

pick() {  # X Y ...: rests on each item (a submenu opens) and clicks the last
  while [ $# -ge 2 ]; do
    xdotool mousemove "$1" "$2"
    sleep 0.7
    [ $# -eq 2 ] && xdotool click 1
    shift 2
  done
  sleep 2
}

# ---- Login --------------------------------------------------------------------------------------
login=$(window "连接至服务器" 900)
read -r lx ly lw lh <<<"$(geometry "$login")"
shot login "$lx" "$ly" "$lw" "$lh"
# "联    机"
xdotool mousemove $((lx + 522)) $((ly + 299)) click 1
main=$(window "Korlan" 300)
xdotool windowsize "$main" "$width" "$height" windowmove "$main" 0 0
# The server's notice comes a moment after the main window.
timeout 30 xdotool search --sync --onlyvisible --name "系统消息" >/dev/null 2>&1 || true
sleep 2
dismiss
# The trading panel docks below the board after the login: hidden until its own pictures.
xdotool key F12
sleep 1
click 160 185
shot board

# ---- Charts -------------------------------------------------------------------------------------
press Return
shot tick
press Return
shot kline
press alt+F12
shot drawing
press alt+F12
xdotool key ctrl+f
dialog "指标管理" formula
press Escape
press Escape
dismiss

# ---- News, company information, rankings, options ---------------------------------------------
press F9
shot news
press Escape
press F10
shot f10
press Escape
# Typing over a view opens the keyboard wizard.
xdotool type --delay 120 600
sleep 1
shot wizard
press Escape
menu 47 17
pick 90 197
shot options
# The tool bar's "报价" brings the quote board back.
click 391 42
dismiss

# ---- Pages: the board over an intraday chart -----------------------------------------------------
click 160 185
menu 92 17
shot pages
pick 120 215
menu 640 600 3
pick 700 614 850 688
click 160 185
shot board-and-chart

# ---- Alerts and settings ------------------------------------------------------------------------
menu 332 17
pick 370 131 477 154
dialog "预警设置" alerts
menu 332 17
pick 360 87
dialog "参数设置" settings
dismiss

# ---- Trading ------------------------------------------------------------------------------------
press F12
shot trading-login 0 550 "$width" 230
# Account 1001, password 111111; 动态密码 takes any text where 验证码 wants the picture's digits.
click 685 596
xdotool type --delay 80 1001
click 685 622
xdotool type --delay 80 111111
menu 645 648
pick 645 688
click 723 648
xdotool type --delay 80 8888
click 642 729
sleep 3
# The login notice, accepted.
click 605 760
sleep 3
menu 241 574
pick 215 593
click 183 692
confirm=$(window "确认" 20)
xdotool windowfocus --sync "$confirm" key Return
# The fill, then the funds line asked again on the panel's next tick.
sleep 8
shot trading
click 60 711
shot bank 0 550 "$width" 230
click 60 729
report=$(window "交易及账户报告" 30)
read -r rx ry rw rh <<<"$(geometry "$report")"
# "生成报告" over the last week: the trade library's answer shows over the report.
xdotool mousemove $((rx + 510)) $((ry + 52)) click 1
window "错误" 30 >/dev/null
sleep 1
shot account-report "$rx" "$ry" "$rw" "$rh"
dismiss "$report"
xdotool windowfocus --sync "$report" key Escape
dismiss

echo "Pictures written to $images."
