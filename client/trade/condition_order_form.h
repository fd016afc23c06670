// The condition-order editor "条件单设置": contract, side, offset, one trigger, the order's price
// and volume and, in the advanced view, validity, cancel-after with re-sending and the stops to
// attach to the opened position. OK checks everything, then appends the order or writes it over
// the one being changed, found again by its id. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_up_down.h"
#include "client/trade/condition_orders.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TSetConditionOrderDlg : public TForm {
 public:
  explicit TSetConditionOrderDlg(TComponent* owner);
  ~TSetConditionOrderDlg() override;

  // A new order: side above 0 sells; offset 0 or less opens, 2 closes, anything else closes
  // today; the price text is a number or one of the four price words.
  void InitNew(const CContractInfo* row, int side, int offset, const char* priceText, int volume);
  // The order with that id into the boxes; false (nothing loaded) when it is gone.
  bool LoadOrder(const CContractInfo& row, uint32_t orderId);

  void XPButton1Click(TObject* Sender);  // OK
  void XPButton3Click(TObject* Sender);  // "高级" / "简化"
  void XPRadioButton6Click(TObject* Sender);  // every trigger button
  void XPRadioButton3Click(TObject* Sender);  // every offset button
  void XPCheckBox8Click(TObject* Sender);
  void XPUpDownP3ChangingEx(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction);
  void Label46Click(TObject* Sender);
  void UpdateSummary();
  void WndProc(TMessage& Message) override;

  // The chosen contract row (a copy: the table may be rebuilt while the dialog runs), and the id
  // of the order being changed, 0 for a new one.
  std::optional<CContractInfo> contract;
  uint32_t editedOrder = 0;

  TLabel* LabelContract;  // "商品:"
  TXPComboBox* XPComboBox4;
  TLabel* Label2;  // the summary of the simple view
  TPanel* PanelTrigger;
  TXPRadioButton* XPRadioButton6;  // price condition
  TXPComboBox* XPComboBox1;        // price source
  TLabel* LabelRepeat;             // "连续"
  TXPEdit* XPEdit2;
  TXPUpDown* XPUpDown2;
  TLabel* LabelRepeatUnit;  // "笔"
  TXPComboBox* XPComboBox2;  // ">=", "<="
  TXPPriceEdit* XPPriceEdit2;
  TXPUpDown* XPUpDownP2;
  TXPRadioButton* XPRadioButton7;  // "交易所开盘时"
  TXPRadioButton* XPRadioButton8;  // "时间到达"
  TDateTimePicker* DateTimePicker1;
  TLabel* LabelLocalTime;          // "时（本机时间）"
  TXPRadioButton* XPRadioButton9;  // "预埋，手动发出"
  TPanel* PanelSide;
  TLabel* LabelSide;  // "买卖"
  TXPRadioButton* XPRadioButton1;  // "买入"
  TXPRadioButton* XPRadioButton2;  // "卖出"
  TPanel* PanelOffset;
  TLabel* LabelOffset;  // "订转" or "开平"
  TXPRadioButton* XPRadioButton3;   // opens
  TXPRadioButton* XPRadioButton4;   // closes today
  TXPRadioButton* XPRadioButton5;   // closes
  TXPRadioButton* XPRadioButton10;  // "转今优先"
  TPanel* Panel3;
  TLabel* LabelPrice;  // "价格:"
  TXPPriceEdit* XPPriceEdit1;
  TXPUpDown* XPUpDownP1;
  TLabel* LabelVolume;  // "数量:"
  TXPEdit* XPEdit3;
  TXPUpDown* XPUpDown3;
  TLabel* LabelValidity;  // "有效:"
  TXPComboBox* XPComboBox3;  // "永久", "当日"
  TXPCheckBox* XPCheckBox8;  // "如果"
  TXPEdit* XPEdit14;
  TXPUpDown* XPUpDown14;
  TLabel* LabelCancel;  // "秒内未成交则撤单"
  TXPCheckBox* XPCheckBox3;  // "并重新下单"
  TLabel* LabelStop;  // "止损:"
  TXPPriceEdit* XPPriceEdit3;
  TXPUpDown* XPUpDownP3;
  TLabel* LabelTrail;  // "浮动:"
  TXPPriceEdit* XPPriceEdit4;
  TXPUpDown* XPUpDownP4;
  TLabel* LabelTake;  // "止盈:"
  TXPPriceEdit* XPPriceEdit5;
  TXPUpDown* XPUpDownP5;
  TXPListBox* XPListBox1;  // the price words under the price box
  TPanel* PanelVolumePicker1;
  TXPButton* VolumeButtons[9];
  TLabel* LabelNote;  // "说明: ..."
  TXPButton* XPButton3;
  TLabel* Label46;  // "查看帮助"
  TXPButton* XPButton1;  // "确定"
  TXPButton* XPButton2;  // "取消"

 private:
  void ApplyOffsetWords();
  void LayOut();
  void ShowCancelAfter();
  void PriceChanged();
  void PriceExit();
  void VolumeChanged();
  void VolumeExit();
  void ContractDropDown();
  void ContractChanged();
  void PickPrice();
  void HideDropDowns();
  void Step(TXPPriceEdit* edit, bool up);
  void SetTriggerPrice(double v);
  int Decimals() const;
  // A warning box on the dialog, then the focus on the faulty box; always false.
  bool Refuse(const char* text, TWinControl* focus);

  bool atOpenAllowed_ = true;  // read once by the constructor
  bool loading_ = false;       // boxes filled by code: no change handler runs
  bool keepContractList_ = false;
  int advancedTag_ = 0;
};

// The page's "修改": the condition-order right, then the order (found by id, its contract row
// by its instrument) loaded into the editor and held paused while the editor runs modally with
// the modal flags; afterwards its former state flags go back onto the record found again by id.
// True when OK stored the change: the caller saves DEALLIST.SET and refills its page.
bool EditConditionOrder(TComponent* owner, uint32_t orderId);
// The order entry's "条件单": the right, then a new order preset from the entry and run modally.
// True when OK appended it: the caller saves DEALLIST.SET and shows the page.
bool NewConditionOrder(TComponent* owner, const CContractInfo& row, int side, int offset, const char* priceText,
                       int volume);
