// CSkinMenu: every popup menu window ("#32768") of the GUI thread gets the terminal's look
// without owner-drawn items: a white frame with a one-pixel MenuDark border, a 5-pixel
// MenuDark-to-MenuLight strip on the left (the window is widened to make room for it), the
// client area drawn through an off-screen bitmap, and submenus lined up with their parent.
// A WH_CALLWNDPROC hook notices each menu window as it is created or shown and subclasses it;
// the subclass goes away with the window or when it is hidden. GUI thread only.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/window.h"

class CSkinMenu {
 public:
  // Installs the hook on the calling (GUI) thread; it stays for the life of the thread.
  static bool InstallHook();

  CSkinMenu();
  // Keeps a menu once known: a second, non-null menu changes nothing. A handle that names no
  // menu leaves none.
  void SetMenu(HMENU menu, CSkinMenu* parent);

  // The strip's colours (skin.ini [Color] MenuDark and MenuLight), set when a skin loads.
  static COLORREF MenuDark;
  static COLORREF MenuLight;

  // The skin attached to a menu window, null when none (for the tests).
  static CSkinMenu* Of(HWND hwnd);
  HMENU Menu() const { return menu; }
  CSkinMenu* Parent() const { return parent; }

 private:
  friend struct SkinMenuHook;
  static LRESULT CALLBACK SkinWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Old(UINT msg, WPARAM wParam, LPARAM lParam);
  void DrawFrame(HDC dc);
  void PaintClient(HDC dc, LPARAM flags);
  RECT ItemRect(int position);

  int selectedItem = -2;
  HMENU menu = nullptr;
  CSkinMenu* parent = nullptr;
  int menuAnimation = 0;
  int firstPaint = 1;
  WNDPROC oldProc = nullptr;
  HWND hwnd = nullptr;
};
