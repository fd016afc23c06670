/*
 * Shows the condition orders as list rows and turns the buttons into changes of the shared array
 * behind GetConditionOrders(). A waiting row keeps only its array index, which holds until orders
 * are removed, so the delete and send commands end by refilling through XPTabControl4Change. Where
 * a box or the editor comes in between, the orders are held by id and looked up again, because the
 * engine can fire and remove orders meanwhile. The selection handler decides what the next press
 * of the pause button does. The history tab works apart from the array: its rows come straight
 * from the file each time the tab is filled.
 */
#include "client/trade/condition_order_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client/controls/control_pack.h"
#include "client/formula/index_image.h"
#include "client/net/user_rights.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_order_form.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_log.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"

namespace {

// Six characters without a terminator, so it is compared and written by sizeof, not as a string.
// The first record starts right behind it, at offset 6.
constexpr char kHistoryMagic[6] = {'Q', 'X', 'D', 'D', '1', '3'};
// The step from record to record in the history file. Records are raw copies of the struct, so a
// change of its layout makes stored histories unreadable.
constexpr size_t kRecord = sizeof(ConditionOrder_Save_14);
// Higher than kHistoryShown on purpose: with 101 to 150 records the page shows the newest 100 and
// leaves the file alone, so the file is not rewritten for every new record.
constexpr long kHistoryTrimAbove = 150;
constexpr long kHistoryShown = 100;

// The page built last, not owned. The fired-orders callback reaches the page through it, so it
// must be cleared before that page is gone.
TConditionOrderPage* g_shownPage = nullptr;

// Tests a single bit of the first feature byte: 12 passes, 4 does not, whatever the other bits
// say.
bool ConditionRight() { return (CurrentUserRights.features[0] & 8) != 0; }
bool Paused(const ConditionOrder_Save_14& o) { return (o.stateFlags & kConditionPaused) != 0; }

// The code may fill its array with no terminator, so its length is bounded by the array size.
std::string CodeOf(const ConditionOrder_Save_14& o) { return std::string(o.code, strnlen(o.code, sizeof o.code)); }

// Builds the condition cell. With d = 1, three repeats and a trigger price of 3000 it gives
// "cu2602 最新价 连续3笔 >= 3000.0". A trigger kind without a case of its own is shown as a parked
// order, and text longer than size is cut.
void ConditionText(const ConditionOrder_Save_14& o, int d, char* out, size_t size) {
  const std::string code = CodeOf(o);
  switch (o.triggerKind) {
    case kTriggerPriceAtLeast:
    case kTriggerPriceAtMost: {
      // Stays empty for a count of 0 or 1, so a single hit is shown without any repeat words.
      char repeat[32] = "";
      if (o.repeatCount > 1) std::snprintf(repeat, sizeof repeat, " 连续%i笔 ", o.repeatCount);
      std::snprintf(out, size, "%s %s%s%s %.*f", code.c_str(),
                    o.priceSource == 1 ? "买一价" : o.priceSource == 2 ? "卖一价" : "最新价", repeat,
                    o.triggerKind == kTriggerPriceAtLeast ? ">=" : "<=", d, o.triggerPrice);
      break;
    }
    case kTriggerAtOpen: std::snprintf(out, size, "%s 开盘时", code.c_str()); break;
    case kTriggerAtTime: {
      const CTime32 at(o.triggerTime);
      std::snprintf(out, size, "%s 时间到达 %02u:%02u:%02u", code.c_str(), static_cast<unsigned>(at.Hour()),
                    static_cast<unsigned>(at.Minute()), static_cast<unsigned>(at.Second()));
      break;
    }
    default: std::snprintf(out, size, "%s 预埋", code.c_str());
  }
}

void AddStateImages(TImageList* images) {
  // The order of this loop fixes the image indexes, 0 for active and 1 for paused, which the rows
  // set by number.
  for (bool paused : {false, true}) {
    TBitmap bitmap;
    bitmap.SetSize(16, 16);
    TCanvas* c = bitmap.Canvas();
    // White is the mask colour passed to AddMasked below, so whatever is left of this fill becomes
    // transparent in the list.
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 16, 16));
    c->Pen()->SetColor(paused ? TColor(RGB(160, 100, 0)) : TColor(RGB(0, 128, 0)));
    c->Brush()->SetColor(paused ? TColor(RGB(240, 170, 40)) : TColor(RGB(40, 180, 60)));
    if (paused) {
      c->Rectangle(4, 3, 7, 13);
      c->Rectangle(9, 3, 12, 13);
    } else {
      c->Ellipse(3, 3, 13, 13);
    }
    images->AddMasked(&bitmap, clWhite);
  }
}

// The cut history, whole and on the disk before it is renamed onto the history.
bool WriteFlushed(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS empties a file left from an earlier attempt, so no old bytes can follow the new
  // ones.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure, and the flush runs only after a full one. On failure the
  // partial file stays on the disk, and the caller deletes it.
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  return ok;
}

}  // namespace

// Builds the controls from the outside in and leaves the list empty: the creator has to call
// XPTabControl4Change once to fill it. Handlers are attached after the last control exists, so no
// event raised while building can reach one that uses a missing control.
TConditionOrderPage::TConditionOrderPage(TComponent* owner) : TPanel(owner) {
  SetBevelOuter(bvNone);
  SetCaption("");
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetBounds(0, 0, 960, 220);
  XPTabControl4 = xpc::Place<TXPTabControl>(this, 0, 0, 960, 220);
  XPTabControl4->Tabs()->Add(" 条件单 ");
  XPTabControl4->Tabs()->Add("已触发的条件单");
  XPTabControl4->SetTabIndex(0);
  PanelConditionOrder = xpc::Place<TPanel>(XPTabControl4, 5, 24, 950, 192);
  PanelConditionOrder->SetBevelOuter(bvNone);
  PanelConditionOrder->SetCaption("");
  XPButtonCOPause = xpc::Place<TXPButton>(PanelConditionOrder, 1, 1, 68, 24);
  XPButtonCOPause->SetCaption("暂停");
  Button6 = xpc::Place<TXPButton>(PanelConditionOrder, 73, 1, 68, 24);
  Button6->SetCaption("修改");
  Button5 = xpc::Place<TXPButton>(PanelConditionOrder, 145, 1, 74, 24);
  Button5->SetCaption("删除");
  XPButton29 = xpc::Place<TXPButton>(PanelConditionOrder, 223, 1, 74, 24);
  XPButton29->SetCaption("立即下单");

  // Owned by the page. Its 16 by 16 size has to match the bitmaps that AddStateImages draws.
  ImageListCO = new TImageList(this);
  ImageListCO->SetWidth(16);
  ImageListCO->SetHeight(16);
  AddStateImages(ImageListCO);
  XPListViewConditionOrder = xpc::Place<TXPListView>(PanelConditionOrder, 0, 30, 944, 162);
  XPListViewConditionOrder->SetViewStyle(vsReport);
  XPListViewConditionOrder->SetMultiSelect(true);
  XPListViewConditionOrder->SetRowSelect(true);
  XPListViewConditionOrder->SetReadOnly(true);
  XPListViewConditionOrder->SetHideSelection(false);
  XPListViewConditionOrder->SetSmallImages(ImageListCO);
  // The order here is the order in which AddOrderRow adds its cells. The captions of the first and
  // last column, and several widths, depend on the tab and are set again by each fill.
  struct {
    const char* caption;
    int width;
  } columns[] = {{"触发时间", 132}, {"条件", 206},  {"下单价格", 156}, {"下单数量", 100},
                 {"止损 / 浮动 / 止盈", 162}, {"自动撤单", 60}, {"重新下单", 60}, {"有效期", 60}};
  for (const auto& c : columns) {
    TListColumn* column = XPListViewConditionOrder->Columns()->Add();
    column->SetCaption(c.caption);
    column->SetWidth(c.width);
  }

  XPTabControl4->OnChange = [this](TObject* s) { XPTabControl4Change(s); };
  XPTabControl4->OnResize = [this](TObject* s) { XPTabControl4Resize(s); };
  PanelConditionOrder->OnResize = [this](TObject* s) { PanelConditionOrderResize(s); };
  XPButtonCOPause->OnClick = [this](TObject* s) { XPButtonCOPauseClick(s); };
  Button6->OnClick = [this](TObject* s) { Button6Click(s); };
  Button5->OnClick = [this](TObject* s) { Button5Click(s); };
  XPButton29->OnClick = [this](TObject* s) { XPButton29Click(s); };
  XPListViewConditionOrder->OnSelectItem = [this](TObject* s, TListItem* item, bool on) {
    XPListViewConditionOrderSelectItem(s, item, on);
  };
  // Starts the chain of resizes: the page sizes the tab control, whose handler sizes the panel,
  // whose handler sizes the list.
  OnResize = [this](TObject*) { XPTabControl4->SetBounds(0, 0, Width(), Height()); };

  // A pass that fired orders refills the waiting list while this page shows it.
  g_shownPage = this;
  // Captures nothing and looks the page up when it is called. The history tab is left as it is; it
  // reads the file again when it is next selected.
  g_OnConditionOrdersFired = [] {
    if (g_shownPage && g_shownPage->XPTabControl4->TabIndex() == 0) g_shownPage->XPTabControl4Change(nullptr);
  };
}

// Only the registered page takes the callback away. If a second page was built meanwhile,
// g_shownPage points to that one, and destroying the first leaves its callback working.
TConditionOrderPage::~TConditionOrderPage() {
  if (g_shownPage == this) {
    g_shownPage = nullptr;
    g_OnConditionOrdersFired = nullptr;
  }
}

// Keeps the margins of the constructor: 960 by 220 gives 950 by 192. The lower bound of 0 covers a
// tab control smaller than its margins.
void TConditionOrderPage::XPTabControl4Resize(TObject*) {
  PanelConditionOrder->SetWidth(std::max(XPTabControl4->Width() - 10, 0));
  PanelConditionOrder->SetHeight(std::max(XPTabControl4->Height() - 28, 0));
}

// Leaves 30 pixels above the list for the buttons: a panel of 950 by 192 gives a list of 944 by
// 162.
void TConditionOrderPage::PanelConditionOrderResize(TObject*) {
  XPListViewConditionOrder->SetWidth(std::max(PanelConditionOrder->Width() - 6, 0));
  XPListViewConditionOrder->SetHeight(std::max(PanelConditionOrder->Height() - 30, 0));
}

// Data holds the index plus one, so that a row whose Data is null comes out as -1 and not as the
// first order. Index 0 is stored as 1.
int TConditionOrderPage::RowIndex(TListItem* item) {
  return item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data)) - 1 : -1;
}

// Returns only when the box is closed, then puts the focus back on the list so that the user can
// go on selecting.
void TConditionOrderPage::Tell(const char* text) {
  MessageBoxA(nullptr, text, "提示", MB_ICONINFORMATION | MB_TOPMOST);
  XPListViewConditionOrder->SetFocus();
}

void TConditionOrderPage::XPTabControl4Change(TObject*) {
  if (XPTabControl4->TabIndex() == 1) FillHistory();
  else FillWaiting();
}

// Adds one row for either tab. Every path adds the caption and seven cells, empty ones included,
// because a skipped cell would shift the later ones under the wrong headers.
void TConditionOrderPage::AddOrderRow(const ConditionOrder_Save_14& o, int d, bool history, int index) {
  // Both tabs end up newest first: history records are read oldest first and each goes in at the
  // top, while waiting orders are walked backwards and appended.
  TListItem* item = history ? XPListViewConditionOrder->Items()->Insert(0) : XPListViewConditionOrder->Items()->Add();
  char text[256];
  if (history) {
    // In a history record this field supplies the time shown in the trigger time column.
    const SYSTEMTIME& t = o.createTime;
    std::snprintf(text, sizeof text, "%u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    item->SetCaption(text);
    item->SetImageIndex(-1);
  } else {
    item->SetCaption(Paused(o) ? "暂停" : "正常");
    item->SetImageIndex(Paused(o) ? 1 : 0);
    // Good only while the array keeps its order: after a removal the index may mean another order,
    // so the rows must be filled again.
    item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(index + 1));
  }
  TStrings* cells = item->SubItems();
  ConditionText(o, d, text, sizeof text);
  cells->Add(text);
  ConditionOrderPriceText(o, d, false, text, sizeof text);
  cells->Add(text);
  std::snprintf(text, sizeof text, "%s%s %i手", o.direction == '0' ? "买" : "卖", ConditionOffsetWord(o.offsetFlag),
                o.volume);
  cells->Add(text);
  // Either price fills the whole cell, and an unset one is shown as zero: a take profit of 90
  // alone, with one decimal, gives "0.0 / 0.0 / 90.0".
  if (o.stopLossPrice > kStopPriceEpsilon || o.takeProfitPrice > kStopPriceEpsilon)
    std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", d, o.stopLossPrice, d, o.trailingStop, d,
                  o.takeProfitPrice);
  else text[0] = 0;
  cells->Add(text);
  // Ordering again only has a meaning after an automatic cancel, so without a delay of at least
  // one second both cells stay empty.
  if (o.cancelAfter >= 1) {
    std::snprintf(text, sizeof text, "%i秒", o.cancelAfter);
    cells->Add(text);
    cells->Add(o.reinsertAfterCancel ? "√" : "×");
  } else {
    cells->Add("");
    cells->Add("");
  }
  if (history) cells->Add((o.stateFlags & kConditionByHand) ? "手动" : "自动");
  else cells->Add(o.expireDate != 0 ? "当日" : "永久");
}

// Undoes what FillHistory did to the buttons and rebuilds the rows from the array. The pause
// button goes back to Tag 0 because the new rows start unselected.
void TConditionOrderPage::FillWaiting() {
  XPButtonCOPause->Tag = 0;
  XPButtonCOPause->SetCaption("暂停");
  XPButtonCOPause->SetVisible(true);
  Button6->SetLeft(73);
  Button6->SetVisible(true);
  Button5->SetLeft(145);
  Button5->SetCaption("删除");
  Button5->SetVisible(true);
  XPButton29->SetCaption("立即下单");
  XPButton29->SetLeft(223);
  XPButton29->SetVisible(true);

  TListView* list = XPListViewConditionOrder;
  list->Items()->BeginUpdate();
  list->Items()->Clear();
  list->SetSmallImages(ImageListCO);
  TListColumns* columns = list->Columns();
  columns->Items(0)->SetWidth(60);
  columns->Items(0)->SetCaption("状态");
  columns->Items(1)->SetWidth(206);
  columns->Items(3)->SetWidth(120);
  columns->Items(4)->SetWidth(162);
  columns->Items(7)->SetCaption("有效期");
  list->SetVisible(true);
  const EArray<ConditionOrder>& orders = GetConditionOrders();
  // Backwards, so that the newest order is on top: with three orders, rows 0, 1 and 2 stand for
  // indexes 2, 1 and 0.
  for (int i = orders.GetCount() - 1; i >= 0; --i) {
    const ConditionOrder& o = orders.GetData()[i];
    AddOrderRow(o, InstrumentPriceDecimals(o.stk), false, i);
  }
  list->Items()->EndUpdate();
}

// Lists the newest records of the history file and, when there are too many, rewrites the file
// with just those. The pause button is hidden first, since the selection handler takes its
// visibility as the sign of the waiting tab.
void TConditionOrderPage::FillHistory() {
  XPButtonCOPause->SetVisible(false);
  Button6->SetVisible(false);
  XPButton29->SetVisible(false);
  Button5->SetCaption("全部删除");
  Button5->SetLeft(1);

  TListView* list = XPListViewConditionOrder;
  list->Items()->BeginUpdate();
  list->Items()->Clear();
  // History rows have no image: without the list the first column keeps its room for the time.
  list->SetSmallImages(nullptr);
  TListColumns* columns = list->Columns();
  columns->Items(0)->SetWidth(132);
  columns->Items(0)->SetCaption("触发时间");
  columns->Items(1)->SetWidth(210);
  columns->Items(4)->SetWidth(168);
  columns->Items(7)->SetCaption("触发方式");
  list->SetVisible(true);

  const std::string path = InvestorFile("Dealed.dat");
  std::string bytes;
  // A missing file, one shorter than the header or one with another header leaves the list empty.
  // The size is tested before memcmp so that the comparison stays inside the data.
  if (!path.empty() && kformula::ReadWholeFile(path.c_str(), &bytes) && bytes.size() >= sizeof kHistoryMagic &&
      std::memcmp(bytes.data(), kHistoryMagic, sizeof kHistoryMagic) == 0) {
    // The division drops an incomplete record at the end: 306 bytes are 6 of header, two records
    // of 128 and 44 left over.
    const long n = static_cast<long>((bytes.size() - sizeof kHistoryMagic) / kRecord);
    // With 151 records reading starts at record 51; with 40 it starts at 0.
    const long first = std::max(n - kHistoryShown, 0L);
    std::string kept;
    // Also serves as the flag for the cut: the header makes kept non-empty before the first
    // record, and an empty kept means the file is not touched.
    if (n > kHistoryTrimAbove) kept.assign(kHistoryMagic, sizeof kHistoryMagic);
    for (long i = first; i < n; ++i) {
      ConditionOrder_Save_14 r;
      // Copied out because records behind a header of 6 bytes are not aligned for the struct.
      std::memcpy(&r, bytes.data() + sizeof kHistoryMagic + i * kRecord, kRecord);
      if (!kept.empty()) kept.append(reinterpret_cast<const char*>(&r), kRecord);
      AddOrderRow(r, 2, true, -1);
    }
    // The newest records go to Dealed2.dat, which is then renamed onto the history in one step:
    // a failure at any point leaves the whole old history in place.
    if (!kept.empty()) {
      const std::string cut = InvestorFile("Dealed2.dat");
      // The rename is tried only after a complete write. If either step fails, the rows are shown
      // all the same, and the next fill of this tab finds the long file and tries again.
      if (!WriteFlushed(cut, kept) ||
          !MoveFileExA(cut.c_str(), kformula::ResolveExistingPath(path.c_str()).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        kwin::Log("trigger history: %s could not be cut to its newest records", path.c_str());
        DeleteFileA(cut.c_str());
      }
    }
  }
  list->Items()->EndUpdate();
}

std::vector<uint32_t> TConditionOrderPage::SelectedIds() {
  std::vector<uint32_t> picked;
  for (TListItem* item = XPListViewConditionOrder->Selected(); item;
       item = XPListViewConditionOrder->GetNextItem(item, TItemStates() << isSelected)) {
    // An id of 0 stands for no order and is left out.
    if (const uint32_t id = ConditionOrderId(RowIndex(item))) picked.push_back(id);
  }
  return picked;
}

void TConditionOrderPage::XPButtonCOPauseClick(TObject*) {
  TListView* list = XPListViewConditionOrder;
  // The direction comes from the Tag that the selection handler last set, and it holds for the
  // whole selection, whatever the state of each order.
  const bool enable = XPButtonCOPause->Tag == 1;
  if (list->SelCount() == 0) {
    if (list->Items()->Count() > 0)
      Tell(enable ? "请先选中要启用的条件单，按住 Ctrl 键可进行多选。  " : "请先选中要暂停的条件单，按住 Ctrl 键可进行多选。  ");
    return;
  }
  EArray<ConditionOrder>& orders = GetConditionOrders();
  for (TListItem* item = list->Selected(); item; item = list->GetNextItem(item, TItemStates() << isSelected)) {
    // Indexes are enough here, as no box opens between reading the selection and changing the
    // orders.
    const int i = RowIndex(item);
    if (i < 0 || i >= orders.GetCount()) continue;
    ConditionOrder& o = orders.GetData()[i];
    // Changes the pause bit alone; the other state bits stay as they are.
    if (enable) o.stateFlags &= static_cast<uint8_t>(~kConditionPaused);
    else o.stateFlags |= kConditionPaused;
    // The row is changed in place, since a refill would lose the selection.
    item->SetImageIndex(enable ? 0 : 1);
    item->SetCaption(enable ? "正常" : "暂停");
  }
  GetTradeLogBook().TradeLog(kLogConditionOrders, enable ? "6|" : "5|");
  SaveConditionOrders();
  // Called by hand because changing the flags does not change the selection. After a pause all the
  // selected orders are paused, so the button turns to "启用".
  XPListViewConditionOrderSelectItem(list, list->Selected(), list->Selected() != nullptr);
}

void TConditionOrderPage::XPListViewConditionOrderSelectItem(TObject*, TListItem* Item, bool Selected) {
  TListView* list = XPListViewConditionOrder;
  const EArray<ConditionOrder>& orders = GetConditionOrders();
  if (XPButtonCOPause->Visible()) {
    // One active order among the selected ones is enough to make the button pause. No selection
    // counts as active too, which brings the button back to "暂停".
    bool anyActive = list->SelCount() == 0;
    for (TListItem* item = list->Selected(); item && !anyActive;
         item = list->GetNextItem(item, TItemStates() << isSelected)) {
      const int i = RowIndex(item);
      if (i >= 0 && i < orders.GetCount() && !Paused(orders.GetData()[i])) anyActive = true;
    }
    if (anyActive) {
      XPButtonCOPause->Tag = 0;
      XPButtonCOPause->SetCaption("暂停");
      return;
    }
    XPButtonCOPause->Tag = 1;
    XPButtonCOPause->SetCaption("启用");
  }
  // History rows carry no order: selecting one loads nothing.
  const int i = RowIndex(Item);
  if (!Selected || i < 0 || i >= orders.GetCount()) return;
  GetAutoOrderPanel().SetOrderEntryContract(CodeOf(orders.GetData()[i]).c_str());
}

void TConditionOrderPage::Button6Click(TObject*) {
  if (!ConditionRight()) {
    MessageBoxA(nullptr, "您没有使用条件单的权限。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  TListView* list = XPListViewConditionOrder;
  TListItem* item = list->Selected();
  if (!item) {
    if (list->Items()->Count() > 0) Tell("请先选中要修改的条件单。  ");
    return;
  }
  // The refill replaces the items, so the row is remembered by its position and not by its
  // pointer.
  const int position = item->Index();
  EArray<ConditionOrder>& orders = GetConditionOrders();
  const int i = RowIndex(item);
  if (i < 0 || i >= orders.GetCount()) return;
  if (!FindContractByStk(orders.GetData()[i].stk)) return;
  // The editor holds the order paused while it runs and finds it again by its id.
  if (EditConditionOrder(Owner(), ConditionOrderId(i))) {
    SaveConditionOrders();
    XPTabControl4Change(nullptr);
    if (position < list->Items()->Count()) {
      TListItem* again = list->Items()->Item(position);
      list->ClearSelection();
      again->SetSelected(true);
      again->SetFocused(true);
    }
  }
  list->SetFocus();
}

void TConditionOrderPage::Button5Click(TObject*) {
  TListView* list = XPListViewConditionOrder;
  // On the history tab the button deletes the whole file at once, with no selection and no
  // question.
  if (XPTabControl4->TabIndex() == 1) {
    const std::string path = InvestorFile("Dealed.dat");
    if (!path.empty()) DeleteFileA(path.c_str());
    list->Items()->Clear();
    return;
  }
  if (list->SelCount() == 0) {
    if (list->Items()->Count() > 0) Tell("请先选中要删除的条件单，按住 Ctrl 键可进行多选。  ");
    return;
  }
  // Taken before the question: a pass may fire orders and refill the page while it is open.
  const std::vector<uint32_t> picked = SelectedIds();
  const int answer = MessageBoxA(nullptr, "删除选中的条件单？  ", "提示", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST);
  Button5->SetFocus();
  if (answer != IDYES) return;
  EArray<ConditionOrder>& orders = GetConditionOrders();
  for (const uint32_t id : picked) {
    // An order that has fired meanwhile is no longer found and is skipped. Looking up each id also
    // allows for the indexes that the previous removal moved.
    const int i = FindConditionOrder(id);
    if (i >= 0) orders.RemoveAt(i, 1);
  }
  GetTradeLogBook().TradeLog(kLogConditionOrders, "2|手动");
  SaveConditionOrders();
  XPTabControl4Change(nullptr);
}

void TConditionOrderPage::XPButton29Click(TObject*) {
  // By hand the order goes out unarmed and paused alike, so the right is what stands between a
  // user without it and the market; checked once for the whole command.
  if (!ConditionRight()) {
    MessageBoxA(nullptr, "您没有使用条件单的权限。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  TListView* list = XPListViewConditionOrder;
  if (list->SelCount() == 0) {
    if (list->Items()->Count() > 0) Tell("请先选中要立即发出的条件单。按住 Ctrl 键可进行多选。  ");
    return;
  }
  const std::vector<uint32_t> picked = SelectedIds();
  const int answer = MessageBoxA(nullptr, "立即触发选中的条件单，根据其设定的参数（买卖、订转、投保、数量、价格）下单？  ",
                                 "提示", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST);
  XPButton29->SetFocus();
  if (answer != IDYES) return;
  // Each order is looked for again before it fires: a refused one shows a box, and a pass run
  // from its message loop may have fired others and moved the indexes.
  for (const uint32_t id : picked) {
    const int i = FindConditionOrder(id);
    if (i >= 0) FireConditionOrder(i, nullptr);
  }
  // Fired orders have left the array and refused ones are still in it, so the list is rebuilt
  // before the runner starts.
  XPTabControl4Change(nullptr);
  OrderTaskRunner& runner = GetOrderTaskRunner();
  // Started once for the whole batch, and not at all when there is no task.
  if (!runner.Empty()) runner.StartOrderTasks();
}
