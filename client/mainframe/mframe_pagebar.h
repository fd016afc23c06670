// The main form's page bar: the system pages' buttons and the user's pages button, drawn by the
// form in the skin's colours; upright at the side of the window the buttons are tabs with
// their captions written top to bottom.
#pragma once

#include "platform/win32/gdi.h"

// Draws the GBK text (at most 64 characters) one character at a time from the rectangle's
// top-left: a character that does not fit the rest of a line that holds one already starts a
// line one character height lower; nothing more once a new line would reach past the bottom.
void DrawVerticalText(HDC dc, const char* text, int length, RECT* rect);
