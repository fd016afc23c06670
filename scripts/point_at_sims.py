#!/usr/bin/env python3
"""Points a run tree at both local simulators in one interpreter (each start of one is dear):
the quote simulator as point_at_quote_sim.py does, the trading simulator as
point_at_trade_sim.py does, and prints the instruments the quote watcher is to follow, as
follow_quotes.py --codes does. An empty NEWS_PORT leaves the news servers as they are."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import follow_quotes  # noqa: E402
import point_at_quote_sim  # noqa: E402
import point_at_trade_sim  # noqa: E402


def main(program_ini, user_ini, port, push_port, setting_ini, time_port, news_port,
         consign_ini, trade_url, trading_ini, month):
    point_at_quote_sim.main(program_ini, user_ini, int(port), int(push_port), setting_ini,
                            int(time_port), int(news_port) if news_port else None)
    point_at_trade_sim.main(consign_ini, trade_url, trading_ini, month)
    print(" ".join(sorted(follow_quotes.quote_codes(trading_ini))))


if __name__ == "__main__":
    if len(sys.argv) != 12:
        sys.exit("usage: point_at_sims.py PROGRAM_SERVER_INI USER_SERVER_INI PORT PUSH_PORT"
                 " SETTING_INI TIME_PORT NEWS_PORT CONSIGN_INI TRADE_URL TRADING_INI MONTH")
    main(*sys.argv[1:])
