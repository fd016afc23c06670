// The program's wiring of the main form's hooks, which alone reaches into every room.
#pragma once

#include "client/mainframe/mframe_hooks.h"

// The program's wiring as the main routine starts with it.
MFrameHooks ProductionHooks();
// Makes the program's wiring the hooks the main form calls; before the main form is made.
void InstallProductionHooks();
