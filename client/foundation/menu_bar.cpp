/*
 * Draws a skinned menu bar and runs its popup menus. The constructor picks the skin, LoadSkin
 * reads its pictures, colours and fonts, and Layout then measures the captions into itemRects,
 * whose index i matches ItemOf(i). Painting and hit-testing both work from those rectangles and
 * the picture widths, so they must change together. A press on a caption enters DropDown, which
 * loops over popups while FilterHook, reaching the bar through g_tracking, picks the neighbour to
 * open next. A popup knows its items only by a running number, given by BuildPopupMenu and counted
 * again by ClickMenuItemById.
 */
#include "client/foundation/menu_bar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/chart_utils.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/skin_menu.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/input.h"
#include "platform/win32/profile.h"

int SkinLayout = 1;
int SkinNumber = 1;

namespace {

EMenuBar* g_tracking = nullptr;  // the bar whose popup is open
// Installed only while a popup is open; DropDown sets and clears it together with g_tracking.
HHOOK g_filter = nullptr;

// A missing picture measures 0 x 0, so position arithmetic needs no null checks.
SIZE SizeOf(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Copies the picture out of the TBitmap, which goes at the end of this function; the caller owns
// the returned bitmap.
HBITMAP LoadBmp(const std::string& path) {
  TBitmap picture;
  if (!picture.LoadFromFile(path.c_str()) || picture.Width() <= 0 || picture.Height() <= 0)
    return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP copy = CreateCompatibleBitmap(dc, picture.Width(), picture.Height());
  HGDIOBJ old = SelectObject(dc, copy);
  BitBlt(dc, 0, 0, picture.Width(), picture.Height(), picture.Canvas()->Handle(), 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteDC(dc);
  return copy;
}

// Takes ownership of next. A null next, from a failed load, clears the field instead of keeping
// the previous skin's picture.
void Replace(HBITMAP& field, HBITMAP next) {
  if (field) DeleteObject(field);
  field = next;
}

// The ini holds a colour as one decimal COLORREF with red in the low byte, so 255 is pure red.
COLORREF ReadColour(const std::string& ini, const char* key, COLORREF def) {
  return static_cast<COLORREF>(GetPrivateProfileIntA("Color", key, static_cast<INT>(def), ini.c_str()));
}

void ReadText(const std::string& ini, const char* section, const char* key, const char* def,
              char* out, size_t size) {
  char buffer[64] = {};
  GetPrivateProfileStringA(section, key, def, buffer, sizeof buffer, ini.c_str());
  std::snprintf(out, size, "%s", buffer);
}

// By the GDI rule a positive height is the cell height and a negative one the character height.
// The caller deletes the font.
HFONT MakeFont(const char* name, int height, bool bold, bool italic) {
  return CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE,
                     FALSE, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, name);
}

bool Maximized(HWND hwnd) {
  return (static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)) & WS_MAXIMIZE) != 0;
}

// ItemOf and Layout must both use this test, or rectangle i would belong to another item.
bool Shown(const TMenuItem* item) { return item->Visible() && !item->Caption().IsEmpty(); }

}  // namespace

EMenuBar::EMenuBar(TMainMenu* mainMenu) : menu(mainMenu) {
  ConfigureMgr* settings = ConfigureMgr::GetInstance();
  SkinLayout = settings->GetInt(6, "UI", "Layout", 1);
  SkinNumber = settings->GetInt(6, "UI", "Skin", 1);
  char path[64];
  std::snprintf(path, sizeof path, ".\\skin\\%i\\%i\\skin.ini", SkinLayout, SkinNumber);
  // Without a skin.ini both numbers become 0, and Layout then looks in folder 0\0 and falls back
  // to its default margin.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) SkinLayout = SkinNumber = 0;
}

EMenuBar::~EMenuBar() {
  // Keeps FilterHook from reaching a bar that has been freed.
  if (g_tracking == this) g_tracking = nullptr;
  for (HBITMAP b : {leftBitmap, rightBitmap, minBitmap, maxBitmap, restoreBitmap, closeBitmap,
                    background})
    if (b) DeleteObject(b);
  Destroy();
}

// The folder must end in a separator, as file names are appended directly. The rectangles are not
// measured again here, so call Layout afterwards when the font may have changed.
void EMenuBar::LoadSkin(const char* folder) {
  std::string dir = folder;
  Replace(leftBitmap, LoadBmp(dir + "lefttop.bmp"));
  Replace(rightBitmap, LoadBmp(dir + "righttop.bmp"));
  Replace(minBitmap, LoadBmp(dir + "minnormal.bmp"));
  Replace(maxBitmap, LoadBmp(dir + "maxnormal.bmp"));
  Replace(restoreBitmap, LoadBmp(dir + "restorenormal.bmp"));
  Replace(closeBitmap, LoadBmp(dir + "closenormal.bmp"));
  const std::string ini = dir + "skin.ini";
  menuTextColour = ReadColour(ini, "MenuText", 0);
  highlightTextColour = ReadColour(ini, "HighLightText", 0);
  borderColour = ReadColour(ini, "CtrlBorder", 0);
  hotBackgroundColour = ReadColour(ini, "HotBackground", 13041111);
  captionTextColour = ReadColour(ini, "CaptionText", 255);
  ReadText(ini, "Font", "Name", "宋体", fontName, sizeof fontName);
  fontSize = static_cast<int>(GetPrivateProfileIntA("Font", "Size", 12, ini.c_str()));
  ReadText(ini, "CaptionFont", "Name", "隶书", captionFontName, sizeof captionFontName);
  captionFontSize = static_cast<int>(GetPrivateProfileIntA("CaptionFont", "Size", 14, ini.c_str()));
  captionFontStyle = static_cast<int>(GetPrivateProfileIntA("CaptionFont", "Style", 0, ini.c_str()));
  // These two are static members of CSkinMenu, not of this bar, so loading a skin changes them for
  // whatever else reads them.
  CSkinMenu::MenuDark = ReadColour(ini, "MenuDark", 8937485);
  CSkinMenu::MenuLight = ReadColour(ini, "MenuLight", 13680799);
  // Zero sizes make the next Paint call BuildBackground, which then frees the old bitmap and makes
  // a new one.
  backgroundWidth = backgroundHeight = bitmapWidth = bitmapHeight = 0;
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void EMenuBar::SetCaption(const char* text) {
  std::snprintf(caption, sizeof caption, "%s", text ? text : "");
  if (hwnd) Redraw();
}

// Counts shown items only: with captions "File", "" and "View", index 1 gives "View", the third
// child of the root.
TMenuItem* EMenuBar::ItemOf(int i) const {
  if (!menu || i < 0) return nullptr;
  TMenuItem* root = menu->Items();
  for (int k = 0, n = 0; k < root->Count(); ++k) {
    TMenuItem* item = root->Items(k);
    if (!Shown(item)) continue;
    if (n++ == i) return item;
  }
  return nullptr;
}

void EMenuBar::Layout() {
  // The old index could point at a different caption once the rectangles are rebuilt.
  hotItem = -1;
  char ini[64];
  std::snprintf(ini, sizeof ini, ".\\skin\\%i\\%i\\skin.ini", SkinLayout, SkinNumber);
  const int margin = static_cast<int>(GetPrivateProfileIntA("UI", "MenuBarMargin", 0, ini));
  TMenuItem* root = menu ? menu->Items() : nullptr;
  const int count = root ? root->Count() : 0;
  // Room for every child at first; cut down below to the number really shown.
  itemRects.SetSize(count);
  // A memory DC measures as the screen does and also where there is no screen.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MakeFont(fontName, fontSize, false, false);
  HGDIOBJ old = SelectObject(dc, font);
  int x = margin, made = 0;
  for (int k = 0; k < count && made < itemRects.GetCount(); ++k) {
    TMenuItem* item = root->Items(k);
    if (!Shown(item)) continue;
    char text[256];
    std::snprintf(text, sizeof text, "%s", item->Caption().c_str());
    RECT measure{0, 0, 0, 0};
    DrawTextA(dc, text, -1, &measure, DT_SINGLELINE | DT_CALCRECT);
    // Each caption is its text width plus 24 and starts where the last one ended. With margin 10
    // and two texts 24 wide, the rectangles span 10 to 58 and 58 to 106.
    tagRECT r{x, 2, x + (measure.right - measure.left) + 24, height - 2};
    itemRects.GetData()[made++] = r;
    x = r.right;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  itemRects.SetSize(made);
  Resize(width, height);
}

// Right edges grow from left to right, so the captions that fit are the first visibleItems ones
// and an index test is enough elsewhere. With w 640 and a right bitmap 220 wide, a caption ending
// at 419 counts and one ending at 420 does not.
void EMenuBar::Resize(int w, int h) {
  tagRECT* r = itemRects.GetData();
  const int limit = w - SizeOf(rightBitmap).cx;
  visibleItems = 0;
  for (int i = 0; i < itemRects.GetCount(); ++i) {
    r[i].top = 2;
    r[i].bottom = h - 2;
    if (r[i].right < limit) ++visibleItems;
  }
}

int EMenuBar::ItemAt(int x, int y) const {
  const tagRECT* r = itemRects.GetData();
  for (int i = 0; i < visibleItems && i < itemRects.GetCount(); ++i) {
    if (x >= r[i].left && x < r[i].right && y >= r[i].top && y < r[i].bottom) return i;
  }
  return -1;
}

HWND EMenuBar::MainWindow() const { return GetParent(GetParent(hwnd)); }

void EMenuBar::BuildBackground(HDC dc, int w, int h) {
  // The bitmap only grows: bitmapWidth and bitmapHeight are its allocated size, backgroundWidth
  // and backgroundHeight the part drawn for the current bar. Shrinking the window redraws into the
  // same bitmap.
  if (!background || bitmapWidth < w || bitmapHeight < h) {
    int bw = std::max(bitmapWidth, w), bh = std::max(bitmapHeight, h);
    if (background) DeleteObject(background);
    background = CreateCompatibleBitmap(dc, bw, bh);
    bitmapWidth = bw;
    bitmapHeight = bh;
  }
  backgroundWidth = w;
  backgroundHeight = h;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldMem = SelectObject(mem, background);
  const SIZE ls = SizeOf(leftBitmap), rs = SizeOf(rightBitmap);
  HDC src = CreateCompatibleDC(dc);
  HDC src2 = CreateCompatibleDC(dc);
  HGDIOBJ oldSrc = leftBitmap ? SelectObject(src, leftBitmap) : nullptr;
  HGDIOBJ oldSrc2 = rightBitmap ? SelectObject(src2, rightBitmap) : nullptr;
  if (leftBitmap) BitBlt(mem, 0, 0, ls.cx, ls.cy, src, 0, 0, SRCCOPY);
  if (rightBitmap) BitBlt(mem, w - rs.cx, 0, rs.cx, rs.cy, src2, 0, 0, SRCCOPY);
  // Zero or less when the end pictures meet or overlap; the right one, drawn later, then lies on
  // top.
  const int gap = w - rs.cx - ls.cx;
  if (gap > 0) {
    // The gradient is as high as the left picture; without that picture no row is drawn.
    for (int y = 0; y < ls.cy; ++y) {
      COLORREF l = leftBitmap ? GetPixel(src, ls.cx - 1, y) : 0;
      COLORREF r = rightBitmap ? GetPixel(src2, 0, y) : 0;
      int lc[3] = {GetRValue(l), GetGValue(l), GetBValue(l)};
      int rc[3] = {GetRValue(r), GetGValue(r), GetBValue(r)};
      for (int i = 0; i < gap; ++i) {
        // L - (L - R) x i / (gap - 1) taken whole, then truncated: over one denominator, so a
        // falling channel is not rounded up.
        int c[3];
        // For L 200, R 100, gap 4 and i 1 this is (600 - 100) / 3 = 166, where 200 - 100 / 3 would
        // give 167. A gap of 1 takes the left colour, which also avoids dividing by zero.
        for (int k = 0; k < 3; ++k)
          c[k] = gap > 1 ? (lc[k] * (gap - 1) - (lc[k] - rc[k]) * i) / (gap - 1) : lc[k];
        SetPixel(mem, ls.cx + i, y, RGB(c[0], c[1], c[2]));
      }
    }
  }
  if (oldSrc) SelectObject(src, oldSrc);
  if (oldSrc2) SelectObject(src2, oldSrc2);
  DeleteDC(src);
  DeleteDC(src2);
  // A bitmap can be selected into only one DC at a time, so it must leave this one before Paint
  // selects it.
  SelectObject(mem, oldMem);
  DeleteDC(mem);
}

void EMenuBar::Paint(HDC dc) {
  const int w = width, h = height;
  // Compares the drawn size, not the allocated one, because the right picture moves with every
  // width change.
  if (!background || backgroundWidth != w || backgroundHeight != h) BuildBackground(dc, w, h);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, background);
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  const SIZE ns = SizeOf(minBitmap), ms = SizeOf(maxBitmap), cs = SizeOf(closeBitmap);
  auto blit = [&](HBITMAP b, int x, int y) {
    if (!b) return;
    SIZE s = SizeOf(b);
    SelectObject(mem, b);
    BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
  };
  // The buttons are placed from the right edge inwards: with three pictures 20 wide and w 640,
  // they start at 578, 598 and 618. The restore picture takes the place computed from the maximise
  // picture, and WindowProc tests the same edges.
  blit(minBitmap, w - ns.cx - ms.cx - cs.cx - 2, (h - ns.cy) / 2);
  blit(Maximized(MainWindow()) ? restoreBitmap : maxBitmap, w - ms.cx - cs.cx - 2, (h - ms.cy) / 2);
  blit(closeBitmap, w - cs.cx - 2, (h - cs.cy) / 2);
  SelectObject(mem, old);
  DeleteDC(mem);

  SetBkMode(dc, TRANSPARENT);
  HFONT font = MakeFont(fontName, fontSize, false, false);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const tagRECT* rects = itemRects.GetData();
  // Left limit of the caption text. It starts at the first rectangle's right edge, even if no
  // caption turns out to fit.
  int lastRight = itemRects.GetCount() > 0 ? rects[0].right : 0;
  for (int i = 0; i < visibleItems && i < itemRects.GetCount(); ++i) {
    TMenuItem* item = ItemOf(i);
    // The menu may have fewer shown items than when Layout last ran.
    if (!item) break;
    RECT r = rects[i];
    if (i == hotItem) {
      HBRUSH brush = CreateSolidBrush(hotBackgroundColour);
      HPEN pen = CreatePen(PS_SOLID, 1, borderColour);
      HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
      RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
      // GDI objects must be out of the DC before they are deleted.
      SelectObject(dc, ob);
      SelectObject(dc, op);
      DeleteObject(brush);
      DeleteObject(pen);
    }
    char text[128];
    std::snprintf(text, sizeof text, "%s", item->Caption().c_str());
    // This item is recognised by its caption alone, so renaming it loses the colour. The test
    // comes first, so it keeps the highlight colour even when hot.
    COLORREF colour = std::strcmp(text, "特色功能") == 0 ? highlightTextColour
                      : i == hotItem                     ? borderColour
                                                         : menuTextColour;
    SetTextColor(dc, colour);
    RECT tr = r;
    tr.top += 1;
    // For a bar 37 high the text rectangle is 3 to 35, which is 32 high, and its bottom becomes 3
    // + 32 * 7 / 9 = 27.
    if (tr.bottom - tr.top >= 32) tr.bottom = tr.top + (tr.bottom - tr.top) * 7 / 9;
    DrawTextA(dc, text, -1, &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    lastRight = tr.right;
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  if (caption[0]) {
    HFONT cf = MakeFont(captionFontName, captionFontSize, captionFontStyle & 1, captionFontStyle & 2);
    HGDIOBJ oc = SelectObject(dc, cf);
    const int len = static_cast<int>(std::strlen(caption));
    SIZE cs2{0, 0};
    GetTextExtentPoint32A(dc, caption, len, &cs2);
    const int space = w - SizeOf(rightBitmap).cx - lastRight;
    // The text is centred between the last caption and the right picture, or left out when it does
    // not fit. With w 640, a right picture of 220 and lastRight 100, the space is 320 and a text
    // 80 wide starts at 220.
    if (cs2.cx <= space) {
      SetTextColor(dc, captionTextColour);
      AntialiasTextOut(dc, lastRight + (space - cs2.cx) / 2, (h - cs2.cy) / 2, caption, len);
    }
    SelectObject(dc, oc);
    DeleteObject(cf);
  }
}

// Accepts -1 for no caption, so callers can pass hotItem unchecked. It only invalidates;
// UpdateWindow makes the paint happen at once.
void EMenuBar::Repaint(int item) {
  if (item < 0 || item >= itemRects.GetCount()) return;
  RECT r = itemRects.GetData()[item];
  InvalidateRect(hwnd, &r, FALSE);
}

// Posted, not sent, so the mouse handler has returned before the main window closes or changes
// size.
void EMenuBar::SystemCommand(WPARAM command) {
  if (HWND main = MainWindow()) PostMessageA(main, WM_SYSCOMMAND, command, 0);
}

// While a popup of the bar is open: the mouse over another caption, or Left on the first
// level and Right on an item without a submenu, close it and open the neighbour.
LRESULT CALLBACK EMenuBar::FilterHook(int code, WPARAM wParam, LPARAM lParam) {
  // Runs inside the popup's modal loop, where the next menu cannot simply be opened. It notes the
  // choice in nextItem and ends the current menu; DropDown opens the next one.
  EMenuBar* bar = g_tracking;
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (code == MSGF_MENU && bar && msg && bar->visibleItems > 0) {
    int next = -1;
    if (msg->message == WM_MOUSEMOVE) {
      POINT p = msg->pt;
      // Menu messages carry screen coordinates, while ItemAt wants the bar's own.
      ScreenToClient(bar->hwnd, &p);
      int at = bar->ItemAt(p.x, p.y);
      if (at >= 0 && at != bar->openItem) next = at;
    } else if (msg->message == WM_KEYDOWN && msg->wParam == VK_LEFT) {
      // Inside a submenu, Left is passed on so that the menu can close that submenu. With three
      // visible captions, Left on caption 0 gives (0 + 3 - 1) % 3 = 2, the last.
      if (!bar->selectedMenu || bar->selectedMenu == bar->openMenu)
        next = (bar->openItem + bar->visibleItems - 1) % bar->visibleItems;
    } else if (msg->message == WM_KEYDOWN && msg->wParam == VK_RIGHT) {
      if (!(bar->selectedFlags & MF_POPUP)) next = (bar->openItem + 1) % bar->visibleItems;
    }
    // With a single visible caption the keys wrap to the open one, and nothing is reopened.
    if (next >= 0 && next != bar->openItem) {
      bar->nextItem = next;
      bar->nextSelectFirst = msg->message == WM_KEYDOWN;
      EndMenu();
      // Swallows the message, so the closing menu does not act on it too.
      return 1;
    }
  }
  return CallNextHookEx(g_filter, code, wParam, lParam);
}

// Each pass of the loop shows one popup; FilterHook's nextItem leads to another pass, and -1 ends
// it.
void EMenuBar::DropDown(int item) {
  bool first = false;
  while (item >= 0) {
    TMenuItem* top = ItemOf(item);
    if (!top) break;
    hotItem = item;
    Repaint(item);
    // Paints the pressed caption now, before the modal loop starts.
    UpdateWindow(hwnd);
    // Fired before the popup is built, so the handler can still fill or change the submenu.
    if (top->OnClick) top->OnClick(top);
    HMENU popup = CreatePopupMenu();
    BuildPopupMenu(popup, top, 1);
    RECT r = itemRects.GetData()[item];
    POINT at{r.left, r.bottom};
    ClientToScreen(hwnd, &at);
    // The hook reads all of this state, so it is set before the hook is installed.
    openItem = item;
    nextItem = -1;
    nextSelectFirst = false;
    openMenu = popup;
    selectedMenu = nullptr;
    selectedFlags = 0;
    selectFirst = first;
    g_tracking = this;
    g_filter = SetWindowsHookExA(WH_MSGFILTER, &EMenuBar::FilterHook, nullptr, 0);
    // With TPM_RETURNCMD the chosen id is returned rather than posted as a command. 0 means
    // dismissed or ended by the hook, which is why numbering starts at 1. An empty menu is not
    // shown and counts as dismissed.
    int id = GetMenuItemCount(popup) > 0
                 ? static_cast<int>(TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD,
                                                   at.x, at.y, 0, hwnd, nullptr))
                 : 0;
    UnhookWindowsHookEx(g_filter);
    g_filter = nullptr;
    g_tracking = nullptr;
    openMenu = nullptr;
    openItem = -1;
    // Destroys the attached submenus as well.
    DestroyMenu(popup);
    if (!hwnd) return;  // the bar went away meanwhile
    Repaint(hotItem);
    hotItem = -1;
    UpdateWindow(hwnd);
    if (id > 0) {
      // Runs after the popup and the hot state are gone. No member is touched afterwards, since
      // the handler may do anything, including closing the bar.
      ClickMenuItemById(top, id, 1);
      return;
    }
    item = nextItem;
    first = nextSelectFirst;
  }
}

LRESULT EMenuBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Signed, because under mouse capture the pointer can be left of or above the bar.
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  const int w = width, h = height;
  const int E = SizeOf(rightBitmap).cx, C = SizeOf(closeBitmap).cx, M = SizeOf(maxBitmap).cx,
            N = SizeOf(minBitmap).cx;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the erase as done: Paint covers the bar with its background picture, so erasing
      // first would only flicker.
      return 1;
    case WM_SIZE:
      Resize(LOWORD(lParam), HIWORD(lParam));
      return EWnd::WindowProc(msg, wParam, lParam);
    case WM_MOUSEMOVE: {
      // A leave request is good for one WM_MOUSELEAVE; the flag avoids repeating it on every move
      // and is cleared on leaving.
      if (!tracking) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&t);
        tracking = 1;
      }
      int at = ItemAt(x, y);
      if (at != hotItem) {
        Repaint(hotItem);
        hotItem = at;
        Repaint(hotItem);
        UpdateWindow(hwnd);
      }
      HWND main = MainWindow();
      if ((wParam & MK_LBUTTON) && GetCapture() == hwnd && main && !Maximized(main)) {
        RECT r{};
        GetWindowRect(main, &r);
        // The bar moves with the window, so x - dragX is the distance since the last move. Pressed
        // at 300 and now at 305, a window at left 100 goes to 105, and the grabbed point is under
        // the mouse again.
        SetWindowPos(main, nullptr, r.left + x - dragX, r.top + y - dragY, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      if (tracking) {
        tracking = 0;
        // An open popup takes the mouse from the bar; its caption stays pressed until it closes.
        if (hotItem != -1 && openItem < 0) {
          Repaint(hotItem);
          hotItem = -1;
          UpdateWindow(hwnd);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
      // Left of this edge lie the captions and the area that drags the window. Right of it, the
      // buttons are tested from the right edge inwards, so each test needs only its left limit.
      if (x < w - E + 6) {
        int at = ItemAt(x, y);
        if (at >= 0) {
          DropDown(at);
        } else {
          SetCapture(hwnd);
          dragX = x;
          dragY = y;
        }
        return 0;
      }
      if (x >= w - 2 - C) {
        if (y < 16) SystemCommand(SC_CLOSE);
      } else if (x >= w - 2 - M - C) {
        if (y < 16) SystemCommand(Maximized(MainWindow()) ? SC_RESTORE : SC_MAXIMIZE);
      } else if (x >= w - 2 - N - M - C) {
        if (y < 16) SystemCommand(SC_MINIMIZE);
      } else if (x >= w - E + 83 && x < w - E + 156) {
        // The two drawn buttons sit at fixed offsets in the right picture, so a differently drawn
        // skin would need other numbers. For w 640 and a picture 220 wide, x 503 to 575 posts 0,
        // 426 to 498 posts 1, and 499 to 502 does nothing.
        PostMessageA(MainWindow(), UM_MENUBAR_COMMAND, 0, 0);
      } else if (x < w - E + 79) {
        PostMessageA(MainWindow(), UM_MENUBAR_COMMAND, 1, 0);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_LBUTTONDBLCLK:
      // The left corner closes the window, like a double-click on a system menu icon. It is tested
      // before the captions, so it wins even where a caption lies there.
      if (x > 0 && x < 20 && y > 0 && y < h) {
        SystemCommand(SC_CLOSE);
      } else if (x < w - E + 7 && ItemAt(x, y) < 0) {
        SystemCommand(Maximized(MainWindow()) ? SC_RESTORE : SC_MAXIMIZE);
      }
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 0;
    case WM_MENUSELECT:
      selectedMenu = reinterpret_cast<HMENU>(lParam);
      // High word 0xFFFF reports a closed menu. Kept as flags it would contain MF_POPUP, and
      // FilterHook would ignore Right.
      selectedFlags = HIWORD(wParam) == 0xFFFF ? 0 : HIWORD(wParam);
      return 0;
    case WM_ENTERIDLE:
      // The first wait shows that the menu is up. One Down key sent to its window, given in
      // lParam, selects the first item; the flag is cleared first so this happens once.
      if (selectFirst && wParam == MSGF_MENU) {
        selectFirst = false;
        SendMessageA(reinterpret_cast<HWND>(lParam), WM_KEYDOWN, VK_DOWN, 0);
      }
      return 0;
    default:
      return EWnd::WindowProc(msg, wParam, lParam);
  }
}

// Numbers depth first, submenu before its parent: for a, sub (s1, s2) and c, from 1, a is 1, s1 2,
// s2 3, sub 4, c 5, and 6 is returned. Hidden items take no number, but separators do. Numbers are
// not stored on the items, so visibility and order must stay the same until ClickMenuItemById
// runs.
int BuildPopupMenu(HMENU menu, TMenuItem* parent, int id) {
  for (int k = 0; parent && k < parent->Count(); ++k) {
    TMenuItem* child = parent->Items(k);
    if (!child->Visible()) continue;
    HMENU sub = nullptr;
    if (child->Count() > 0) {
      if (child->OnClick) child->OnClick(child);  // the application may fill it now
      sub = CreatePopupMenu();
      id = BuildPopupMenu(sub, child, id);
    }
    char text[128];
    std::snprintf(text, sizeof text, "%s", child->Caption().c_str());
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_STRING | (sub ? MIIM_SUBMENU : 0);
    if (child->IsLine()) info.fType |= MFT_SEPARATOR;
    if (child->Break() == mbBarBreak) info.fType |= MFT_MENUBARBREAK;
    if (child->RadioItem()) info.fType |= MFT_RADIOCHECK;
    if (child->Checked()) info.fState |= MFS_CHECKED;
    if (child->Default()) info.fState |= MFS_DEFAULT;
    if (!child->Enabled()) info.fState |= MFS_GRAYED;
    info.wID = static_cast<UINT>(id);
    info.hSubMenu = sub;
    info.dwItemData = static_cast<ULONG_PTR>(child->Tag);
    info.dwTypeData = text;
    // The current item count as position appends at the end.
    InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
    ++id;
  }
  return id;
}

// Repeats BuildPopupMenu's walk, so any change to the numbering there belongs here too. For id 3
// in the example above, a passes 1, s1 passes 2, and s2 matches and fires.
int ClickMenuItemById(TMenuItem* parent, int id, int n) {
  for (int k = 0; parent && k < parent->Count(); ++k) {
    TMenuItem* child = parent->Items(k);
    if (!child->Visible()) continue;
    if (child->Count() > 0) {
      n = ClickMenuItemById(child, id, n);
      // 0 means already fired, so every outer level stops as well; this needs first ids of 1 or
      // more.
      if (n == 0) return 0;
    }
    if (n == id) {
      if (child->OnClick) child->OnClick(child);
      return 0;
    }
    ++n;
  }
  return n;
}
