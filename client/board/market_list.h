// The market list "市场选择" (TMarketSelectDlg), which returns the market the user picks, and the
// builder of the block-tree menus (CBlockTreeMgr), which turns the user market tree into a
// cascade of menu items. GUI thread only.
#pragma once

#include <cstdint>

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_view.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

class CUserMarketBaseNode;

// The texts of a market's kind byte and of its state.
const char* MarketKindText(int kind);
const char* MarketStateText(int state);

class TMarketSelectDlg : public TForm {
 public:
  explicit TMarketSelectDlg(TComponent* owner);
  // One row per loaded market in index order: number, name, kind, state.
  void FormCreate(TObject*);
  void XPButton1Click(TObject*);
  void XPButton2Click(TObject*);

  TXPListView* XPListView1;
  TXPButton *XPButton1, *XPButton2;
  // The chosen market's index; 0 until one is chosen.
  uint8_t Result = 0;
};

class CBlockTreeMgr {
 public:
  virtual ~CBlockTreeMgr() = default;
  static CBlockTreeMgr* Instance();
  static void Release();

  // The whole tree under the parent item; every item takes the template's click handler and
  // its node as Tag.
  void BuildMenu(TMenuItem* parent, TMenuItem* templ);
  void AddNode(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ);
  void AddBranch(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ);
  void AddGroup(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ);
  void AddInstrument(CUserMarketBaseNode* node, TMenuItem* parent, TMenuItem* templ);

 private:
  CBlockTreeMgr() = default;
};
