#include "client/trade/auto_order_checklist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/controls/control_pack.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"

namespace {

AutoOrderPanel g_quietPanel;
AutoOrderPanel* g_panel = &g_quietPanel;
InstrumentSelectLink g_quietLink;
InstrumentSelectLink* g_link = &g_quietLink;

constexpr int kActionColumn = 4;

bool Paused(const ConditionOrder& o) { return (o.stateFlags & kConditionPaused) != 0; }
bool Waits(const ConditionOrder& o) { return o.triggerKind < 128 && !Paused(o); }

// The other part of a split position directly before this one shares its stop list.
bool SharesListWithPrevious(const EArray<InvestorPosition_Lite>& positions, int j) {
  if (j == 0) return false;
  const InvestorPosition_Lite& a = positions.GetData()[j - 1];
  const InvestorPosition_Lite& b = positions.GetData()[j];
  return strncmp(a.code, b.code, sizeof a.code) == 0 && a.direction == b.direction && a.hedgeFlag == b.hedgeFlag;
}

// "label value" or "label ---", padded with blanks to width.
void StopField(char* out, const char* label, double value, int width) {
  char text[48];
  if (value > kStopPriceEpsilon) std::snprintf(text, sizeof text, "%s: %.3f", label, value);
  else std::snprintf(text, sizeof text, "%s: ---", label);
  std::snprintf(out, 64, "%-*s", width, text);
}

std::string CodeOf(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

AutoOrderPanel& GetAutoOrderPanel() { return *g_panel; }
void SetAutoOrderPanel(AutoOrderPanel* panel) { g_panel = panel ? panel : &g_quietPanel; }
InstrumentSelectLink& GetInstrumentSelectLink() { return *g_link; }
void SetInstrumentSelectLink(InstrumentSelectLink* link) { g_link = link ? link : &g_quietLink; }

const char* ConditionOffsetWord(char offset) {
  AutoOrderPanel& p = GetAutoOrderPanel();
  switch (offset) {
    case '0': return p.MapOffsetWord("订立");
    case '1': return p.OffsetFlagName('1');
    case '6': return "转今优先";
    case '4': return p.MapOffsetWord("转昨");
    default: return p.MapOffsetWord("转今");
  }
}

int InstrumentPriceDecimals(const STKPTR& stk) {
  const STKINFO* info = GetStkInfo(stk);
  const int d = info ? info->reserved1 : 2;
  return d > 8 ? 8 : d;
}

void ConditionOrderPriceText(const ConditionOrder_Save_14& o, int decimals, bool ticksGap, char* out, size_t size) {
  switch (o.orderPriceKind) {
    case 2: std::snprintf(out, size, "%.*f", decimals, o.limitPrice); break;
    case 3: std::snprintf(out, size, "%s", "挂单价"); break;
    case 5: std::snprintf(out, size, "%s", "涨停价"); break;
    case 6: std::snprintf(out, size, "%s", "跌停价"); break;
    default:
      if (o.priceTicks == 0) std::snprintf(out, size, "%s", "对手价");
      else if (ticksGap) std::snprintf(out, size, "对手价 调整%i价位", o.priceTicks);
      else std::snprintf(out, size, "对手价 %s调整%i个价位", o.direction == '0' ? "向上" : "向下", o.priceTicks);
  }
}

bool HasPendingAutoOrders() {
  const EArray<ConditionOrder>& orders = GetConditionOrders();
  for (int i = 0; i < orders.GetCount(); ++i)
    if (Waits(orders.GetData()[i])) return true;
  if (HasOpenTriggerOrders()) return true;
  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int j = 0; j < positions.GetCount(); ++j) {
    const StopOrderPointer* stops = positions.GetData()[j].stops;
    if (stops && stops->First) return true;
  }
  return false;
}

std::function<void(TPopupMenu* menu, int x, int y)> TAutoOrderChecklist::ShowMenu =
    [](TPopupMenu* menu, int x, int y) { menu->Popup(x, y); };

TAutoOrderChecklist::TAutoOrderChecklist(TComponent* owner) : TPanel(owner) {
  SetBevelOuter(bvNone);
  SetCaption("");
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetBounds(0, 0, 560, 200);
  Label1 = xpc::MakeLabel(this, 6, 6,
                          "为防止误触发，请检查以下各项“止损止盈”及“条件单”。要删除其中某项，点击其右侧的“删除”即可。"
                          "检查完毕请点击“确认”按钮。");
  // Two lines when the panel is narrower than the text.
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->SetBounds(6, 4, 548, 28);
  ImageList5 = new TImageList(this);
  ImageList5->SetWidth(1);
  ImageList5->SetHeight(20);
  XPListView5 = xpc::Place<TXPListView>(this, 6, 34, 548, 130);
  XPListView5->SetViewStyle(vsReport);
  XPListView5->SetRowSelect(true);
  XPListView5->SetReadOnly(true);
  XPListView5->SetHideSelection(false);
  XPListView5->SetSmallImages(ImageList5);
  struct {
    const char* caption;
    int width;
    TAlignment alignment;
  } columns[] = {{"类型", 66, taLeftJustify}, {"商品", 80, taLeftJustify}, {"数量", 37, taLeftJustify},
                 {"触发条件", 284, taLeftJustify}, {"操作", 48, taCenter}};
  for (const auto& c : columns) {
    TListColumn* column = XPListView5->Columns()->Add();
    column->SetCaption(c.caption);
    column->SetWidth(c.width);
    column->SetAlignment(c.alignment);
  }
  XPButton51 = xpc::Place<TXPButton>(this, 6, 170, 75, 24);
  XPButton51->SetCaption("全部删除");
  XPButton50 = xpc::Place<TXPButton>(this, 398, 170, 75, 24);
  XPButton50->SetCaption("确认");
  XPButton52 = xpc::Place<TXPButton>(this, 479, 170, 75, 24);
  XPButton52->SetCaption("退出");

  PopupMenu5 = new TPopupMenu(this);
  PopupMenu5->AutoPopup = false;
  MenuDelete = new TMenuItem(PopupMenu5);
  MenuDelete->SetCaption("删除    (&D)");
  auto* separator = new TMenuItem(PopupMenu5);
  separator->SetCaption("-");
  MenuDeleteAll = new TMenuItem(PopupMenu5);
  MenuDeleteAll->SetCaption("全部删除(&A)");
  PopupMenu5->Items()->Add(MenuDelete);
  PopupMenu5->Items()->Add(separator);
  PopupMenu5->Items()->Add(MenuDeleteAll);
  MenuDelete->OnClick = [this](TObject*) { DeleteItem(RowValue(XPListView5->Selected())); };
  MenuDeleteAll->OnClick = [this](TObject* s) { XPButton51Click(s); };

  XPButton50->OnClick = [this](TObject* s) { XPButton50Click(s); };
  XPButton51->OnClick = [this](TObject* s) { XPButton51Click(s); };
  // Leaving trading arms nothing, whatever was armed before.
  XPButton52->OnClick = [](TObject*) {
    autoOrdersArmed = 0;
    GetAutoOrderPanel().Logout();
  };
  XPListView5->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    XPListView5MouseDown(s, b, sh, x, y);
  };
  XPListView5->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    XPListView5MouseUp(s, b, sh, x, y);
  };
  XPListView5->OnSelectItem = [this](TObject* s, TListItem* item, bool on) { XPListView5SelectItem(s, item, on); };
  XPListView5->OnCustomDrawItem = [this](TCustomListView* s, TListItem* item, TCustomDrawState st, bool& def) {
    XPListView5CustomDrawItem(s, item, st, def);
  };
  OnResize = [this](TObject* s) { PanelResize(s); };
}

void TAutoOrderChecklist::WndProc(TMessage& Message) { TPanel::WndProc(Message); }

void TAutoOrderChecklist::PanelResize(TObject*) {
  const int w = Width(), h = Height();
  // From 842 pixels on the explanation fits one line and the list moves up into its place.
  const bool wide = w >= 842;
  Label1->SetBounds(Label1->Left(), Label1->Top(), std::max(w - 38, 0), wide ? 12 : 24);
  const int listWidth = std::max(w - 16, 0);
  XPListView5->SetBounds(8, wide ? 26 : 38, listWidth, std::max(h + (wide ? 12 : 0) - 72, 0));
  if (XPListView5->Columns()->Count() > 3)
    XPListView5->Columns()->Items(3)->SetWidth(std::max(0, std::min(listWidth - 216, 360)));
  XPButton51->SetTop(h - 30);
  XPButton50->SetBounds(w / 2 - 2 - XPButton50->Width(), h - 30, XPButton50->Width(), XPButton50->Height());
  XPButton52->SetBounds(w / 2 + 1, h - 30, XPButton52->Width(), XPButton52->Height());
}

int32_t TAutoOrderChecklist::RowValue(TListItem* item) {
  return item ? static_cast<int32_t>(reinterpret_cast<intptr_t>(item->Data)) : 0;
}

void TAutoOrderChecklist::AddRow(int32_t value, const char* kind, const char* code, const char* volume,
                                 const char* text) {
  TListItem* item = XPListView5->Items()->Add();
  item->SetCaption(kind);
  item->SubItems()->Add(code);
  item->SubItems()->Add(volume);
  item->SubItems()->Add(text);
  item->SubItems()->Add(value ? "-" : "");
  item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

void TAutoOrderChecklist::AfterLoginQueries(bool autoRelogin) {
  if (autoRelogin || !HasPendingAutoOrders()) {
    XPButton50Click(nullptr);
    return;
  }
  FillAutoOrderChecklist();
  GetAutoOrderPanel().SetPage(9);
  GetAutoOrderPanel().LayOut();
}

void TAutoOrderChecklist::FillAutoOrderChecklist() {
  TListItems* items = XPListView5->Items();
  items->BeginUpdate();
  items->Clear();
  char volume[16], text[256];
  bool openRows = false, stopRows = false;

  const EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i) {
    const CKorlanOrderField& o = orders.GetData()[i];
    if (o.status != 'p') continue;
    std::snprintf(volume, sizeof volume, "%i", o.volume);
    std::snprintf(text, sizeof text, "开盘后, 以价格 %.3f %s%s", o.price, o.direction == '0' ? "买" : "卖",
                  ConditionOffsetWord(o.offsetFlag));
    AddRow(kChecklistOpenTrigger + i * kChecklistItemStep, "开盘触发", CodeOf(o.code, sizeof o.code).c_str(), volume,
           text);
    openRows = true;
  }

  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int j = 0; j < positions.GetCount(); ++j) {
    const InvestorPosition_Lite& p = positions.GetData()[j];
    if (!p.stops || !p.stops->First || SharesListWithPrevious(positions, j)) continue;
    int k = 0;
    for (const StopOrder* e = p.stops->First; e; e = e->Next, ++k) {
      if (!stopRows && openRows) AddRow(0, "", "", "", "");
      stopRows = true;
      char loss[64], trail[64], take[64];
      StopField(loss, "止损", e->StopPrice, 16);
      StopField(trail, "浮动止损", e->TrailStep, 20);
      StopField(take, "止盈", e->TakePrice, 16);
      std::snprintf(text, sizeof text, "%s%s%s", loss, trail, take);
      std::snprintf(volume, sizeof volume, "%i", e->Volume);
      AddRow(kChecklistStop + j * kChecklistItemStep + k, "止损止盈", CodeOf(p.code, sizeof p.code).c_str(), volume,
             text);
    }
  }

  const EArray<ConditionOrder>& conditions = GetConditionOrders();
  bool firstCondition = true;
  for (int i = conditions.GetCount() - 1; i >= 0; --i) {
    const ConditionOrder& o = conditions.GetData()[i];
    if (!Waits(o)) continue;
    if (firstCondition && stopRows) AddRow(0, "", "", "", "");
    firstCondition = false;
    const int d = InstrumentPriceDecimals(o.stk);
    const char* kind = "未知";
    int n = 0;
    switch (o.triggerKind) {
      case kTriggerPriceAtLeast:
      case kTriggerPriceAtMost:
        kind = "价格触发";
        n = std::snprintf(text, sizeof text, "当 %s%s%.*f 时以 ",
                          o.priceSource == 1 ? "买一价" : o.priceSource == 2 ? "卖一价" : "最新价",
                          o.triggerKind == kTriggerPriceAtLeast ? ">=" : "<=", d, o.triggerPrice);
        break;
      case kTriggerAtOpen:
        kind = "开盘触发";
        n = std::snprintf(text, sizeof text, "%s", "当开盘时以 ");
        break;
      case kTriggerAtTime: {
        kind = "时间触发";
        const CTime32 at(o.triggerTime);
        n = std::snprintf(text, sizeof text, "当时间到达 %02u:%02u:%02u 时以 ", static_cast<unsigned>(at.Hour()),
                          static_cast<unsigned>(at.Minute()), static_cast<unsigned>(at.Second()));
        break;
      }
      default:
        text[0] = 0;
    }
    char price[64];
    ConditionOrderPriceText(o, d, true, price, sizeof price);
    std::snprintf(text + n, sizeof text - n, "%s %s%s", price, o.direction == '0' ? "买" : "卖",
                  ConditionOffsetWord(o.offsetFlag));
    std::snprintf(volume, sizeof volume, "%i", o.volume);
    AddRow(kChecklistCondition + i * kChecklistItemStep, kind, CodeOf(o.code, sizeof o.code).c_str(), volume, text);
  }
  items->EndUpdate();
}

void TAutoOrderChecklist::XPButton50Click(TObject*) {
  AutoOrderPanel& panel = GetAutoOrderPanel();
  panel.ClearAutoRelogin();
  panel.SetPage(12);
  TradingParams& params = GetTradingParams();
  if (params.FloatUI) {
    params.FloatUI = false;
    panel.FloatPanel();
    if (params.QuickDeal) panel.ShowQuickDealBar();
  }
  TradeLogBook& book = GetTradeLogBook();
  book.LogOrderSettings();
  LogStopSettings(book);
  LogConditionOrders();
  LogOpenTriggerOrders();
  // Nothing is armed over a lost link or an ended session: the link's return reloads the lists
  // and asks again.
  const bool live = panel.SessionLive();
  panel.OweChecklist(!live);
  if (live) {
    book.TradeLog(kLogOpenTriggerOrders, "4|");
    book.TradeLog(kLogStops, "4|");
    book.TradeLog(kLogConditionOrders, "4|");
  }
  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int j = 0; j < positions.GetCount(); ++j) ShowPositionStops(&positions.GetData()[j], true, j);
  if (live) {
    autoOrdersArmed = 1;
    SendOpenTriggerOrders(nullptr);
  }
  panel.LayOut();
  if (!live) {
    book.TradeLog(kLogRemark, "0|交易连接已断开，自动委托未启用");
    MessageBoxA(panel.BoxOwner(), "与交易服务器的连接已断开，止损止盈、条件单等自动委托未启用；连接恢复后将再次请您确认。  ",
                "提示", MB_TOPMOST | MB_ICONWARNING);
  }
  GetTradePanelFocus().RefocusTradePanel();
  panel.PostTradeUpdate();
}

void TAutoOrderChecklist::XPButton51Click(TObject*) {
  TradeLogBook& book = GetTradeLogBook();
  book.TradeLog(kLogOpenTriggerOrders, "2|登录前|");
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount();) {
    if (orders.GetData()[i].status == 'p') orders.RemoveAt(i, 1);
    else ++i;
  }
  SaveOpenTriggerOrders();
  if (g_RefillOrderListView) g_RefillOrderListView();

  book.TradeLog(kLogStops, "2|登录前");
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int j = 0; j < positions.GetCount(); ++j)
    if (StopOrderPointer* stops = positions.GetData()[j].stops) stops->FreeEntries();
  SaveStopOrders(nullptr, true);

  book.TradeLog(kLogConditionOrders, "2|登录前");
  GetConditionOrders().Clear();
  SaveConditionOrders();
  XPListView5->Items()->Clear();
}

void TAutoOrderChecklist::DeleteItem(int32_t value) {
  if (value < kChecklistOpenTrigger || value > 399999999) return;
  const int kind = value / 100000000;
  const int index = value % 100000000 / kChecklistItemStep;
  const int entry = value % kChecklistItemStep;
  TradeLogBook& book = GetTradeLogBook();
  // The value was taken when the list was filled: an item that has gone meanwhile is not
  // looked for under its old index.
  if (kind == 1) {
    EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    if (index >= orders.GetCount() || orders.GetData()[index].status != 'p') return;
    char text[96];
    std::snprintf(text, sizeof text, "2|登录前|%s",
                  CodeOf(orders.GetData()[index].orderNo, sizeof orders.GetData()[index].orderNo).c_str());
    book.TradeLog(kLogOpenTriggerOrders, text);
    orders.RemoveAt(index, 1);
    SaveOpenTriggerOrders();
    if (g_RefillOrderListView) g_RefillOrderListView();
  } else if (kind == 2) {
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    if (index >= positions.GetCount()) return;
    InvestorPosition_Lite* p = &positions.GetData()[index];
    StopOrder** link = p->stops ? &p->stops->First : nullptr;
    for (int k = 0; link && *link && k < entry; ++k) link = &(*link)->Next;
    if (!link || !*link) return;
    StopOrder* gone = *link;
    *link = gone->Next;
    HeapFreeGuarded(gone);
    book.TradeLog(kLogStops, "2|登录前");
    SaveStopOrders(p, true);
  } else {
    EArray<ConditionOrder>& conditions = GetConditionOrders();
    if (index >= conditions.GetCount()) return;
    conditions.RemoveAt(index, 1);
    book.TradeLog(kLogConditionOrders, "2|登录前");
    SaveConditionOrders();
  }
  HWND list = XPListView5->Handle();
  const int bottom = std::max(ListView_GetTopIndex(list) + ListView_GetCountPerPage(list) - 1, 0);
  FillAutoOrderChecklist();
  const int count = XPListView5->Items()->Count();
  if (count > 0) ListView_EnsureVisible(list, std::min(bottom, count - 1), FALSE);
}

TListItem* TAutoOrderChecklist::RowAt(int x, int y) {
  LVHITTESTINFO hit{};
  hit.pt = {x, y};
  const int row = static_cast<int>(SendMessageA(XPListView5->Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  return row >= 0 ? XPListView5->Items()->Item(row) : nullptr;
}

void TAutoOrderChecklist::XPListView5MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft || XPListView5->Items()->Count() == 0) return;
  RECT column{};
  HWND header = ListView_GetHeader(XPListView5->Handle());
  if (!Header_GetItemRect(header, kActionColumn, &column)) return;
  POINT origin{};
  SendMessageA(XPListView5->Handle(), LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  const int x = X + origin.x;
  if (x < column.left || x >= column.right) return;
  if (TListItem* item = RowAt(X, Y)) DeleteItem(RowValue(item));
}

void TAutoOrderChecklist::XPListView5MouseUp(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbRight) return;
  bool handled = false;
  XPListView5ContextPopup(Sender, TPoint(X, Y), handled);
}

void TAutoOrderChecklist::XPListView5ContextPopup(TObject*, TPoint MousePos, bool& Handled) {
  Handled = true;
  TListItem* selected = XPListView5->Selected();
  if (RowValue(selected) == 0 || RowAt(MousePos.x, MousePos.y) != selected) return;
  const TPoint screen = XPListView5->ClientToScreen(MousePos);
  ShowMenu(PopupMenu5, screen.x, screen.y);
}

void TAutoOrderChecklist::XPListView5SelectItem(TObject*, TListItem* Item, bool Selected) {
  if (!Selected || !GetTradingParams().SyncContract) return;
  const int32_t value = RowValue(Item);
  if (value < kChecklistOpenTrigger || value > 399999999) return;
  const int kind = value / 100000000;
  const int index = value % 100000000 / kChecklistItemStep;
  STKPTR stk;
  bool found = false;
  if (kind == 1) {
    const EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    if (index < orders.GetCount()) {
      const CKorlanOrderField& o = orders.GetData()[index];
      for (int r = 0; r < GetContractTable().GetCount() && !found; ++r) {
        const CContractInfo& row = GetContractTable().GetData()[r];
        if (strncasecmp(row.code, o.code, sizeof o.code) == 0) stk = row.stk, found = true;
      }
    }
  } else if (kind == 2) {
    const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    if (index < positions.GetCount()) stk = positions.GetData()[index].stk, found = true;
  } else {
    const EArray<ConditionOrder>& conditions = GetConditionOrders();
    if (index < conditions.GetCount()) stk = conditions.GetData()[index].stk, found = true;
  }
  if (!found || !GetStkInfo(stk)) return;
  InstrumentSelectLink& link = GetInstrumentSelectLink();
  const int type = link.ActivePaneType();
  if (type == kPaneIntraday || type == kPaneKLine) link.ShowInstrument(stk, TBlockGroup::FindBlockOfStk(stk));
  else if (type == kPaneBoard) link.LocateInBoard(stk);
}

void TAutoOrderChecklist::XPListView5CustomDrawItem(TCustomListView*, TListItem* Item, TCustomDrawState State,
                                                    bool& DefaultDraw) {
  DefaultDraw = false;
  TCanvas* canvas = XPListView5->Canvas();
  const bool focused = GetFocus() == XPListView5->Handle();
  const bool selected = State.Contains(cdsSelected);
  const TRect bounds = Item->DisplayRect(drBounds);
  canvas->Brush()->SetColor(selected ? (focused ? clHighlight : clBtnFace)
                                     : Item->Index() % 2 ? TColor(RGB(245, 245, 245)) : clWhite);
  canvas->FillRect(bounds);
  const TColor text = selected ? (focused ? clHighlightText : clWindowText) : XPListView5->Font()->Color();
  HDC dc = canvas->Handle();
  SelectObject(dc, XPListView5->Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  HWND list = XPListView5->Handle();
  for (int c = 0; c < XPListView5->Columns()->Count(); ++c) {
    RECT cell{};
    ListView_GetSubItemRect(list, Item->Index(), c, LVIR_BOUNDS, &cell);
    if (c == 0) cell.right = cell.left + XPListView5->Columns()->Items(0)->Width();
    if (c == 0) cell.left += ImageList5->Width();
    const bool action = c == kActionColumn;
    SetTextColor(dc, ColorToRGB(action && !(selected && focused) ? clBlue : text));
    const AnsiString s = c == 0 ? Item->Caption() : Item->SubItems()->Strings(c - 1);
    if (action && s == "-") {
      RECT r{cell.left + 6, cell.top + 4, cell.right, cell.bottom};
      DrawTextA(dc, "删", -1, &r, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
      r.left += 12;
      DrawTextA(dc, "除", -1, &r, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
      continue;
    }
    const TAlignment a = XPListView5->Columns()->Items(c)->Alignment();
    RECT r{cell.left + 6, cell.top, cell.right - 6, cell.bottom};
    DrawTextA(dc, s.c_str(), -1, &r,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                  (a == taCenter ? DT_CENTER : a == taRightJustify ? DT_RIGHT : DT_LEFT));
  }
  if (State.Contains(cdsFocused)) {
    canvas->Brush()->SetColor(text);
    canvas->FrameRect(bounds);
  }
}
