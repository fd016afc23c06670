// The end of the message boxes that are up when the program is asked to end.
#pragma once

#include "platform/win32/types.h"

namespace kwin {

// Ends every message box shown on the GUI thread now, the innermost first, each answered with
// the answer that does the least: IDCANCEL where it has a Cancel button, else the answer of its
// Esc (kwin::DefaultMessageBoxAnswer). Each MessageBoxA that showed one returns that answer. GUI
// thread only; does nothing while no box is up.
KWIN_API void EndOpenMessageBoxes();

}  // namespace kwin
