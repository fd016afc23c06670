// Window classes, windows, painting regions, timers, capture and focus. A window belongs to the
// thread that created it and is used there. A window gets a Qt widget only when it is shown on
// the GUI thread (the thread of the Qt application object); message-only windows (HWND_MESSAGE
// parent) and windows never shown have none, so they work without a display. A top-level window
// with a caption gets its frame from the desktop: its window rectangle is its client rectangle.
// Every other window with WS_BORDER (1 pixel), WS_EX_STATICEDGE (1), WS_EX_CLIENTEDGE (2) or a
// caption (18 pixels and a 1-pixel border) has a non-client margin that the layer paints
// through WM_NCPAINT; WM_NCCALCSIZE decides the margin and WM_NCHITTEST where the mouse is.
#pragma once

#include "platform/win32/messages.h"
#include "platform/win32/types.h"

KWIN_DECLARE_HANDLE(HBRUSH);
KWIN_DECLARE_HANDLE(HCURSOR);
KWIN_DECLARE_HANDLE(HRGN);

typedef WORD ATOM;
typedef void(CALLBACK* TIMERPROC)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

#define MAKEINTATOM(a) ((LPCSTR)((ULONG_PTR)((WORD)(a))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_INVALID_MENU_HANDLE 1401
#define ERROR_TLW_WITH_WSCHILD 1406
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_WINDOW_OF_OTHER_THREAD 1408
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_CLASS_HAS_WINDOWS 1412
#define ERROR_INVALID_INDEX 1413
#endif

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_PARENTDC 0x0080
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TABSTOP 0x00010000u
#define WS_GROUP 0x00020000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

// Extended window styles.
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_NOACTIVATE 0x08000000u

#define CW_USEDEFAULT ((int)0x80000000)

// Special parents and z-order positions.
#define HWND_MESSAGE ((HWND)(intptr_t)-3)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOOWNERZORDER 0x0200u

// Window long indexes.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

// RedrawWindow flags.
#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u

// TrackMouseEvent.
#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_QUERY 0x40000000u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu

typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

// WM_NCHITTEST answers.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTSYSMENU 3
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18

// The height of a caption the layer draws itself.
#define KWIN_CAPTION_HEIGHT 18

typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS;

// WM_NCCALCSIZE with wParam TRUE: rgrc[0] is the new window rectangle (parent's client
// coordinates) and becomes the client rectangle; rgrc[1] the old window and rgrc[2] the old
// client rectangle.
typedef struct tagNCCALCSIZE_PARAMS {
  RECT rgrc[3];
  LPWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;

typedef struct tagWNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, *LPWNDCLASSEXA;

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

// ---- Classes ----

// Registers a process-wide class (the instance handle is not part of the key; names compare
// without regard to case). Returns its atom (0xC000 up), usable as the class name through
// MAKEINTATOM; 0 with ERROR_CLASS_ALREADY_EXISTS for a taken name, ERROR_INVALID_PARAMETER
// without a name or procedure. Extra class and window bytes are not kept.
KWIN_API ATOM RegisterClassA(const WNDCLASSA* wc);
KWIN_API ATOM RegisterClassExA(const WNDCLASSEXA* wc);
// Removes a class by name or atom; FALSE with ERROR_CLASS_HAS_WINDOWS while windows of it live,
// ERROR_CLASS_DOES_NOT_EXIST for an unknown one.
KWIN_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// ---- Windows ----

// Creates a window of the class (name or MAKEINTATOM) on the calling thread. WM_NCCREATE and
// WM_CREATE (lParam = the CREATESTRUCTA) reach the procedure inside the call, then WM_SIZE and
// WM_MOVE; WS_VISIBLE shows it. WS_CHILD needs a parent (its client coordinates, hMenu is the
// id); without WS_CHILD a parent is the owner; HWND_MESSAGE makes a message-only window. NULL
// when WM_NCCREATE answers FALSE or WM_CREATE -1 (the window is destroyed), for an unknown class
// (ERROR_CANNOT_FIND_WND_CLASS) or a stale parent (ERROR_INVALID_WINDOW_HANDLE).
// CW_USEDEFAULT in x or width places or sizes the window at a fixed default.
KWIN_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                              int x, int y, int width, int height, HWND parent, HMENU menu,
                              HINSTANCE instance, LPVOID param);

// The procedure of no particular window: WM_NCCREATE answers TRUE, WM_CLOSE destroys the
// window, WM_PAINT validates, WM_ERASEBKGND fills with the class brush (1) or answers 0 without
// one, WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH keep the text, WM_ACTIVATE gives the focus to an
// activated window, WM_MOUSEWHEEL goes on to the parent; everything else answers 0.
KWIN_API LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls proc with the message (the chaining half of subclassing). 0 for a NULL proc.
KWIN_API LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                                 LPARAM lParam);

// Sends WM_DESTROY to the window and then to its children, WM_NCDESTROY to the children and
// then to the window (owned windows go first), kills its timers, drops capture and focus and
// retires the handle: afterwards every call with it fails. FALSE for a stale handle
// (ERROR_INVALID_WINDOW_HANDLE) or a window of another thread (ERROR_ACCESS_DENIED).
KWIN_API BOOL DestroyWindow(HWND hwnd);

namespace kwin {
// Destroys every window of the calling thread that is still alive, as DestroyWindow does (the
// top-level and message-only ones take their children and owned windows with them). The
// program's end calls it while the Qt application still exists: no window is left for static
// destruction, which would run window procedures and hooks that are already gone.
KWIN_API void DestroyThreadWindows();
// True from the start of DestroyThreadWindows on: a window's WM_DESTROY then is the program's
// end, and what the window keeps for a new handle (a page view, say) can go with it.
KWIN_API bool ThreadWindowsEnding();
// What the loop's turns draw (quotes pushed one after another, each served in a turn of its
// own) reaches the screen at most once a period: a turn ending within the period of the last
// one shown is held and shown with the next, as a compositor shows a window once a display
// frame. A turn after the user's input, or one that leaves a window to paint, shows at once.
// 0, the default, shows every turn at its end. GUI thread.
KWIN_API void SetShowPeriod(int milliseconds);
}  // namespace kwin

// TRUE while the handle names a live window (also during WM_DESTROY and WM_NCDESTROY).
KWIN_API BOOL IsWindow(HWND hwnd);
// TRUE when the window and all its ancestors have WS_VISIBLE.
KWIN_API BOOL IsWindowVisible(HWND hwnd);
KWIN_API BOOL IsWindowEnabled(HWND hwnd);

// Shows, hides, minimises or maximises; returns whether the window was visible before.
// Showing sends WM_SHOWWINDOW and invalidates the whole window with erasing.
KWIN_API BOOL ShowWindow(HWND hwnd, int command);

// Moves, sizes, restacks (HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or above a
// sibling), shows or hides. A change of place sends WM_MOVE, of size WM_SIZE (SIZE_RESTORED,
// the client size), reallocates the backing image and invalidates the window (unless
// SWP_NOREDRAW).
KWIN_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height,
                           UINT flags);
KWIN_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);

// Makes newParent (NULL: the desktop) the window's parent and returns the previous parent;
// the window keeps its coordinates, style and visibility. NULL for a stale handle.
KWIN_API HWND SetParent(HWND hwnd, HWND newParent);
// The parent of a child window, the owner of a top-level one, else NULL.
KWIN_API HWND GetParent(HWND hwnd);

// Client rectangle: (0, 0, width, height) of the client area (the window less its margin).
KWIN_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
// Window rectangle in screen coordinates, margin included.
KWIN_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
KWIN_API BOOL ClientToScreen(HWND hwnd, LPPOINT point);
KWIN_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// Maps points from one window's client coordinates to another's (NULL: the screen); returns
// the horizontal shift in the low word and the vertical one in the high word. 0 on failure.
KWIN_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

// Enables or disables mouse and keyboard input (sends WM_ENABLE when it changes); returns
// whether the window was disabled before.
KWIN_API BOOL EnableWindow(HWND hwnd, BOOL enable);

// Gives the keyboard focus to the window (NULL: to none): WM_KILLFOCUS to the old one (wParam
// = the new), WM_SETFOCUS to the new one (wParam = the old). Returns the previous focus window,
// NULL for a stale handle.
KWIN_API HWND SetFocus(HWND hwnd);
KWIN_API HWND GetFocus();
// The top-level window of the calling thread that is active (NULL when none is).
KWIN_API HWND GetActiveWindow();
// Activates a top-level window and brings it to the front; returns the window that was
// active, NULL for a stale handle or a child window.
KWIN_API HWND SetActiveWindow(HWND hwnd);

// GWLP_WNDPROC, GWLP_USERDATA, GWLP_ID, GWL_STYLE, GWL_EXSTYLE, GWLP_HINSTANCE and (read only)
// GWLP_HWNDPARENT. Set returns the previous value. 0 with ERROR_INVALID_INDEX for other
// indexes, ERROR_INVALID_WINDOW_HANDLE for a stale window; the last error is cleared on success
// so that a previous value of 0 can be told apart.
KWIN_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
KWIN_API LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);

// Sets the text through WM_SETTEXT (GBK; the title of a top-level window).
KWIN_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// Copies at most size - 1 bytes and a zero; returns the bytes copied (0 for a stale handle).
KWIN_API int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
KWIN_API int GetWindowTextLengthA(HWND hwnd);

// ---- Painting ----

// Adds the rectangle (client coordinates; NULL: the whole client area) to the update region
// and schedules a repaint; erase asks for WM_ERASEBKGND before the next WM_PAINT. The shown
// window's paint then sends WM_ERASEBKGND (when asked) and WM_PAINT while the region is not
// empty. Windows that are not shown keep the region but get no WM_PAINT.
KWIN_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Removes the rectangle (NULL: everything) from the update region.
KWIN_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
// Sends WM_PAINT (after WM_ERASEBKGND when asked) at once when a shown window's update region
// is not empty.
KWIN_API BOOL UpdateWindow(HWND hwnd);
// RDW_INVALIDATE / RDW_VALIDATE of the rectangle (NULL: the whole window; regions are not
// taken, a region argument must be NULL), RDW_ERASE / RDW_NOERASE, RDW_ALLCHILDREN (children
// too), RDW_UPDATENOW / RDW_ERASENOW (paint at once, as UpdateWindow).
KWIN_API BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// The bounding box of the update region (empty rectangle when none); returns whether the
// region is not empty. With erase TRUE, WM_ERASEBKGND is sent at once when it was asked for.
KWIN_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);

// ---- Timers ----

// Starts (or restarts, for the same window and id) a timer of the GUI thread: every elapse ms
// the window gets WM_TIMER (wParam = id), or proc is called when given. A timer is never
// re-entered: a tick while its handler runs is dropped. Without a window a new id is
// returned. 0 off the GUI thread or for a stale window.
KWIN_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
KWIN_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Mouse ----

// Sends every mouse message of the thread to the window until ReleaseCapture; returns the
// previous capture window. WM_CAPTURECHANGED goes to the window losing the capture.
KWIN_API HWND SetCapture(HWND hwnd);
KWIN_API BOOL ReleaseCapture();
KWIN_API HWND GetCapture();

// TME_LEAVE: WM_MOUSELEAVE once, when the mouse leaves the window (at once when it is not
// over it); TME_CANCEL ends a request; TME_QUERY fills in the current one. TME_HOVER is not
// supported (accepted, no WM_MOUSEHOVER).
KWIN_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);

// The cursor position in screen coordinates (the last one seen without a display).
KWIN_API BOOL GetCursorPos(LPPOINT point);

namespace kwin::testing {
// Takes the place of the window system's move or size of a top-level window (a press on its
// caption or an edge, SC_MOVE): the hook gets the window and the hit-test code
// (HTCAPTION for a move), the window system is not asked. nullptr gives the window system back.
// Returns the previous hook.
using SystemMoveHook = void (*)(HWND hwnd, WPARAM hitTest);
KWIN_API SystemMoveHook SetSystemMoveHook(SystemMoveHook hook);
}  // namespace kwin::testing
