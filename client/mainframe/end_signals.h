// The end a signal asks for, run on the GUI thread.
#pragma once

// From now on SIGTERM, SIGINT and SIGHUP call onEnd on the GUI thread (in its event loop,
// also inside modal loops) instead of ending the process. Needs the Qt application; a second
// call changes nothing.
void WatchEndSignals(void (*onEnd)());

// The main form's answer to such a signal: a login window still up ends as its quit button
// ends it, any other modal form as cancelled, and the main form closes without its question,
// saving what a close saves.
void CloseOnEndSignal();
