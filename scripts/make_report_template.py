#!/usr/bin/env python3
"""Writes the account report's chart template install/images/Sample.bmp: a white 400 x 220
picture with the plot frame (60, 25)-(365, 182) and four faint level lines inside it, which the
report draws its equity line over."""
import os
import struct
import sys

W, H = 400, 220
LEFT, TOP, RIGHT, BOTTOM = 60, 25, 365, 182
FRAME = (0xDB, 0xD9, 0xDA)  # the report's own frame colour, as red, green, blue
LEVEL = (0xEE, 0xEE, 0xF0)
WHITE = (255, 255, 255)


def main(path):
    pixels = [[WHITE] * W for _ in range(H)]
    for i in range(1, 4):
        y = TOP + (BOTTOM - TOP) * i // 4
        for x in range(LEFT + 1, RIGHT, 2):
            pixels[y][x] = LEVEL
    for x in range(LEFT, RIGHT + 1):
        pixels[TOP][x] = pixels[BOTTOM][x] = FRAME
    for y in range(TOP, BOTTOM + 1):
        pixels[y][LEFT] = pixels[y][RIGHT] = FRAME
    row = (W * 3 + 3) // 4 * 4
    body = bytearray()
    for y in range(H - 1, -1, -1):
        line = bytearray()
        for r, g, b in pixels[y]:
            line += bytes((b, g, r))
        body += line + b"\0" * (row - len(line))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + body)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "install", "images", "Sample.bmp"))
