#include "client/foundation/ewnd.h"

#include <cstring>
#include <new>

#include "client/foundation/emap.h"

namespace {

constexpr int kHandleMapBuckets = 131;

// Built on first use, so an EWnd constructed during another file's static initialisation
// still finds it; lives to the end of the process.
EMap<void*, EWnd*>& HandleMap() {
  static EMap<void*, EWnd*> map(10);
  return map;
}

ATOM g_classAtom = 0;
// Set by EWnd::Create for the duration of CreateWindowExA; WM_CREATE binds it.
EWnd* g_creating = nullptr;

}  // namespace

EWnd::EWnd() {
  if (g_classAtom != 0) return;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &EWnd::SharedWindowProc;
  wc.lpszClassName = "EWnd";
  // No background brush: every window erases its own background.
  g_classAtom = RegisterClassA(&wc);
  if (g_classAtom != 0) HandleMap().InitHashTable(kHandleMapBuckets, false);
}

EWnd::~EWnd() {
  // The window's last messages reach only the base procedure from here on; self-deletion on
  // WM_NCDESTROY must not run again for an object already being destroyed.
  autoDelete = 0;
  Destroy();
}

LRESULT EWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool EWnd::Create(unsigned exStyle, unsigned style, int x, int y, int w, int h, HWND parent) {
  g_creating = this;
  HWND made = CreateWindowExA(exStyle, MAKEINTATOM(g_classAtom), nullptr, style, x, y, w, h,
                              parent, nullptr, nullptr, nullptr);
  if (hwnd) return true;
  g_creating = nullptr;
  // A window that could not be bound would route nothing to us: do not leave it behind.
  if (made) DestroyWindow(made);
  return false;
}

HDC EWnd::GetDC() { return ::GetDC(hwnd); }

void EWnd::ReleaseDC(HDC dc) { ::ReleaseDC(hwnd, dc); }

SIZE EWnd::GetTextExtent(const char* text, HDC dc, HFONT font) {
  SIZE size{0, 0};
  HDC use = dc ? dc : ::GetDC(hwnd);
  if (!use) return size;
  HGDIOBJ previous = font ? SelectObject(use, font) : nullptr;
  if (text) GetTextExtentPoint32A(use, text, static_cast<int>(std::strlen(text)), &size);
  if (previous) SelectObject(use, previous);
  if (!dc) ::ReleaseDC(hwnd, use);
  return size;
}

void EWnd::Redraw() {
  if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void EWnd::Destroy() {
  if (hwnd) DestroyWindow(hwnd);
}

EWnd* EWnd::FromHandle(HWND hwnd) {
  EWnd* object = nullptr;
  if (!HandleMap().Lookup(hwnd, object)) return nullptr;
  return object;
}

LRESULT CALLBACK EWnd::SharedWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE && g_creating) {
    EWnd* creating = g_creating;
    g_creating = nullptr;
    try {
      HandleMap()[hwnd] = creating;
      creating->hwnd = hwnd;
    } catch (const std::bad_alloc&) {
      // No room in the map: the window stays unbound and Create reports false.
    }
  }
  EWnd* object = FromHandle(hwnd);
  if (!object) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_SIZE) {
    object->width = LOWORD(lParam);
    object->height = HIWORD(lParam);
  }
  LRESULT result = object->WindowProc(msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    HandleMap().RemoveKey(hwnd);
    object->hwnd = nullptr;
    if (object->autoDelete) delete object;
  }
  return result;
}
