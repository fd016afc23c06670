// The pane messages: posted to the page container (or to a pane itself) by the pane menu, the
// command box, the main form and the views. lParam names the pane by its serial, so a message
// that outlives its pane finds nothing. Their numbers stand with the system's other messages.
#pragma once

#include "client/foundation/system_messages.h"
#include "platform/win32/types.h"

