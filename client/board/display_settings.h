// TQuoteOptionDlg "参数设置": the display settings on four pages (界面, 报价窗口, 走势图和K线图,
// 状态栏和工具栏). Every control is read from the settings store when the dialog loads and
// written back by OK after validation; the board's zoom and selected-row controls and the
// chart's bid/ask zoom store their value at once, so Cancel keeps those. The chart page lives
// in chart_settings_page.cpp. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_check_list_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/display_prefs.h"
#include "client/market/market_types.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

constexpr int kDetailGroupCount = 9;

// The name of a chart data item in a detail group; null for an id without one.
const char* DetailItemName(int id, int group);
// The ids the item list offers, in order, ended by 0.
extern const uint8_t DetailOfferedIds[];
// The period box's DefCycle codes by item index.
extern const int DefCycleCodes[12];

class TQuoteOptionDlg : public TForm {
 public:
  explicit TQuoteOptionDlg(TComponent* owner);

  void SelectPage(int page);
  void SetPageListVisible(bool visible, uint16_t viewType);
  bool IsPageListVisible() const { return XPListBox1->Visible(); }
  void LoadSettings(bool defaultsOnly);

  void LoadInterfacePage(bool defaultsOnly);
  void LoadBoardPage(bool defaultsOnly);
  void LoadChartPage(bool pageListVisible, bool defaultsOnly);
  void LoadStatusBarPage(bool defaultsOnly);
  void LoadStatusBarStock(int row, const char* def, bool defaultsOnly);
  bool ShowStatusBarStock(int row, const STKINFO* record);
  void SaveStatusBarStock(int row);

  // 确定: validates and writes every page in order; a failure leaves the dialog open with
  // nothing written.
  void XPButton1Click(TObject*);
  void XPButton5Click(TObject*);  // 恢复为初始值
  void XPButton6Click(TObject*);  // 颜色和字体
  void XPListBox1Click(TObject*);
  void XPComboBox4Change(TObject*);
  void XPEditF3Change(TObject*);
  void XPCheckBoxF13Click(TObject*);
  void StatusBarStockSelectClick(int row);
  void StatusBarStockNameChange(int row);

  // The chart page.
  void XPTabControl1Change(TObject*);
  void XPTabControl1Changing(TObject*, bool& allow);
  void XPButton3Click(TObject*);  // 上移
  void XPButton4Click(TObject*);  // 下移
  void XPEditF4Change(TObject*);
  // Step 1 of OK; false after a validation failure (its box shown, nothing written).
  bool SaveChartPage();

  STKPTR DialogInstrument = STKPTR(255, 255, 0xFFFF);
  BYTE DetailGroupItems[kDetailGroupCount][kDetailItemListSize] = {};

  struct StatusBarStockRow {
    TXPEdit* name;
    TXPEdit* stock;
    TXPComboBox* kind;
    TXPButton* select;
    bool hasRecord;
    STKPTR record;
  };
  StatusBarStockRow StatusBarStockRows[3] = {};

  TXPListBox* XPListBox1;
  TPanel *Panel1, *Panel2, *Panel3, *Panel4;
  TXPButton *XPButton1, *XPButton2, *XPButton5, *XPButton6;
  // 界面
  TXPComboBox *XPComboBox4, *XPComboBox5;
  // 报价窗口
  TXPComboBox* XPComboBox2;
  TXPEdit* XPEditF3;
  TXPUpDown* XPUpDownF2;
  TXPCheckBox *XPCheckBoxF13, *XPCheckBoxF14, *XPCheckBoxHighLightLimit;
  // 走势图和K线图
  TGroupBox *GroupBox1, *GroupBox2;
  TXPCheckBox *XPCheckBox1, *XPCheckBox6, *XPCheckBox4, *XPCheckBox8, *XPCheckBox9;
  TLabel *LabelMain, *LabelSub, *LabelCycle;
  TXPEdit *XPEdit1, *XPEdit2;
  TXPComboBox *XPComboBox1, *XPComboBox3, *XPComboBox6;
  TXPCheckBox *XPCheckBox5, *XPCheckBox11, *XPCheckBox12, *XPCheckBox13;
  TXPCheckBox *XPCheckBox3, *XPCheckBox7, *XPCheckBox10, *XPCheckBox14;
  TXPEdit* XPEditF4;
  TXPUpDown* XPUpDownF1;
  TXPTabControl* XPTabControl1;
  TXPCheckListBox* XPCheckListBox1;
  TXPButton *XPButton3, *XPButton4;

 private:
  void BuildChartPage();
  // The checked ids of the item list in list order, zero-filled.
  void CollectCheckedItems(BYTE list[kDetailItemListSize]);
  // True while a load sets the controls: the apply-at-once handlers run once at its end.
  bool loading_ = false;
  int page_ = 0;
};

// How the dialog starts the configuration tool (program, argument list); tests replace it.
extern std::function<bool(const char* program, const std::string& arguments)> StartConfigTool;

// The main form's display settings command: page 0 with the page list; true after OK.
bool RunMainOptionsDialog();
// A view's "属性(&O)": the dialog for the view's instrument opened on page, its page list hidden
// for the view's type, between the modal flags; on OK the main window has every pane reload its
// display settings. True after OK.
bool RunViewOptionsDialog(TComponent* owner, STKPTR stk, int page, uint16_t viewType);
