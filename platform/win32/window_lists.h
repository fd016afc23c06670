// The predefined window classes "LISTBOX", "COMBOBOX" and "SCROLLBAR", wrapped Qt widgets as
// "EDIT" and "BUTTON" are (see window_controls.h): painted by the class procedure at the end of
// the window's chain, input handed to the widget by that procedure, text GBK.
//
// List boxes: items are GBK strings with a pointer-sized value each. Owner-drawn lists
// (LBS_OWNERDRAWFIXED / LBS_OWNERDRAWVARIABLE) ask their owner for item heights with
// WM_MEASUREITEM (fixed: once, for item 0; variable: for every item as it is added) and paint
// each visible item through WM_DRAWITEM on the list's own DC, with the states ODS_SELECTED,
// ODS_FOCUS (the caret item while the list has the focus) and ODS_DISABLED. Notifications are
// WM_COMMAND LBN_* to the parent, LBN_SELCHANGE and LBN_DBLCLK only with LBS_NOTIFY.
//
// Combo boxes: CBS_SIMPLE (edit over an always shown list), CBS_DROPDOWN (edit and a drop-down
// list) and CBS_DROPDOWNLIST (no edit: the selected item shows in the field). The list is a
// window of its own, of class "ComboLBox" (a child under a simple combo, a pop-up otherwise),
// reachable through CB_GETCOMBOBOXINFO / GetComboBoxInfo so it can be subclassed; the combo's
// item messages reach it as LB_* messages. An owner-drawn combo's items, the field included
// (ODS_COMBOBOXEDIT), are drawn by the combo's parent with WM_DRAWITEM naming the combo
// (ODT_COMBOBOX, the combo's id and handle).
//
// Scroll bars: SBS_HORZ / SBS_VERT. A scroll bar never moves itself: mouse and keys become
// WM_HSCROLL / WM_VSCROLL to the parent (SB_LINE*, SB_PAGE*, SB_THUMBTRACK with the dragged
// position while the thumb moves, SB_THUMBPOSITION where it was let go, SB_TOP / SB_BOTTOM for
// Home / End, then SB_ENDSCROLL when the button or key is released) and the parent sets the
// position (SetScrollInfo / SetScrollPos / SBM_*). The 16-bit position of the message is
// the low word of the 32-bit one; SIF_TRACKPOS gives the whole of it while tracking.
#pragma once

#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"

// List box styles.
#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_NOREDRAW 0x0004u
#define LBS_MULTIPLESEL 0x0008u
#define LBS_OWNERDRAWFIXED 0x0010u
#define LBS_OWNERDRAWVARIABLE 0x0020u
#define LBS_HASSTRINGS 0x0040u
#define LBS_USETABSTOPS 0x0080u
#define LBS_NOINTEGRALHEIGHT 0x0100u
// Items flow down a column and on into the next, of LB_SETCOLUMNWIDTH pixels each (default 120);
// the list scrolls sideways.
#define LBS_MULTICOLUMN 0x0200u
#define LBS_WANTKEYBOARDINPUT 0x0400u
#define LBS_EXTENDEDSEL 0x0800u
#define LBS_DISABLENOSCROLL 0x1000u
#define LBS_NOSEL 0x4000u

// List box messages.
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_SETCOLUMNWIDTH 0x0195
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_ITEMFROMPOINT 0x01A9
#define LB_OKAY 0
#define LB_ERR (-1)

// List box notifications.
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Combo box styles (the low two bits are the kind).
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_TYPEMASK 0x0003u
#define CBS_OWNERDRAWFIXED 0x0010u
#define CBS_OWNERDRAWVARIABLE 0x0020u
#define CBS_AUTOHSCROLL 0x0040u
#define CBS_SORT 0x0100u
#define CBS_HASSTRINGS 0x0200u
#define CBS_NOINTEGRALHEIGHT 0x0400u

// Combo box messages.
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_GETCOMBOBOXINFO 0x0164
#define CB_OKAY 0
#define CB_ERR (-1)

// Combo box notifications.
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// Scroll bar styles and bars.
#define SBS_HORZ 0x0000u
#define SBS_VERT 0x0001u
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2

// Scroll codes (the low word of WM_HSCROLL / WM_VSCROLL's wParam).
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// Scroll bar messages.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

#define WM_MEASUREITEM 0x002C
#define WM_CTLCOLORSCROLLBAR 0x0137

// Owner-drawn lists and combo boxes.
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODS_HOTLIGHT 0x0040
#define ODS_INACTIVE 0x0080
#define ODS_NOACCEL 0x0100
#define ODS_NOFOCUSRECT 0x0200
#define ODS_COMBOBOXEDIT 0x1000

typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

#define STATE_SYSTEM_PRESSED 0x00000008u
#define STATE_SYSTEM_INVISIBLE 0x00008000u

typedef struct tagCOMBOBOXINFO {
  DWORD cbSize;
  RECT rcItem;    // the field (the edit or the selected item), client coordinates
  RECT rcButton;  // the drop button, empty for a simple combo
  DWORD stateButton;
  HWND hwndCombo;
  HWND hwndItem;  // the edit of a combo that has one, else the combo
  HWND hwndList;
} COMBOBOXINFO, *PCOMBOBOXINFO, *LPCOMBOBOXINFO;

KWIN_API BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info);

// SB_CTL: the scroll bar control itself (its SBM_SETSCROLLINFO / SBM_GETSCROLLINFO). SB_HORZ /
// SB_VERT: the values kept for a window's own scroll bar (WS_HSCROLL / WS_VSCROLL), clamped as
// a scroll bar clamps them; nothing is drawn for those.
KWIN_API int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
KWIN_API BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
KWIN_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
KWIN_API int GetScrollPos(HWND hwnd, int bar);
KWIN_API BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
KWIN_API BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
