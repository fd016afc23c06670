// The message record of the VCL-like layer and the notifications its controls send one another,
// with the numbers the VCL gives them: CM_* between controls, CN_* the notifications a parent
// reflects back to the child they are about (CN_BASE + the window message).
#pragma once

#include "platform/win32/messages.h"
#include "platform/win32/window_controls.h"
#include "platform/win32/window_lists.h"
#include "platform/win32/window.h"

// Gives WndProc one record with both a message's inputs and its answer. WndProc takes it by
// reference, so a change to a field is seen by the inherited WndProc called after it and by the
// caller. The fields have no initialisers, so Result must be set before it is read. The constants
// below are the values Msg can take besides window messages, in two blocks that do not overlap.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;

  // The halves come back unsigned: a WParam of 0x00050003 gives 3 here and 5 from WParamHi, but a
  // coordinate of -5 reads as 65531 until it is cast to a signed 16-bit type.
  WORD WParamLo() const { return LOWORD(WParam); }
  WORD WParamHi() const { return HIWORD(WParam); }
  WORD LParamLo() const { return LOWORD(LParam); }
  WORD LParamHi() const { return HIWORD(LParam); }
};

#define CM_BASE 0xB000
#define CM_ACTIVATE (CM_BASE + 0)
#define CM_DEACTIVATE (CM_BASE + 1)
#define CM_GOTFOCUS (CM_BASE + 2)
#define CM_LOSTFOCUS (CM_BASE + 3)
#define CM_CANCELMODE (CM_BASE + 4)
#define CM_DIALOGKEY (CM_BASE + 5)
#define CM_DIALOGCHAR (CM_BASE + 6)
#define CM_FOCUSCHANGED (CM_BASE + 7)
#define CM_PARENTFONTCHANGED (CM_BASE + 8)
#define CM_PARENTCOLORCHANGED (CM_BASE + 9)
#define CM_HITTEST (CM_BASE + 10)
#define CM_VISIBLECHANGED (CM_BASE + 11)
#define CM_ENABLEDCHANGED (CM_BASE + 12)
#define CM_COLORCHANGED (CM_BASE + 13)
#define CM_FONTCHANGED (CM_BASE + 14)
#define CM_CURSORCHANGED (CM_BASE + 15)
// The offsets have gaps, here 16 and 17, so a new name takes its own VCL number and not simply the
// next one.
#define CM_TEXTCHANGED (CM_BASE + 18)
#define CM_MOUSEENTER (CM_BASE + 19)
#define CM_MOUSELEAVE (CM_BASE + 20)
#define CM_BUTTONPRESSED (CM_BASE + 24)
#define CM_SHOWINGCHANGED (CM_BASE + 25)
#define CM_ENTER (CM_BASE + 26)
#define CM_EXIT (CM_BASE + 27)
#define CM_WANTSPECIALKEY (CM_BASE + 30)
#define CM_RELEASE (CM_BASE + 33)
#define CM_SHOWHINTCHANGED (CM_BASE + 34)
#define CM_PARENTSHOWHINTCHANGED (CM_BASE + 35)
#define CM_TABSTOPCHANGED (CM_BASE + 40)
#define CM_CONTROLLISTCHANGE (CM_BASE + 44)
#define CM_CHILDKEY (CM_BASE + 46)
#define CM_HINTSHOW (CM_BASE + 48)
#define CM_RECREATEWND (CM_BASE + 51)
#define CM_INVALIDATE (CM_BASE + 52)
#define CM_CONTROLCHANGE (CM_BASE + 54)
// The highest CM_ number here, 0xB037, well below CN_BASE.
#define CM_CHANGED (CM_BASE + 55)

#define CN_BASE 0xBC00
#define CN_CHARTOITEM (CN_BASE + 0x002F)
// WM_COMMAND is 0x0111, so this is 0xBD11; taking CN_BASE away again gives the window message.
#define CN_COMMAND (CN_BASE + WM_COMMAND)
#define CN_CTLCOLORBTN (CN_BASE + WM_CTLCOLORBTN)
#define CN_CTLCOLOREDIT (CN_BASE + WM_CTLCOLOREDIT)
#define CN_CTLCOLORLISTBOX (CN_BASE + WM_CTLCOLORLISTBOX)
#define CN_CTLCOLORSTATIC (CN_BASE + WM_CTLCOLORSTATIC)
#define CN_DRAWITEM (CN_BASE + WM_DRAWITEM)
#define CN_MEASUREITEM (CN_BASE + WM_MEASUREITEM)
#define CN_HSCROLL (CN_BASE + WM_HSCROLL)
#define CN_VSCROLL (CN_BASE + WM_VSCROLL)
#define CN_KEYDOWN (CN_BASE + WM_KEYDOWN)
#define CN_KEYUP (CN_BASE + WM_KEYUP)
#define CN_CHAR (CN_BASE + WM_CHAR)
#define CN_SYSKEYDOWN (CN_BASE + WM_SYSKEYDOWN)
#define CN_SYSCHAR (CN_BASE + WM_SYSCHAR)
#define CN_NOTIFY (CN_BASE + WM_NOTIFY)
