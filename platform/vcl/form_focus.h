// The focus each top-level form had last, kept by the forms and their controls.
#pragma once

#include "platform/win32/window.h"

class TCustomForm;

// A window took the focus: the top-level form it lies in notes it.
void NoteFocusWithinForm(HWND hwnd);
// Gives the focus back to the window inside the form that had it last, when that is still
// there and can take it, else to ActiveControl, else to the form; nothing when the focus
// already lies inside.
void RestoreFormFocus(TCustomForm* form);
