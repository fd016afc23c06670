#!/usr/bin/env python3
"""Points a run tree's trade system at the local trading simulator: the trade system's
Consign.ini (the program's ..\\cfg\\Consign.ini) gets (or keeps) one [qent] server line named
for the simulator with its address; the other lines and keys stay as they were."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from point_at_quote_sim import Ini, get, put  # noqa: E402

NAME = "本机交易模拟"


def main(consign_ini, url):
    ini = Ini(consign_ini)
    entry = 1
    while get(ini, "qent", "s%d" % entry) and get(ini, "qent", "s%d" % entry) != NAME:
        entry += 1
    put(ini, "qent", "s%d" % entry, NAME)
    put(ini, "qent", "s%da" % entry, url)
    put(ini, "qent", "s%dt" % entry, "0")
    ini.write(consign_ini)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: point_at_trade_sim.py CONSIGN_INI URL")
    main(sys.argv[1], sys.argv[2])
