// The trade room: the binding of the trade library, each investor's trade state, the link port to
// companion programs and the automatic-order engine.
//
// Run-time binding of the seat's trade-interface library into the 40 trade slots.
#pragma once

// Loads the kernel library and the library of the chosen seat (bare names, from the program
// folder only), binds the trade API by name and accepts the library when every required entry is
// there and it reports interface version 28. 1 when bound, else 0 (with a box for a library that
// lacks entries or has another version; slots 2 to 40 are then empty).
int LoadTraderDll(int seatIndex);
// Whether a trade library is bound (the GetTraderDllVersion slot is filled).
bool IsTraderDllBound();
