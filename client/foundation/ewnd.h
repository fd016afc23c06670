// EWnd: the base of the kit's own small windows. One window class ("EWnd") serves them all; a
// process-wide map from window handle to object routes each window's messages to its object's
// virtual WindowProc between WM_CREATE and WM_NCDESTROY. GUI thread only, no locks.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

class EWnd {
 public:
  // No window yet; registers the class on first use (and again after a failed registration).
  EWnd();
  // Destroys the window when there is one.
  virtual ~EWnd();
  EWnd(const EWnd&) = delete;
  EWnd& operator=(const EWnd&) = delete;

  // The window's messages; the base passes them to DefWindowProcA. Subclasses pass on what
  // they do not handle.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // Creates a window of the class without title, menu or creation data, bound to this object.
  // True when the binding took place (WM_CREATE reached the object and the window survived).
  bool Create(unsigned exStyle, unsigned style, int x, int y, int width, int height,
              HWND parent);

  // The window's device context; hand it back with ReleaseDC.
  HDC GetDC();
  void ReleaseDC(HDC dc);
  // Size of the whole text. A null dc means the window's own context (taken and released); a
  // font, when given, is selected for the measurement and the previous one restored.
  SIZE GetTextExtent(const char* text, HDC dc = nullptr, HFONT font = nullptr);
  // Invalidates the whole window and erases and repaints it at once.
  void Redraw();
  void Refresh() { Redraw(); }
  // Destroys the window (nothing without one).
  void Destroy();

  // The object bound to a window handle, null when none.
  static EWnd* FromHandle(HWND hwnd);

  HWND hwnd = nullptr;  // null until created and again after WM_NCDESTROY
  int autoDelete = 0;   // not 0: the object deletes itself after its window is destroyed
  int width = 0;        // client size from the last WM_SIZE
  int height = 0;

 private:
  static LRESULT CALLBACK SharedWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
