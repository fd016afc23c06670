#!/usr/bin/env python3
"""Points a run tree's trade system at the local trading simulator: the trade system's
Consign.ini (the program's ..\\cfg\\Consign.ini) gets (or keeps) one [qent] server line named
for the simulator with its address; given the user's Trading.ini, [CodeMapping] maps the
simulator's contracts to instruments of the generated futures market that have no mapping yet,
or a mapping to another month of the same generated contract (a market made for an earlier
day). The month (yymm, default 2602) is the generated market's first commodity month. The other
lines and keys stay as they were."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from point_at_quote_sim import Ini, get, put  # noqa: E402

NAME = "本机交易模拟"


# The simulator's built-in contracts and the generated futures they trade as, in the month
# given: each the same commodity, so that a contract's name and quotes are its own (SR03 is
# sugar).
CONTRACTS = {"AG01": "ag", "CU02": "cu", "SR03": "SR", "ZN04": "ZN"}
# Commodities earlier runs of this script mapped a contract to that were another one's.
EARLIER = {"SR03": "au"}


def main(consign_ini, url, trading_ini=None, month="2602"):
    ini = Ini(consign_ini)
    entry = 1
    while get(ini, "qent", "s%d" % entry) and get(ini, "qent", "s%d" % entry) != NAME:
        entry += 1
    put(ini, "qent", "s%d" % entry, NAME)
    put(ini, "qent", "s%da" % entry, url)
    put(ini, "qent", "s%dt" % entry, "0")
    ini.write(consign_ini)
    if trading_ini:
        trading = Ini(trading_ini)
        for code, letters in CONTRACTS.items():
            current = get(trading, "CodeMapping", code)
            earlier = [letters] + ([EARLIER[code]] if code in EARLIER else [])
            if not current or any(re.fullmatch(e + r"\d{4}", current) for e in earlier):
                put(trading, "CodeMapping", code, letters + month)
        trading.write(trading_ini)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4, 5):
        sys.exit("usage: point_at_trade_sim.py CONSIGN_INI URL [TRADING_INI [MONTH]]")
    main(*sys.argv[1:])
