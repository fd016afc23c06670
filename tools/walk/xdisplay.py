"""What the walk does on the X display and reads back from it, through libX11 and the X test
extension: keys (pressed, held for the server's auto-repeat, typed), the pointer (moves, clicks,
double clicks, drags), the close request a window manager's close button sends, the stacking of
the top-level windows and the input focus, and screenshots."""
import ctypes
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from x_screen import Screen  # noqa: E402


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


MODIFIERS = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L"}


class Display:
    def __init__(self):
        self.screen = Screen("walk")
        x = self.lib = self.screen.lib
        self.d, self.root = self.screen.display, self.screen.root
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        # A window that went away between the listing and the call is no reason to stop.
        self._ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(ctypes.cast(self._ignore, ctypes.c_void_p))
        t = self.xtst
        t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.width, self.height = self.screen.width, self.screen.height
        self.pointer = (0, 0)

    def sync(self):
        self.lib.XSync(self.d, 0)

    def code(self, name):
        return self.lib.XKeysymToKeycode(self.d, self.lib.XStringToKeysym(name.encode()))

    def _key(self, code, down):
        self.xtst.XTestFakeKeyEvent(self.d, code, 1 if down else 0, 0)
        self.sync()

    def key(self, spec, hold=0.0):
        """A key such as Down, ctrl+Left or shift+F8, pressed and released; held for `hold` seconds
        the server repeats it as a held key repeats."""
        parts = spec.split("+")
        mods = [self.code(MODIFIERS[p]) for p in parts[:-1]]
        k = self.code(parts[-1])
        for m in mods:
            self._key(m, True)
        self._key(k, True)
        time.sleep(hold if hold > 0 else 0.03)
        self._key(k, False)
        for m in reversed(mods):
            self._key(m, False)

    def type(self, text):
        for ch in text:
            name = {".": "period", "-": "minus", "+": "plus", " ": "space", "/": "slash", "*": "asterisk"}.get(ch, ch)
            if ch.isupper():
                self.key("shift+" + ch.lower())
            else:
                self.key(name)
            time.sleep(0.02)

    def move(self, x, y):
        self.pointer = (int(x), int(y))
        self.xtst.XTestFakeMotionEvent(self.d, -1, int(x), int(y), 0)
        self.sync()

    def button(self, number, down):
        self.xtst.XTestFakeButtonEvent(self.d, number, 1 if down else 0, 0)
        self.sync()

    def click(self, x, y, number=1, double=False):
        self.move(x, y)
        time.sleep(0.03)
        for _ in range(2 if double else 1):
            self.button(number, True)
            time.sleep(0.02)
            self.button(number, False)
            time.sleep(0.04)

    def drag(self, x0, y0, x1, y1, steps=6):
        self.move(x0, y0)
        time.sleep(0.03)
        self.button(1, True)
        for i in range(1, steps + 1):
            time.sleep(0.03)
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
        time.sleep(0.03)
        self.button(1, False)

    def wheel(self, x, y, up, turns=1):
        self.move(x, y)
        for _ in range(turns):
            self.button(4 if up else 5, True)
            self.button(4 if up else 5, False)
            time.sleep(0.02)

    def close_window(self, xid):
        """What a window manager's close button does: WM_DELETE_WINDOW to the window."""
        e = XEvent()
        e.xclient.type = 33  # ClientMessage
        e.xclient.window = xid
        e.xclient.message_type = self.lib.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        e.xclient.format = 32
        e.xclient.l[0] = self.lib.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)
        e.xclient.l[1] = 0
        self.lib.XSendEvent(self.d, xid, 0, 0, ctypes.byref(e))
        self.sync()

    def stacking(self):
        """The root's children from the bottom to the top."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.d, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(kids), ctypes.byref(n)):
            return []
        order = [kids[i] for i in range(n.value)]
        if kids:
            self.lib.XFree(kids)
        return order

    def top_of(self, xid):
        """The child of the root that holds the window (itself without a window manager)."""
        w = xid
        for _ in range(16):
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if not self.lib.XQueryTree(self.d, w, ctypes.byref(root), ctypes.byref(parent),
                                       ctypes.byref(kids), ctypes.byref(n)):
                return w
            if kids:
                self.lib.XFree(kids)
            if parent.value in (0, root.value):
                return w
            w = parent.value
        return w

    def input_focus(self):
        w, revert = ctypes.c_ulong(), ctypes.c_int()
        self.lib.XGetInputFocus(self.d, ctypes.byref(w), ctypes.byref(revert))
        return w.value

    def screenshot(self, path):
        w, h, raw = self.screen.grab()
        rows = bytearray()
        for y in range(h):
            line = raw[y * w * 4:(y + 1) * w * 4]
            rows.append(0)
            rgb = bytearray(w * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows += rgb

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)
