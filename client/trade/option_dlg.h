// The trading-parameters dialog "交易参数设置": the trading parameters, the per-variety defaults
// and automatic stops of the contract table, and the short codes, on eight tabs. Per-variety,
// short-code and layout changes are written at once, everything else on "确定". GUI thread only.
#pragma once

#include <array>
#include <string>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_up_down.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// What the dialog needs of its opener, the trading panel, and of the main window. The defaults
// do nothing until those fill them in.
class TOptionDlgHost {
 public:
  virtual ~TOptionDlgHost() = default;
  // Told when the modal run starts and ends; the program-wide modal flags are set by then.
  virtual void SetModalFlags(bool shown) { (void)shown; }
  // After "确定": the panel takes the layout and the default price for its order entry.
  virtual void ApplyLayout(int left, int layout1, int layout2) { (void)left, (void)layout1, (void)layout2; }
  virtual void ApplyDefaultPrice(int defaultPrice) { (void)defaultPrice; }
};

// The help page's address: ..\cfg\usersetting.ini [Trade] OptionHelpUrl; "" when none is set.
std::string OptionHelpAddress();

class TOptionDlg : public TForm {
 public:
  // Pages (the tab index while the hedge tab is shown).
  enum { kPageInterface, kPageQuick, kPageStops, kPageAutoStop, kPageDefVol, kPageCloseVol,
         kPageHedge, kPageShortCodes };

  explicit TOptionDlg(TComponent* owner);
  ~TOptionDlg() override;

  // The page the selected tab shows.
  int Page();
  // What the opener sets before the modal run: the quick-order-mode controls (mode 2 only), the
  // hidden focus-order edit, and the layout controls, all without writing anything.
  void ShowQuickOrderControls(bool show);
  void ShowFocusOrderEdit(bool show);
  void PreselectLayout(int left, int layout1, int layout2);

  // Tabs, buttons and the help link.
  TXPTabControl* XPTabControl1;
  TXPButton* OkButton;      // "确定"
  TXPButton* CancelButton;  // "取消"
  TXPButton* ResetButton;   // "全部复位"
  TLabel* HelpPrompt;       // "修改参数前，请先"
  TLabel* HelpLink;         // "查看帮助"
  TPanel* Pages[5];         // 0; 1 and 2; 3; 4 to 7; the hidden key page

  // Page 0.
  TXPCheckBox* KeyboardEntry;  // "键盘下单"
  TLabel* AutopendingLabel;
  TXPComboBox* Autopending;
  TXPComboBox* DefaultPrice;
  TXPCheckBox* FloatAutoHide;
  TXPCheckBox* QuickDealBar;
  TXPCheckBox* AutoAdjustCheck;
  TXPEdit* AutoAdjustEdit;
  TXPUpDown* AutoAdjustSpin;
  TXPCheckBox* SyncContract;
  TXPCheckBox* DirectCancel;
  TXPCheckBox* ClickToClose;
  TXPCheckBox* ResetUI;
  TXPCheckBox* ResetToOpen;
  TXPRadioButton* LayoutUpDown;     // "使用上下交易窗口", Left 0
  TXPRadioButton* LayoutSideBySide; // "使用左右交易窗口", Left 1
  TXPComboBox* Layout1;
  TXPComboBox* Layout2;
  TXPCheckBox* ExpressOrder;
  TXPCheckBox* PlayDealSound;
  TXPEdit* DealSound;
  TXPButton* PlayButton;
  TXPButton* BrowseButton;
  TXPCheckBox* AutoLockCheck;
  TXPEdit* AutoLockEdit;
  TXPUpDown* AutoLockSpin;
  TXPCheckBox* FloatUI;  // hidden
  TTrackBar* Alpha;      // hidden
  TXPCheckBox* FastClose;
  TXPCheckBox* ResetToNow;
  TXPCheckBox* UseLastClose;
  TXPCheckBox* ManualOffsetCheck;
  TXPEdit* ManualOffsetEdit;
  TXPUpDown* ManualOffsetSpin;
  TXPEdit* FocusOrderEdit;
  TXPUpDown* FocusOrderSpin;
  TXPCheckBox* AutoCancel;       // quick-order mode
  TLabel* OrderColorLabel;
  TXPComboBox* OrderColor;
  TXPCheckBox* RefreshPrice;

  // Pages 1 and 2.
  TXPCheckBox* PriceOffsetCheck;
  TXPEdit* PriceOffsetEdit;
  TXPUpDown* PriceOffsetSpin;
  TXPCheckBox* TimeOutCheck[2];  // cancel; cancel and send again
  TXPEdit* TimeOutEdit[2];
  TXPUpDown* TimeOutSpin[2];
  TXPEdit* TriggerEdit[2];  // stop-loss, take-profit
  TXPUpDown* TriggerSpin[2];
  TXPComboBox* TriggerMethod[2];
  TXPComboBox* StopPrice[2];
  TXPCheckBox* StopOffsetCheck[2];  // buy, sell
  TXPEdit* StopOffsetEdit[2];
  TXPUpDown* StopOffsetSpin[2];
  TXPCheckBox* StopTimeOutCheck[2];
  TXPEdit* StopTimeOutEdit[2];
  TXPUpDown* StopTimeOutSpin[2];
  TXPComboBox* StopExpired;
  TXPCheckBox* ActionOnLimit;   // hidden
  TXPCheckBox* ActionOnLimitS;  // hidden

  // Page 3.
  TLabel* AutoStopVariety;
  TLabel* AutoStopSide;
  TXPEdit* AutoStopEdit[3];  // stop-loss, take-profit, trailing
  TXPUpDown* AutoStopSpin[3];
  TXPListBox* AutoStopList;
  TXPButton* AutoStopModify;

  // Pages 4 to 7.
  TXPListBox* SharedList;
  TLabel* DefaultLabel;  // "默认手数:" or "投保标记:"
  TXPEdit* DefaultEdit;
  TXPUpDown* DefaultSpin;
  TXPComboBox* HedgeChoice;
  TXPButton* DefaultModify;
  TLabel* ShortKeyLabel;
  TLabel* ShortCodeLabel;
  TXPEdit* ShortKeyEdit;   // "快捷健:"
  TXPEdit* ShortCodeEdit;  // "代表:"
  TXPButton* ShortAdd;     // "添加" / "修改"
  TXPButton* ShortDelete;

  // The hidden page: the fifteen quick-order keys by slot.
  std::array<TXPEdit*, 15> KeyEdits{};

  // Handlers.
  void TabChange();
  void OkClick();
  void ModifyAutoStop(bool quiet);
  void ModifyDefault();
  void ResetAll();
  void AddShortCode();
  void DeleteShortCode();
  void OpenHelp();
  void PlayClick();
  void BrowseClick();

 private:
  struct SpinEdit {
    TXPCheckBox* check;
    TXPEdit* edit;
    TXPUpDown* spin;
    int offValue;
  };

  void BuildInterfacePage(TPanel* p);
  void BuildQuickAndStopPage(TPanel* p);
  void BuildAutoStopPage(TPanel* p);
  void BuildSharedPage(TPanel* p);
  void BuildKeyPage(TPanel* p);
  void LoadValues();
  void FillAutoStopList();
  void FillSharedList(int page);
  AnsiString AutoStopRowText(int index);
  void DrawAutoStopRow(int index, TRect rect, TOwnerDrawState state);
  void DrawSharedRow(int index, TRect rect, TOwnerDrawState state);
  void SelectAutoStopRow();
  void SelectSharedRow();
  void ApplyFloatUI();
  void ApplyStopOffsetRule();
  void ApplyPair(const SpinEdit& pair, bool resetWhenOff = true);
  void LayoutChanged(int which);
  void KeyPressed(int slot, char& key);
  void UpdateShortAddCaption();
  int ReadSpin(TXPUpDown* spin);

  std::array<SpinEdit, 11> pairs_{};
  bool onlySpeculation_ = false;
  bool loading_ = true;
  int layoutBefore_[2] = {0, 1};
  int orderEntryMode_ = 0;
};

// The trading panel's settings command: the dialog with the opener's settings for the order-entry
// mode, run modally under the main window's modal flags; after "确定" the layout and the default price
// go to the panel; event 3004 after it closes either way. The result is the modal result.
int RunTradeOptionDialog(TComponent* owner, TOptionDlgHost& host);
