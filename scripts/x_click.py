#!/usr/bin/env python3
"""Clicks the left (or, with "right", the right) mouse button at X Y of the X display ($DISPLAY),
as a user would: for scripted runs under xvfb-run (the login window's button, then a screenshot)."""
import ctypes
import sys
import time


def main(x_pos, y_pos, button=1):
    x = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("x_click: no display")
    xtst.XTestFakeMotionEvent(display, -1, x_pos, y_pos, 0)
    x.XFlush(display)
    time.sleep(0.1)
    for press in (1, 0):
        xtst.XTestFakeButtonEvent(display, button, press, 0)
        x.XFlush(display)
        time.sleep(0.05)
    x.XCloseDisplay(display)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "right"):
        sys.exit("usage: x_click.py X Y [right]")
    main(int(sys.argv[1]), int(sys.argv[2]), 3 if len(sys.argv) == 4 else 1)
