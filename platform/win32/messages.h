// Window messages and the message queue. Every thread that owns windows has one queue; the GUI
// thread's queue is served by Qt's event loop (a posted Qt event wakes a pump that dispatches
// the queued messages in order), other threads serve theirs with GetMessageA/PeekMessageA.
#pragma once

#include "platform/win32/types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

// The size limits a window is asked for with WM_GETMINMAXINFO.
typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Signed coordinates of a mouse message's lParam.
#define GET_X_LPARAM(lp) ((int)(SHORT)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(SHORT)HIWORD(lp))
#define GET_WHEEL_DELTA_WPARAM(wp) ((SHORT)HIWORD(wp))
#define GET_KEYSTATE_WPARAM(wp) (LOWORD(wp))
#define WHEEL_DELTA 120

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NOTIFY 0x004E
#define WM_CONTEXTMENU 0x007B
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_CAPTURECHANGED 0x0215
#define WM_MOUSELEAVE 0x02A3
#define WM_USER 0x0400

// WM_ACTIVATE states (low word of wParam).
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE kinds (wParam).
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Mouse-message key flags (wParam).
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// PeekMessageA options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Appends the message to the queue of the window's thread and wakes that thread; callable from
// any thread. FALSE (ERROR_INVALID_WINDOW_HANDLE) for a stale or destroyed window, whose
// message is dropped. A NULL hwnd posts a thread message to the calling thread's own queue.
KWIN_API BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window procedure and returns its result: directly on the window's own thread;
// from another thread the call is queued to the window's thread and the caller blocks until it
// has run (messages sent to the waiting thread meanwhile are not served). 0 with
// ERROR_INVALID_WINDOW_HANDLE for a stale window, also when it dies before the call ran.
KWIN_API LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Serves calls sent to this thread, then takes the first queued message of hwnd (NULL: any
// message of the thread; (HWND)-1: thread messages only) within [filterMin, filterMax] (0, 0:
// any). Waits until one comes. FALSE when the message is WM_QUIT (after PostQuitMessage and
// once nothing else matches), -1 for a stale hwnd filter, TRUE otherwise. On the GUI thread
// the wait runs Qt's event loop, so input, timers and sockets keep working.
KWIN_API BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);

// As GetMessageA without waiting: TRUE and the message (removed when PM_REMOVE), or FALSE when
// nothing matches. WM_QUIT is returned like any message (with PM_REMOVE it is consumed).
KWIN_API BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);

// Characters already come with the key events of the layer (WM_CHAR follows WM_KEYDOWN from
// the input itself), so there is nothing to translate: always FALSE.
KWIN_API BOOL TranslateMessage(const MSG* msg);

// Calls the procedure of msg->hwnd with the message and returns its result; a WM_TIMER of a
// timer with a TIMERPROC calls that procedure (never re-entered, see SetTimer). 0 for a
// thread message or a stale window.
KWIN_API LRESULT DispatchMessageA(const MSG* msg);

// WM_SYSCOMMAND commands (wParam, low four bits masked off).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120
#define SC_SCREENSAVE 0xF140

// Asks the calling thread's loop to end: GetMessageA returns FALSE (WM_QUIT, wParam exitCode)
// once the messages before it are served. On the GUI thread while no GetMessageA loop runs,
// Qt's event loop is told to exit with that code.
KWIN_API void PostQuitMessage(int exitCode);

namespace kwin {
// The one filter of the GUI thread's queued messages: it sees every posted message the pump
// dispatches and every input message (keys, characters, mouse, wheel) and timer tick before the
// window procedure, may change the message in place, and returns true to drop it (the VCL
// application's message hook). Returns the filter it replaces; NULL removes it.
using QueuedMessageFilter = bool (*)(MSG* msg);
KWIN_API QueuedMessageFilter SetQueuedMessageFilter(QueuedMessageFilter filter);
// Runs the filter on a message about to be dispatched; true when it dropped the message.
KWIN_API bool FilterQueuedMessage(MSG* msg);
// Called instead of ending Qt's event loop when the GUI thread's WM_QUIT comes due outside any
// GetMessageA loop (the VCL application ends its own loop). NULL restores the default.
using QuitHandler = void (*)(int exitCode);
KWIN_API void SetQuitHandler(QuitHandler handler);
}  // namespace kwin
