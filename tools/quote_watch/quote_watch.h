// quote_watch [options] CODE...   (--help lists them)
// Logs in to the quote server's request link (default 127.0.0.1:13792, demo/demo), runs the
// start-up downloads into the installation DIR (default ./watch-install), logs in to the push
// link (default port 13793) with the session, subscribes the instruments named by CODE (looked
// up in every market), and for the run time (default 10000 ms; 0 until Ctrl-C or SIGTERM)
// prints each pushed quote as the market tables hold it after the update. At the end the
// latency recorder's files are written to DIR/korlan/bin/SpeedTest. Exit code 0 when both
// links logged in.
#pragma once

// Runs on the GUI thread (the Qt application object exists).
int RunQuoteWatch(int argc, char** argv);
