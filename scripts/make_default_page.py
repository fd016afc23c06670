#!/usr/bin/env python3
"""Writes the first system page of the installation (install/cfg/qxpage0.ppg): one pane holding a
quote board with the default columns and a tab for each exchange block of the default SysBlocks.
The terminal finds the blocks again by these names when it opens the page."""
import os
import struct
import sys

NAME = "行情报价"
# The default quote-board columns, in display order.
COLUMNS = [0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11]
BLOCKS = ["上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所"]
QUOTE_BOARD = 0x2001
ATTR_SIZE, PANE_DATA_SIZE = 1716, 5184


def gbk(text, size):
    data = text.encode("gbk")
    assert len(data) < size, text
    return data + b"\0" * (size - len(data))


def attributes():
    a = bytearray(ATTR_SIZE)
    struct.pack_into("<H", a, 0, QUOTE_BOARD)
    struct.pack_into("<III", a, 8, len(COLUMNS), 0, 0)  # columns, fixed columns, sort column
    a[20:20 + len(COLUMNS)] = bytes(COLUMNS)
    struct.pack_into("<i", a, 148, len(BLOCKS))         # tabs; their ids come from the names
    struct.pack_into("<ii", a, 392, 1, -1)              # font step, no first visible row
    for i, block in enumerate(BLOCKS):
        a[660 + 16 * i:676 + 16 * i] = gbk(block, 16)
    return bytes(a)


def page():
    leaf = struct.pack("<IIIif", 0, 0, 1, 1, 1.0)      # no children, a leaf, left part, whole
    body = leaf + attributes() + bytes(PANE_DATA_SIZE)
    return b"qxpage16" + gbk(NAME, 64) + struct.pack("<I", len(body)) + body


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "install", "cfg")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "qxpage0.ppg")
    with open(out, "wb") as f:
        f.write(page())


if __name__ == "__main__":
    main()
