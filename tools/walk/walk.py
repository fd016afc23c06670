#!/usr/bin/env python3
"""A seeded random trader walks the running terminal through real X events and checks after every
step what must always hold; docs/testing.md ("The walk") tells how to run it.

    tools/walk/walk.py [--build DIR] [--seed N] [--steps N] [--from STEP] [--sims] [--out DIR]

It lays out a run tree of its own (OUT/tree), starts Xvfb on a free display (KORLAN_WALK_DISPLAYS
"110-119" keeps it to a range), starts ./run.sh there as a trader does (the simulators, then the
terminal with its state probe), logs in, and then takes STEPS steps. Each step's choices come
from a generator seeded by the seed and the step alone, so `--from STEP` replays a failed walk
from that step on a fresh start. With --sims the walk also kills, freezes and restarts the quote
and trading simulators. A failed check stops the walk with the seed, the step, the action and a
screenshot; the exit status is 1.
"""
import argparse
import collections
import json
import os
import random
import resource
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdisplay import Display  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.abspath(os.path.join(here, "..", ".."))

# Captions and texts of what ends or restarts the terminal, or leaves it for another program: the
# walk never presses them (a trader who does is not what the walk is about).
DENY = ("退出", "关闭系统", "重新启动", "重新登录", "重新连接", "断开", "升级", "下载", "帮助主题", "用户手册",
        "Alt+F4", "网上开户", "在线", "论坛", "打印", "另存", "导出", "导入", "输出", "截图", "切换用户")
ORDER_BUTTONS = ("买入", "卖出", "买订立", "卖订立", "买转今", "卖转今", "买转让", "卖转让", "下单")
VIEW_KEYS = ("Up", "Down", "Left", "Right", "Prior", "Next", "Home", "End", "Return", "Escape", "F1", "F2",
             "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "ctrl+Left", "ctrl+Right", "Tab", "Delete",
             "ctrl+l", "ctrl+p", "ctrl+s", "shift+F8", "slash", "asterisk", "minus", "plus", "ctrl+r", "ctrl+v")
CODES = ("600", "000001", "600000", "cu", "au", "ag", "AU27", "IF", "m", "zgyh", "61", "81", "M", "D", "6", "8",
         "01", "05", "07", "1", "09")
FIGURES = ("", "0", "1", "2", "5", "10", "7530", "5000.5", "abc", "99999999999", "-3", "1e5", "00")


class Failure(Exception):
    pass


def find_free_display():
    span = os.environ.get("KORLAN_WALK_DISPLAYS", "")
    lo, hi = (int(v) for v in span.split("-")) if span else (200, 400)
    for n in range(lo, hi + 1):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise SystemExit("walk: no free X display in %d-%d" % (lo, hi))


def children(pid):
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid:
            out.append((int(name), stat[stat.find("(") + 1:stat.rfind(")")]))
    return out


def descendants(pid):
    out, todo = [], [pid]
    while todo:
        for c in children(todo.pop()):
            out.append(c)
            todo.append(c[0])
    return out


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] not in ("Z", "X")
    except OSError:
        return False


class Terminal:
    """The run tree, the X server, run.sh with the simulators and the terminal."""

    def __init__(self, build, out, sims):
        self.build, self.out, self.sims = build, out, sims
        self.tree = os.path.join(out, "tree")
        self.sock = os.path.join(out, "probe.sock")
        self.requests = os.path.join(out, "trade_requests.log")
        self.xvfb = self.run = None
        self.pid = None
        self.stopped = {}   # simulator name -> its command line and folder while it is down
        self.frozen = set()

    def start(self):
        os.makedirs(self.tree, exist_ok=True)
        for f in ("run.sh", "scripts", "install", "packages.txt"):
            link = os.path.join(self.tree, f)
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(os.path.join(source, f), link)
        for f in (self.sock, self.requests):
            if os.path.exists(f):
                os.unlink(f)
        n = find_free_display()
        self.display = ":%d" % n
        self.auth = os.path.join(self.out, "xauth")
        cookie = subprocess.run(["mcookie"], capture_output=True, text=True).stdout.strip()
        subprocess.run(["xauth", "-q", "-f", self.auth, "add", self.display, ".", cookie], check=True)
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-auth", self.auth,
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        for _ in range(200):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                break
            time.sleep(0.05)
        os.environ["DISPLAY"], os.environ["XAUTHORITY"] = self.display, self.auth
        env = dict(os.environ, TZ="Asia/Shanghai", KORLAN_BUILD_DIR=self.build, KORLAN_NO_BUILD="1",
                   KORLAN_WALK_PROBE=self.sock, KORLAN_TRADE_SIM_REQUEST_LOG=self.requests)
        # One market whatever the day, so that a seed walks the same instruments again.
        env.setdefault("KORLAN_MARKET_SEED", "1")
        # A sanitizer runtime the terminal's libraries need, preloaded for the run alone.
        if os.environ.get("KORLAN_WALK_PRELOAD"):
            env["LD_PRELOAD"] = os.environ["KORLAN_WALK_PRELOAD"]
        env.pop("CI", None)
        self.log = open(os.path.join(self.out, "run.log"), "wb")
        # A crash leaves its core beside the program (run/korlan/bin) for the debugger.
        self.run = subprocess.Popen([os.path.join(self.tree, "run.sh")], cwd=self.tree, env=env, stdout=self.log,
                                    stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (-1, -1)))
        deadline = time.monotonic() + 900
        while not os.path.exists(self.sock):
            if self.run.poll() is not None:
                raise SystemExit("walk: run.sh ended; see %s" % os.path.join(self.out, "run.log"))
            if time.monotonic() > deadline:
                raise SystemExit("walk: the terminal did not start")
            time.sleep(0.1)
        self.pid = self.child("KorlanClient")

    def child(self, name):
        for pid, comm in children(self.run.pid):
            if comm == name:
                return pid
        return None

    def probe(self, timeout=1.0):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(timeout)
        try:
            s.connect(self.sock)
            s.sendall(b"state\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(1 << 16)
                if not chunk:
                    break
                data += chunk
            return json.loads(data.decode("utf-8"))
        except (OSError, ValueError):
            return None
        finally:
            s.close()

    def sim_pid(self, name):
        for pid, comm in descendants(self.run.pid):
            if comm == name:
                return pid
        return None

    def kill_sim(self, name):
        pid = self.sim_pid(name)
        if not pid:
            return False
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = [a.decode() for a in f.read().split(b"\0") if a]
        cwd = os.readlink("/proc/%d/cwd" % pid)
        os.kill(pid, signal.SIGKILL)
        self.frozen.discard(name)
        self.stopped[name] = (args, cwd)
        return True

    def restart_sim(self, name):
        args, cwd = self.stopped.pop(name)
        log = open(os.path.join(self.out, name + ".log"), "ab")
        subprocess.Popen(args, cwd=cwd, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.restarted = getattr(self, "restarted", [])

    def freeze_sim(self, name, on):
        pid = self.sim_pid(name) or self.restarted_pid(name)
        if not pid:
            return False
        os.kill(pid, signal.SIGSTOP if on else signal.SIGCONT)
        (self.frozen.add if on else self.frozen.discard)(name)
        return True

    def restarted_pid(self, name):
        for n in os.listdir("/proc"):
            if n.isdigit():
                try:
                    with open("/proc/%s/comm" % n) as f:
                        if f.read().strip() != name:
                            continue
                    with open("/proc/%s/cmdline" % n, "rb") as f:
                        if self.requests.encode() in f.read() or name == "quote_sim":
                            if os.readlink("/proc/%s/cwd" % n).startswith(self.tree):
                                return int(n)
                except OSError:
                    continue
        return None

    def submitted_orders(self):
        try:
            with open(self.requests, encoding="utf-8", errors="replace") as f:
                return sum(1 for line in f if line.startswith("ordersubmit"))
        except OSError:
            return 0

    def stop(self):
        for name in list(self.frozen):
            self.freeze_sim(name, False)
        pids = []
        if self.run:
            pids = [p for p, _ in descendants(self.run.pid)] + [self.run.pid]
        for name in ("quote_sim", "trade_sim"):
            p = self.restarted_pid(name)
            if p:
                pids.append(p)
        for p in pids:
            try:
                os.kill(p, signal.SIGTERM)
            except OSError:
                pass
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(alive(p) for p in pids):
            time.sleep(0.1)
        for p in pids:
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        if self.run:
            self.run.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()


def rect_mid(r):
    return (r[0] + r[2]) // 2, (r[1] + r[3]) // 2


def inside(state, hwnd, outer):
    """Whether the window hwnd lies in outer (itself included), by the probe's parent links."""
    if not hwnd or not outer:
        return False
    parents = {}
    for w in state["windows"]:
        for c in w["controls"]:
            if c["h"]:
                parents[c["h"]] = c["p"]
    seen = 0
    while hwnd and seen < 64:
        if hwnd == outer:
            return True
        hwnd = parents.get(hwnd, 0)
        seen += 1
    return False


def in_panel(state, hwnd):
    p = state["panel"]
    return inside(state, hwnd, p["h"]) or inside(state, hwnd, p["deal"])


def boxes_of(state):
    """Every box of the trading panel (edits and combo boxes) with its text."""
    out = {}
    for w in state["windows"]:
        for c in w["controls"]:
            if c["h"] and ("EDIT" in c["cls"].upper() or "COMBO" in c["cls"].upper() or "Edit" in c["vcl"]
                           or "Combo" in c["vcl"]) and in_panel(state, c["h"]):
                out[c["h"]] = (c["name"], c["text"])
    return out


def describe(state, hwnd):
    """A window of the probe's answer as its class, component name and text."""
    if not state or not hwnd:
        return str(hwnd)
    for w in state["windows"]:
        for c in w["controls"]:
            if c["h"] == hwnd:
                where = " in the trading panel" if in_panel(state, hwnd) else ""
                return "%d %s %s %r%s (in %r)" % (hwnd, c["vcl"] or c["cls"], c["name"], c["text"][:20], where,
                                                 w["title"] or w["name"])
    return "%d (not shown)" % hwnd


def modal_windows(state):
    return [w for w in state["windows"] if w["modal"] or w["box"]]


def main_window(state):
    for w in state["windows"]:
        if w["h"] == state["main"]:
            return w
    return None


class Walk:
    def __init__(self, args):
        self.args = args
        self.term = Terminal(args.build, args.out, args.sims)
        self.kinds = collections.Counter()
        self.decided = 0
        self.intent_panel = False      # the last click went into the trading panel
        self.clicked_boxes = set()
        self.focus_before_box = None   # the window with the keys when a box opened
        self.slow_probes = 0
        self.step = 0
        self.action = "start"
        self.failures = []
        self.last_state = None
        self.pane_clicked = None  # the pane this step clicked before its keys

    # ---- observing -------------------------------------------------------------------------

    def state(self):
        """The probe's answer once two answers in a row agree on what the checks read; a probe
        that takes more than a second is counted, and one that has not answered for --hang
        seconds fails the walk."""
        last, since, tries = None, time.monotonic(), 0
        while True:
            t = time.monotonic()
            s = self.term.probe(1.0)
            if s is None:
                if not alive(self.term.pid):
                    raise Failure("the terminal is gone")
                if time.monotonic() - since > self.args.hang:
                    raise Failure("the terminal answered no probe for %d s" % self.args.hang)
                continue
            if time.monotonic() - t > 1.0:
                self.slow_probes += 1
            key = (s["focus"], s["keys"], s["xfocus"], tuple(w["xid"] for w in s["windows"]),
                   tuple(sorted(boxes_of(s).items())), s["pane"], s["panel"]["page"])
            if key == last or tries >= 40:
                self.last_state = s
                return s
            last = key
            tries += 1
            since = time.monotonic()
            time.sleep(0.05)

    def keys_to(self, state):
        """The window a key pressed now reaches, as the X server routes it: to the focus window, or
        with the focus on the root to the window under the pointer; then within the terminal's
        window to its focus widget. 0 when it reaches none of the terminal's windows."""
        xf = self.disp.input_focus()
        shown = [w for w in state["windows"]]
        if xf in (1, self.disp.root):
            order = self.disp.stacking()
            px, py = self.disp.pointer
            under = [w for w in shown if w["r"][0] <= px < w["r"][2] and w["r"][1] <= py < w["r"][3]]
            under.sort(key=lambda w: order.index(w["xid"]) if w["xid"] in order else -1)
            return (under[-1]["fw"], under[-1]) if under else (0, None)
        for w in shown:
            if w["xid"] == xf or self.disp.top_of(xf) == w["xid"]:
                return w["fw"], w
        return 0, None

    def fail(self, what):
        if self.args.keep_going and "terminal" not in what:
            self.failures.append((self.step, self.action, what))
            shot = os.path.join(self.args.out, "failure-%d-%d.png" % (self.args.seed, self.step))
            self.disp.screenshot(shot)
            print("walk: step %d, action %s: %s (%s)" % (self.step, self.action, what, shot), flush=True)
            return
        raise Failure(what)

    def check(self, before, after):
        if not alive(self.term.pid):
            self.fail("the terminal is gone")
        sent = self.term.submitted_orders()
        if sent > self.decided:
            self.fail("%d orders reached the trading simulator, the walk decided %d" % (sent, self.decided))
        keys, window = self.keys_to(after)
        after["route"] = keys
        modals = modal_windows(after)
        if modals:
            self.check_modal_on_top(after, modals, window)
        elif not self.intent_panel:
            if in_panel(after, keys) and self.panel_asked_login(before, after):
                self.intent_panel = True  # the trader sees the caret there and goes on in the panel
            elif in_panel(after, keys):
                self.fail("the keyboard is in the trading panel (%s) though the walk is in a view" %
                          describe(after, keys))
            b0, b1 = boxes_of(before), boxes_of(after)
            for h, (name, text) in b1.items():
                if h in b0 and b0[h][1] != text and h not in self.clicked_boxes and self.typed_like(b0[h][1], text):
                    self.fail("the panel's box %s changed from %r to %r by a key meant for a view" %
                              (name, b0[h][1], text))
        if not modals and self.focus_before_box is not None:
            was, was_panel = self.focus_before_box
            self.focus_before_box = None
            known = {c["h"] for w in after["windows"] for c in w["controls"] if c["h"]}
            if not keys:
                self.fail("after the box closed the keys reach no window of the terminal (they were with %s)" %
                          describe(after, was))
            elif was in known and keys != was and not self.same_view(after, keys, was) and \
                    not (was_panel and in_panel(after, keys)):
                self.fail("after the box closed the keys went to %s, not back to %s" %
                          (describe(after, keys), describe(after, was)))
            elif was not in known and in_panel(after, keys) and not was_panel:
                self.fail("after the box closed the keys went into the trading panel (%s)" % describe(after, keys))
        if modals and self.focus_before_box is None:
            was = before.get("route", 0)
            kind = self.action.split(":")[0]
            # Opened from a click on its owner (a menu, a tool button), the box follows that window,
            # whose own focus had the keys by then.
            owner = next((w for w in before["windows"] if w["xid"] == modals[0].get("owner")), None)
            if owner and was and not any(c["h"] == was for c in owner["controls"]) and was != owner["h"] \
                    and kind in ("menu", "tool", "page", "panel-button", "trade-login"):
                was = owner["fw"]
            # A code typed after a click on a pane: the pane had the keys when its box opened.
            if self.pane_clicked:
                was = self.pane_clicked
            # A click on a panel button gave that button the keys before its box opened.
            self.focus_before_box = (was, in_panel(before, was) or kind in ("panel-button", "trade-login"))

    @staticmethod
    def same_view(state, a, b):
        # A view that takes a box's answer may hand the keys on within itself (a chart's side panel
        # to its plot): that is the window the trader was in. A page window counts as its panes.
        panes = [p[0] for p in state["panes"]]
        def pane_of(h):
            for p in panes:
                if h == p or inside(state, h, p):
                    return p
            return None
        pa, pb = pane_of(a), pane_of(b)
        if pa and pa == pb:
            return True
        return bool(pa) and not pb and any(inside(state, p, b) for p in panes)

    @staticmethod
    def typed_like(old, new):
        # Quotes move the prices and a view's instrument moves the contract: a key typed into a
        # box adds or removes characters at its end.
        return new.startswith(old) or old.startswith(new)

    def panel_asked_login(self, before, after):
        # A new line on the login page's status (a refused login answered meanwhile) comes with the
        # panel's own click into the box to fill again.
        def status(st):
            for w in st["windows"]:
                for c in w["controls"]:
                    if c["name"] == "Label10":
                        return c["text"]
            return ""
        # So does a page of the login's sequence (a notice or the settlement to confirm).
        return (after["panel"]["page"] != before["panel"]["page"] and after["panel"]["page"] < 12
                or after["panel"]["locked"]
                or (after["panel"]["page"] == 0 and status(after) != status(before) and status(after) != ""))

    def check_modal_on_top(self, state, modals, keys_window):
        by_xid = {w["xid"]: w for w in state["windows"]}
        tops = self.disp.stacking()
        order = {}
        for w in state["windows"]:
            order[w["xid"]] = tops.index(self.disp.top_of(w["xid"])) if self.disp.top_of(w["xid"]) in tops else -1

        def owned_by(w, m):
            seen = 0
            while w and seen < 16:
                if w["xid"] == m["xid"]:
                    return True
                w = by_xid.get(w["owner"])
                seen += 1
            return False

        newest = max(modals, key=lambda m: order[m["xid"]])
        for m in modals:
            for w in state["windows"]:
                if w is m or owned_by(w, m) or w["modal"] or w["box"] or order[w["xid"]] < order[m["xid"]]:
                    continue
                if w["topmost"] and not m["topmost"] and not owned_by(m, w):
                    continue
                r, q = m["r"], w["r"]
                if r[0] < q[2] and q[0] < r[2] and r[1] < q[3] and q[1] < r[3]:
                    self.fail("the box %r lies behind the window %r" % (m["title"] or m["name"], w["title"] or w["name"]))
        if not keys_window or not owned_by(keys_window, newest):
            self.fail("the box %r is open but the keys go to %r" % (
                newest["title"] or newest["name"], keys_window and (keys_window["title"] or keys_window["name"])))

    # ---- acting ----------------------------------------------------------------------------

    def targets(self, state, where):
        """Controls of the main window by where they lie: 'tool', 'page', 'panel', 'view'."""
        main = main_window(state)
        if not main:
            return []
        out = []
        names = {c["h"]: c["name"] for c in main["controls"] if c["h"]}
        for c in main["controls"]:
            r = c["r"]
            if r[2] - r[0] < 4 or r[3] - r[1] < 4 or not c["en"]:
                continue
            if any(d in c["text"] or d in c["hint"] for d in DENY):
                continue
            parent = names.get(c["p"], "")
            if where == "tool" and parent == "ToolBar1" and not c["h"]:
                out.append(c)
            elif where == "page" and parent == "PageBar" and not c["h"]:
                out.append(c)
            elif where == "panel" and in_panel(state, c["h"] or c["p"]):
                out.append(c)
        return out

    def do(self, rng, state):
        """One step: a box's answer when a box is open, else an action drawn by weight."""
        modals = modal_windows(state)
        if modals:
            return self.answer_box(rng, state, modals)
        acts = [(self.view_key, 30), (self.type_code, 10), (self.click_view, 18), (self.toolbar, 8),
                (self.pagebar, 3), (self.menu, 5), (self.f12, 3), (self.panel_box, 8), (self.panel_button, 6),
                (self.palette, 2), (self.count_box, 3), (self.wait, 1)]
        if state["panel"]["shown"] and state["panel"]["page"] == 0:
            acts.append((self.trade_login, 6))
        if self.args.sims:
            acts.append((self.simulators, 4))
        act = rng.choices([a for a, _ in acts], [w for _, w in acts])[0]
        return act(rng, state)

    def view_key(self, rng, state):
        if self.intent_panel:
            self.click_pane(rng, state)
        key = rng.choice(VIEW_KEYS)
        hold = rng.choice((0, 0, 0, 0.4, 0.9)) if key in ("Up", "Down", "Left", "Right", "Prior", "Next") else 0
        self.disp.key(key, hold)
        return "key", "%s%s" % (key, " held %.1f s" % hold if hold else "")

    @staticmethod
    def covering(state, x, y):
        """Another of the terminal's windows over the main window's point: a click there reaches it."""
        for w in state["windows"]:
            r = w["r"]
            if w["h"] != state["main"] and not w.get("menu") and r[0] <= x < r[2] and r[1] <= y < r[3]:
                return w
        return None

    def uncover(self, state, x, y):
        """A window over the point is put away first, as the trader who means the view does."""
        w = self.covering(state, x, y)
        if w:
            self.disp.close_window(w["xid"])
            self.state()
        return w

    def click_pane(self, rng, state):
        panes = state["panes"]
        if not panes:
            return None
        p = rng.choice(panes)
        x, y = rng.randint(p[2] + 5, max(p[2] + 5, p[4] - 5)), rng.randint(p[3] + 5, max(p[3] + 5, p[5] - 5))
        self.uncover(state, x, y)
        self.disp.click(x, y)
        self.pane_clicked = p[0]
        self.intent_panel = False
        self.clicked_boxes.clear()
        return x, y

    def type_code(self, rng, state):
        if self.intent_panel:
            self.click_pane(rng, state)
        code = rng.choice(CODES)
        self.disp.type(code)
        if rng.random() < 0.5:
            self.disp.key("Return")
            return "type", code + " Enter"
        return "type", code

    def click_view(self, rng, state):
        panes = state["panes"]
        if not panes:
            return self.view_key(rng, state)
        p = rng.choice(panes)
        x0, y0, x1, y1 = p[2] + 4, p[3] + 4, p[4] - 4, p[5] - 4
        if x1 <= x0 or y1 <= y0:
            return self.view_key(rng, state)
        x, y = rng.randint(x0, x1), rng.randint(y0, y1)
        how = rng.choice(("click", "click", "double", "right", "drag", "wheel"))
        self.uncover(state, x, y)
        # A wheel turn or a right click leaves the keys where they are.
        if how not in ("wheel", "right"):
            self.intent_panel = False
            self.clicked_boxes.clear()
        if how == "click":
            self.disp.click(x, y)
        elif how == "double":
            self.disp.click(x, y, double=True)
        elif how == "right":
            self.disp.click(x, y, 3)
        elif how == "wheel":
            self.disp.wheel(x, y, rng.random() < 0.5, rng.randint(1, 3))
        else:
            self.disp.drag(x, y, rng.randint(x0, x1), rng.randint(y0, y1))
        return "view", "%s %d,%d (view type %#x)" % (how, x, y, p[1])

    def click_control(self, rng, c, right=False):
        x0, y0, x1, y1 = c["r"]
        x, y = rng.randint(x0 + 1, max(x0 + 1, x1 - 2)), rng.randint(y0 + 1, max(y0 + 1, y1 - 2))
        if self.last_state:
            self.uncover(self.last_state, x, y)
        self.disp.click(x, y, 3 if right else 1)
        return x, y

    def toolbar(self, rng, state):
        t = self.targets(state, "tool")
        if not t:
            return self.view_key(rng, state)
        c = rng.choice(t)
        self.click_control(rng, c)
        return "tool", c["hint"] or c["name"]

    def pagebar(self, rng, state):
        t = self.targets(state, "page")
        if not t:
            return self.view_key(rng, state)
        c = rng.choice(t)
        self.click_control(rng, c)
        return "page", c["text"] or c["name"]

    def menu(self, rng, state):
        bar = [m for m in state["menubar"] if not any(d in m[0] for d in DENY)]
        if not bar:
            return self.view_key(rng, state)
        m = rng.choice(bar)
        self.disp.click(*rect_mid(m[1:5]))
        s = self.state()
        for _ in range(3):
            popups = [w for w in s["windows"] if w.get("menu")]
            if not popups:
                return "menu", m[0]
            items = [i for i in popups[-1]["menu"] if i[0] and not (i[5] & 0x3) and not any(d in i[0] for d in DENY)]
            if not items or rng.random() < 0.15:
                self.disp.key("Escape")
                return "menu", m[0] + " Esc"
            item = rng.choice(items)
            self.disp.click(*rect_mid(item[1:5]))
            if not item[5] & 0x10:  # not a submenu
                return "menu", "%s > %s" % (m[0], item[0])
            s = self.state()
        self.disp.key("Escape")
        return "menu", m[0]

    def f12(self, rng, state):
        self.disp.key("F12")
        # Shown logged in with the keyboard order entry, the panel takes the keys by a click of
        # its own on that entry.
        after = self.state()
        p = after["panel"]
        if p["shown"] and not state["panel"]["shown"] and p["mode"] == 1 and p["page"] >= 12:
            self.intent_panel = True
        return "f12", "F12"

    def palette(self, rng, state):
        self.disp.key("alt+F12")
        return "palette", "Alt+F12"

    def count_box(self, rng, state):
        if self.intent_panel:
            self.click_pane(rng, state)
        self.disp.type(rng.choice(("M", "D", "-")))
        if rng.random() < 0.7:
            self.disp.key("Return")
        return "count", "typed count command"

    def panel_box(self, rng, state):
        boxes = [c for c in self.targets(state, "panel") if c["h"] and
                 ("EDIT" in c["cls"].upper() or "COMBO" in c["cls"].upper() or "Edit" in c["vcl"] or "Combo" in c["vcl"])]
        if not boxes:
            return self.f12(rng, state)
        c = rng.choice(boxes)
        self.click_control(rng, c)
        self.intent_panel = True
        self.clicked_boxes.add(c["h"])
        figure = rng.choice(FIGURES + ("1001", "111111", "1234"))
        if rng.random() < 0.7:
            self.disp.key("ctrl+a")
            self.disp.key("BackSpace")
        self.disp.type(figure)
        if rng.random() < 0.3:
            self.disp.key(rng.choice(("Return", "Up", "Down", "Left", "Right", "Tab")))
        return "panel-box", "%s <- %r" % (c["name"], figure)

    def named(self, state, name):
        for c in self.targets(state, "panel"):
            if c["name"] == name:
                return c
        return None

    def fill(self, rng, state, name, text):
        c = self.named(state, name)
        if not c:
            return False
        self.click_control(rng, c)
        self.clicked_boxes.add(c["h"])
        self.disp.key("ctrl+a")
        self.disp.key("BackSpace")
        self.disp.key("End")
        for _ in range(12):
            self.disp.key("BackSpace")
        self.disp.type(text)
        return True

    def trade_login(self, rng, state):
        """The trading login with the account of the simulator, or now and then a wrong figure;
        the security check by the dynamic password, which the simulator does not check."""
        self.intent_panel = True
        good = rng.random() < 0.8
        account = "1001" if good or rng.random() < 0.5 else rng.choice(("", "9999", "abc"))
        password = "111111" if good or rng.random() < 0.5 else rng.choice(("", "1", "11111x"))
        self.fill(rng, state, "XPComboBox1", account)
        self.fill(rng, state, "XPEdit5", password)
        kind = self.named(state, "XPComboBoxSecurityType")
        if kind:
            self.click_control(rng, kind)
            s = self.state()
            lists = [w for w in s["windows"] if w["h"] != s["main"] and not w["modal"] and not w["box"]]
            for w in lists:
                items = [c for c in w["controls"] if "动态" in c["text"]]
                if items:
                    self.disp.click(*rect_mid(items[0]["r"]))
                    break
            else:
                self.disp.key("Escape")
            state = self.state()
        self.fill(rng, state, "XPEditSK1", "1234" if good else rng.choice(("", "1234")))
        button = self.named(self.state(), "XPButton5")
        if button:
            self.click_control(rng, button)
        return "trade-login", "%s/%s" % (account, "*" * len(password))

    def panel_button(self, rng, state):
        buttons = [c for c in self.targets(state, "panel") if not ("EDIT" in c["cls"].upper() or "Edit" in c["vcl"])
                   and c["text"] and "List" not in c["vcl"]]
        if not buttons:
            return self.f12(rng, state)
        c = rng.choice(buttons)
        self.click_control(rng, c)
        self.intent_panel = True
        if self.express and any(c["text"] == b for b in ORDER_BUTTONS):
            self.decided += 1
        return "panel-button", c["text"] or c["name"]

    def wait(self, rng, state):
        seconds = rng.uniform(11, 16) if self.args.long_waits else rng.uniform(1, 3)
        time.sleep(seconds)
        return "wait", "%.0f s" % seconds

    def simulators(self, rng, state):
        name = rng.choice(("quote_sim", "trade_sim"))
        t = self.term
        if name in t.stopped:
            t.restart_sim(name)
            return "sims", "restart " + name
        if name in t.frozen:
            t.freeze_sim(name, False)
            return "sims", "thaw " + name
        if rng.random() < 0.5:
            t.freeze_sim(name, True)
            return "sims", "freeze " + name
        t.kill_sim(name)
        return "sims", "kill " + name

    def answer_box(self, rng, state, modals):
        # The top one, as a trader sees them; one without the keys gets a click on its edge first
        # (that fault is reported by the checks already).
        tops = self.disp.stacking()
        box = max(modals, key=lambda m: tops.index(self.disp.top_of(m["xid"]))
                  if self.disp.top_of(m["xid"]) in tops else -1)
        route = state.get("route", 0)
        if route and not any(c["h"] == route for c in box["controls"]) and route != box["h"]:
            r = box["r"]
            self.disp.click(r[0] + 3, r[1] + 3)
        order = box["box"] and "确认吗" in box.get("text", "")
        how = rng.choice(("Return", "Escape", "close", "button", "type"))
        if box["box"] and any(d in box.get("text", "") for d in DENY):
            how = "Escape"
        if how == "button" and box.get("buttons"):
            b = rng.choice(box["buttons"])
            if any(d in b[0] for d in DENY):
                b = None
            if b:
                self.disp.click(*rect_mid(b[1:5]))
                if order and b[0].startswith("是"):
                    self.decided += 1
                return "box", "%s: %s" % (box["title"], b[0])
            how = "Escape"
        if how == "type" and not box["box"]:
            text = rng.choice(("5", "15", "0", "", "abc", "120", "99999999999"))
            self.disp.type(text)
            self.disp.key("Return")
            return "box", "%s: typed %r, Enter" % (box["title"] or box["name"], text)
        if how == "close":
            self.disp.close_window(box["xid"])
            return "box", "%s: x" % (box["title"] or box["name"])
        key = "Return" if how in ("Return", "type", "button") else "Escape"
        if order and key == "Return":
            default = [b for b in box.get("buttons", []) if b[5]]
            if default and default[0][0].startswith("是"):
                self.decided += 1
        self.disp.key(key)
        return "box", "%s: %s" % (box["title"] or box["name"], key)

    # ---- the walk --------------------------------------------------------------------------

    def login(self):
        """The quote login, then the start's messages closed."""
        t0 = time.monotonic()
        while time.monotonic() - t0 < 120:
            s = self.term.probe(2.0)
            if s:
                for w in s["windows"]:
                    for c in w["controls"]:
                        if c["text"].replace(" ", "") == "联机":
                            self.disp.click(*rect_mid(c["r"]))
                            break
                if s["main"] and main_window(s):
                    break
            time.sleep(0.3)
        # The start's notices and pop-ups, each closed as the trader does at a start.
        quiet = 0
        t0 = time.monotonic()
        while quiet < 12 and time.monotonic() - t0 < 90:
            s = self.term.probe(2.0)
            others = [w for w in (s or {}).get("windows", []) if w["h"] != s["main"]] if s else []
            if others:
                quiet = 0
                w = others[-1]
                self.disp.close_window(w["xid"]) if not w["box"] else self.disp.key("Escape")
            else:
                quiet += 1
            time.sleep(0.25)

    def walk(self):
        a = self.args
        os.makedirs(a.out, exist_ok=True)
        self.term.start()
        self.disp = Display()
        print("walk: seed %d, steps %d..%d, display %s, terminal %s, out %s" %
              (a.seed, a.first, a.steps, self.term.display, self.term.pid, a.out), flush=True)
        self.login()
        self.express = False
        log = open(os.path.join(a.out, "steps.log"), "w")
        state = self.state()
        try:
            for self.step in range(a.first, a.steps + 1):
                rng = random.Random("%d:%d" % (a.seed, self.step))
                self.pane_clicked = None
                kind, what = self.do(rng, state) or ("none", "")
                self.action = "%s: %s" % (kind, what)
                self.kinds[kind] += 1
                log.write("%d %s\n" % (self.step, self.action))
                log.flush()
                after = self.state()
                self.check(state, after)
                # A hidden panel gives the keys to the page (and a trader goes on in a view).
                if not after["panel"]["shown"]:
                    self.intent_panel = False
                state = after
                if self.step % 100 == 0:
                    print("walk: step %d, %s" % (self.step, self.summary()), flush=True)
        except Failure as f:
            shot = os.path.join(a.out, "failure-%d-%d.png" % (a.seed, self.step))
            try:
                self.disp.screenshot(shot)
            except Exception:  # noqa: BLE001 - the report matters more than the picture
                shot = "(no screenshot)"
            with open(os.path.join(a.out, "failure-state.json"), "w") as f2:
                json.dump(self.term.probe(2.0), f2, ensure_ascii=False)
            print("walk FAILED: seed %d, step %d, action %s: %s; screenshot %s; replay: %s --seed %d --from %d" %
                  (a.seed, self.step, self.action, f, shot, sys.argv[0], a.seed, self.step), flush=True)
            return 1
        finally:
            log.close()
            if not a.keep:
                self.term.stop()
        if self.failures:
            print("walk FAILED: seed %d, %d checks failed, %s" % (a.seed, len(self.failures), self.summary()), flush=True)
            return 1
        print("walk passed: seed %d, %d steps, %s" % (a.seed, a.steps - a.first + 1, self.summary()), flush=True)
        return 0

    def summary(self):
        return "steps by kind %s, orders decided %d, sent %d, slow probes %d" % (
            dict(sorted(self.kinds.items())), self.decided, self.term.submitted_orders(), self.slow_probes)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(source, "build"))
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--steps", type=int, default=300, help="the last step")
    p.add_argument("--from", dest="first", type=int, default=1, help="the first step (a replay)")
    p.add_argument("--sims", action="store_true", help="also kill, freeze and restart the simulators")
    p.add_argument("--long-waits", action="store_true", help="waits of 11-16 s, past the panel's query timer")
    p.add_argument("--hang", type=int, default=20, help="seconds without an answer that count as hung")
    p.add_argument("--out", help="folder of the logs and the screenshot (default build/walk/SEED)")
    p.add_argument("--keep", action="store_true", help="leave the terminal running at the end")
    p.add_argument("--keep-going", action="store_true", help="note a failed check and walk on")
    a = p.parse_args()
    a.build = os.path.abspath(a.build)
    a.out = os.path.abspath(a.out or os.path.join(a.build, "walk", str(a.seed)))
    sys.exit(Walk(a).walk())


if __name__ == "__main__":
    main()
