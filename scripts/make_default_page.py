#!/usr/bin/env python3
"""Writes the system pages of the installation: install/cfg/qxpage0.ppg, one pane holding a quote
board with the default columns and a tab for each exchange block of the default SysBlocks; and
install/cfg/qxpage1.ppg, the commodity exchanges' board above the financial exchange's. The
terminal finds the blocks again by these names when it opens a page."""
import os
import struct
import sys

NAME = "行情报价"
# The default quote-board columns, in display order.
COLUMNS = [0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11]
BLOCKS = ["上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所"]
# The block a board opens on is stored by id, not by name, and read as stored: the ids the tabs'
# blocks get from the shipped market tree (the commodity exchanges' first, the financial one's).
BLOCK_IDS = {"上海期货交易所": 6, "中国金融期交所": 9}
# A board shows the block of its instrument when its current block does not hold it: the first
# row of the first tab's market (by market index; no code text, which would name a dated contract).
MARKETS = {"上海期货交易所": 2, "中国金融期交所": 3}
QUOTE_BOARD = 0x2001
ATTR_SIZE, PANE_DATA_SIZE = 1716, 5184


def gbk(text, size):
    data = text.encode("gbk")
    assert len(data) < size, text
    return data + b"\0" * (size - len(data))


def attributes(blocks=BLOCKS):
    a = bytearray(ATTR_SIZE)
    struct.pack_into("<HBBH", a, 0, QUOTE_BOARD, MARKETS[blocks[0]], 0, 0)  # view type, instrument
    struct.pack_into("<III", a, 8, len(COLUMNS), 0, 0)  # columns, fixed columns, sort column
    a[20:20 + len(COLUMNS)] = bytes(COLUMNS)
    struct.pack_into("<iI", a, 148, len(blocks), BLOCK_IDS[blocks[0]])  # tabs by name, current block
    struct.pack_into("<ii", a, 392, 1, -1)              # font step, no first visible row
    for i, block in enumerate(blocks):
        a[660 + 16 * i:676 + 16 * i] = gbk(block, 16)
    return bytes(a)


NODE_SIZE = 20
LEAF_SIZE = NODE_SIZE + ATTR_SIZE + PANE_DATA_SIZE
SPLIT_NAME = "期货分类"
SPLIT = [(3, 0.6, BLOCKS[:3]), (4, 0.4, BLOCKS[3:])]   # top part, bottom part


def file_of(name, body):
    return b"qxpage16" + gbk(name, 64) + struct.pack("<I", len(body)) + body


def pane_data(blocks):
    d = bytearray(PANE_DATA_SIZE)
    struct.pack_into("<I", d, 4, BLOCK_IDS[blocks[0]])  # the pane's current block
    return bytes(d)


def leaf(place, ratio, blocks=BLOCKS):
    # No children, a leaf, its place and share of the parent.
    return struct.pack("<IIIif", 0, 0, 1, place, ratio) + attributes(blocks) + pane_data(blocks)


def page():
    return file_of(NAME, leaf(1, 1.0))


def split_page():
    # The top node, then its two leaves in pre-order.
    top = struct.pack("<IIIif", NODE_SIZE, NODE_SIZE + LEAF_SIZE, 0, 1, 1.0)
    body = top + b"".join(leaf(place, ratio, blocks) for place, ratio, blocks in SPLIT)
    return file_of(SPLIT_NAME, body)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "install", "cfg")
    out = sys.argv[1] if len(sys.argv) > 1 else root
    for name, data in (("qxpage0.ppg", page()), ("qxpage1.ppg", split_page())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
