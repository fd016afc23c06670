#include "client/mainframe/mframe_toolbar.h"

#include "client/controls/owner_draw_panel.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_skin.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "platform/win32/gdi.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/window.h"

namespace {

int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

using TransparentBltCall = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);

// Looked up once found; until then each button asks again and goes without its image.
TransparentBltCall TransparentBltEntry() {
  static TransparentBltCall entry = nullptr;
  if (!entry) {
    HMODULE lib = GetModuleHandleA("Msimg32.dll");
    if (!lib) lib = LoadLibraryA("Msimg32.dll");
    if (lib) entry = reinterpret_cast<TransparentBltCall>(GetProcAddress(lib, "TransparentBlt"));
  }
  return entry;
}

using ClickHook = std::function<void(TObject*)> MFrameHooks::*;

struct ButtonSpec {
  TToolButton* TMFrame::*field;
  const char* name;
  const char* caption;
  const char* hint;
  ClickHook hook;  // null: the handler named below
};

// In the bar's order; the image index is the position.
const ButtonSpec kButtons[] = {
    {&TMFrame::ToolButton1, "ToolButton1", "后退", "后退", &MFrameHooks::toolButton1Click},
    {&TMFrame::ToolButton2, "ToolButton2", "走势图", "走势图", &MFrameHooks::cycleTrendClick},
    {&TMFrame::ToolButton3, "ToolButton3", "K线图", "K线图", &MFrameHooks::toolButton3Click},
    {&TMFrame::ToolButton4, "ToolButton4", "起始页", "起始页", &MFrameHooks::toolButton4Click},
    {&TMFrame::ToolButton5, "ToolButton5", "新闻", "新闻 F9", &MFrameHooks::toolButton5Click},
    {&TMFrame::ToolButton14, "ToolButton14", "背景资料", "背景资料 F10", &MFrameHooks::toolButton14Click},
    {&TMFrame::ToolButton9, "ToolButton9", "数据刷新", "数据刷新", &MFrameHooks::toolButton9Click},
    {&TMFrame::ToolButton6, "ToolButton6", "放大", "放大", &MFrameHooks::toolButton6Click},
    {&TMFrame::ToolButton7, "ToolButton7", "缩小", "缩小", &MFrameHooks::toolButton7Click},
    {&TMFrame::ToolButton15, "ToolButton15", "显示风格", "显示风格", nullptr},
    {&TMFrame::ToolButton23, "ToolButton23", "页面循环", "页面循环 Ctrl+S", nullptr},
    {&TMFrame::LineBtn, "LineBtn", "画线工具", "画线工具 Alt+F12", &MFrameHooks::lineBtnClick},
    {&TMFrame::ToolButton19, "ToolButton19", "预警设置", "预警设置", &MFrameHooks::toolButton19Click},
    {&TMFrame::ToolButton18, "ToolButton18", "Lumora服务", "Lumora服务", nullptr},
    {&TMFrame::ToolButton17, "ToolButton17", "交易", "交易 F12", nullptr},
};

}  // namespace

POINT ToolButtonImagePos(const RECT& r, int cellWidth, int cellHeight, bool pressed) {
  POINT p{FloorHalf(r.left + r.right - cellWidth), FloorHalf(r.top + r.bottom - cellHeight + 1)};
  if (pressed) {
    ++p.x;
    ++p.y;
  }
  return p;
}

void TMFrame::MakeToolBar() {
  ToolBar1 = new TToolBar(this);
  ToolBar1->Name = "ToolBar1";
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetAutoSize(true);
  ToolBar1->SetShowHint(true);
  int image = 0;
  for (const ButtonSpec& spec : kButtons) {
    auto* b = new TToolButton(this);
    b->Name = spec.name;
    b->SetCaption(spec.caption);
    b->SetHint(spec.hint);
    b->SetImageIndex(image++);
    b->SetParent(ToolBar1);
    this->*spec.field = b;
    if (spec.hook) {
      const ClickHook hook = spec.hook;
      b->OnClick = [hook](TObject* sender) { CallHook(Hooks().*hook, sender); };
    }
  }
  // The trading-panel toggle, and the support command that the tool button only forwards.
  ToolButton17->OnClick = [](TObject*) { CallHook(Hooks().toolButton17Click); };
  ToolButton18->OnClick = [](TObject*) { CallHook(Hooks().n64Click); };
  ToolButton15->OnClick = [this](TObject* sender) { ToolButton15Click(sender); };
  ToolButton23->OnClick = [this](TObject* sender) { ToolButton23Click(sender); };
  ToolBar1->OnAdvancedCustomDraw = [this](TToolBar* s, const TRect& r, TCustomDrawStage st, bool& d) {
    ToolBar1AdvancedCustomDraw(s, r, st, d);
  };
  ToolBar1->OnAdvancedCustomDrawButton = [this](TToolBar* s, TToolButton* b, TCustomDrawState state,
                                                TCustomDrawStage st, TTBCustomDrawFlags& f, bool& d) {
    ToolBar1AdvancedCustomDrawButton(s, b, state, st, f, d);
  };
}

void TMFrame::ToolButton1Click(TObject*) {
  TMultiViewChild* pane = GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr;
  HWND window = pane ? pane->PaneWindow() : nullptr;
  if (!window) return;
  // A control of the pane that holds the focus gets the key, as if the user had pressed it.
  HWND target = window;
  for (HWND w = GetFocus(); w; w = GetParent(w)) {
    if (w == window) {
      target = GetFocus();
      break;
    }
  }
  PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0);
}

void TMFrame::ToolBar1AdvancedCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                         bool& DefaultDraw) {
  if (Stage != cdPrePaint) return;
  FillGradient(Sender->Canvas()->Handle(), ARect, SkinColors.ToolBarTop, SkinColors.ToolBarBottom);
}

void TMFrame::ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button,
                                               TCustomDrawState State, TCustomDrawStage Stage,
                                               TTBCustomDrawFlags& Flags, bool& DefaultDraw) {
  if (Stage != cdPrePaint) return;
  DefaultDraw = false;
  if (Button->Left() + Button->Width() > Sender->Width()) return;
  HDC dc = Sender->Canvas()->Handle();
  const TRect r = Button->BoundsRect();
  POINT cursor{};
  GetCursorPos(&cursor);
  ::ScreenToClient(Sender->Handle(), &cursor);
  const bool pressed = State.Contains(cdsSelected);
  if (pressed || State.Contains(cdsChecked) || State.Contains(cdsHot) || r.Contains(TPoint(cursor.x, cursor.y))) {
    HBRUSH brush = CreateSolidBrush(SkinColors.HotBackground);
    HPEN pen = CreatePen(PS_SOLID, 1, SkinColors.CtrlBorder);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  if (Button->ImageIndex() < 0) {
    // The period buttons carry their captions instead of images.
    const AnsiString caption = Button->Caption();
    if (caption.IsEmpty()) return;
    RECT box = r;
    if (pressed) {
      ++box.left;
      ++box.top;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextA(dc, caption.c_str(), caption.Length(), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return;
  }
  if (!ToolBarBitmap) return;
  TransparentBltCall blt = TransparentBltEntry();
  if (!blt) return;
  const POINT at = ToolButtonImagePos(r, ToolBarImageWidth, ToolBarImageHeight, pressed);
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, ToolBarBitmap);
  blt(dc, at.x, at.y, ToolBarImageWidth, ToolBarImageHeight, src,
      Button->ImageIndex() * ToolBarImageWidth, 0, ToolBarImageWidth, ToolBarImageHeight,
      SkinColors.ToolBarMask);
  SelectObject(src, old);
  DeleteDC(src);
}

void TMFrame::PageLeftPanelDraw(HDC dc, const RECT& area) {
  HBRUSH brush = CreateSolidBrush(SkinColors.ToolBarTop);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}
