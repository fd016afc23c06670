// The instrument picker "选择商品": a tree of markets and blocks, the selected block's
// instruments beside it, and by layout the axis of an overlay (1) or the data item and kind of
// an arbitrage chart (2). While it is shown the keyboard wizard can pick for it. GUI thread only.
#pragma once

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_tree_view.h"
#include "client/market/blocks.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TSelStockDlg : public TForm {
 public:
  TSelStockDlg(TComponent* owner, int blockId, int layout);

  // The tree again, the block with that id selected (none for -1), the instrument cleared.
  void FillTree(int blockId);
  // Brings a block that holds the instrument into view, unless the shown one does.
  void SelectInstrument(STKPTR stk);
  void Button1Click(TObject*);
  void XPTreeView1Change();
  void ListBox1Click();

  // Layout 1: the relative axis chosen. Layout 2: the data item (0 open, 1 high, 2 low,
  // 3 close) and the kind (1 spread, 2 spread and ratio, 0 ratio).
  bool RelativeAxis() const { return RadioButton2->Checked(); }
  int DataItem() const;
  int ArbitrageKind() const;

  STKPTR instrument = STKPTR(255, 255, 0xFFFF);
  int layout;

  TXPTreeView* XPTreeView1;
  TXPListBox* ListBox1;
  TPanel *Panel1, *Panel2, *Panel3;
  TRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
  TRadioButton *RadioButton7, *RadioButton8, *RadioButton9, *RadioButton10;
  TXPRadioButton* XPRadioButton1;
  TLabel* Label1;  // the hint
  TXPButton *Button1, *Button2;

 private:
  const BLOCKINFO* NodeBlock();
};

// The picker being shown, null otherwise: the keyboard wizard's instrument goes to it.
extern TSelStockDlg* ActiveInstrumentPicker;
// Shows the picker modally as the active one; true when it closed by OK. Nothing (false) when
// another picker is shown already.
bool RunInstrumentPicker(TSelStockDlg& picker);
