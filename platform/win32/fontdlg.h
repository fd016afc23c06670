// The font dialog (ChooseFontA): the request goes to the common dialogs' handler (commdlg.h), so
// the GUI shows Qt's font dialog and a test's DialogRecorder answers it.
#pragma once

#include "platform/win32/commdlg.h"
#include "platform/win32/gdi.h"

#define CF_SCREENFONTS 0x00000001u
#define CF_EFFECTS 0x00000100u
#define CF_INITTOLOGFONTSTRUCT 0x00000040u
#define CF_FORCEFONTEXIST 0x00010000u

typedef struct tagCHOOSEFONTA {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LPLOGFONTA lpLogFont;  // in with CF_INITTOLOGFONTSTRUCT; out: the chosen font
  INT iPointSize;        // out: tenths of a point
  DWORD Flags;
  COLORREF rgbColors;  // in and out with CF_EFFECTS
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  WORD reserved;
  INT nSizeMin;
  INT nSizeMax;
} CHOOSEFONTA, *LPCHOOSEFONTA;

// FALSE for a cancel (CommDlgExtendedError 0) or a bad structure (CDERR_STRUCTSIZE,
// CDERR_INITIALIZATION without a LOGFONT). The chosen height is written as a character height
// (negative lfHeight).
KWIN_API BOOL ChooseFontA(LPCHOOSEFONTA cf);
