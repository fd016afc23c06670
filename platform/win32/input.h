// Keyboard state: GetKeyState/GetAsyncKeyState answer from one key-state table that the window
// layer feeds from real input (kwin::SetKeyDown) and tests set directly.
#pragma once

#include "platform/win32/types.h"

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A'..'Z', '0'..'9').
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_1 0xBA
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// High bit (0x8000, a negative SHORT) while the key is down; low bit while it is toggled (each
// press flips it: Caps Lock, Num Lock). 0 for a code outside 0..255.
KWIN_API SHORT GetKeyState(int virtualKey);
// High bit while the key is down; the "pressed since the last call" bit is never set.
KWIN_API SHORT GetAsyncKeyState(int virtualKey);

namespace kwin {
// A key went down or up; a press of a key that was up flips its toggled state. Thread-safe.
KWIN_API void SetKeyDown(int virtualKey, bool down);
// The user gave input now (a key, a mouse button, a move or the wheel, real or synthesised);
// stamps the last-input tick. Thread-safe.
KWIN_API void NoteUserInput();
// How often NoteUserInput ran: a change tells that input came meanwhile. Thread-safe.
KWIN_API unsigned long long UserInputCount();
// From the first call on, every key, mouse, wheel and touch event that any widget of the
// application receives counts as input too (dialogs and boxes of Qt's own included), not only
// what the layer's windows take; the layer's hidden wrapped widgets, fed from input already
// counted or from the program's own messages, do not. GUI thread; nothing without a widget
// application.
KWIN_API void WatchApplicationInput();
}  // namespace kwin

// ---- The user's last input ----
typedef struct tagLASTINPUTINFO {
  UINT cbSize;
  DWORD dwTime;  // the tick count of the last input
} LASTINPUTINFO, *PLASTINPUTINFO;

// The tick of the last input this process received (before any, the tick of the first query);
// FALSE when cbSize is not the record's size. A query on the GUI thread starts the watch of
// every widget's input (kwin::WatchApplicationInput).
KWIN_API BOOL GetLastInputInfo(PLASTINPUTINFO info);

namespace kwin::testing {
// Sets a key's state exactly.
KWIN_API void SetKeyState(int virtualKey, bool down, bool toggled = false);
// Every key up and untoggled.
KWIN_API void ResetKeyStates();
// The last input as if it came at tick.
KWIN_API void SetLastInputTick(DWORD tick);
}  // namespace kwin::testing

// ---- Synthesised input: delivered to this process's focused window as typed keys are ----
#define KEYEVENTF_EXTENDEDKEY 0x0001u
#define KEYEVENTF_KEYUP 0x0002u
#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1

typedef struct tagKEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
} KEYBDINPUT;

typedef struct tagINPUT {
  DWORD type;
  KEYBDINPUT ki;  // keyboard entries only; other kinds are not delivered
} INPUT, *LPINPUT;

// A key goes down or up: the key state changes (a press of Caps Lock toggles it), then the focused
// window gets WM_KEYDOWN, the character of a US layout under the held Shift and the tracked Caps
// Lock (WM_CHAR), or WM_KEYUP. Nothing happens without a focused window of this process.
KWIN_API void keybd_event(BYTE virtualKey, BYTE scan, DWORD flags, ULONG_PTR extraInfo);
// The keyboard entries in order, as keybd_event; the number of entries delivered.
KWIN_API UINT SendInput(UINT count, LPINPUT inputs, int size);
