// The status bar's owner-drawn panels: the index slots, the news ticker, the connection
// indicator, the clock and the hidden page name, and what a double-click on them opens.
#include "client/mainframe/mframe_statusbar.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/system_messages.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/market/news_index.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/market/sb_stock_center.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

constexpr int kSlotStep = 228;

HFONT StatusFont(int height, int weight, const char* face) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face);
}

SIZE TextSize(HDC dc, const char* text, int length = -1) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text, length < 0 ? static_cast<int>(std::strlen(text)) : length, &size);
  return size;
}

// Right-aligned so that the text ends at x.
void TextEndingAt(HDC dc, int x, int y, const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  TextOutA(dc, x - TextSize(dc, text, length).cx, y, text, length);
}

struct Segment {
  int x1, y1, x2, y2;
};

constexpr Segment kAerial[] = {{0, 1, 10, 1}, {0, 2, 10, 2}, {4, 5, 4, 12}, {5, 5, 5, 12}, {1, 3, 3, 3},
                               {7, 3, 9, 3},  {2, 4, 4, 4},  {6, 4, 8, 4},  {3, 5, 7, 5}};
constexpr Segment kCross[] = {{12, 6, 18, 12}, {11, 6, 18, 13}, {11, 7, 17, 13},
                              {11, 11, 17, 5}, {11, 12, 18, 5}, {12, 12, 18, 6}};
// The congested glyph is the first four lines: the two lowest bars.
constexpr Segment kBars[] = {{10, 11, 10, 13}, {11, 11, 11, 13}, {13, 8, 13, 13}, {14, 8, 14, 13},
                             {16, 5, 16, 13},  {17, 5, 17, 13},  {19, 2, 19, 13}, {20, 2, 20, 13}};

void DrawSegments(HDC dc, int x, int y, std::span<const Segment> lines) {
  for (const Segment& s : lines) {
    MoveToEx(dc, x + s.x1, y + s.y1, nullptr);
    LineTo(dc, x + s.x2, y + s.y2);
  }
}

TMultiViewMain* Page() { return GetMainViewContainer(); }

// Activates a found pane; when another pane of the page is zoomed, the page zooms this one.
void ActivateFound(TMultiViewMain* page, TMultiViewChild* pane) {
  pane->Activate();
  TMultiViewChild* zoomed = page->ZoomedPane();
  if (zoomed && zoomed != pane) {
    if (HWND w = page->PageHandle()) PostMessageA(w, UM_PANE_ZOOM, 0, pane->PaneIdentity());
  }
}

TMultiViewChild* ShowInActivePane(TMultiViewMain* page, VIEW_ATTR_15* attr) {
  TMultiViewChild* active = page->ActivePane();
  if (!active || !active->Node) return nullptr;
  return page->ShowView(active->Node, attr, 1, 0, 1);
}

bool ShowsTick(const TMultiViewChild* pane) { return (pane->Attr.modeBits & kViewModeTick) != 0; }

}  // namespace

std::string FormatStatusFigure(double value) {
  const double size = std::fabs(value);
  char text[64];
  if (size >= 1e12) std::snprintf(text, sizeof text, "%.2f万亿", value * 1e-12);
  else if (size >= 1e8) std::snprintf(text, sizeof text, "%.2f亿", value * 1e-8);
  else if (size < 10000) std::snprintf(text, sizeof text, "%.0f", value);
  else std::snprintf(text, sizeof text, "%.2f万", value * 1e-4);
  return text;
}

int StatusSlotAt(int x) { return x < 220 ? 0 : x >= 448 ? 2 : 1; }

const InfoLine* TickerItemAt(const InfoLine* items, int x, int offset, int panelWidth) {
  int at = x + offset - panelWidth;
  if (at < -15) return nullptr;
  for (const InfoLine* item = items; item; item = item->next) {
    if (item->width + 15 > at) return item;
    at -= item->width + 30;
  }
  return nullptr;
}

void TMFrame::WireStatusPanels() {
  Panel2->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel2Draw(s, dc, r); };
  Panel1->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel1Draw(s, dc, r); };
  Panel5->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel5Draw(s, dc, r); };
  Panel6->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel6Draw(s, dc, r); };
  Panel3->OnDraw = [this](TObject* s, HDC dc, RECT* r) { Panel3Draw(s, dc, r); };
  Panel2->OnDblClick = [this](TObject* s) { Panel2DblClick(s); };
  Panel1->OnDblClick = [this](TObject* s) { Panel1DblClick(s); };
  Panel3->OnClick = [this](TObject* s) { Panel3Click(s); };
  // The layer has no context pop-up event: the right button stands for it.
  Panel3->OnMouseDown = [this](TObject* s, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbRight) return;
    bool handled = false;
    Panel3ContextPopup(s, TPoint(x, y), handled);
  };
  StatusBar->SetPopupMenu(PopupMenu1);
  // Right-aligned panels are ordered by their right edges, which a wider Panel5 (the title's
  // width, set at creation) would carry past Panel6: Panel6 goes back to the corner.
  Panel5->OnResize = [this](TObject*) {
    const int right = Panel5->Left() + Panel5->Width();
    if (right >= Panel6->Left() + Panel6->Width()) Panel6->SetLeft(right + 1);
  };
}

void TMFrame::Panel2Draw(TObject*, HDC dc, RECT* area) {
  StatusPanelDraw(Panel2, dc, *area);
  if (QuotesStale) {
    // Old prices in the status bar would read as live ones: the warning stands in their place.
    char text[96];
    std::snprintf(text, sizeof text, "行情停止更新，最后更新于 %02d:%02d:%02d，报价为旧数据",
                  QuotesStaleSince.wHour, QuotesStaleSince.wMinute, QuotesStaleSince.wSecond);
    HFONT font = StatusFont(-12, 700, "宋体");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, SkinColors.StatusTextRed);
    TextOutA(dc, 9, (Panel2->Height() - TextSize(dc, text).cy) / 2, text, static_cast<int>(std::strlen(text)));
    SelectObject(dc, oldFont);
    DeleteObject(font);
    return;
  }
  for (int slot = 0; slot < 3; ++slot) DrawIndexSlot(slot, dc);
}

void TMFrame::DrawIndexSlot(int slot, HDC dc) {
  auto* centre = static_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
  const STKINFO* stk = centre ? centre->GetSlotStock(slot) : nullptr;
  if (!stk) return;
  const double divisor = stk->priceDivisor ? stk->priceDivisor : 1000;
  const int x0 = kSlotStep * slot;
  HFONT font = StatusFont(-12, 700, "宋体");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const char* name = centre->GetSlotName(slot);
  const SIZE nameSize = TextSize(dc, name);
  const int y = (Panel2->Height() - nameSize.cy) / 2;
  SetTextColor(dc, SkinColors.StatusText);
  TextOutA(dc, x0 + 9, y, name, static_cast<int>(std::strlen(name)));

  TMarketData* market = stk->market < MarketCount ? GetMarketData(stk->market) : nullptr;
  if (!market || !market->RealData || stk->codeIndex >= market->InstrumentCount) {
    SelectObject(dc, oldFont);
    DeleteObject(font);
    return;
  }
  const REALDATA& real = market->RealData[stk->codeIndex];
  const CommonCalculator* calc = CalcCenter::GetInstance()->GetCalculator(0);
  const int32_t last = calc->ValueOrZero(real.last);
  const int32_t ref = calc->ValueOrZero(GetRefPrice(stk));
  const double change = last != 0 && ref != 0 ? (last - ref) / divisor : 0.0;
  SetTextColor(dc, last == ref   ? SkinColors.StatusText
                   : last > ref ? SkinColors.StatusTextRed
                                : SkinColors.StatusTextGreen);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", last / divisor);
  TextEndingAt(dc, x0 + 86, y, text);
  std::snprintf(text, sizeof text, "%+.2f", change);
  TextEndingAt(dc, x0 + 149, y, text);

  double figure = real.amount;
  const int32_t column = centre->GetSlotField(slot);
  if (column == SBStockDataCenter::kVolumeColumn) figure = real.volume / (stk->volumeUnit ? stk->volumeUnit : 1);
  else if (column == SBStockDataCenter::kOpenInterestColumn) figure = static_cast<uint32_t>(real.openInterest);
  SetTextColor(dc, SkinColors.StatusTextYellow);
  TextEndingAt(dc, x0 + 219, y, FormatStatusFigure(figure).c_str());

  HPEN pen = CreatePen(PS_SOLID, 1, SkinColors.StatusCol);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, x0 + 227, y + 1, nullptr);
  LineTo(dc, x0 + 227, y + nameSize.cy - 1);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TMFrame::Panel2DblClick(TObject*) {
  POINT cursor{};
  GetCursorPos(&cursor);
  ::ScreenToClient(Panel2->Handle(), &cursor);
  auto* centre = static_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
  const STKINFO* stk = centre ? centre->GetSlotStock(StatusSlotAt(cursor.x)) : nullptr;
  TMultiViewMain* page = Page();
  if (!stk || !page) return;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewIntraday), &attr);
  attr.stk.FromRecord(stk);
  attr.blockId = TBlockGroup::FindBlockOfStk(attr.stk);
  page->BroadcastInstrument(&attr, page->ZoomedPane() != nullptr);
  const bool tickFirst = T1->Checked();
  if (TMultiViewChild* pane = page->FindChildByType(kViewIntraday, false)) {
    ActivateFound(page, pane);
    if (tickFirst != ShowsTick(pane)) CallHook(Hooks().toggleTrendMode, pane);
  } else if (TMultiViewChild* shown = ShowInActivePane(page, &attr)) {
    if (!tickFirst && ShowsTick(shown)) CallHook(Hooks().toggleTrendMode, shown);
  }
}

void TMFrame::Panel1Draw(TObject*, HDC dc, RECT* area) {
  if (!InfoLines) {
    StatusPanelDraw(Panel1, dc, *area);
    return;
  }
  const int width = Panel1->Width(), height = Panel1->Height();
  HDC off = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ oldBitmap = SelectObject(off, bitmap);
  const RECT whole{0, 0, width, height};
  StatusPanelDraw(Panel1, off, whole);
  HFONT font = StatusFont(-12, 400, "宋体");
  HGDIOBJ oldFont = SelectObject(off, font);
  SetBkMode(off, TRANSPARENT);
  SetTextColor(off, SkinColors.StatusText);
  const int y = (height - TextSize(off, "沪").cy) / 2;
  int x = width - TickerOffset;
  for (const InfoLine* item = InfoLines; item && x < width; item = item->next) {
    TextOutA(off, x, y, item->text, static_cast<int>(std::strlen(item->text)));
    x += item->width + 30;
  }
  BitBlt(dc, 0, 0, width, height, off, 0, 0, SRCCOPY);
  SelectObject(off, oldFont);
  DeleteObject(font);
  SelectObject(off, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(off);
}

void TMFrame::Panel1DblClick(TObject*) {
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  if (config->GetInt(4, "News", "WebNews", 1) == 1 && config->GetString(4, "News", "URL", "").empty())
    return;
  POINT cursor{};
  GetCursorPos(&cursor);
  ::ScreenToClient(Panel1->Handle(), &cursor);
  const InfoLine* hit = TickerItemAt(InfoLines, cursor.x, TickerOffset, Panel1->Width());
  if (!hit) {
    CallHook(Hooks().toolButton5Click, ToolButton5);
    return;
  }
  TMultiViewMain* page = Page();
  if (!page) return;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewNews), &attr);
  TMultiViewChild* pane = page->FindChildByType(kViewNews, true);
  if (pane) ActivateFound(page, pane);
  else pane = ShowInActivePane(page, &attr);
  NEWSHEAD headline{};
  if (pane && CallHook(Hooks().findNewsHeadline, hit->text, &headline))
    PostMessageA(pane->PaneWindow(), UM_NEWS_OPEN, headline.typeAndFlag >> 1, static_cast<LPARAM>(headline.further));
}

void TMFrame::Panel5Draw(TObject*, HDC dc, RECT* area) {
  StatusPanelDraw(Panel5, dc, *area);
  HFONT font = StatusFont(16, 700, "Tahoma");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const intptr_t tag = Panel5->Tag;
  const intptr_t highlighted = (tag < 0 ? -tag : tag) - 1;
  const int height = Panel5->Height();
  int x = 11, y = 0;
  for (size_t i = 0; i < TitleText.size(); ++i) {
    const SIZE size = TextSize(dc, &TitleText[i], 1);
    y = (height - size.cy) / 2;
    SetTextColor(dc, static_cast<intptr_t>(i) == highlighted ? SkinColors.StatusTextRed : SkinColors.StatusText);
    TextOutA(dc, x, y, &TitleText[i], 1);
    x += size.cx;
  }
  if (TitleText.empty()) y = (height - TextSize(dc, "k").cy) / 2;
  const bool stale = QuotesStale && tag != 0;
  HPEN pen = CreatePen(PS_SOLID, 1, tag < 0 || stale ? SkinColors.StatusTextRed : SkinColors.StatusText);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int gx = x + 10;
  DrawSegments(dc, gx, y, kAerial);
  // Stale quotes: the aerial alone, no bars, since nothing is received.
  if (tag == 0) DrawSegments(dc, gx, y, kCross);
  else if (!stale) DrawSegments(dc, gx, y, std::span<const Segment>(kBars).first(tag > 0 ? 8 : 4));
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TMFrame::Panel6Draw(TObject*, HDC dc, RECT* area) {
  StatusPanelDraw(Panel6, dc, *area);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", now.wHour, now.wMinute);
  HFONT font = StatusFont(16, 400, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, SkinColors.StatusText);
  TextOutA(dc, 1, (Panel6->Height() - TextSize(dc, "8").cy) / 2, text, static_cast<int>(std::strlen(text)));
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TMFrame::Panel3Draw(TObject*, HDC dc, RECT* area) {
  HBRUSH brush = CreateSolidBrush(ColorTable[53]);
  FillRect(dc, area, brush);
  DeleteObject(brush);
  HFONT font = StatusFont(14, 700, "Tahoma");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorTable[51]);
  TextOutA(dc, 2, -1, PageCaption, static_cast<int>(strnlen(PageCaption, sizeof PageCaption)));
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TMFrame::Panel3Click(TObject*) {
  POINT at{Panel3->Width() + 1, -1};
  ::ClientToScreen(Panel3->Handle(), &at);
  PopupMenu2->Popup(at.x, at.y);
}

void TMFrame::Panel3ContextPopup(TObject* Sender, TPoint, bool& Handled) {
  Panel3Click(Sender);
  Handled = true;
}
