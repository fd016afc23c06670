// Menus: HMENU item lists and the layer's own popup menu window (class "#32768"). A popup is a
// window of the layer like any other: its messages (MN_SIZEWINDOW, MN_SELECTITEM, WM_PRINTCLIENT,
// WM_NCCALCSIZE, WM_NCPAINT, WM_WINDOWPOSCHANGING ...) pass through its chain of procedures, so
// a subclass can frame, widen and repaint it. GUI thread only for showing; the item lists may
// be built on any thread (they are guarded).
//
// Layout of a popup: items go top to bottom in columns; MF_MENUBREAK starts a new column with
// its item, MF_MENUBARBREAK one with a vertical line before it. A column is as wide as its
// widest item: check area, text, the accelerator text (what follows a tab, right-aligned in a
// shared column), and the submenu arrow area. The window has a 3-pixel frame.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

// Item flags of AppendMenuA / InsertMenuA / ModifyMenuA and states of GetMenuState.
#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000u
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

// MENUITEMINFOA fMask.
#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

// TrackPopupMenu flags.
#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_HORIZONTAL 0x0000u
#define TPM_VERTICAL 0x0040u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
#define TPM_RECURSE 0x0001u

// Messages of menus: to the owner window ...
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_UNINITMENUPOPUP 0x0125
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
// ... and to the menu window itself.
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define MN_GETHMENU 0x01E1
#define MN_SIZEWINDOW 0x01E2
#define MN_SELECTITEM 0x01E5

// WM_PRINT / WM_PRINTCLIENT flags.
#define PRF_CHECKVISIBLE 0x00000001u
#define PRF_NONCLIENT 0x00000002u
#define PRF_CLIENT 0x00000004u
#define PRF_ERASEBKGND 0x00000008u
#define PRF_CHILDREN 0x00000010u

// WM_ENTERIDLE: wParam MSGF_MENU while a menu loop waits, lParam the menu window.
#define MSGF_DIALOGBOX 0
#define MSGF_MENU 2

// MN_SELECTITEM wParam for no selection.
#define MFMWFP_NOITEM 0xFFFFFFFFu

typedef struct tagMENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

// ---- Item lists ----

// A menu bar list or a popup list. Handles are checked: a destroyed menu's handle fails every
// call (ERROR_INVALID_MENU_HANDLE).
KWIN_API HMENU CreateMenu();
KWIN_API HMENU CreatePopupMenu();
// Destroys the menu and, recursively, the submenus it holds.
KWIN_API BOOL DestroyMenu(HMENU menu);
KWIN_API BOOL IsMenu(HMENU menu);

// newItem is the command id, or the submenu (HMENU) with MF_POPUP; item the GBK text (may hold
// "&" for the underlined key and a tab before the accelerator text), NULL with MF_SEPARATOR.
KWIN_API BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR item);
// Inserts before the item named by position (MF_BYPOSITION; -1 or past the end appends) or by
// command (a command that is not found: FALSE).
KWIN_API BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCSTR item);
KWIN_API BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
KWIN_API BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCSTR item);
// DeleteMenu destroys an item's submenu, RemoveMenu leaves it to the caller.
KWIN_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
KWIN_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// -1 for an invalid menu.
KWIN_API int GetMenuItemCount(HMENU menu);
// The command id at a position; -1 ((UINT)-1) for a submenu item or a bad position.
KWIN_API UINT GetMenuItemID(HMENU menu, int position);
KWIN_API HMENU GetSubMenu(HMENU menu, int position);
// With MIIM_STRING (or MIIM_TYPE on a string item): copies at most cch - 1 bytes and sets cch
// to the text length; a NULL dwTypeData only asks for the length.
KWIN_API BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
KWIN_API BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
// Flags of the item (MF_CHECKED, MF_GRAYED, MF_POPUP ...); -1 when not found.
KWIN_API UINT GetMenuState(HMENU menu, UINT id, UINT flags);
KWIN_API int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);

// Return the previous state (MF_CHECKED / MF_GRAYED|MF_DISABLED), -1 when not found.
KWIN_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
KWIN_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Checks item `check` with a radio mark and unchecks the other items of [first, last].
KWIN_API BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);

// ---- Popup menus ----

// Shows the popup at the screen point and runs a nested loop (timers, sockets and posted
// messages keep being served) until an item is chosen or the menu is dismissed. With
// TPM_RETURNCMD the result is the chosen command (0 for none); otherwise TRUE and the chosen
// command is posted to the owner as WM_COMMAND. The owner gets WM_ENTERMENULOOP, WM_INITMENUPOPUP
// (for each popup before it opens), WM_MENUSELECT, WM_ENTERIDLE and WM_EXITMENULOOP unless
// TPM_NONOTIFY. FALSE off the GUI thread, without an owner, for an empty or invalid menu or
// while another menu loop runs.
KWIN_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                             const RECT* reservedRect);
KWIN_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner,
                               LPTPMPARAMS params);
// Ends the running menu loop as if it were dismissed.
KWIN_API BOOL EndMenu();
// The item's rectangle in screen coordinates while its popup is shown (hwnd may be NULL).
KWIN_API BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, LPRECT rect);
// The position of the item at a screen point in the shown popup of the menu, -1 when none.
KWIN_API int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT point);

// ---- Hooks ----

#define WH_MSGFILTER (-1)
#define WH_CALLWNDPROC 4
#define HC_ACTION 0

KWIN_DECLARE_HANDLE(HHOOK);
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

typedef struct tagCWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
} CWPSTRUCT, *LPCWPSTRUCT;

// Hooks of the calling thread only (threadId 0 or the caller's id; others are refused).
// WH_CALLWNDPROC sees every message the layer delivers to a window procedure of the thread
// (code HC_ACTION, lParam a CWPSTRUCT) before the procedure. WH_MSGFILTER sees the input a menu
// loop is about to handle (code MSGF_MENU, lParam the MSG with its screen point); a non-zero
// answer drops the message.
KWIN_API HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
KWIN_API BOOL UnhookWindowsHookEx(HHOOK hook);
KWIN_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// The class name of the window (at most size - 1 bytes); 0 for a stale window.
KWIN_API int GetClassNameA(HWND hwnd, LPSTR buffer, int size);

namespace kwin {
// Runs the thread's WH_CALLWNDPROC hooks for a message about to reach a window procedure.
void RunCallWndHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace kwin
