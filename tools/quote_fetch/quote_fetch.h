// quote_fetch [--address A] [--port N] [--user U] [--password P] [--install DIR] [--wait MS]
// Logs in to the quote server (default 127.0.0.1:13792, demo/demo), runs the start-up downloads
// into the installation DIR (default ./fetch-install: DIR/korlan/{bin,cfg,data} and
// DIR/KorlanUser), then asks for day bars, 1-minute bars, ticks and the trend of the first
// instruments of every market in asynchronous mode and prints what arrived. Exit code 0 when
// the login and the downloads succeeded.
#pragma once

// Runs on the GUI thread (the Qt application object exists).
int RunQuoteFetch(int argc, char** argv);
