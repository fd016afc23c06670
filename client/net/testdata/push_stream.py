#!/usr/bin/env python3
"""Writes push_stream.bin: push frames of the generated market set (seed 7) as a server sends
them, for the replay test. Run from this folder."""
import struct


def rec(type_, body):
    return struct.pack('<H', type_ | len(body) << 6) + body


def code(text):
    return text.encode().ljust(21, b'\0')


def levels(pairs):
    return b''.join(struct.pack('<iI', p, v) for p, v in pairs)


def quote(type_, mid, c, t, hi, lo, last, vol, oi, amt, cur, avg, bids, asks, settle=None):
    head = struct.pack('<HIiii', mid, t, hi, lo, last)
    if settle is not None:
        head += struct.pack('<i', settle)
    return rec(type_, head + struct.pack('<dIdf', vol, oi, amt, cur) + code(c) +
               struct.pack('<i', avg) + levels(bids) + levels(asks))


def index(mid, c, t, hi, lo, last, vol, amt, counters):
    return rec(10, struct.pack('<HIiiidd', mid, t, hi, lo, last, vol, amt) + bytes(6) +
               struct.pack('<3H', *counters) + bytes(4) + code(c))


def static(mid, c, block, avg_volume):
    return rec(11, struct.pack('<H8i', mid, *block) + code(c) + struct.pack('<d', avg_volume) +
               bytes(8))


def frame(command, body):
    return struct.pack('<BBBBHHBB', ord('&'), command, 1, 0, len(body), 0, 0, 0) + body


SH, QH = 1000, 2100
book5 = lambda p, step: [(p - step * i, 10 + i) for i in range(5)]
frames = [
    frame(ord('d'),
          static(SH, '600001', [1050, 0, 0, 1048, 0, 0, 1155, 945], 800.5) +
          static(QH, 'AU2602', [45000, 44900, 1200, 45005, 0, 0, 47000, 43000], 60.25) +
          rec(32, struct.pack('<HBII', QH, 2, 20260107, 210000))),
    frame(8,
          quote(2, SH, '600001', 100001, 1060, 1040, 1055, 10000, 0, 1.055e7, 100, 1052,
                book5(1054, 1), book5(1055, -1)) +
          index(SH, '000001', 100001, 3210, 3190, 3200, 5e8, 6e11, (400, 500, 100))),
    frame(8,
          quote(1, QH, 'AU2602', 210005, 45010, 45000, 45010, 20, 1000, 9.002e6, 20, 45008,
                [(45000, 3)], [(45010, 2)]) +
          quote(6, QH, 'AU2603', 210010, 45200, 45100, 45150, 5, 300, 2.2575e6, 5, 45150,
                book5(45140, 10), book5(45160, -10), settle=45100)),
    frame(8,
          quote(2, SH, '600001', 100105, 1060, 1040, 1056, 10100, 0, 1.0656e7, 100, 1053,
                book5(1055, 1), book5(1056, -1)) +
          rec(7, bytes(12)) +
          quote(2, SH, '999999', 100105, 1, 1, 1, 1, 1, 1, 1, 1, book5(1, 0), book5(1, 0)) +
          index(SH, '000001', 100105, 3210, 3190, 3202, 5.1e8, 6.1e11, (410, 490, 100))),
    frame(8,
          rec(31, struct.pack('<HII', QH, 20260107, 213000)) +
          quote(1, QH, 'AU2602', 213001, 45020, 45000, 45020, 25, 1001, 1.1253e7, 5, 45010,
                [(45015, 1)], [(45020, 4)]) +
          struct.pack('<H', 2 | 100 << 6) + bytes(100) +
          rec(40, struct.pack('<H', 12231) + bytes(72))),
]
with open('push_stream.bin', 'wb') as f:
    f.write(b''.join(frames))
