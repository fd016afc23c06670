// The quote board's popup menu: view switches, block tabs, user blocks, hidden codes, alerts,
// the column editor, printing and the display settings.
#include "client/board/board_popup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/board/block_editor.h"
#include "client/board/column_editor.h"
#include "client/board/display_settings.h"
#include "client/board/report.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/board/board_hooks.h"
#include "client/pages/pane_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"

// The scope object outlives the ShowModal call, so its destructor runs after the dialog has
// returned or thrown.
std::function<int(TForm& dialog)> BoardRunDialog = [](TForm& dialog) {
  ModalDialogScope modal;
  return dialog.ShowModal();
};

std::function<bool(TComponent* owner, STKPTR stk)> BoardAlertEditor;

const char* const HideListFullText = "本板块的隐藏列表已满，不能再隐藏代码。  ";
const char* const HideKeyRefusedText = "板块名称含有“=”或换行，不能在其中隐藏代码。  ";

// Walks the list entry by entry and compares length as well as text, so a code that is a prefix of
// another is not taken for it. For "AB10,AB1" and "AB1", the first entry spans 0 to 4 and fails on
// length, the second spans 5 to 8 and matches. An empty code counts as already there, and the list
// is changed only when kAdded is returned.
HideResult AppendHiddenCode(std::string& list, const char* code) {
  const size_t n = std::strlen(code);
  if (n == 0) return HideResult::kAlready;
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (end - start == n && list.compare(start, n, code) == 0) return HideResult::kAlready;
    start = end + 1;
  }
  // The 1 counts the comma, and reaching the buffer size is already too much because the profile
  // read also needs room for the terminating zero. An empty list is charged for the comma too,
  // although none is written.
  if (list.size() + n + 1 >= kHideListBytes) return HideResult::kFull;
  if (!list.empty()) list += ',';
  list += code;
  return HideResult::kAdded;
}

// Only the first character can turn the line into a section or comment, so a bracket or semicolon
// further in is accepted. A null name is refused like an empty one.
bool UsableIniKey(const char* name) {
  if (!name || !name[0] || name[0] == '[' || name[0] == ';') return false;
  return std::strpbrk(name, "=\r\n") == nullptr;
}

// UserPath is joined without a separator, so it must already end in one. The profile functions
// need the full path, as a bare file name would be looked up in the Windows directory.
std::string HideCodeFile() { return std::string(UserPath) + "HideCode.ini"; }

namespace {

// The board is passed as the owner of the item and is also captured by its click handler, so the
// item must not be clicked once the board is gone. A null handler leaves OnClick unset, as for
// separators and submenu parents.
TMenuItem* NewItem(TReport* board, TMenuItem* parent, const char* name, const char* caption,
                   void (TReport::*handler)(TObject*)) {
  auto* item = new TMenuItem(board);
  item->Name = name;
  item->SetCaption(caption);
  if (handler) item->OnClick = [board, handler](TObject* s) { (board->*handler)(s); };
  parent->Add(item);
  return item;
}

}  // namespace

// Items appear in the order they are added here. What depends on the current block or tab count is
// left to PopupMenu1Popup, which runs at each opening.
void TReport::BuildPopupMenu() {
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->Name = "PopupMenu1";
  TMenuItem* root = PopupMenu1->Items();
  P1 = NewItem(this, root, "P1", "变换画面(&P)", nullptr);
  RPToO1 = NewItem(this, P1, "RPToO1", "期权报价(&O)", &TReport::RPToO1Click);
  T1 = NewItem(this, P1, "T1", "闪电图(&T)", &TReport::T1Click);
  M1 = NewItem(this, P1, "M1", "分时图(&M)", &TReport::M1Click);
  KK1 = NewItem(this, P1, "KK1", "K线图(&K)", &TReport::KK1Click);
  N6 = NewItem(this, P1, "N6", "新闻资讯      F9", &TReport::N6Click);
  NewItem(this, root, "N5", "-", nullptr);
  N1 = NewItem(this, root, "N1", "添加板块      Ctrl+M", &TReport::N1Click);
  N3 = NewItem(this, root, "N3", "关闭板块      Ctrl+C", &TReport::N3Click);
  N12 = NewItem(this, root, "N12", "板块设置(&B)", &TReport::N12Click);
  NewItem(this, root, "N2", "-", nullptr);
  // Has no handler of its own: its children, one per user block, are filled in when the menu
  // opens.
  A1 = NewItem(this, root, "A1", "加入自选      Ctrl+Z", nullptr);
  N8 = NewItem(this, root, "N8", "加入预警(&A)", &TReport::N8Click);
  N9 = NewItem(this, root, "N9", "删除(&D)", &TReport::N9Click);
  H1 = NewItem(this, root, "H1", "隐藏(&H)", &TReport::H1Click);
  W1 = NewItem(this, root, "W1", "取消隐藏(&W)", &TReport::W1Click);
  H1->SetVisible(false);
  W1->SetVisible(false);
  NewItem(this, root, "N13", "-", nullptr);
  N10 = NewItem(this, root, "N10", "编辑栏目(&E)", &TReport::N10Click);
  NewItem(this, root, "N7", "-", nullptr);
  NSync = NewItem(this, root, "NSync", "联动(&S)", &TReport::NSyncClick);
  NSync->SetVisible(false);
  N11 = NewItem(this, root, "N11", "打印(&P)", &TReport::N11Click);
  NewItem(this, root, "N4", "-", nullptr);
  O1 = NewItem(this, root, "O1", "属性(&O)", &TReport::O1Click);
  PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
  // The grid (after its row was selected), the tab strip and the scroll bars share it.
  for (TControl* c : {static_cast<TControl*>(DrawGrid1), static_cast<TControl*>(Tabs),
                      static_cast<TControl*>(ScrollBar1), static_cast<TControl*>(ScrollBar2)})
    if (c) c->SetPopupMenu(PopupMenu1);
}

// Rebuilds the user block submenu from the block table at each opening, so blocks added, renamed
// or removed since the last time show correctly. It then sets the other items from the board's
// current state.
void TReport::PopupMenu1Popup(TObject*) {
  A1->Clear();
  for (int id = 0; id < BlockSlotCount; ++id) {
    const BLOCKINFO& b = BlockTable[id];
    if (b.kind != kBlockUser || !b.inUse) continue;
    auto* item = new TMenuItem(this);
    item->SetCaption(b.name);
    // The tag carries the block's id, not its slot in the table, because AddToBlock looks the
    // block up by id.
    item->Tag = b.blockId;
    item->OnClick = [this, item](TObject*) { AddToUserBlock(item); };
    A1->Add(item);
  }
  // With a single tab left the command is disabled, so the menu cannot close the last one.
  N3->SetEnabled(TabCount >= 2);
  const BLOCKINFO* block = TBlockGroup::GetBlock(static_cast<int>(Attr.blockId));
  // Deleting and hiding exclude each other: a block of kind kBlockUser or above offers N9, a lower
  // kind offers H1 and W1, and an unknown block offers none of the three. The click handlers test
  // the kind again.
  const bool user = block && block->kind >= kBlockUser;
  N9->SetVisible(block && user);
  H1->SetVisible(block && !user);
  W1->SetVisible(block && !user);
  NSync->SetChecked(Follow);
}

// ---- View switches -----------------------------------------------------------------------------

namespace {

// Posted rather than sent, so the click handler has returned before the page acts on the message.
// The pane identity in lParam tells the page which pane asked; a board without a container window
// does nothing.
void PostToPage(TReport* board, UINT msg) {
  if (HWND page = board->ContainerWindow()) PostMessageA(page, msg, 0, board->PaneIdentity());
}

}  // namespace

void TReport::RPToO1Click(TObject*) { PostToPage(this, UM_PANE_SHOW_OPTIONBOARD); }
void TReport::T1Click(TObject*) { PostToPage(this, UM_PANE_SHOW_TICK); }
void TReport::M1Click(TObject*) { PostToPage(this, UM_PANE_SHOW_TREND); }
void TReport::KK1Click(TObject*) { PostToPage(this, UM_PANE_SHOW_KLINE); }
void TReport::N6Click(TObject*) { PostToPage(this, UM_PANE_SHOW_NEWS); }

// ---- Block tabs --------------------------------------------------------------------------------

void TReport::N1Click(TObject*) {
  // Checked before the dialog opens, so the user is not asked to pick a block that has no room. A
  // refusal by ShowBlock afterwards gives the same box.
  if (TabCount >= kBoardMaxTabs) {
    ShowBoardTabsFullBox(HandleAllocated() ? Handle() : nullptr);
    return;
  }
  TEdtBlk list(this, 0, kBlockMarket, kBlockUser);
  if (BoardRunDialog(list) != mrOk || !list.picked) return;
  if (!ShowBlock(list.pickedId)) ShowBoardTabsFullBox(HandleAllocated() ? Handle() : nullptr);
}

void TReport::N12Click(TObject*) { CallHook(BoardHooksOf().runBlockEditor); }

// ---- User blocks -------------------------------------------------------------------------------

void TReport::AddToUserBlock(TMenuItem* item) {
  if (item) AddToBlock(static_cast<int>(item->Tag));
}

// The caller must make sure that block and its members array are not null. An instrument already
// in the block, matched by market and code, or a full block leaves everything unchanged and saves
// nothing.
void AddInstrumentToBlock(BLOCKINFO* block, const STKPTR& stk) {
  bool member = false;
  for (int m = 0; m < block->memberCount && !member; ++m) {
    const uint16_t market = block->members[m].market, code = block->members[m].code;
    member = market == stk.market && code == stk.code;
  }
  if (member || block->memberCount >= kMaxBlockMembers) return;
  BLOCKITEM& added = block->members[block->memberCount];
  std::memset(&added, 0, sizeof added);
  added.market = stk.market;
  added.type = stk.kind;
  added.code = stk.code;
  // The count before the increment is the new member's index, so with 3 members the fourth gets
  // order 3.
  added.order = block->memberCount;
  ++block->memberCount;
  TBlockGroup::SaveUserBlocks();
}

void TReport::AddToBlock(int k) {
  // Grid rows include the fixed heading rows, Rows does not: with one fixed row, grid row 3 is
  // Rows[2]. A heading row gives a negative index, which the check below rejects.
  const int i = DrawGrid1->Row() - DrawGrid1->FixedRows();
  BLOCKINFO* block = TBlockGroup::GetBlock(k);
  if (i < 0 || i >= RowCount || !block || !block->members) return;
  const STKPTR stk = RowInstrument(Rows[i]);
  AddInstrumentToBlock(block, stk);
  CallHook(PaneHooksOf().notifyPanesOfUpdate, kNotifyBlockChanged, stk, static_cast<int>(block->blockId), 0);
}

// Removes the instrument of the current row twice over: from the stored user block, which is then
// saved, and from the rows on the board. The board row goes even if the block no longer lists the
// instrument.
void TReport::N9Click(TObject*) {
  BLOCKINFO* block = TBlockGroup::GetBlock(static_cast<int>(Attr.blockId));
  if (!block || block->kind < kBlockUser) return;
  const int i = DrawGrid1->Row() - DrawGrid1->FixedRows();
  if (i < RowCount && i >= 0 && block->members) {
    const uint16_t market = Rows[i].market, code = Rows[i].code;
    for (int m = 0; m < block->memberCount; ++m) {
      if (block->members[m].market != market || block->members[m].code != code) continue;
      // Closes the gap by moving the members behind it down one place: removing index 1 of 5 moves
      // 3 items. The orders are then renumbered to match the indexes before saving.
      std::memmove(&block->members[m], &block->members[m + 1],
                   sizeof(BLOCKITEM) * static_cast<size_t>(block->memberCount - m - 1));
      --block->memberCount;
      for (int n = 0; n < block->memberCount; ++n) block->members[n].order = static_cast<uint16_t>(n);
      TBlockGroup::SaveUserBlocks();
      break;
    }
  }
  if (i < 0 || i >= RowCount) return;
  const uint16_t order = Rows[i].order;
  std::memmove(&Rows[i], &Rows[i + 1], sizeof(BoardRow) * static_cast<size_t>(RowCount - i - 1));
  --RowCount;
  // Rows may be sorted by another column, so order is not the row's position. Lowering the higher
  // orders closes the gap: after removing order 1 from 0, 1, 2, 3, the rows with 2 and 3 become 1
  // and 2.
  for (int r = 0; r < RowCount; ++r) {
    const uint16_t o = Rows[r].order;
    if (o > order) Rows[r].order = static_cast<uint16_t>(o - 1);
  }
  // The grid keeps at least two rows, so an empty board still has one below the heading.
  DrawGrid1->SetRowCount(RowCount + 1 > 2 ? RowCount + 1 : 2);
  if (RowCount > 0) {
    SelectRow(DrawGrid1->FixedRows() + (i > 0 ? i - 1 : 0), true);
    UpdateVScrollBar();
    UpdateHScrollBar();
    PostResubscribe();
  }
  ++RequestSeq;
  DrawGrid1->Invalidate();
}

// ---- Hidden codes ------------------------------------------------------------------------------

void TReport::H1Click(TObject*) {
  // Works for blocks below kBlockUser only; members of user blocks are removed with N9Click
  // instead. The list is updated first and the row taken off afterwards, so a refusal leaves the
  // board as it was.
  const BLOCKINFO* block = TBlockGroup::GetBlock(static_cast<int>(Attr.blockId));
  const int i = DrawGrid1->Row() - DrawGrid1->FixedRows();
  if (!block || block->kind >= kBlockUser || i < 0 || i >= RowCount) return;
  const STKINFO* info = GetStkInfo(RowInstrument(Rows[i]));
  if (!info) return;
  HWND owner = HandleAllocated() ? Handle() : nullptr;
  // A key the profile functions would split or take for a section would corrupt the file.
  if (!UsableIniKey(block->name)) {
    MessageBoxA(owner, HideKeyRefusedText, "提示", MB_ICONINFORMATION);
    return;
  }
  char buffer[kHideListBytes] = {};
  const std::string file = HideCodeFile();
  GetPrivateProfileStringA("Hide", block->name, "", buffer, sizeof buffer, file.c_str());
  std::string list = buffer;
  // The record's code may fill its array without a terminator; the extra zeroed byte makes the
  // copy a proper string.
  char code[sizeof info->code + 1] = {};
  std::memcpy(code, info->code, sizeof info->code);
  const HideResult r = AppendHiddenCode(list, code);
  // A row that would come back at the next load is not taken off the board.
  if (r == HideResult::kFull) {
    MessageBoxA(owner, HideListFullText, "提示", MB_ICONINFORMATION);
    return;
  }
  // A code already in the list needs no write, but its row is still removed below.
  if (r == HideResult::kAdded) WritePrivateProfileStringA("Hide", block->name, list.c_str(), file.c_str());
  std::memmove(&Rows[i], &Rows[i + 1], sizeof(BoardRow) * static_cast<size_t>(RowCount - i - 1));
  --RowCount;
  DrawGrid1->SetRowCount(RowCount + 1 > 2 ? RowCount + 1 : 2);
  const int fixed = DrawGrid1->FixedRows(), last = DrawGrid1->RowCount() - 1;
  // Keeps the same position, so the row that moved up becomes current. After hiding the last of 5
  // rows with one fixed row, position 1 + 4 = 5 is beyond the last grid row 4, so 4 is taken.
  SetCurrentRow(fixed + i < last ? fixed + i : last);
  UpdateVScrollBar();
  DrawGrid1->Invalidate();
  PostResubscribe();
}

void TReport::W1Click(TObject*) {
  const BLOCKINFO* block = TBlockGroup::GetBlock(static_cast<int>(Attr.blockId));
  if (!block || block->kind >= kBlockUser) return;
  // A name that is no usable key was refused by H1Click as well, so there is no list to empty.
  if (UsableIniKey(block->name))
    WritePrivateProfileStringA("Hide", block->name, "", HideCodeFile().c_str());
  bool allow = true;
  // Loading the current tab again is what brings the hidden rows back.
  TabsChange(Tabs, Tabs->TabIndex(), allow);
}

// ---- Alerts, columns, follow, print, settings --------------------------------------------------

void TReport::N8Click(TObject*) {
  // The hook may be empty, and calling an empty std::function throws.
  if (!BoardAlertEditor) return;
  if (!GetStkInfo(Attr.stk)) return;
  if (BoardAlertEditor(this, Attr.stk)) PostResubscribe();
}

void TReport::N10Click(TObject*) {
  if (!ColumnTables) return;
  TAdjTitle editor(this);
  editor.Setup(ColumnTableForBlock(CurBlock), 0);
  if (BoardRunDialog(editor) != mrOk) return;
  // The tab is loaded again: new columns may ask for data the rows were not subscribed for.
  bool allow = true;
  TabsChange(nullptr, Tabs->TabIndex(), allow);
}

void TReport::NSyncClick(TObject*) {
  Follow = !Follow;
  // Switching follow on only sets the flag; switching it off also tells the main form, if there is
  // one.
  if (Follow || !MainForm()) return;
  MainForm()->UncheckFollow();
}

void TReport::N11Click(TObject*) { Print(); }

void TReport::O1Click(TObject*) {
  TQuoteOptionDlg dialog(this);
  dialog.DialogInstrument = Attr.stk;
  dialog.SelectPage(1);
  dialog.SetPageListVisible(false, ViewType);
  dialog.LoadSettings(false);
  // Sent, not posted, so the main form has handled the change before the board is repainted below.
  // The repaint is requested after a cancel too.
  if (BoardRunDialog(dialog) == mrOk && MainFormWindow())
    SendMessageA(MainFormWindow(), UM_VIEW_PROPERTY_CHANGED, 0, 0);
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
}
