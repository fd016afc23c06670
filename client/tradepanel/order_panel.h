// The standard order panel of the trading page: contract, offset, hedge, price type, price,
// quantity and the buy and sell buttons with the price each would send; the price and volume
// lines it keeps up to date; and the order entry's contract taken from the other views.
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "client/market/market_types.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPUpDown;
class TUpDown;
struct CContractInfo;
struct REALDATA;

class TStdOrderPanel {
 public:
  explicit TStdOrderPanel(TWinControl* parent);

  TPanel* Panel1012 = nullptr;
  TXPComboBox* ComboBox1001 = nullptr;   // contract
  TXPComboBox* ComboBox1002 = nullptr;   // offset
  TXPComboBox* ComboBoxHedge2 = nullptr;  // Tag 1: just set from a chosen list row
  TXPComboBox* ComboBoxHedge3 = nullptr;  // "定金", "仓单" (RADIZ wording, in place of the hedge box)
  TXPComboBox* ComboBox1005 = nullptr;   // limit or market
  TXPEdit* XPEdit1002 = nullptr;         // price or price word
  TXPUpDown* XPUpDown1003 = nullptr;
  TXPListBox* XPListBox1012 = nullptr;   // price-word pick list
  TXPEdit* XPEdit1001 = nullptr;         // quantity
  TUpDown* UpDown1001 = nullptr;
  TPanel* Panel22 = nullptr;             // quick quantity pad
  TXPButton* XPButton1032 = nullptr;     // 买入
  TXPButton* XPButton1033 = nullptr;     // 卖出
  TXPButton* XPButton1026 = nullptr;     // 查可开数量
  TXPButton* XPButton1002 = nullptr;     // 复  位
  TXPCheckBox* XPCheckBox2 = nullptr;    // 自动
  TXPButton* XPButton128 = nullptr;      // 条件单
  TLabel* Label1005 = nullptr;           // volumes, warnings
  int ContractBoxTag = 0;                // 0 codes typed, 1 groups dropped down, 2 a group's codes

  // The offset entries of the trade system put into the offset box, the open word selected.
  void FillOffsets();

  // Handlers.
  void ContractChange();
  void ComboBox1001Exit(bool byUser);
  void ContractDropDown();
  void OffsetChange();
  void PriceKindChange();
  void PriceChange();
  void PriceExit();
  void StepPrice(int delta);
  void QuantityChange();
  void PickPriceWord(int row);
  void QueryOpenable(bool byUser);
  void Reset();
  void OrderButtonClick(bool buy);
  void AfterManualOrder();
  void AutoOffsetOrder(bool buy);
  void HedgeChange();
  void HedgeChange3();
  // The offset box back on the open word with the buttons and the default volume.
  void ResetOffsetToOpen();
  // A double-click on a chart's price: the one enabled order button of a closing offset pressed.
  void OrderFromChart();
  void PanelClick();

  void UpdateOrderButtons();
  void SetDefaultOrderVolume(int reason);
  // The price edit and the buttons' price lines for the order instrument (quote: null looks
  // it up).
  void RefreshPrice(const REALDATA* quote);
  // The closable volumes of the contract in the line, for a closing offset.
  void ShowVolumes();
  void SetLine(const std::string& text, uint32_t color);
  void ShowExpressWarning();

  // Programmatic writes that do not run the user-edit logic.
  void SetPriceText(const char* text);
  void SetQuantity(int volume);
  void SetContractText(const char* code);
  void SetQuantityText(const char* text);
  void SetMarket(bool market);

  bool Market() const;
  std::string ContractText() const;
  std::string OffsetText() const;
  CContractInfo* Contract() const;  // the contract of the box, null when none
  char HedgeChar() const;

 private:
  void DrawOrderButton(TXPButton* button, HDC dc, TRect rect);
  void DrawOffsetItem(int index, TRect rect, TOwnerDrawState state);
  void SelectOpen();
  bool writing_ = false;
  int pricesHeld_ = 0;  // an order of the buttons is being confirmed or sent
};

// The width the standard panel takes at the left of the trading page.
constexpr int kStdOrderPanelWidth = 236;

// The active chart shows the entered contract; a quote board selects its row.

// The panel of the trading page, made by InstallOrderEntry; null until then.
TStdOrderPanel* GetStdOrderPanel();
// Builds the standard panel at the left of the trading page below its heading.
void InstallOrderEntry(TWinControl* tradingPage);
void RemoveOrderEntry();
// The account's options read and the entry reset after the account load.
void ResetOrderEntryAfterLogin();

// The main form's entry points.
int OrderEntryLayout();
const char* OrderEntryPriceText();
void RefreshOrderEntryPrice(STKPTR stk, const REALDATA* quote);
bool SetOrderContract(STKPTR stk, bool announce);
bool SetOrderContractAndPrice(STKPTR stk, double price);
void OrderFromChart();

// The active chart takes the contract and shows it; a quote board selects its row.
void FollowContractInActivePane(const STKPTR& stk);
// A fill makes the openable volumes and funds shown out of date: the keyboard layout's "可 开: "
// line and funds edit, the quick layout's two account lines back to empty.
void ResetMaxVolumeTexts();
// The box's drop-down list made as wide as its widest item (and its margins and scroll bar),
// never narrower than the box: a contract's name is never cut in the list.
void FitDropDownToItems(TComboBox* box);
// The standard layout's closeable-volume line after the positions' frozen volumes changed.
void ShowOrderEntryVolumes();
// The default quantity of the layout in use (reasons: 1 offset, 2 contract, hedge or layout,
// 3 a position row chosen, 4 an order row chosen).
void SetDefaultOrderVolumeOfEntry(int reason);
// The quick layout's share of a contract handed over (null: none) and its two volume lines
// emptied; set by the quick layout.
extern std::function<void(const CContractInfo* contract)> PutIntoQuickLayout;
extern std::function<void()> ClearQuickVolumeLines;
// The quick layout's price for the entry's instrument (null quote: no instrument).
extern std::function<void(const REALDATA* quote)> RefreshQuickLayoutPrice;

// The hedge boxes of both layouts for a contract: "套利" offered for the index contracts only
// (removed otherwise, the first entry selected), then the contract's default hedge selected.
void FitHedgeBoxes(const CContractInfo* contract);
// The offset box's text colour of an item (0x00BBGGRR).
uint32_t OffsetItemColor(int index);

// The volume of the first position of the code and hedge (and direction when matched) whose
// date kind fits, less its frozen volume; -1 when there is none.
int PositionCloseableVolume(const char* code, char direction, char hedge, int dateKind, bool matchDirection);
// The last quantity typed into a quantity edit.
extern int LastTypedVolume;

// The key rules of the main form reach the standard layout and the quick-deal bar through these.
enum class TradeControl : int;
// The control of a name, null when it is not built.
TWinControl* OrderEntryControl(TradeControl c);
// The named control of the standard layout or the bar that holds the focus window, or kNone.
TradeControl FocusedOrderEntryControl(HWND focus);
// A price-kind box changed, an order button pressed, a price spinner stepped (value +1 or -1).
void OrderEntryComboChange(TradeControl combo);
void OrderEntryUpdateButtons();
void OrderEntryButtonClick(TradeControl button);
void OrderEntryStepPrice(TradeControl spinner, int value);
