// The replaced window procedures of the trading panel's windows and its shared opener: the grey
// placeholder of an empty typed contract box and the clickable web links of the notice page.
// The five list views draw their flat headers themselves (the control pack's list view
// subclasses its header). GUI thread only.
#pragma once

#include "platform/win32/types.h"

class TWinControl;

// Opens a web address through the platform's URL opener: http and https only, never a program
// or a shell. The opener's result (above 32: opened).
HINSTANCE ShellOpen(const char* address);

// The placeholder " 请选择商品" in grey while the edit window is empty; each window keeps its
// previous procedure and gets every other message handled by it.
void InstallContractBoxPlaceholder(HWND edit);
// Whether the edit window shows the placeholder now (it is empty).
bool ShowsContractBoxPlaceholder(HWND edit);

// Links of the notice page's rich edit: address detection and link notifications turned on, and
// a left click on a link in its parent opens it (a link of 512 characters or more is refused).
void InstallNoticeLinkProc(TWinControl* noticePage, TWinControl* richEdit);
