#!/usr/bin/env python3
"""Writes the default skin of the installation (install/skin/1/1): the menu bar's bitmaps, drawn
here from simple shapes, and its skin.ini. Run it again after changing a colour below."""
import os
import struct
import sys

HEIGHT = 30
DARK = (13, 96, 136)      # MenuDark
LIGHT = (159, 192, 208)   # MenuLight
TOP = (38, 92, 150)
BOTTOM = (16, 52, 98)


def bmp(path, pixels):
    """pixels: rows from the top of (r, g, b); written as a bottom-up 24-bit file."""
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + b"\0" * (stride - len(line))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + body)


def mix(a, b, t):
    return tuple(int(a[k] + (b[k] - a[k]) * t) for k in range(3))


def background(w, h):
    return [[mix(TOP, BOTTOM, y / (h - 1)) for _ in range(w)] for y in range(h)]


def box(p, x0, y0, x1, y1, colour, fill=None):
    for y in range(y0, y1):
        for x in range(x0, x1):
            edge = x in (x0, x1 - 1) or y in (y0, y1 - 1)
            if edge:
                p[y][x] = colour
            elif fill:
                p[y][x] = fill


def left():
    p = background(180, HEIGHT)
    # A small mark of the terminal: three rising bars.
    for i, hgt in enumerate((8, 13, 18)):
        x = 6 + i * 5
        for y in range(HEIGHT - 6 - hgt, HEIGHT - 6):
            for dx in range(3):
                p[y][x + dx] = (230, 190, 60)
    return p


def right():
    p = background(220, HEIGHT)
    # The trading-panel and online-support buttons.
    for x0, x1, face in ((6, 79, (70, 140, 70)), (83, 156, (70, 110, 170))):
        box(p, x0, 18, x1, HEIGHT - 1, (220, 230, 240), face)
    return p


def button(kind):
    p = [[mix(TOP, BOTTOM, y / 15 * 0.5) for _ in range(16)] for y in range(16)]
    white = (240, 240, 240)
    if kind == "min":
        for x in range(4, 12):
            p[11][x] = p[12][x] = white
    elif kind == "max":
        box(p, 3, 3, 13, 13, white)
        for x in range(3, 13):
            p[4][x] = white
    elif kind == "restore":
        box(p, 6, 3, 13, 10, white)
        box(p, 3, 6, 10, 13, white, mix(TOP, BOTTOM, 0.3))
    elif kind == "close":
        for i in range(4, 12):
            p[i][i] = p[i][15 - i] = white
            p[i][i + 1 if i < 11 else i] = white
    return p


SKIN_INI = """[UI]
MenuBarMargin=24

[Color]
MenuText=16777215
HighLightText=65535
CtrlBorder=8388608
HotBackground=13041111
CaptionText=16777215
MenuDark=8937485
MenuLight=13680799

[Font]
Name=宋体
Size=12

[CaptionFont]
Name=隶书
Size=14
Style=1
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "install", "skin", "1", "1")
    if len(sys.argv) > 1:
        out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    bmp(os.path.join(out, "lefttop.bmp"), left())
    bmp(os.path.join(out, "righttop.bmp"), right())
    for kind in ("min", "max", "restore", "close"):
        bmp(os.path.join(out, kind + "normal.bmp"), button(kind))
    with open(os.path.join(out, "skin.ini"), "wb") as f:
        f.write(SKIN_INI.replace("\n", "\r\n").encode("gbk"))


if __name__ == "__main__":
    main()
