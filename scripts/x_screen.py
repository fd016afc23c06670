"""The screen of the X display ($DISPLAY) for the tools that drive the terminal headless: the root
window's pixels, a row after another, each pixel blue, green, red and a fourth byte (the 32-bit
screens of Xvfb)."""
import ctypes
import sys


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """One connection to the display; `lib` is libX11 with the types of the calls used here, for a
    caller that needs more of it."""

    def __init__(self, who):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            sys.exit(who + ": no display")
        self.root = x.XDefaultRootWindow(self.display)
        self.width, self.height = x.XDisplayWidth(self.display, 0), x.XDisplayHeight(self.display, 0)

    def grab(self, cx=0, cy=0, w=None, h=None):
        """The pixels of a part of the screen (the whole by default, cut to the screen) as the part's
        width and height and its rows, each w * 4 bytes."""
        cx, cy = max(cx, 0), max(cy, 0)
        w = min(self.width if w is None else w, self.width - cx)
        h = min(self.height if h is None else h, self.height - cy)
        p = self.lib.XGetImage(self.display, self.root, cx, cy, w, h, 0xFFFFFFFF, 2)
        image = p.contents
        if image.bits_per_pixel != 32:
            sys.exit("x_screen: only 32-bit displays")
        raw = ctypes.string_at(image.data, image.bytes_per_line * h)
        stride = image.bytes_per_line
        # XDestroyImage is a macro: its two allocations are freed as it would.
        self.lib.XFree(image.data)
        self.lib.XFree(p)
        if stride != w * 4:
            raw = b"".join(raw[y * stride:y * stride + w * 4] for y in range(h))
        return w, h, raw

    def close(self):
        self.lib.XCloseDisplay(self.display)
