/*
 * Runs a modal dialog in which the user picks one instrument out of a tree of blocks. The selected
 * node's Data points to a BLOCKINFO, and the list shows that block's members at the same
 * positions, so a list index is also a member index. Selecting a block refills the list and takes
 * its first member; a click in the list then replaces that choice. RunInstrumentPicker publishes
 * the picker in ActiveInstrumentPicker for as long as the modal loop runs, and its caller reads
 * the instrument afterwards.
 */
#include "client/board/stock_picker.h"

#include <cstring>

#include "client/board/block_editor.h"
#include "client/board/keyboard_wizard.h"
#include "client/foundation/modal_flags.h"
#include "client/market/market_lookup.h"

TSelStockDlg* ActiveInstrumentPicker = nullptr;

namespace {

// Marks that nothing is picked; it has to stay equal to the initial value of the instrument field
// in the class.
const STKPTR kNoInstrument(255, 255, 0xFFFF);

// Compares market and code but not type, so two entries that differ in type alone count as the
// same instrument. A null block or one without a member array holds nothing.
bool Holds(const BLOCKINFO* b, STKPTR stk) {
  if (!b || !b->members) return false;
  for (int i = 0; i < b->memberCount; ++i)
    if (b->members[i].market == stk.market && b->members[i].code == stk.code) return true;
  return false;
}

STKPTR MemberStk(const BLOCKITEM& m) { return STKPTR(static_cast<uint8_t>(m.market), m.type, m.code); }

// The tree's nodes in display order.
void Walk(TTreeNode* node, const std::function<void(TTreeNode*)>& f) {
  // Siblings are handled by the loop and children by recursion, so f sees a parent before its
  // children. A null node, as in an empty tree, ends the walk at once.
  for (; node; node = node->getNextSibling()) {
    f(node);
    Walk(node->getFirstChild(), f);
  }
}

}  // namespace

TSelStockDlg::TSelStockDlg(TComponent* owner, int blockId, int layoutType) : TForm(owner), layout(layoutType) {
  SetCaption("选择商品");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetWidth(574);
  XPTreeView1 = new TXPTreeView(this);
  XPTreeView1->SetParent(this);
  XPTreeView1->SetBounds(6, 6, 143, 306);
  XPTreeView1->SetRowSelect(true);
  XPTreeView1->OnChange = [this](TObject*, TTreeNode*) { XPTreeView1Change(); };
  ListBox1 = new TXPListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetBounds(153, 6, 409, 306);
  ListBox1->SetColumns(4);
  ListBox1->SetItemHeight(18);
  ListBox1->OnClick = [this](TObject*) { ListBox1Click(); };
  ListBox1->OnDblClick = [this](TObject* s) { Button1Click(s); };
  // Typing a code on the lists opens the keyboard wizard for the picker.
  auto typed = [](TObject*, char& key) {
    // Zeroing the key once the wizard has taken it keeps the list or tree from also acting on the
    // character.
    if (RunKeyboardWizard(key)) key = 0;
  };
  ListBox1->OnKeyPress = typed;
  XPTreeView1->OnKeyPress = typed;

  // Radio buttons exclude one another within their parent, so the separate panels let the data
  // item and the kind be chosen independently.
  auto panel = [this](const char* caption, int top) {
    auto* p = new TPanel(this);
    p->SetParent(this);
    p->SetBounds(6, top, 556, 26);
    p->SetBevelOuter(bvNone);
    auto* l = new TLabel(this);
    l->SetParent(p);
    l->SetBounds(4, 6, 60, 14);
    l->SetCaption(caption);
    return p;
  };
  auto radio = [this](TPanel* parent, const char* caption, int left, int width) {
    auto* r = new TRadioButton(this);
    r->SetParent(parent);
    r->SetBounds(left, 4, width, 18);
    r->SetCaption(caption);
    return r;
  };
  Panel3 = panel("坐标:", 318);
  RadioButton1 = radio(Panel3, "绝对坐标", 70, 90);
  RadioButton2 = radio(Panel3, "相对坐标", 170, 90);
  RadioButton2->SetChecked(true);
  Panel2 = panel("数据项:", 350);
  RadioButton8 = radio(Panel2, "开盘价", 70, 70);
  RadioButton9 = radio(Panel2, "最高价", 150, 70);
  RadioButton10 = radio(Panel2, "最低价", 230, 70);
  RadioButton7 = radio(Panel2, "收盘价", 310, 70);
  RadioButton7->SetChecked(true);
  Panel1 = panel("类型:", 382);
  RadioButton3 = radio(Panel1, "差价（D1 - D2）", 70, 130);
  RadioButton4 = radio(Panel1, "比价（D1 / D2）", 210, 130);
  XPRadioButton1 = new TXPRadioButton(this);
  XPRadioButton1->SetParent(Panel1);
  XPRadioButton1->SetBounds(350, 4, 100, 18);
  XPRadioButton1->SetCaption("差价及比价");
  RadioButton3->SetChecked(true);

  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetCaption("提示: 可以使用智能键盘");
  Button1 = new TXPButton(this);
  Button1->SetParent(this);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2 = new TXPButton(this);
  Button2->SetParent(this);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);

  // The layout decides which panels show and how far down the hint and buttons sit. In layout 2
  // Panel2 moves up to 318 and Panel1 to 318 + 26 + 5 = 349, which puts the hint at 349 + 26 + 16
  // = 391 and the buttons at 387. Panel2 must move first, because Panel1's place is computed from
  // it.
  int hintTop;
  Panel1->SetVisible(layout == 2);
  Panel2->SetVisible(layout == 2);
  Panel3->SetVisible(layout == 1);
  switch (layout) {
    case 1: hintTop = Panel3->Top() + Panel3->Height() + 14; break;
    case 2:
      Panel2->SetTop(Panel3->Top());
      Panel1->SetTop(Panel2->Top() + Panel2->Height() + 5);
      hintTop = Panel1->Top() + Panel1->Height() + 16;
      break;
    case 3: hintTop = Panel3->Top() + 14; break;
    default: hintTop = XPTreeView1->Top() + XPTreeView1->Height() + 14; break;
  }
  Label1->SetBounds(8, hintTop, 200, 14);
  Button1->SetBounds(406, hintTop - 4, 75, 25);
  Button2->SetBounds(487, hintTop - 4, 75, 25);
  SetHeight(Button1->Top() + Button1->Height() + 40);
  // Comes last because it fills the tree and the list, which must both exist by then.
  FillTree(blockId);
}

void TSelStockDlg::FillTree(int blockId) {
  instrument = kNoInstrument;
  ListBox1->Items()->Clear();
  FillBlockTree(XPTreeView1);
  TTreeNode* chosen = nullptr;
  // A negative id skips the search. The walk doesn't stop at a match, so if several nodes carry
  // the id the last one is selected.
  if (blockId >= 0)
    Walk(XPTreeView1->Items()->GetFirstNode(), [&](TTreeNode* n) {
      if (n->Data && static_cast<const BLOCKINFO*>(n->Data)->blockId == blockId) chosen = n;
    });
  XPTreeView1->SetSelected(chosen);
  // Called directly so that the list is right even if setting the selection raises no change
  // event. A second run gives the same result.
  XPTreeView1Change();
}

const BLOCKINFO* TSelStockDlg::NodeBlock() {
  TTreeNode* node = XPTreeView1->Selected();
  return node ? static_cast<const BLOCKINFO*>(node->Data) : nullptr;
}

void TSelStockDlg::XPTreeView1Change() {
  ListBox1->Items()->Clear();
  const BLOCKINFO* b = NodeBlock();
  if (!b || !b->members) return;
  for (int i = 0; i < b->memberCount; ++i) {
    // One item per member, so that positions map to members; a member gone from its name table
    // shows dashes.
    const STKINFO* s = GetStkInfo(MemberStk(b->members[i]));
    // The length is bounded by the field size because a name that fills the field may have no
    // terminator.
    ListBox1->Items()->Add(s ? AnsiString(s->name, static_cast<int>(strnlen(s->name, sizeof s->name))) : AnsiString("---"));
  }
  if (b->memberCount > 0) {
    ListBox1->SetItemIndex(0);
    instrument = MemberStk(b->members[0]);
  }
}

void TSelStockDlg::ListBox1Click() {
  const BLOCKINFO* b = NodeBlock();
  const int i = ListBox1->ItemIndex();
  // The index is -1 when no row is selected, hence the lower bound as well as the upper one.
  if (b && b->members && i >= 0 && i < b->memberCount) instrument = MemberStk(b->members[i]);
}

// Does nothing when no block is selected or the shown one already holds stk. Otherwise the first
// holder in display order is selected, and the refill sets instrument to that block's first
// member, not to stk; a caller that wants stk itself must assign it after this call.
void TSelStockDlg::SelectInstrument(STKPTR stk) {
  const BLOCKINFO* shown = NodeBlock();
  if (!shown || Holds(shown, stk)) return;
  TTreeNode* found = nullptr;
  Walk(XPTreeView1->Items()->GetFirstNode(), [&](TTreeNode* n) {
    if (!found && Holds(static_cast<const BLOCKINFO*>(n->Data), stk)) found = n;
  });
  if (!found) return;
  XPTreeView1->FullCollapse();
  XPTreeView1->SetSelected(found);
  XPTreeView1Change();
}

// OK closes the dialog with no instrument picked too; instrument then still holds the 255, 255,
// 0xFFFF marker.
void TSelStockDlg::Button1Click(TObject*) { SetModalResult(mrOk); }

// In layouts that hide the panel the default button stays checked, so the answer there is 3.
int TSelStockDlg::DataItem() const {
  if (RadioButton8->Checked()) return 0;
  if (RadioButton9->Checked()) return 1;
  if (RadioButton10->Checked()) return 2;
  return 3;
}

int TSelStockDlg::ArbitrageKind() const {
  if (RadioButton3->Checked()) return 1;
  if (XPRadioButton1->Checked()) return 2;
  return 0;
}

bool RunInstrumentPicker(TSelStockDlg& picker) {
  // One picker at a time: a nested call returns false without showing its dialog or touching the
  // active pointer.
  if (ActiveInstrumentPicker) return false;
  ActiveInstrumentPicker = &picker;
  int result;
  {
    ModalDialogScope modal;
    result = picker.ShowModal();
  }
  // Cleared before returning, since the caller may destroy the picker right afterwards.
  ActiveInstrumentPicker = nullptr;
  return result == mrOk;
}
