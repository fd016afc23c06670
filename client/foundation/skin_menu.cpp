/*
 * Skins the popup menus of one thread by subclassing their windows from a hook. Examine watches
 * the messages sent to the thread's windows and calls Attach or Detach; a window with an entry in
 * Skins() has SkinWndProc as its procedure. A menu's handle arrives in WM_INITMENUPOPUP, before or
 * after its window, so g_pendingMenu and g_pendingSkin hold one half until the other turns up.
 * SkinWndProc then alters sizes and positions, gives the frame to DrawFrame, and sends item
 * painting through PaintClient back to the menu's own procedure. InstallHook has to run before a
 * menu opens, and the shared state has no lock.
 */
#include "client/foundation/skin_menu.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win32/gdi_shapes.h"
#include "platform/win32/module.h"
#include "platform/win32/thread.h"

// COLORREF keeps red in its lowest byte: 8937485 is 0x88600D, which is RGB(13, 96, 136).
COLORREF CSkinMenu::MenuDark = 8937485;
COLORREF CSkinMenu::MenuLight = 13680799;

namespace {

constexpr int kStrip = 5;

// On the heap and not deleted, so static destruction at exit cannot take the map away from menu
// windows that still get messages.
std::map<HWND, CSkinMenu*>& Skins() {
  static auto* skins = new std::map<HWND, CSkinMenu*>;
  return *skins;
}

HHOOK g_hook = nullptr;
// Set while Examine runs, so that messages sent by its own window calls do not re-enter it with
// the map or the pending pair half changed.
bool g_busy = false;
// The skin attached last, which may already have its menu; WM_INITMENUPOPUP fills it only while
// its menu is null.
CSkinMenu* g_pendingSkin = nullptr;
HMENU g_pendingMenu = nullptr;

using GradientFillProc = BOOL (*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// Looked up at its first use; a failed lookup is tried again next time.
GradientFillProc GradientRoutine() {
  static GradientFillProc proc = nullptr;
  if (!proc) {
    static HMODULE library = nullptr;
    if (!library) library = LoadLibraryA("msimg32.dll");
    if (library) proc = reinterpret_cast<GradientFillProc>(GetProcAddress(library, "GradientFill"));
  }
  return proc;
}

// A longer class name is cut to fit and a failed call leaves name empty; neither compares equal.
bool IsMenuWindow(HWND hwnd) {
  char name[16] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return std::strcmp(name, "#32768") == 0;
}

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The bounding box of two rectangles; an empty one adds nothing.
RECT Union(const RECT& a, const RECT& b) {
  // Without this test the {0, 0, 0, 0} that ItemRect gives for "no item" would stretch the box to
  // the client origin.
  bool ea = a.right <= a.left || a.bottom <= a.top, eb = b.right <= b.left || b.bottom <= b.top;
  if (ea) return b;
  if (eb) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

struct SkinMenuHook {
  // The skin of the menu window whose menu holds m as a submenu, in the map's order.
  static CSkinMenu* ParentSkinOf(HMENU m) {
    if (!m) return nullptr;
    for (auto& [w, s] : Skins()) {
      if (!s->menu || s->menu == m) continue;
      // GetMenuItemCount gives -1 for a handle that is no longer a menu, so i starts at -2 and the
      // loop is skipped.
      for (int i = GetMenuItemCount(s->menu) - 1; i >= 0; --i)
        if (GetSubMenu(s->menu, i) == m) return s;
    }
    return nullptr;
  }

  static void Attach(HWND w) {
    // Several messages of one window lead here. Subclassing twice would store SkinWndProc as
    // oldProc, and Old would then call itself without end.
    if (Skins().count(w)) return;
    auto* s = new CSkinMenu;
    s->hwnd = w;
    s->oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSkinMenu::SkinWndProc)));
    if (!s->oldProc) {
      delete s;
      return;
    }
    g_pendingSkin = s;
    // With no menu announced yet both arguments are null, and the skin waits for WM_INITMENUPOPUP.
    s->SetMenu(g_pendingMenu, ParentSkinOf(g_pendingMenu));
    Skins()[w] = s;
  }

  static void Detach(HWND w) {
    // Both are cleared even when w has no skin: g_pendingSkin may be the object deleted below, and
    // an old g_pendingMenu would go to the next window. A window hidden and shown again therefore
    // starts without a menu.
    g_pendingSkin = nullptr;
    g_pendingMenu = nullptr;
    auto it = Skins().find(w);
    if (it == Skins().end()) return;
    CSkinMenu* s = it->second;
    Skins().erase(it);
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->oldProc));
    delete s;
  }

  static void Examine(const CWPSTRUCT& m) {
    switch (m.message) {
      case WM_CREATE:
        if (IsMenuWindow(m.hwnd)) Attach(m.hwnd);
        break;
      case WM_DESTROY:
      case WM_NCDESTROY:
        if (IsMenuWindow(m.hwnd)) Detach(m.hwnd);
        break;
      case WM_SHOWWINDOW:
        if (!IsMenuWindow(m.hwnd)) break;
        if (m.wParam) Attach(m.hwnd);
        else Detach(m.hwnd);
        break;
      case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(m.lParam);
        if (!pos || !IsMenuWindow(m.hwnd)) break;
        if (pos->flags & SWP_SHOWWINDOW) Attach(m.hwnd);
        else if (pos->flags & SWP_HIDEWINDOW) Detach(m.hwnd);
        break;
      }
      case MN_SIZEWINDOW:
        if (m.wParam && IsMenuWindow(m.hwnd)) Attach(m.hwnd);
        break;
      case WM_INITMENUPOPUP: {
        HMENU menu = reinterpret_cast<HMENU>(m.wParam);
        // The window came first and lacks its menu, so the pair is complete. Otherwise the menu is
        // kept for the window that Attach sees next.
        if (g_pendingSkin && !g_pendingSkin->menu) {
          g_pendingSkin->SetMenu(menu, ParentSkinOf(menu));
          g_pendingMenu = nullptr;
          g_pendingSkin = nullptr;
        } else {
          g_pendingMenu = menu;
        }
        break;
      }
      case WM_CONTEXTMENU:
        // Forgetting the last skin makes the next announced menu wait for a new window instead of
        // filling this one.
        g_pendingSkin = nullptr;
        break;
      default: break;
    }
  }

  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && !g_busy) {
      g_busy = true;
      Examine(*reinterpret_cast<const CWPSTRUCT*>(lParam));
      g_busy = false;
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
  }
};

bool CSkinMenu::InstallHook() {
  g_hook = SetWindowsHookExA(WH_CALLWNDPROC, &SkinMenuHook::Proc, nullptr, GetCurrentThreadId());
  return true;
}

CSkinMenu::CSkinMenu() {
  // The layer's menus do not animate: the frame is drawn with the first WM_NCPAINT.
  menuAnimation = 0;
}

void CSkinMenu::SetMenu(HMENU m, CSkinMenu* p) {
  // A null m gets past this test, so it clears the menu and still replaces the parent.
  if (menu && m) return;
  menu = IsMenu(m) ? m : nullptr;
  parent = p;
}

CSkinMenu* CSkinMenu::Of(HWND w) {
  auto it = Skins().find(w);
  return it == Skins().end() ? nullptr : it->second;
}

LRESULT CSkinMenu::Old(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(oldProc, hwnd, msg, wParam, lParam);
}

RECT CSkinMenu::ItemRect(int position) {
  RECT r{0, 0, 0, 0};
  if (position < 0 || !GetMenuItemRect(hwnd, menu, static_cast<UINT>(position), &r)) return RECT{0, 0, 0, 0};
  // GetMenuItemRect answers in screen coordinates, while InvalidateRect needs client ones.
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(hwnd, &a);
  ScreenToClient(hwnd, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// Expects d to have its origin at the window's top left corner, as a DC from GetWindowDC has.
void CSkinMenu::DrawFrame(HDC d) {
  RECT wr{0, 0, 0, 0}, cr{0, 0, 0, 0};
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // The client area in window coordinates. A 128 x 66 window with a 117 x 60 client area at (8, 3)
  // gives {8, 3, 125, 63}, leaving bands of 3 pixels above, below and to the right, and 8 on the
  // left.
  const RECT c{origin.x - wr.left, origin.y - wr.top, origin.x - wr.left + cr.right,
               origin.y - wr.top + cr.bottom};
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(d);
  HBITMAP bitmap = CreateCompatibleBitmap(d, w, h);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  // White with the MenuDark border first and the strip over it: the same pixels as filling
  // around an excluded strip.
  const RECT all{0, 0, w, h};
  FillSolid(mem, all, RGB(255, 255, 255));
  HBRUSH border = CreateSolidBrush(MenuDark);
  FrameRect(mem, &all, border);
  DeleteObject(border);
  RECT strip{3, 3, 3 + kStrip, h - 3};
  // In a window under 11 pixels wide the strip gives way to the right margin: at w = 9 it covers
  // columns 3 to 5.
  if (strip.right > w - 3) strip.right = w - 3;
  if (strip.right > strip.left && strip.bottom > strip.top) {
    GradientFillProc gradient = GradientRoutine();
    if (MenuDark == MenuLight || !gradient) {
      FillSolid(mem, strip, MenuDark);
    } else {
      // TRIVERTEX channels have 16 bits, so each 8-bit value moves to the high byte: 136 becomes
      // 34816.
      TRIVERTEX v[2] = {
          {strip.left, strip.top, static_cast<COLOR16>(GetRValue(MenuDark) << 8),
           static_cast<COLOR16>(GetGValue(MenuDark) << 8),
           static_cast<COLOR16>(GetBValue(MenuDark) << 8), 0},
          {strip.right, strip.bottom, static_cast<COLOR16>(GetRValue(MenuLight) << 8),
           static_cast<COLOR16>(GetGValue(MenuLight) << 8),
           static_cast<COLOR16>(GetBValue(MenuLight) << 8), 0}};
      GRADIENT_RECT rect{0, 1};
      gradient(mem, v, 2, &rect, 1, GRADIENT_FILL_RECT_V);
    }
  }
  // Onto d around the client rectangle, which is left as it is.
  const RECT bands[4] = {{0, 0, w, c.top}, {0, c.bottom, w, h}, {0, c.top, c.left, c.bottom},
                         {c.right, c.top, w, c.bottom}};
  for (const RECT& b : bands) {
    if (b.right > b.left && b.bottom > b.top)
      BitBlt(d, b.left, b.top, b.right - b.left, b.bottom - b.top, mem, b.left, b.top, SRCCOPY);
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

void CSkinMenu::PaintClient(HDC d, LPARAM flags) {
  RECT cr{0, 0, 0, 0};
  GetClientRect(hwnd, &cr);
  if (cr.right <= 0 || cr.bottom <= 0) return;
  HDC mem = CreateCompatibleDC(d);
  HBITMAP bitmap = CreateCompatibleBitmap(d, cr.right, cr.bottom);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  FillSolid(mem, cr, RGB(255, 255, 255));
  SetBkMode(mem, TRANSPARENT);
  SetBkColor(mem, RGB(255, 255, 255));
  // Calls the menu's own procedure directly; sending the message to the window would come back to
  // PaintClient for ever.
  Old(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), flags);
  BitBlt(d, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

LRESULT CALLBACK CSkinMenu::SkinWndProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  CSkinMenu* s = Of(w);
  if (!s) return DefWindowProcA(w, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      // Goes through the WM_PRINTCLIENT case to PaintClient. The whole client area is composed,
      // but the DC of BeginPaint lets only the invalid part reach the screen.
      SendMessageA(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_CHECKVISIBLE);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the erase as done: PaintClient fills the background itself, and erasing on screen
      // first would flicker.
      return 1;
    case WM_NCPAINT:
      if (!s->menuAnimation || !s->firstPaint) {
        HDC dc = GetWindowDC(w);
        s->DrawFrame(dc);
        ReleaseDC(w, dc);
        return 0;
      }
      return s->Old(msg, wParam, lParam);
    case WM_NCCALCSIZE: {
      LRESULT r = s->Old(msg, wParam, lParam);
      RECT* proposed = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                              : reinterpret_cast<RECT*>(lParam);
      // Moves only the left edge, after the menu's own calculation: a client area starting at x =
      // 3 now starts at 8, and the 5 pixels added to cx keep the items at full width.
      if (proposed) proposed->left += kStrip;
      return r;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (pos && !(pos->flags & SWP_NOSIZE)) pos->cx += kStrip;
      if (pos && s->parent && !(pos->flags & SWP_NOMOVE) && IsWindow(s->parent->hwnd)) {
        RECT pw{0, 0, 0, 0}, pc{0, 0, 0, 0};
        GetWindowRect(s->parent->hwnd, &pw);
        // Only a submenu opening to the right is moved. With the parent window at 100 and its
        // client area ending at 228, any x above 100 becomes 228; one opening to the left keeps
        // its place.
        if (pos->x > pw.left) {
          GetClientRect(s->parent->hwnd, &pc);
          POINT right{pc.right, 0};
          ClientToScreen(s->parent->hwnd, &right);
          pos->x = right.x;
        }
      }
      return s->Old(msg, wParam, lParam);
    }
    case MN_SELECTITEM: {
      // The "no item" value 0xFFFFFFFF becomes -1, which differs from the initial -2, so even a
      // first selection of nothing counts as a change.
      const int item = static_cast<int>(static_cast<UINT>(wParam));
      LRESULT r = 0;
      if (item != s->selectedItem) {
        RECT area{0, 0, 0, 0};
        if (s->menu) {
          area = Union(s->ItemRect(item), s->ItemRect(s->selectedItem));
        } else {
          GetClientRect(w, &area);
        }
        // With redraw off the old procedure changes the selection without drawing on the screen;
        // the two items involved are then repainted through WM_PAINT.
        SendMessageA(w, WM_SETREDRAW, FALSE, 0);
        r = s->Old(msg, wParam, lParam);
        SendMessageA(w, WM_SETREDRAW, TRUE, 0);
        // The old procedure may have led to Detach, which deletes the skin, so s has to be looked
        // up again before use.
        s = Of(w);
        if (!s) return r;
        s->selectedItem = item;
        InvalidateRect(w, &area, FALSE);
        if (!s->firstPaint) UpdateWindow(w);
      }
      if (s->menuAnimation && s->firstPaint) {
        HDC dc = GetWindowDC(w);
        s->DrawFrame(dc);
        ReleaseDC(w, dc);
      }
      s->firstPaint = 0;
      return r;
    }
    case WM_PRINT: {
      LRESULT r = s->Old(msg, wParam, lParam);
      s->DrawFrame(reinterpret_cast<HDC>(wParam));
      return r;
    }
    case WM_PRINTCLIENT:
      s->PaintClient(reinterpret_cast<HDC>(wParam), lParam);
      return 0;
    default:
      return s->Old(msg, wParam, lParam);
  }
}
