#!/usr/bin/env python3
"""Writes the login window's skin (install/images/login): the 730 x 410 background and the
pictures of its buttons, check boxes and edits, drawn here from simple shapes. Run it again
after changing a colour below."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_default_skin import bmp, mix  # noqa: E402

TOP = (34, 96, 150)
BOTTOM = (12, 44, 84)
PANEL = (236, 240, 244)
FRAME = (38, 102, 138)
BLUE = [(40, 130, 200), (70, 160, 225), (24, 96, 160)]   # normal, hover, pressed
GREY = [(214, 220, 226), (232, 238, 244), (190, 198, 206)]


def rect(w, h, colour):
    return [[colour] * w for _ in range(h)]


def fill(p, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            p[y][x] = colour


def frame(p, x0, y0, x1, y1, colour):
    for x in range(x0, x1):
        p[y0][x] = p[y1 - 1][x] = colour
    for y in range(y0, y1):
        p[y][x0] = p[y][x1 - 1] = colour


def button(w, h, face, edge):
    p = [[mix(mix(face, (255, 255, 255), 0.25), face, y / (h - 1)) for _ in range(w)]
         for y in range(h)]
    frame(p, 0, 0, w, h, edge)
    return p


def background():
    w, h = 730, 410
    p = [[mix(TOP, BOTTOM, y / (h - 1)) for _ in range(w)] for y in range(h)]
    # The form's side: a light panel behind the edits and buttons.
    fill(p, 420, 110, 710, 380, PANEL)
    frame(p, 420, 110, 710, 380, FRAME)
    # A band of light stripes on the left for some depth.
    for i in range(6):
        y = 120 + i * 40
        fill(p, 40, y, 360 - i * 30, y + 10, mix(TOP, (255, 255, 255), 0.15 + i * 0.03))
    fill(p, 0, 350, 420, 380, mix(BOTTOM, (0, 0, 0), 0.2))
    return p


def check(box_colour, checked):
    p = rect(14, 14, (255, 255, 255))
    frame(p, 0, 0, 14, 14, box_colour)
    if checked:
        for i in range(6):
            p[6 + min(i, 2)][3 + i] = p[7 + min(i, 2)][3 + i] = (20, 90, 160)
        for i in range(4):
            p[8 - i - 2][8 + i] = p[9 - i - 2][8 + i] = (20, 90, 160)
    return p


def edit(edge):
    p = rect(200, 26, (255, 255, 255))
    frame(p, 0, 0, 200, 26, edge)
    return p


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "install", "images", "login")
    os.makedirs(out, exist_ok=True)
    pics = {"Img1": background()}
    for n in range(3):
        pics["ImgList1_%d" % n] = button(148, 42, BLUE[n], FRAME)
        pics["ImgList2_%d" % n] = button(92, 28, GREY[n], (150, 160, 170))
        pics["ImgList2_%d" % (n + 3)] = button(92, 28, GREY[n], (150, 160, 170))
        pics["ImgList3_%d" % n] = button(24, 20, BLUE[n], FRAME)
        pics["ImgList4_%d" % n] = button(24, 20, [(200, 70, 60), (230, 90, 80), (170, 50, 40)][n],
                                         FRAME)
    for n, (edge, checked) in enumerate([((120, 130, 140), False), (FRAME, False),
                                         ((120, 130, 140), True), (FRAME, True)]):
        pics["ImgList5_%d" % n] = check(edge, checked)
    for n, edge in enumerate([(160, 170, 180), FRAME, (160, 170, 180), FRAME]):
        pics["ImgList6_%d" % n] = edit(edge)
    for name, p in pics.items():
        bmp(os.path.join(out, name + ".bmp"), p)


if __name__ == "__main__":
    main()
