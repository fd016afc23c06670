// quote_fetch [options]   (--help lists them)
// Logs in to the quote server (default 127.0.0.1:13792, demo/demo), runs the start-up downloads
// into the installation DIR (default ./fetch-install: DIR/korlan/{bin,cfg,data} and
// DIR/KorlanUser), then asks for day bars, 1-minute bars, ticks and the trend of the first
// instruments of every market in asynchronous mode, waits for every reply and prints what
// arrived. Exit code 0 when every request was answered, 3 when some were left unanswered.
#pragma once

// Runs on the GUI thread (the Qt application object exists).
int RunQuoteFetch(int argc, char** argv);
