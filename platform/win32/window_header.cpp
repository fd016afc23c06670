// The header control ("SysHeader32"): a row of column titles drawn by the layer, sized by
// dragging a divider, clicked as buttons. Its items are its own; the list view that owns it
// asks it for widths through HDM_* messages, so a subclass replacing its painting keeps them.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/commctrl.h"
#include "platform/win32/input.h"
#include "platform/win32/messages.h"
#include "platform/win32/window_views.h"

namespace kwin {

namespace {

using namespace views;

// The defaults are what an inserted item keeps for each field its mask leaves out.
struct HeaderItem {
  std::string text;
  int width = 50;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
};

// State of one header window. track and pressed index items, -1 meaning none; pressedInside counts
// only while pressed is set.
struct Header {
  std::vector<HeaderItem> items;
  HFONT font = nullptr;
  int track = -1;    // the item whose divider is dragged
  int pressed = -1;  // the item pressed as a button
  bool pressedInside = false;
};

// An entry lives from WM_NCCREATE to WM_NCDESTROY, and a pointer from Find is good for just that
// time.
std::unordered_map<HWND, std::unique_ptr<Header>>& Headers() {
  static std::unordered_map<HWND, std::unique_ptr<Header>> headers;
  return headers;
}

Header* Find(HWND hwnd) {
  auto it = Headers().find(hwnd);
  return it == Headers().end() ? nullptr : it->second.get();
}

// Sums the widths before index: with 40, 60 and 50, item 2 starts at 100. index may equal the item
// count, not exceed it.
int ItemLeft(const Header& h, int index) {
  int x = 0;
  for (int i = 0; i < index; ++i) x += h.items[static_cast<size_t>(i)].width;
  return x;
}

RECT ItemRect(HWND hwnd, const Header& h, int index) {
  RECT client;
  GetClientRect(hwnd, &client);
  int left = ItemLeft(h, index);
  return RECT{left, 0, left + h.items[static_cast<size_t>(index)].width, client.bottom};
}

// The item under x and whether x lies on a divider (within 3 pixels of an item's right edge;
// the last divider wins, so a zero-width column can still be pulled open).
int HitTest(const Header& h, int x, bool* divider) {
  *divider = false;
  // With widths 50, 0 and 30, x = 51 is near the right edge of items 0 and 1, both at 50, and
  // gives 1.
  int right = 0, found = -1;
  for (int i = 0; i < static_cast<int>(h.items.size()); ++i) {
    int left = right;
    right += h.items[static_cast<size_t>(i)].width;
    if (x >= right - 3 && x <= right + 3) {
      *divider = true;
      found = i;
    } else if (!*divider && x >= left && x < right) {
      // A body counts only while no divider has matched: with two items of 50, x = 52 stays on the
      // divider of item 0 and x = 54 is the body of item 1.
      found = i;
    }
  }
  return found;
}

// Returns the owner's answer; callers take non-zero as a refusal for HDN_BEGINTRACKA, HDN_TRACKA
// and HDN_ITEMCHANGINGA and ignore it for the others. item is passed as a pointer, not a copy.
LRESULT NotifyItem(HWND hwnd, UINT code, int index, int button, HDITEMA* item) {
  NMHEADERA nm{};
  nm.iItem = index;
  nm.iButton = button;
  nm.pitem = item;
  return Notify(hwnd, code, &nm.hdr);
}

// Writes only the fields the caller's mask asks for; text goes to the caller's own buffer, with
// its size passed along.
void Fill(const Header& h, int index, HDITEMA* out) {
  const HeaderItem& it = h.items[static_cast<size_t>(index)];
  if (out->mask & HDI_WIDTH) out->cxy = it.width;
  if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
  if (out->mask & HDI_LPARAM) out->lParam = it.param;
  if (out->mask & HDI_TEXT) CopyText(it.text, out->pszText, out->cchTextMax);
}

// Fields outside the mask keep their value. A width of -5 becomes 0, a null text empties the
// title, and LPSTR_TEXTCALLBACKA, a marker and not a string, leaves it as it was.
void Apply(HeaderItem& it, const HDITEMA& in) {
  if (in.mask & HDI_WIDTH) it.width = std::max(in.cxy, 0);
  if (in.mask & HDI_FORMAT) it.fmt = in.fmt;
  if (in.mask & HDI_LPARAM) it.param = in.lParam;
  if ((in.mask & HDI_TEXT) && in.pszText != LPSTR_TEXTCALLBACKA) it.text = in.pszText ? in.pszText : "";
}

void Paint(HWND hwnd, Header& h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  HGDIOBJ oldFont = h.font ? SelectObject(dc, h.font) : nullptr;
  int x = 0;
  for (int i = 0; i < static_cast<int>(h.items.size()); ++i) {
    const HeaderItem& it = h.items[static_cast<size_t>(i)];
    RECT r{x, 0, x + it.width, client.bottom};
    // Moves on before the zero-width test, so the next item starts where this one ends in either
    // case.
    x = r.right;
    if (it.width <= 0) continue;
    bool down = i == h.pressed && h.pressedInside;
    views::Fill(dc, r, kBtnFace);
    Edge(dc, r, down);
    // Text keeps 6 pixels free at each side; a pressed item's text starts one pixel further right
    // and down. For an item from 0 to 50 that is 6 to 44, or 7 to 44 when pressed.
    RECT t{r.left + 6 + (down ? 1 : 0), r.top + (down ? 1 : 0), r.right - 6, r.bottom};
    int j = it.fmt & HDF_JUSTIFYMASK;
    Text(dc, it.text, t, j == HDF_CENTER ? DT_CENTER : j == HDF_RIGHT ? DT_RIGHT : DT_LEFT, kWindowText);
  }
  // The bar beyond the last title is drawn as one blank raised piece.
  if (x < client.right) {
    RECT rest{x, 0, client.right, client.bottom};
    views::Fill(dc, rest, kBtnFace);
    Edge(dc, rest, false);
  }
  // The font belongs to whoever set it, so it is taken out of the DC again before EndPaint.
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // Made before the default handling, so that messages arriving from then on find their state.
    Headers()[hwnd] = std::make_unique<Header>();
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Headers().erase(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  Header* h = Find(hwnd);
  if (!h) return DefWindowProcA(hwnd, message, wParam, lParam);
  const int count = static_cast<int>(h->items.size());
  switch (message) {
    case HDM_GETITEMCOUNT:
      return count;
    case HDM_INSERTITEMA: {
      auto* in = reinterpret_cast<const HDITEMA*>(lParam);
      if (!in) return -1;
      // Out-of-range positions are pulled in: with 3 items, 99 appends at 3 and -1 inserts at 0.
      // The reply is the position really used.
      int at = std::clamp(static_cast<int>(wParam), 0, count);
      HeaderItem it;
      Apply(it, *in);
      h->items.insert(h->items.begin() + at, it);
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case HDM_DELETEITEM: {
      int at = static_cast<int>(wParam);
      if (at < 0 || at >= count) return FALSE;
      h->items.erase(h->items.begin() + at);
      // The indices may name another item after the removal, so a running drag or press is
      // dropped; the later button release then notifies nobody.
      h->track = h->pressed = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMA: {
      int at = static_cast<int>(wParam);
      auto* out = reinterpret_cast<HDITEMA*>(lParam);
      if (at < 0 || at >= count || !out) return FALSE;
      Fill(*h, at, out);
      return TRUE;
    }
    case HDM_SETITEMA: {
      int at = static_cast<int>(wParam);
      auto* in = reinterpret_cast<HDITEMA*>(lParam);
      if (at < 0 || at >= count || !in) return FALSE;
      // The owner is asked before anything changes; a refusal leaves the item as it was and skips
      // HDN_ITEMCHANGEDA.
      if (NotifyItem(hwnd, HDN_ITEMCHANGINGA, at, 0, in)) return FALSE;
      Apply(h->items[static_cast<size_t>(at)], *in);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyItem(hwnd, HDN_ITEMCHANGEDA, at, 0, in);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      int at = static_cast<int>(wParam);
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (at < 0 || at >= count || !out) return FALSE;
      *out = ItemRect(hwnd, *h, at);
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!info) return -1;
      bool divider = false;
      // Only x is looked at, so a point above or below the bar still yields its column.
      info->iItem = HitTest(*h, info->pt.x, &divider);
      info->flags = info->iItem < 0 ? HHT_NOWHERE : divider ? HHT_ONDIVIDER : HHT_ONHEADER;
      return info->iItem;
    }
    case WM_SETFONT:
      h->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(h->font);
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      views::Fill(reinterpret_cast<HDC>(wParam), client, kBtnFace);
      return 1;
    }
    case WM_PAINT:
      Paint(hwnd, *h);
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handling it alike keeps fast
    // clicking and dragging working.
    case WM_LBUTTONDBLCLK: {
      bool divider = false;
      int at = HitTest(*h, GET_X_LPARAM(lParam), &divider);
      if (at < 0) return 0;
      if (divider) {
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        item.cxy = h->items[static_cast<size_t>(at)].width;
        // A refusal returns before track is set and the mouse captured, so the following moves
        // change nothing.
        if (NotifyItem(hwnd, HDN_BEGINTRACKA, at, 0, &item)) return 0;
        h->track = at;
      } else if (GetWindowLongPtrA(hwnd, GWL_STYLE) & HDS_BUTTONS) {
        h->pressed = at;
        h->pressedInside = true;
        InvalidateRect(hwnd, nullptr, FALSE);
      } else {
        return 0;
      }
      // Capture brings moves and the release here even when the cursor has left the bar.
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      int x = GET_X_LPARAM(lParam);
      if (h->track >= 0 && h->track < count) {
        HDITEMA item{};
        item.mask = HDI_WIDTH;
        // The width runs from the item's left edge to the cursor: with the edge at 100, x = 130
        // gives 30 and x = 90 gives 0.
        item.cxy = std::max(x - ItemLeft(*h, h->track), 0);
        // The owner can refuse each step twice, first as tracking, then as an item change; either
        // way the last accepted width stays.
        if (NotifyItem(hwnd, HDN_TRACKA, h->track, 0, &item)) return 0;
        if (NotifyItem(hwnd, HDN_ITEMCHANGINGA, h->track, 0, &item)) return 0;
        h->items[static_cast<size_t>(h->track)].width = item.cxy;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyItem(hwnd, HDN_ITEMCHANGEDA, h->track, 0, &item);
      } else if (h->pressed >= 0 && h->pressed < count) {
        RECT r = ItemRect(hwnd, *h, h->pressed);
        int y = GET_Y_LPARAM(lParam);
        bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        // Repaints only when the cursor crosses the item's border, not on each move.
        if (inside != h->pressedInside) {
          h->pressedInside = inside;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      // Saved first because releasing the capture resets these fields in the WM_CAPTURECHANGED
      // case; they are put back below.
      int track = h->track, pressed = h->pressed;
      bool inside = h->pressedInside;
      if (GetCapture() == hwnd) ReleaseCapture();  // WM_CAPTURECHANGED forgets the drag
      // Looked up again, since the messages sent by the release may have destroyed the window and
      // its state.
      h = Find(hwnd);
      if (!h) return 0;
      h->track = track;
      h->pressed = pressed;
      h->pressedInside = inside;
      if (h->track >= 0) {
        int at = h->track;
        // Cleared before the owner is told, so messages its handler causes no longer see a drag.
        // The width was already stored by the moves.
        h->track = -1;
        if (at < count) {
          HDITEMA item{};
          item.mask = HDI_WIDTH;
          item.cxy = h->items[static_cast<size_t>(at)].width;
          NotifyItem(hwnd, HDN_ENDTRACKA, at, 0, &item);
        }
      } else if (h->pressed >= 0) {
        int at = h->pressed;
        h->pressed = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        // A click needs the cursor still over the pressed item as of the last move; letting go
        // elsewhere only redraws it raised.
        if (inside && at < count) NotifyItem(hwnd, HDN_ITEMCLICKA, at, 0, nullptr);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // When capture is lost in mid-drag, the drag ends without HDN_ENDTRACKA or a click, and the
      // width reached so far remains.
      h->track = -1;
      if (h->pressed >= 0) InvalidateRect(hwnd, nullptr, FALSE);
      h->pressed = -1;
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

WNDPROC HeaderClassProc() { return HeaderProc; }

}  // namespace kwin
