// The layouts of the main window's bars and the skin of the current layout and skin numbers.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/dib_bitmap.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_skin.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/view_attr.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/gdi.h"
#include "platform/win32/profile.h"

namespace {

HBITMAP LoadBitmapFile(const std::string& path) {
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

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

std::string SkinFolder() {
  char folder[64];
  std::snprintf(folder, sizeof folder, ".\\skin\\%i\\%i\\", SkinLayout, SkinNumber);
  return folder;
}

constexpr int kToolButtonWidth = 28;

int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

COLORREF StatusGapColor(COLORREF c0, COLORREF c1, int x, int x0, int x1) {
  if (x1 - x0 - 2 <= 0) return c0;
  COLORREF out = 0;
  for (int shift : {0, 8, 16}) {
    const int a = Channel(c0, shift), b = Channel(c1, shift);
    const int v = a - (a - b) * (x - x0 - 1) / (x1 - x0 - 2);
    out |= static_cast<COLORREF>(v & 0xFF) << shift;
  }
  return out;
}

COLORREF GradientRowColor(COLORREF top, COLORREF bottom, int y, int yTop, int yBottom) {
  if (yBottom - yTop <= 1) return top;
  const double t = static_cast<double>(y - yTop) / (yBottom - yTop - 1);
  COLORREF out = 0;
  for (int shift : {0, 8, 16}) {
    const int a = Channel(top, shift), b = Channel(bottom, shift);
    const int v = a - static_cast<int>((a - b) * t);
    out |= static_cast<COLORREF>(v & 0xFF) << shift;
  }
  return out;
}

// One pen per row, freed at once: nothing is kept between paints.
void FillGradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
  for (int y = r.top; y < r.bottom; ++y) {
    HPEN pen = CreatePen(PS_SOLID, 1, GradientRowColor(top, bottom, y, r.top, r.bottom));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, r.left, y, nullptr);
    LineTo(dc, r.right, y);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

void TMFrame::StatusPanelDraw(TOwnerDrawPanel* panel, HDC dc, const RECT& area) {
  if (!StatusBarBitmap) return;
  const int status = StatusBar->Width();
  int from = 0;
  if (panel == Panel1) from = Panel2->Width();
  else if (panel == Panel5) from = status - Panel6->Width() - Panel5->Width();
  else if (panel == Panel6) from = status - Panel6->Width();
  else if (panel != Panel2) from = panel->Left();
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, StatusBarBitmap);
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, src,
         from + area.left, area.top, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

int StatusInstrumentsWidth(int statusWidth, int panel6Width, int panel5Width) {
  return statusWidth >= 804 ? 686 : statusWidth - panel6Width - panel5Width;
}

void TMFrame::ApplyLayout() {
  if (SkinLayout == 0) {
    // Every button on a row of its own: the bar is one button wide.
    ToolBar1->SetAlign(alLeft);
    ToolBar1->SetWidth(kToolButtonWidth);
    PagePanel->SetAlign(alTop);
    PagePanel->SetHeight(26);
    PageLeftPanel->SetWidth(ToolBar1->Width());
  } else if (SkinLayout == 1) {
    ToolBar1->SetAlign(alTop);
    PagePanel->SetAlign(alLeft);
    PagePanel->SetWidth(26);
  } else {
    return;
  }
  PageLeftPanel->SetAlign(SkinLayout == 0 ? alLeft : alTop);
  // Beside the upright page bar it takes no room: the bar has the whole panel.
  if (SkinLayout == 1) PageLeftPanel->SetHeight(0);
  if (SkinLayout == 0) PageLeftPanel->SetWidth(ToolBar1->Width());
  // The tool bar fits its buttons: one column at the left, one row along the top.
  const bool left = SkinLayout == 0;
  for (TToolButton* b : {ToolButton1, ToolButton2, ToolButton3, ToolButton4, ToolButton5,
                         ToolButton14, ToolButton9, ToolButton6, ToolButton7, ToolButton15,
                         ToolButton23, LineBtn, ToolButton19, ToolButton18, ToolButton17})
    b->SetWrap(left);
  ToolButton2->SetVisible(left);
  ToolButton3->SetVisible(left);
  for (int i = 0; i < PageBar->ButtonCount(); ++i) PageBar->Buttons(i)->SetWrap(!left);
  PageBar->SetButtonWidth(left ? 80 : 26);
  PageBar->SetButtonHeight(left ? 26 : 82);
  MenuBar.Layout();
  // The period buttons belong to the views that have periods.
  TMultiViewChild* active = GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr;
  const uint16_t view = active ? active->ViewType : 0;
  CallHook(Hooks().showViewCommands, 2,
           view == kViewKLine || view == kViewIntraday || view == kViewQuoteBoard || view == kViewOptionBoard);
}

void TMFrame::LoadSkin() {
  const std::string dir = SkinFolder();
  MenuBar.LoadSkin(dir.c_str());
  if (ToolBarBitmap) DeleteObject(ToolBarBitmap);
  ToolBarBitmap = LoadBitmapFile(dir + "toolbar.bmp");
  const std::string ini = dir + "skin.ini";
  auto colour = [&](const char* key, COLORREF def) {
    return static_cast<COLORREF>(GetPrivateProfileIntA("Color", key, static_cast<INT>(def), ini.c_str()));
  };
  auto ui = [&](const char* key, int def) {
    return static_cast<int>(GetPrivateProfileIntA("UI", key, def, ini.c_str()));
  };
  constexpr COLORREF kWhite = 16777215;
  SkinColors.HotBackground = colour("HotBackground", 13041111);
  SkinColors.CtrlBorder = colour("CtrlBorder", 0);
  SkinColors.ToolBarTop = colour("ToolBarTop", kWhite);
  SkinColors.ToolBarBottom = colour("ToolBarBottom", kWhite);
  SkinColors.ToolBarMask = colour("ToolBarMask", kWhite);
  SkinColors.PageBarTop = colour("PageBarTop", kWhite);
  SkinColors.PageBarBottom = colour("PageBarBottom", kWhite);
  SkinColors.PageBarSelectedTop = colour("PageBarSelectedTop", kWhite);
  SkinColors.PageBarSelectedBottom = colour("PageBarSelectedBottom", kWhite);
  SkinColors.PageBarNormalTop = colour("PageBarNormalTop", kWhite);
  SkinColors.PageBarNormalBottom = colour("PageBarNormalBottom", kWhite);
  SkinColors.PageBarText = colour("PageBarText", 0);
  SkinColors.PageBarHotText = colour("PageBarHotText", 0);
  SkinColors.StatusCol = colour("StatusCol", 0);
  SkinColors.StatusText = colour("StatusText", 0);
  SkinColors.StatusTextRed = colour("StatusTextRed", 0);
  SkinColors.StatusTextGreen = colour("StatusTextGreen", 0);
  SkinColors.StatusTextYellow = colour("StatusTextYellow", 0);
  SkinColors.Splitter = colour("Splitter", kWhite);
  FrameColor1 = colour("WindowBorderOuter", 0);
  FrameColor2 = colour("WindowBorderMiddle", kWhite);
  FrameColor3 = colour("WindowBorderInner", kWhite);
  const SIZE top = BitmapSize(MenuBar.leftBitmap);
  if (top.cy > 0) Panel9->SetHeight(top.cy);
  if (Visible())
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Splitter1->SetColor(static_cast<TColor>(SkinColors.Splitter));
  Splitter2->SetColor(static_cast<TColor>(SkinColors.Splitter));
  if (int w = ui("ToolBarWidth", 0)) {
    ToolBar1->SetWidth(w);
    PageLeftPanel->SetWidth(w);
  }
  if (int h = ui("ToolBarHeight", 0)) ToolBar1->SetHeight(h);
  ToolBar1->SetButtonWidth(ui("ToolBarButtonWidth", 28));
  ToolBar1->SetButtonHeight(ui("ToolBarButtonHeight", 22));
  ToolBarImageWidth = ui("ToolBarImageWidth", 16);
  ToolBarImageHeight = ui("ToolBarImageHeight", 16);
  if (int w = ui("PageBarWidth", 0)) {
    PagePanel->SetWidth(w);
    PageBar->SetButtonWidth(w);
  }
  if (int h = ui("PageBarHeight", 0)) {
    PagePanel->SetHeight(h);
    PageBar->SetButtonHeight(h);
  }
  const int statusHeight = ui("StatusBarHeight", 0);
  if (StatusBarBitmap) DeleteObject(StatusBarBitmap);
  StatusBarBitmap = nullptr;
  if (statusHeight != 0 && statusHeight != StatusBar->Height()) {
    StatusBar->SetHeight(statusHeight);
  } else {
    StatusBarResize(StatusBar);
  }
  for (TControl* c : std::initializer_list<TControl*>{Panel2, Panel1, Panel5, Panel6, ToolBar1})
    c->Invalidate();
  CallHook(Hooks().repaintPageContainer);
  MenuBar.hotItem = -1;
  if (MenuBar.hwnd) InvalidateRect(MenuBar.hwnd, nullptr, FALSE);
}

void TMFrame::StatusBarResize(TObject* Sender) {
  const int width = StatusBar->Width(), height = StatusBar->Height();
  if (StatusBarBitmap && BitmapSize(StatusBarBitmap).cx != width) {
    DeleteObject(StatusBarBitmap);
    StatusBarBitmap = nullptr;
  }
  if (!StatusBarBitmap && width > 0 && height > 0) {
    const std::string dir = SkinFolder();
    HBITMAP left = LoadBitmapFile(dir + "leftbottom.bmp");
    HBITMAP right = LoadBitmapFile(dir + "rightbottom.bmp");
    const SIZE ls = BitmapSize(left), rs = BitmapSize(right);
    HDC screen = GetDC(nullptr);
    StatusBarBitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, StatusBarBitmap);
    if (left) {
      HGDIOBJ o = SelectObject(src, left);
      BitBlt(dc, 0, 0, ls.cx, ls.cy, src, 0, 0, SRCCOPY);
      SelectObject(src, o);
    }
    if (right) {
      HGDIOBJ o = SelectObject(src, right);
      BitBlt(dc, width - rs.cx, 0, rs.cx, rs.cy, src, 0, 0, SRCCOPY);
      SelectObject(src, o);
    }
    if (left && right) {
      const int x0 = ls.cx - 1, x1 = width - rs.cx;
      for (int y = 0; y < ls.cy; ++y) {
        const COLORREF c0 = GetPixel(dc, x0, y), c1 = GetPixel(dc, x1, y);
        for (int x = x0 + 1; x < x1; ++x) SetPixel(dc, x, y, StatusGapColor(c0, c1, x, x0, x1));
      }
    }
    SelectObject(dc, old);
    DeleteDC(src);
    DeleteDC(dc);
    if (left) DeleteObject(left);
    if (right) DeleteObject(right);
  }
  Panel2->SetWidth(StatusInstrumentsWidth(width, Panel6->Width(), Panel5->Width()));
}
