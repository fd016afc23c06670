#!/usr/bin/env python3
"""Keeps the trading simulator's prices on the quotes: reads the lines quote_watch prints for
the instruments the simulator's contracts trade as and writes, at most once a second, the last
price of each into the price file the simulator follows ("CODE PRICE" lines, the simulator's
codes). The contracts map to instruments as the user's Trading.ini [CodeMapping] says, else as
point_at_trade_sim.py sets them up."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from point_at_quote_sim import Ini, get  # noqa: E402
from point_at_trade_sim import CONTRACTS  # noqa: E402


def quote_codes(trading_ini=None):
    """The instruments to watch, upper case, each with the simulator's contract code."""
    trading = Ini(trading_ini) if trading_ini and os.path.exists(trading_ini) else None
    codes = {}
    for code, target in CONTRACTS.items():
        mapped = (get(trading, "CodeMapping", code) if trading else None) or target
        codes[mapped.upper()] = code
    return codes


def last_price(line, codes):
    """(simulator code, last price) of a quote line "  MKT CODE hh:mm:ss last PRICE ...", or None."""
    fields = line.split()
    if len(fields) < 5 or fields[3] != "last" or fields[1].upper() not in codes:
        return None
    try:
        price = float(fields[4])
    except ValueError:
        return None
    return (codes[fields[1].upper()], price) if price > 0 else None


def write_prices(path, prices):
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write("# The quotes' last prices, kept by follow_quotes.py while ./run.sh runs.\n")
        for code in sorted(prices):
            f.write("%s %.3f\n" % (code, prices[code]))
    os.replace(temp, path)  # the simulator never reads half a file


def main(price_file, trading_ini=None):
    codes = quote_codes(trading_ini)
    prices, written = {}, 0.0
    for line in iter(sys.stdin.readline, ""):
        found = last_price(line, codes)
        if not found:
            continue
        prices[found[0]] = found[1]
        now = time.monotonic()
        if now - written >= 1:
            written = now
            write_prices(price_file, prices)
    if prices:
        write_prices(price_file, prices)


if __name__ == "__main__":
    if len(sys.argv) in (2, 3) and sys.argv[1] == "--codes":
        # The instruments to hand quote_watch.
        print(" ".join(sorted(quote_codes(*sys.argv[2:]))))
    elif len(sys.argv) in (2, 3):
        main(*sys.argv[1:])
    else:
        sys.exit("usage: follow_quotes.py PRICE_FILE [TRADING_INI] < quote_watch's lines\n"
                 "       follow_quotes.py --codes [TRADING_INI]")
