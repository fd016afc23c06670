/*
 * Creates the view of a pane from its type number and keeps the fonts that views share. A table
 * maps each known type to a name and a replaceable factory; creation goes through the factory when
 * one is registered and otherwise falls back to a placeholder that paints only its caption and
 * answers Esc. Constructing a view of either kind derived from the base here rebuilds the shared
 * fonts, so code should read the font globals when drawing instead of keeping copies of the
 * handles.
 */
#include "client/pages/child_view.h"

#include <cstring>
#include <strings.h>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

HFONT ViewFont1 = nullptr;
HFONT ViewFont2 = nullptr;
HFONT ViewFont3 = nullptr;
// May hold the same handle as ViewFont3, so the two must not both be deleted.
HFONT ViewFontZoomed = nullptr;

namespace {

struct TypeEntry {
  uint16_t type;
  const char* name;
  ViewFactory factory;
};
TypeEntry g_types[] = {
    {kViewIntraday, "TRendForm", nullptr}, {kViewKLine, "TTechForm", nullptr},
    {kViewRanking, "TInteSort", nullptr},  {kViewQuoteBoard, "TReport", nullptr},
    {kViewNews, "TMsgForm", nullptr},      {kViewText, "TTextForm", nullptr},
    {kViewOptionBoard, "TReportTStl", nullptr},
};

TypeEntry* Entry(uint16_t type) {
  for (TypeEntry& e : g_types)
    if (e.type == type) return &e;
  return nullptr;
}

// The negated height asks GDI for character height without internal leading. Flag bits 1, 2, 4 and
// 8 select bold, italic, underline and strikeout, so flags of 3 give a bold italic font.
HFONT MakeFont(const FontEntry& f, int height, const char* face) {
  return CreateFontA(-height, 0, 0, 0, (f.flags & 1) ? 700 : 400, (f.flags & 2) != 0,
                     (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                     DEFAULT_QUALITY, FF_SWISS, face);
}

}  // namespace

TChildView::TChildView(TMultiViewMain* container, PaneNode* node, ViewHistory* history,
                       MVCDATA_16* paneData, const VIEW_ATTR_15* attr)
    : TMultiViewChild(container, node, history, paneData) {
  Font()->SetHeight(-12);
  CreateViewFonts();
  DropPaneMenu();
}

void TChildView::CreateViewFonts() {
  // Must run before the loop below, which clears ViewFont3 and with it the means of spotting a
  // shared handle.
  if (ViewFontZoomed && ViewFontZoomed != ViewFont3) DeleteObject(ViewFontZoomed);
  for (HFONT* f : {&ViewFont1, &ViewFont2, &ViewFont3}) {
    if (*f) DeleteObject(*f);
    *f = nullptr;
  }
  ViewFontZoomed = nullptr;
  const int zoom = ConfigureMgr::GetInstance()->GetInt(6, "UI", "BSZoom1", 6);
  ViewFont1 = MakeFont(FontTable[2], FontTable[2].height, FontTable[2].faceName);
  ViewFont2 = MakeFont(FontTable[3], FontTable[3].height, FontTable[3].faceName);
  const FontEntry& third = FontTable[4];
  ViewFont3 = MakeFont(third, third.height, third.faceName);
  if (zoom < 1) {
    ViewFontZoomed = ViewFont3;
  } else if (strcasecmp(third.faceName, "System") == 0 || strcasecmp(third.faceName, "Fixedsys") == 0) {
    // System and Fixedsys are bitmap faces that scale poorly, so the enlarged font uses Arial, 3
    // units taller. With height 12 and zoom 6 this gives 21, against 18 for other faces.
    ViewFontZoomed = MakeFont(third, zoom + third.height + 3, "Arial");
  } else {
    ViewFontZoomed = MakeFont(third, zoom + third.height, third.faceName);
  }
}

TUnbuiltView::TUnbuiltView(TMultiViewMain* container, PaneNode* node, ViewHistory* history,
                           MVCDATA_16* paneData, const VIEW_ATTR_15* attr, uint16_t viewType)
    : TChildView(container, node, history, paneData, attr) {
  if (attr) {
    Attr = *attr;
  } else {
    InitDefaultViewAttr(static_cast<int16_t>(viewType), &Attr);
  }
  // Set after the copy, so the requested type wins over the one carried in attr.
  Attr.viewType = viewType;
  OnPaint = [this](TObject*) {
    RECT client = {0, 0, ClientWidth(), ClientHeight()};
    Paint(Canvas()->Handle(), client);
  };
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    // Posted, not sent, so this key handler returns before the page acts on the message.
    if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
    key = 0;
  };
  if (PaneWindow()) Invalidate();
}

const char* TUnbuiltView::TypeName() const { return ViewTypeName(Attr.viewType); }

const char* TUnbuiltView::Caption() const {
  switch (Attr.viewType) {
    case kViewIntraday: return (Attr.modeBits & kViewModeTick) ? "闪电图" : "分时图";
    case kViewKLine: return "K线图";
    case kViewNews: return "新闻画面";
    case kViewText: return "背景资料";
    case kViewOptionBoard: return "期权报价";
    case kViewRanking: return "综合排名";
    case kViewQuoteBoard: return "报价画面";
    default: return TypeName();
  }
}

void TUnbuiltView::OnActivate() {
  // The board it replaced had the keys; without them Esc would reach no pane.
  if (HWND w = PaneWindow()) ::SetFocus(w);
}

void TUnbuiltView::WndProc(TMessage& Message) {
  // Takes the focus before the base class handles the click, and only while the pane is active.
  if (Message.Msg == WM_LBUTTONDOWN && Active) OnActivate();
  TChildView::WndProc(Message);
}

void TUnbuiltView::Paint(HDC dc, const RECT& client) const {
  const COLORREF background = ColorTable[0];
  HBRUSH fill = CreateSolidBrush(background);
  FillRect(dc, &client, fill);
  DeleteObject(fill);
  const char* name = Caption();
  if (!name) return;
  HGDIOBJ old = SelectObject(dc, ViewFont3);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, background ^ 0xFFFFFF);
  RECT r = client;
  DrawTextA(dc, name, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The shared font must leave the DC, since CreateViewFonts deletes it later and GDI cannot
  // delete a selected font.
  SelectObject(dc, old);
}

const char* ViewTypeName(uint16_t viewType) {
  const TypeEntry* e = Entry(viewType);
  return e ? e->name : nullptr;
}

// Returns the factory that was replaced, so a caller can put it back. Null means either an unknown
// type or no earlier factory; passing null restores the placeholder.
ViewFactory RegisterViewFactory(uint16_t viewType, ViewFactory factory) {
  TypeEntry* e = Entry(viewType);
  if (!e) return nullptr;
  const ViewFactory before = e->factory;
  e->factory = factory;
  return before;
}

// Returns null for a type outside the table, even before any factory is considered.
TChildView* CreateViewByType(uint16_t viewType, TMultiViewMain* container, const VIEW_ATTR_15* attr,
                             MVCDATA_16* paneData, ViewHistory* history, PaneNode* node,
                             int newsMode) {
  const TypeEntry* e = Entry(viewType);
  if (!e) return nullptr;
  if (e->factory) return e->factory(container, attr, paneData, history, node, newsMode);
  return new TUnbuiltView(container, node, history, paneData, attr, viewType);
}
