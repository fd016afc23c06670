/*
 * Creates the page bar with its buttons and paints it on the form's behalf. MakePageBar runs
 * first: it fills the form's button pointers, sends clicks through the hook table and hooks up the
 * painting. A paint then goes through PageBarAdvancedCustomDraw, which lays a gradient on an
 * off-screen picture, has DrawPageButton add each visible button and copies the result to the bar.
 * The painting keeps no state of its own: it reads the buttons' caption, bounds and pressed state,
 * the mouse position and SkinColors each time, so a change to any of them shows at the next
 * repaint.
 */
#include "client/mainframe/mframe_pagebar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/chart_utils.h"
#include "client/foundation/dib_bitmap.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_skin.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace {

// LineTo leaves out the end point, so callers pass one pixel more than they want painted. The pen
// has to leave the DC before it can be deleted.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Four-way fill of the area around (x, y) that the border colour and the picture's edge close.
void FillToBorder(HDC dc, int x, int y, COLORREF border, COLORREF fill) {
  if (fill == border) return;
  std::vector<POINT> todo{{x, y}};
  while (!todo.empty()) {
    const POINT p = todo.back();
    todo.pop_back();
    const COLORREF c = GetPixel(dc, p.x, p.y);
    // GetPixel gives CLR_INVALID outside the picture, which ends the walk at its edge. A pixel
    // already in the fill colour counts as done; without that test neighbours would push each
    // other forever.
    if (c == CLR_INVALID || c == border || c == fill) continue;
    SetPixel(dc, p.x, p.y, fill);
    todo.push_back({p.x + 1, p.y});
    todo.push_back({p.x - 1, p.y});
    todo.push_back({p.x, p.y + 1});
    todo.push_back({p.x, p.y - 1});
  }
}

// Rows (downward) or columns (rightward) of 7, 5, 3 and 1 pixels, the last one at the tip.
void Arrow(HDC dc, int tipX, int tipY, bool down, COLORREF colour) {
  for (int k = 0; k < 4; ++k) {
    // The half width falls 3, 2, 1, 0, giving lines of 7, 5, 3 and 1 pixels; the + 1 below makes
    // up for the end point Line leaves out.
    const int half = 3 - k;
    if (down) {
      const int y = tipY - 3 + k;
      Line(dc, tipX - half, y, tipX + half + 1, y, colour);
    } else {
      const int x = tipX - 3 + k;
      Line(dc, x, tipY - half, x, tipY + half + 1, colour);
    }
  }
}

// Rounds down for negative values too: -3 gives -2, where plain division would give -1.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

}  // namespace

void DrawVerticalText(HDC dc, const char* text, int length, RECT* rect) {
  if (!text || !rect || length <= 0) return;
  int x = rect->left, y = rect->top;
  bool lineUsed = false;
  int count = 0;
  for (int i = 0; i < length && text[i] && count < 64; ++count) {
    // A lead byte takes its trail byte along only if that lies within the length and is not the
    // terminator; otherwise it is drawn as a single byte.
    const int n = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < length && text[i + 1] ? 2 : 1;
    SIZE size{};
    GetTextExtentPoint32A(dc, text + i, n, &size);
    // The first character is drawn even if it is wider than the rectangle, since wrapping before
    // it would only leave an empty line.
    if (lineUsed && x + size.cx > rect->right) {
      y += size.cy;
      x = rect->left;
      if (y + size.cy > rect->bottom) return;
    }
    TextOutA(dc, x, y, text + i, n);
    x += size.cx;
    lineUsed = true;
    i += n;
  }
}

void TMFrame::MakePageBar() {
  PageBar = new TToolBar(this);
  PageBar->Name = "PageBar";
  PageBar->SetParent(PagePanel);
  PageBar->SetAlign(alClient);
  PageBar->Font()->SetName("宋体");
  // Cells 13 pixels high: the four characters of "我的页面" fit its upright tab.
  PageBar->Font()->SetHeight(13);
  // RebuildPageMenus reaches these buttons by index starting from Page1, so slot, name and number
  // must keep the same order.
  TToolButton** pages[] = {&Page1, &Page2, &Page3, &Page4, &Page5, &Page6, &Page7,
                           &Page8, &Page9, &Page10, &Page11, &Page12, &Page13, &PageOther};
  int n = 0;
  for (TToolButton** slot : pages) {
    auto* b = new TToolButton(this);
    const bool other = slot == &PageOther;
    b->Name = other ? std::string("PageOther").c_str() : ("Page" + std::to_string(++n)).c_str();
    // Unused until the page list names them.
    b->Tag = other ? 0 : -1;
    b->SetCaption(other ? "我的页面" : "");
    b->SetVisible(other);
    b->SetParent(PageBar);
    // The hook is looked up at each click, so replacing it later takes effect without touching the
    // buttons.
    b->OnClick = [](TObject* sender) { CallHook(Hooks().sysPageClick, sender); };
    *slot = b;
  }
  PageBar->OnAdvancedCustomDraw = [this](TToolBar* s, const TRect& r, TCustomDrawStage st, bool& d) {
    PageBarAdvancedCustomDraw(s, r, st, d);
  };
}

void TMFrame::PageBarAdvancedCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                        bool& DefaultDraw) {
  // Switched off at every stage, not just the one painted here, so that the control adds nothing
  // of its own.
  DefaultDraw = false;
  if (Stage != cdPrePaint) return;
  const int w = ARect.Width(), h = ARect.Height();
  if (w <= 0 || h <= 0) return;
  POINT mouse{};
  GetCursorPos(&mouse);
  ::ScreenToClient(Sender->Handle(), &mouse);
  HDC dc = Sender->Canvas()->Handle();
  // Composed off screen and copied once, so the gradient and the buttons do not flicker.
  HDC mem = CreateCompatibleDC(dc);
  EDibBitmap picture;
  picture.Create(dc, w, h);
  HGDIOBJ oldBitmap = picture.SelectInto(mem);
  HGDIOBJ oldFont = SelectObject(mem, Sender->Font()->Handle());
  FillGradient(mem, RECT{0, 0, w, h}, SkinColors.PageBarTop, SkinColors.PageBarBottom);
  for (int i = 0; i < Sender->ButtonCount(); ++i) {
    TToolButton* b = Sender->Buttons(i);
    if (!b->Visible()) continue;
    DrawPageButton(mem, b, b->Down() || b->BoundsRect().Contains(TPoint(mouse.x, mouse.y)));
  }
  BitBlt(dc, ARect.left, ARect.top, w, h, mem, 0, 0, SRCCOPY);
  // The old font and bitmap go back before the memory DC and the picture are destroyed.
  SelectObject(mem, oldFont);
  picture.Deselect(oldBitmap);
  DeleteDC(mem);
}

void TMFrame::DrawPageButton(HDC dc, TToolButton* button, bool highlighted) {
  const TRect r = button->BoundsRect();
  const int left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  const bool horizontal = r.Width() > r.Height();
  const bool other = button == PageOther;
  if (horizontal) {
    if (highlighted) FillGradient(dc, r, SkinColors.PageBarSelectedTop, SkinColors.PageBarSelectedBottom);
  } else {
    const COLORREF border = SkinColors.CtrlBorder;
    const COLORREF fill = highlighted ? SkinColors.PageBarSelectedBottom : SkinColors.PageBarNormalTop;
    Line(dc, left + 4, top, right, top, border);
    SetPixel(dc, left + 3, top + 1, border);
    Line(dc, left + 2, top + 2, left + 2, bottom - 10, border);
    // The slanted bottom edge is first drawn solid, because the fill needs a closed outline. It is
    // then painted over in the fill colour and drawn again smoothed.
    Line(dc, left + 2, bottom - 11, right + 1, bottom, border);
    FillToBorder(dc, left + 4, top + 1, border, fill);
    Line(dc, left + 2, bottom - 11, right + 1, bottom, fill);
    DrawAntialiasLine(dc, left + 2, bottom - 11, right + 1, bottom, border);
  }
  std::string caption = button->Caption().c_str();
  if (caption.size() > 62) {
    // Not half a character: the cut falls before a lead byte whose trail byte would go.
    size_t keep = 0;
    // With one single-byte letter followed by two-byte characters, 30 of those end at byte 61; the
    // next would end at 63, so 61 bytes stay.
    for (size_t i = 0; i < 62;) {
      const size_t n = IsDBCSLeadByte(static_cast<BYTE>(caption[i])) ? 2 : 1;
      if (i + n > 62) break;
      i += n;
      keep = i;
    }
    caption.resize(keep);
  }
  const COLORREF colour = highlighted ? SkinColors.PageBarHotText : SkinColors.PageBarText;
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  if (horizontal) {
    if (other) caption += ' ';
    RECT text = r;
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (other) Arrow(dc, right - 10, FloorHalf(top + bottom) + 2, true, colour);
    return;
  }
  SIZE full{};
  GetTextExtentPoint32A(dc, "沪", 2, &full);
  // For a button 22 wide at left 0 and a character 13 wide: 22 - 13 - 2 = 7, halved to 3, plus 3
  // puts the column at 6.
  const int column = left + FloorHalf(right - left - full.cx - 2) + 3;
  // PageOther gives up more room at the bottom for its arrow, whose tip lies at bottom - 17. Four
  // characters of 13 pixels need 10 + 52 + 19 = 81 pixels of height.
  RECT text{column, top + (other ? 10 : 14), column + full.cx, bottom - (other ? 19 : 11)};
  DrawVerticalText(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  if (other) Arrow(dc, column + full.cx / 2 - 2 + 3, bottom - 17, false, colour);
}
