#!/usr/bin/env python3
"""Writes the tool-bar image strip toolbar.bmp of the default skin (install/skin/0/1 and
install/skin/1/1): 16 x 16 cells side by side, one per tool button in the bar's order, on the
skin's mask colour (ToolBarMask, magenta). The pictures are drawn here from simple shapes."""
import math
import os
import struct
import sys

CELL = 16
MASK = (255, 0, 255)
INK = (30, 60, 120)
RED = (200, 40, 40)
GREEN = (30, 140, 60)
ORANGE = (230, 150, 30)
PAPER = (250, 250, 240)
GREY = (120, 120, 120)


class Cell:
    def __init__(self):
        self.p = [[MASK] * CELL for _ in range(CELL)]

    def dot(self, x, y, c):
        if 0 <= x < CELL and 0 <= y < CELL:
            self.p[y][x] = c

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def box(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if x in (x0, x1) or y in (y0, y1):
                    self.dot(x, y, c)
                elif fill:
                    self.dot(x, y, fill)

    def ring(self, cx, cy, r, c, fill=None, skip=None):
        for y in range(CELL):
            for x in range(CELL):
                d = math.hypot(x - cx, y - cy)
                a = math.degrees(math.atan2(cy - y, x - cx)) % 360
                if skip and skip[0] <= a <= skip[1]:
                    continue
                if abs(d - r) < 0.6:
                    self.dot(x, y, c)
                elif fill and d < r - 0.6:
                    self.dot(x, y, fill)


def back(c):
    c.line(2, 8, 13, 8, INK)
    c.line(2, 7, 13, 7, INK)
    for k in range(5):
        c.line(2 + k, 7 - k, 2 + k, 8 + k, INK)


def trend(c):
    pts = [(1, 12), (4, 8), (7, 10), (10, 4), (14, 6)]
    for (a, b), (d, e) in zip(pts, pts[1:]):
        c.line(a, b, d, e, RED)
        c.line(a, b + 1, d, e + 1, RED)
    c.line(1, 14, 14, 14, GREY)


def kline(c):
    for x, top, body0, body1, bottom, colour in ((3, 2, 4, 10, 13, RED), (8, 4, 6, 12, 14, GREEN),
                                                 (13, 1, 3, 8, 11, RED)):
        c.line(x, top, x, bottom, colour)
        c.box(x - 2, body0, x + 2, body1, colour, colour if colour == GREEN else PAPER)


def home(c):
    c.line(1, 8, 7, 2, INK)
    c.line(8, 2, 14, 8, INK)
    c.box(3, 8, 12, 14, INK, PAPER)
    c.box(6, 10, 9, 14, INK, ORANGE)


def news(c):
    c.box(2, 1, 13, 14, INK, PAPER)
    c.box(4, 3, 11, 5, RED, RED)
    for y in (7, 9, 11):
        c.line(4, y, 11, y, GREY)


def info(c):
    c.ring(7.5, 7.5, 6.5, INK, (210, 225, 250))
    c.box(7, 4, 8, 5, INK, INK)
    c.box(7, 7, 8, 12, INK, INK)


def refresh(c):
    c.ring(7.5, 7.5, 5.5, GREEN, None, (20, 70))
    c.ring(7.5, 7.5, 4.5, GREEN, None, (20, 70))
    for k in range(4):
        c.line(10 + k, 1 + k, 14 - k, 1 + k, GREEN)


def magnifier(c, plus):
    c.ring(6, 6, 4.5, INK, PAPER)
    for k in range(4):
        c.line(9 + k, 10 + k, 10 + k, 10 + k, INK)
        c.line(10 + k, 9 + k, 10 + k, 10 + k, INK)
    c.line(4, 6, 8, 6, RED)
    if plus:
        c.line(6, 4, 6, 8, RED)


def style(c):
    for (x, y), colour in zip(((2, 2), (9, 2), (2, 9), (9, 9)), (RED, GREEN, ORANGE, INK)):
        c.box(x, y, x + 4, y + 4, GREY, colour)


def cycle(c):
    c.box(1, 1, 9, 11, INK, PAPER)
    c.box(5, 4, 13, 14, INK, (210, 225, 250))
    c.line(7, 9, 11, 9, RED)
    for k in range(3):
        c.line(11 - k, 9 - k, 11 - k, 9 + k, RED)


def pencil(c):
    for k in range(9):
        c.line(4 + k, 11 - k, 5 + k, 12 - k, ORANGE)
        c.dot(3 + k, 11 - k, INK)
        c.dot(6 + k, 12 - k, INK)
    c.line(2, 13, 4, 13, INK)
    c.line(2, 11, 2, 13, INK)
    c.line(2, 14, 14, 14, GREY)


def bell(c):
    c.ring(7.5, 6.5, 4.5, ORANGE, (250, 210, 80), (200, 340))
    c.box(3, 7, 12, 11, ORANGE, (250, 210, 80))
    c.line(2, 11, 13, 11, ORANGE)
    c.box(6, 12, 9, 13, INK, INK)


def bubble(c):
    c.box(1, 2, 14, 10, INK, (210, 250, 220))
    c.line(4, 11, 4, 13, INK)
    c.line(4, 13, 7, 10, INK)
    for x in (5, 8, 11):
        c.dot(x, 6, INK)


def trade(c):
    c.ring(7.5, 7.5, 6.5, RED, (250, 220, 120))
    c.line(5, 4, 7, 7, RED)
    c.line(10, 4, 8, 7, RED)
    c.line(5, 8, 10, 8, RED)
    c.line(5, 10, 10, 10, RED)
    c.line(7, 7, 7, 12, RED)
    c.line(8, 7, 8, 12, RED)


PICTURES = [back, trend, kline, home, news, info, refresh, lambda c: magnifier(c, True),
            lambda c: magnifier(c, False), style, cycle, pencil, bell, bubble, trade]


def bmp(path, rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + b"\0" * (stride - len(line))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + body)


def main():
    cells = []
    for draw in PICTURES:
        c = Cell()
        draw(c)
        cells.append(c.p)
    rows = [sum((cell[y] for cell in cells), []) for y in range(CELL)]
    here = os.path.dirname(os.path.abspath(__file__))
    outs = sys.argv[1:] or [os.path.join(here, "..", "install", "skin", layout, "1") for layout in ("0", "1")]
    for out in outs:
        os.makedirs(out, exist_ok=True)
        bmp(os.path.join(out, "toolbar.bmp"), rows)


if __name__ == "__main__":
    main()
