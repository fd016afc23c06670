#!/usr/bin/env python3
"""Saves the root window of the X display ($DISPLAY) as a PNG: screenshots under xvfb-run."""
import struct
import sys
import zlib

from x_screen import Screen


def main(path):
    w, h, raw = Screen("x_screenshot").grab()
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


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "screenshot.png")
