#!/usr/bin/env python3
"""Times keys from outside the program: presses each key on the X display ($DISPLAY) and reads the
screen's rows y0..y0+rows (x from x0, w wide) until they change, printing the time from the press to
the first changed read; then waits until they stay still before the next key.

x_key_probe.py [--pid PID] X0 Y0 W ROWS KEY... ; a KEY is Down, ctrl+Left, or hold:Down:SECONDS (held
down so the server repeats it: the changes seen while it is held are counted). With --pid, each
time is followed by the CPU time the program's main thread spent between the press and the
change (from /proc/PID/task/PID/schedstat), so that waiting is told from working; the last line
gives the median, the 90th percentile and the worst of the times (and of the CPU times).
"""
import ctypes, sys, time

from x_screen import Screen

screen = Screen("x_key_probe")
x, display, root = screen.lib, screen.display, screen.root
xtst = ctypes.CDLL("libXtst.so.6")
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

args = sys.argv[1:]
pid = None
if args[:1] == ["--pid"]:
    pid, args = int(args[1]), args[2:]
x0, y0, w, rows = (int(v) for v in args[:4])


def cpu_ms():
    """The main thread's time on a CPU so far, or None without --pid."""
    if pid is None:
        return None
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
        return int(f.read().split()[0]) / 1e6


def grab():
    return screen.grab(x0, y0, w, rows)[2]


def code(name):
    return x.XKeysymToKeycode(display, x.XStringToKeysym(name.encode()))


def settle(seconds=0.3):
    """Reads until the rows stayed the same for the given time; returns them."""
    last, since = grab(), time.monotonic()
    while time.monotonic() - since < seconds:
        now = grab()
        if now != last:
            last, since = now, time.monotonic()
    return last


def fake(keycode, down):
    xtst.XTestFakeKeyEvent(display, keycode, 1 if down else 0, 0)
    x.XSync(display, 0)


def timed(key):
    held = None
    if key.startswith("ctrl+"):
        held, key = code("Control_L"), key[5:]
    if held:
        fake(held, True)
    before = settle()
    k = code(key)
    cpu = cpu_ms()
    start = time.monotonic()
    fake(k, True)
    changed = None
    while time.monotonic() - start < 3:
        if grab() != before:
            changed = time.monotonic()
            break
    if cpu is not None:
        cpu = cpu_ms() - cpu
    fake(k, False)
    if held:
        fake(held, False)
    return None if changed is None else (changed - start) * 1000, cpu


def hold(key, seconds):
    before = settle()
    k = code(key)
    start = time.monotonic()
    fake(k, True)
    changes, last = 0, before
    while time.monotonic() - start < seconds:
        now = grab()
        if now != last:
            changes, last = changes + 1, now
    fake(k, False)
    settle()
    return changes


times, cpus = [], []
for arg in args[4:]:
    if arg.startswith("hold:"):
        _, key, seconds = arg.split(":")
        print("%s held %s s: %d changes of the rows seen" % (key, seconds, hold(key, float(seconds))), flush=True)
        continue
    ms, cpu = timed(arg)
    if ms is None:
        print("%s: no change within 3 s" % arg, flush=True)
        continue
    times.append(ms)
    if cpu is not None:
        cpus.append(cpu)
    print("%s: %.1f ms key to changed pixels%s" % (arg, ms, "" if cpu is None else ", main thread on CPU %.1f ms" % cpu),
          flush=True)
if len(times) > 1:
    times.sort()
    cpus.sort()
    print("%d keys: median %.1f ms, p90 %.1f ms, worst %.1f ms%s" % (
        len(times), times[len(times) // 2], times[len(times) * 9 // 10], times[-1],
        "" if not cpus else "; main thread on CPU median %.1f ms, mean %.1f ms" % (
            cpus[len(cpus) // 2], sum(cpus) / len(cpus))), flush=True)
x.XCloseDisplay(display)
