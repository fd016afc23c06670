#!/usr/bin/env python3
"""Presses keys on the X display: x_key.py Return | Escape | ctrl+l | text:abc"""
import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6"); xtst = ctypes.CDLL("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong; x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]; x.XKeysymToKeycode.restype = ctypes.c_ubyte
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None)
def press(name):
    code = x.XKeysymToKeycode(d, x.XStringToKeysym(name.encode()))
    for down in (1, 0):
        xtst.XTestFakeKeyEvent(d, code, down, 0); x.XFlush(d); time.sleep(0.05)
def chord(held, name):
    mod = x.XKeysymToKeycode(d, x.XStringToKeysym(held.encode()))
    xtst.XTestFakeKeyEvent(d, mod, 1, 0); x.XFlush(d); time.sleep(0.05)
    press(name)
    xtst.XTestFakeKeyEvent(d, mod, 0, 0); x.XFlush(d); time.sleep(0.05)
mods = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L"}
for arg in sys.argv[1:]:
    if arg.startswith("text:"):
        for ch in arg[5:]: press(ch)
    elif "+" in arg and arg.split("+")[0] in mods: chord(mods[arg.split("+")[0]], arg.split("+", 1)[1])
    else: press(arg)
x.XCloseDisplay(d)
