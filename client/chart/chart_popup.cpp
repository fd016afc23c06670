// The popup menu both chart views share: page switches, another instrument, user blocks, alerts,
// the side panel, the big-order filter, the follow flag and printing. The chart views add their
// own items to it and adapt these.
#include <cstdio>
#include <cstring>

#include "client/board/report.h"
#include "client/board/stock_picker.h"
#include "client/chart/chart_view.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/market/blocks.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/input.h"
#include "platform/win32/messages.h"

// N2Click and A2Click run their dialogs through this variable, so whatever is assigned to it
// replaces the modal run for both. The scope object lives until ShowModal has returned its result.
std::function<int(TForm& dialog)> ChartRunDialog = [](TForm& dialog) {
  ModalDialogScope modal;
  return dialog.ShowModal();
};

namespace {

// The view owns the item, and the handler is a member pointer bound to that view by the lambda. A
// null handler leaves OnClick unset, as submenu heads and separators need.
TMenuItem* NewItem(TDrawView* view, TMenuItem* parent, const char* name, const char* caption,
                   void (TDrawView::*handler)(TObject*)) {
  auto* item = new TMenuItem(view);
  item->Name = name;
  item->SetCaption(caption);
  if (handler) item->OnClick = [view, handler](TObject* s) { (view->*handler)(s); };
  parent->Add(item);
  return item;
}

// An unknown instrument or market also answers false, so the popup then keeps the tick chart and
// the big-order item visible.
bool IsIndexLike(const STKPTR& stk) {
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  return market && market->IsType10_40_120(info->typeIndex) != 0;
}

bool IsOptionInstrument(const STKPTR& stk) {
  CalcCenter* center = CalcCenter::GetInstance();
  const auto* calc = center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
  return calc && calc->IsOption(stk);
}

}  // namespace

// Items appear in the order they are made here, under the parent passed to NewItem. AutoPopup is
// off because PopupMenuAt opens the menu itself, at screen coordinates.
void TDrawView::MakePopupMenu() {
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->Name = "PopupMenu1";
  PopupMenu1->AutoPopup = false;
  TMenuItem* root = PopupMenu1->Items();
  Back = NewItem(this, root, "Back", "后退          ESC", &TDrawView::BackClick);
  Changeform = NewItem(this, root, "Changeform", "变换画面(&G)", nullptr);
  Repfm = NewItem(this, Changeform, "Repfm", "报价画面(&P)", &TDrawView::RepfmClick);
  TstlReptfm1 = NewItem(this, Changeform, "TstlReptfm1", "期权报价(&O)", &TDrawView::TstlReptfmClick);
  Tickfm = NewItem(this, Changeform, "Tickfm", "闪电图        0", &TDrawView::TickfmClick);
  Minfm = NewItem(this, Changeform, "Minfm", "分时图(&M)", &TDrawView::MinfmClick);
  Minfm->Tag = 1;
  Keckfm = NewItem(this, Changeform, "Keckfm", "K线图         F5", &TDrawView::KeckfmClick);
  Newsfm = NewItem(this, Changeform, "Newsfm", "新闻资讯      F9", &TDrawView::NewsfmClick);
  NewItem(this, root, "Ndviewsp1", "-", nullptr);
  Detailfm = NewItem(this, root, "Detailfm", "成交报表      F1", &TDrawView::DetailfmClick);
  Barfm = NewItem(this, root, "Barfm", "价量分布      F2", &TDrawView::BarfmClick);
  N2 = NewItem(this, root, "N2", "变更商品(&T)", &TDrawView::N2Click);
  AddBk = NewItem(this, root, "AddBk", "加入自选      Ctrl+Z", nullptr);
  A2 = NewItem(this, root, "A2", "加入预警(&A)", &TDrawView::A2Click);
  NewItem(this, root, "Ndviewsp2", "-", nullptr);
  Nanaly = NewItem(this, root, "Nanaly", "技术分析(&R)", nullptr);
  N3 = NewItem(this, Nanaly, "N3", "变更参数(&P)", nullptr);
  N3->SetEnabled(false);
  N6 = NewItem(this, root, "N6", "视图组合(&N)", nullptr);
  N7 = NewItem(this, N6, "N7", "一图组合(&1)", nullptr);
  N8 = NewItem(this, N6, "N8", "二图组合(&2)", nullptr);
  N9 = NewItem(this, N6, "N9", "三图组合(&3)", nullptr);
  N10 = NewItem(this, N6, "N10", "四图组合(&4)", nullptr);
  // The four layouts form one radio group with Tags 1 to 4, so N7 carries 1 and N10 carries 4. N9
  // starts as the checked one.
  int tag = 1;
  for (TMenuItem* item : {N7, N8, N9, N10}) {
    item->Tag = tag++;
    item->SetGroupIndex(1);
    item->SetRadioItem(true);
  }
  N9->SetChecked(true);
  NewItem(this, root, "Ndviewsp3", "-", nullptr);
  N5 = NewItem(this, root, "N5", "信息窗口      Ctrl+L", &TDrawView::N5Click);
  dadantiqu = NewItem(this, root, "dadantiqu", "大单提取(&F)", &TDrawView::dadantiquClick);
  NewItem(this, root, "N4", "-", nullptr);
  NSync = NewItem(this, root, "NSync", "联动(&S)", &TDrawView::NSyncClick);
  prt = NewItem(this, root, "prt", "打印(&P)", &TDrawView::prtClick);
  prt->SetVisible(false);
  NProperty = NewItem(this, root, "NProperty", "属性(&O)", nullptr);
  PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
}

void TDrawView::PopupMenuAt(int x, int y) { PopupMenu1->Popup(x, y); }

// Runs each time the menu opens, so check marks, visibility and the block list follow the view's
// state at that moment and need no upkeep in between.
void TDrawView::PopupMenu1Popup(TObject*) {
  NSync->SetChecked(Follow);
  Minfm->SetVisible(true);
  // Index-like instruments lose both the tick chart and the big-order item.
  const bool ticks = !IsIndexLike(Attr.stk);
  Tickfm->SetVisible(ticks);
  dadantiqu->SetVisible(ticks);
  // Blocks made since the last popup are listed, system and downloaded ones never.
  AddBk->Clear();
  // Both bounds apply: the slot count says how far the table is filled, the constant keeps the
  // index inside it.
  for (int id = 0; id < BlockSlotCount && id < kMaxBlocks; ++id) {
    const BLOCKINFO& b = BlockTable[id];
    if (!b.inUse || b.kind < kBlockUser) continue;
    auto* item = new TMenuItem(this);
    item->SetCaption(b.name);
    // The Tag carries the block's id, not its slot in the table, because AddToUserBlock hands it
    // on to a lookup by id.
    item->Tag = b.blockId;
    item->OnClick = [this, item](TObject*) { AddToUserBlock(item); };
    AddBk->Add(item);
  }
}

// The number is the command whose current key replaces %s in the caption. 28 and 30 are the same
// codes that DetailfmClick and BarfmClick pass to ShowDetailPage.
void TDrawView::UpdateHotkeyText() {
  SetHotkeyCaption(Tickfm, "闪电图        %s", 1);
  SetHotkeyCaption(Keckfm, "K线图         %s", 36);
  SetHotkeyCaption(Detailfm, "成交报表      %s", 28);
  SetHotkeyCaption(Barfm, "价量分布      %s", 30);
  SetHotkeyCaption(N5, "信息窗口      %s", 66);
  SetCommonHotkeyCaptions(Newsfm, AddBk, A2);
  TChildView::UpdateHotkeyText();
}

// ---- Page switches -------------------------------------------------------------------------------

namespace {

// Posted rather than sent, so the page acts after the click handler has returned. The pane's
// identity travels in the last parameter; without a container window nothing happens.
void PostToPage(TDrawView* view, UINT msg) {
  if (HWND page = view->ContainerWindow()) PostMessageA(page, msg, 0, view->PaneIdentity());
}

}  // namespace

// Back is a posted Escape key press, so the menu takes the same path as the keyboard. The active
// control gets it, or the view itself when no control is active.
void TDrawView::BackClick(TObject*) {
  TWinControl* target = ActiveControl();
  if (!target) target = this;
  if (target->HandleAllocated()) PostMessageA(target->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
}

// A null sender marks a direct call instead of a menu click. Such a call goes to the option board
// when the chart shows an option and property bit 0x8000 is clear; in the other cases the ordinary
// board opens.
void TDrawView::RepfmClick(TObject* sender) {
  if (!sender && IsOptionInstrument(Attr.stk) && (Attr.property & 0x8000) == 0) {
    PostToPage(this, UM_PANE_SHOW_OPTIONBOARD);
    return;
  }
  PostToPage(this, UM_PANE_SHOW_BOARD);
}

void TDrawView::TstlReptfmClick(TObject*) { PostToPage(this, UM_PANE_SHOW_OPTIONBOARD); }
void TDrawView::TickfmClick(TObject*) { PostToPage(this, UM_PANE_SHOW_TICK); }
void TDrawView::MinfmClick(TObject*) { PostToPage(this, UM_PANE_SHOW_TREND); }
void TDrawView::KeckfmClick(TObject*) { PostToPage(this, UM_PANE_SHOW_KLINE); }
void TDrawView::NewsfmClick(TObject*) { PostToPage(this, UM_PANE_SHOW_NEWS); }
void TDrawView::DetailfmClick(TObject*) { ShowDetailPage(28); }
void TDrawView::BarfmClick(TObject*) { ShowDetailPage(30); }

// ---- Instrument, blocks, alerts ------------------------------------------------------------------

void TDrawView::N2Click(TObject*) {
  // One picker in the whole program.
  if (ActiveInstrumentPicker) return;
  TSelStockDlg picker(this, static_cast<int>(Attr.blockId), 0);
  // The global points at an object on this stack frame, so it is cleared straight after the run,
  // before the result decides anything.
  ActiveInstrumentPicker = &picker;
  picker.SelectInstrument(Attr.stk);
  const int result = ChartRunDialog(picker);
  ActiveInstrumentPicker = nullptr;
  if (result != mrOk) return;
  // The choice is copied out and looked up again, so an instrument without a table entry never
  // reaches OnNotify.
  const STKPTR chosen = picker.instrument;
  if (!GetStkInfo(chosen)) return;
  OnNotify(kNotifyShowInstrument, chosen, chosen.market, 0);
}

void TDrawView::AddToUserBlock(TMenuItem* item) {
  if (item) AddCurrentToBlock(static_cast<int>(item->Tag));
}

void TDrawView::AddCurrentToBlock(int blockId) {
  // The block and the instrument are checked as the board checks them before the shared add.
  BLOCKINFO* block = TBlockGroup::GetBlock(blockId);
  // A block without a member array cannot take an instrument, so it is refused along with an
  // unknown block id or an unknown instrument.
  if (!block || !block->members || !GetStkInfo(Attr.stk)) return;
  AddInstrumentToBlock(block, Attr.stk);
  // The other panes learn the block's id here, so those that list the block can follow the change.
  CallHook(PaneHooksOf().notifyPanesOfUpdate, kNotifyBlockChanged, Attr.stk, static_cast<int>(block->blockId), 0);
}

// Needs the alert list and a known instrument. The editor starts from an item made for that
// instrument, and its edited data goes to the list; a negative index from Add means it was not
// taken, and the main window is then not asked to resubscribe.
void TDrawView::A2Click(TObject*) {
  if (!Alarm || !GetStkInfo(Attr.stk)) return;
  TModifyAlert editor(this, MakeAlarmItem(Attr.stk));
  editor.Label5->SetCaption(AlarmInstrumentCaption(Attr.stk).c_str());
  if (ChartRunDialog(editor) != mrOk) return;
  // A full list adds nothing and says nothing.
  if (Alarm->Add(editor.data) >= 0)
    if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

// Switching off also clears the main form's follow mark, while switching on leaves that mark as it
// is.
void TDrawView::NSyncClick(TObject*) {
  Follow = !Follow;
  if (Follow) return;
  if (MainFormPort* main = MainForm()) main->UncheckFollow();
}

void TDrawView::prtClick(TObject*) { Print(); }
