// The stand-in main form: a form whose top panel holds the skinned menu bar over a main menu
// with submenus, checked and disabled items and accelerator texts.
#pragma once

#include "platform/win32/window.h"

// Builds and shows the form with the skin of folder; false when the skin did not load.
bool CreateMenuDemo(const char* skinFolder);
HWND MenuDemoForm();
// Drops the bar's first menu as a click would; returns when the menu loop ends.
void DropFirstMenu();
