/*
 * Builds the trading options dialog in code, fills it from the trading parameters and the contract
 * table, and stores what the user changes. The constructor creates all pages, loads the values and
 * then clears loading_, which keeps several handlers quiet until that point. Tabs share panels,
 * and Page() turns the current tab into a page number because one tab may be missing. Most
 * settings reach the shared parameters in OkClick, but variety rows, short codes and layout
 * choices are stored at once, so Cancel does not take them back. RunTradeOptionDialog shows the
 * form and passes accepted layout and price choices to the host.
 */
#include "client/trade/option_dlg.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/modal_flags.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trade_account.h"
#include "client/trade/trading_params.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/sound.h"

namespace {

constexpr char kUserSettings[] = "..\\cfg\\usersetting.ini";
constexpr TColor kStopRowColour = 0xFFDAB9;

// Passes parent as the component's owner as well as its window parent, so the control is freed
// with it and nothing here deletes controls.
template <class T>
T* Place(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

// Sets the position but no size: the label takes its width from its caption, and callers read that
// width to place what follows on the same line.
TLabel* NewLabel(TWinControl* parent, int left, int top, const char* text) {
  TLabel* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(text);
  return l;
}

TXPCheckBox* Check(TWinControl* parent, int left, int top, int width, const char* caption) {
  TXPCheckBox* c = Place<TXPCheckBox>(parent, left, top, width, 17);
  c->SetCaption(caption);
  return c;
}

// The drop-down-list style allows no free text, so a choice is fully described by its index. Those
// indexes are the values kept in the parameters, and reordering items would change the meaning of
// stored settings.
TXPComboBox* Choices(TWinControl* parent, int left, int top, int width,
                     std::initializer_list<const char*> items) {
  TXPComboBox* c = Place<TXPComboBox>(parent, left, top, width, 20);
  c->SetStyle(csDropDownList);
  for (const char* s : items) c->Items()->Add(s);
  return c;
}

// A number-only edit with its spin button: the button takes its width from the edit's right.
TXPEdit* Spin(TWinControl* parent, int left, int top, int width, int min, int max, TXPUpDown** spin) {
  TXPEdit* e = Place<TXPEdit>(parent, left, top, width, 20);
  e->SetNumbersOnly(true);
  TXPUpDown* u = new TXPUpDown(parent);
  u->SetParent(parent);
  u->SetWidth(15);
  // ReadSpin parses the edit with atoi, which stops at a separator: "1,000" would be read as 1.
  u->SetThousands(false);
  u->SetMin(min);
  u->SetMax(max);
  u->SetAssociate(e);
  *spin = u;
  return e;
}

// Used on stored values before they become combo box indexes: Clamp(7, 0, 2) gives 2, so an
// out-of-range setting still selects an item.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// List boxes can attach an object pointer to each row; these two casts keep a plain number there
// instead. Such a pointer must not be dereferenced or freed.
TObject* AsObject(intptr_t v) { return reinterpret_cast<TObject*>(v); }
intptr_t FromObject(TObject* o) { return reinterpret_cast<intptr_t>(o); }

std::string Variety(const CContractInfo& row) { return GetContractVariety(row); }

// Writes one key to the investor's Consign.ini. When there is no such file name the write is
// skipped without a message, and a change already made in memory lasts for the run.
void WriteKey(const char* section, const std::string& key, const char* value) {
  const std::string f = InvestorFile("Consign.ini");
  if (f.empty()) return;
  WritePrivateProfileStringA(section, key.c_str(), value, f.c_str());
}

void WriteNumber(const char* section, const std::string& key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WriteKey(section, key, text);
}

// Returns a reference, so callers both read and assign through it. Any page other than the two
// volume pages yields the hedge field, so callers have to rule out unrelated pages first.
int32_t& VarietyField(CContractInfo& row, int page) {
  return page == TOptionDlg::kPageDefVol ? row.defVol
         : page == TOptionDlg::kPageCloseVol ? row.defCloseVol
                                              : row.defaultHedge;
}

// The ini section that belongs to the field VarietyField picks for the same page. These spellings
// are part of the stored format.
const char* VarietySection(int page) {
  return page == TOptionDlg::kPageDefVol ? "DefVol"
         : page == TOptionDlg::kPageCloseVol ? "DefCloseVol"
                                              : "DefaultHeage";
}

// Compares with ASCII ranges so that the locale has no say and the bytes of a Chinese character
// are refused.
bool IsKeyChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Empty when the setting is absent. The buffer keeps at most 511 characters of the address.
std::string OptionHelpAddress() {
  char url[512] = {};
  GetPrivateProfileStringA("Trade", "OptionHelpUrl", "", url, sizeof url, kUserSettings);
  return url;
}

// The order matters: the tabs come before the panels sized to them, every control exists before
// LoadValues fills it, and the first TabChange runs by hand because all panels start hidden.
TOptionDlg::TOptionDlg(TComponent* owner) : TForm(owner) {
  SetCaption("交易参数设置");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetBounds(0, 0, 600, 500);
  SetClientWidth(594);
  SetClientHeight(470);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  // Read before the tabs are made, since it decides whether the hedge tab exists and how Page()
  // counts from then on.
  onlySpeculation_ = GetPrivateProfileIntA("Trade", "OnlySpeculation", 0, kUserSettings) != 0;
  orderEntryMode_ = ReadOrderEntryMode();

  XPTabControl1 = Place<TXPTabControl>(this, 8, 8, 578, 418);
  for (const char* t : {"交易界面", "快捷操作", "止损止盈", "自动止损止盈", "默认开仓手数",
                        "默认平仓手数", "默认投保标记", "快捷键"})
    XPTabControl1->Tabs()->Add(t);
  if (onlySpeculation_) XPTabControl1->Tabs()->Delete(kPageHedge);
  // Taken after the tabs have been added, so that the panels fit the space left beside the tab
  // row.
  const TRect area = XPTabControl1->DisplayRect();
  for (TPanel*& p : Pages) {
    p = Place<TPanel>(XPTabControl1, area.left, area.top, area.Width(), area.Height());
    p->SetBevelOuter(bvNone);
    p->SetColor(clWhite);
    p->SetVisible(false);
  }
  BuildInterfacePage(Pages[0]);
  BuildQuickAndStopPage(Pages[1]);
  BuildAutoStopPage(Pages[2]);
  BuildSharedPage(Pages[3]);
  BuildKeyPage(Pages[4]);

  HelpPrompt = NewLabel(this, 12, 442, "修改参数前，请先");
  HelpLink = NewLabel(this, 12 + HelpPrompt->Width(), 442, "查看帮助");
  HelpLink->Font()->SetColor(clBlue);
  HelpLink->Font()->SetStyle(TFontStyles{fsUnderline});
  HelpLink->SetCursor(crHandPoint);
  HelpLink->OnClick = [this](TObject*) { OpenHelp(); };
  ResetButton = Place<TXPButton>(this, 330, 436, 80, 25);
  ResetButton->SetCaption("全部复位");
  ResetButton->OnClick = [this](TObject*) { ResetAll(); };
  OkButton = Place<TXPButton>(this, 420, 436, 80, 25);
  OkButton->SetCaption("确定");
  OkButton->SetDefault(true);
  OkButton->OnClick = [this](TObject*) { OkClick(); };
  CancelButton = Place<TXPButton>(this, 506, 436, 80, 25);
  CancelButton->SetCaption("取消");
  CancelButton->SetCancel(true);
  // Closes the dialog without any handler. Settings that OkClick would copy are dropped, while
  // those written at once stay written.
  CancelButton->SetModalResult(mrCancel);

  XPTabControl1->OnChange = [this](TObject*) { TabChange(); };
  LoadValues();
  FillAutoStopList();
  // The pending-order choice is offered for this trade system alone. OkClick checks the same
  // visibility and leaves the stored value untouched when the box is hidden.
  const bool pendingChoice = GetTradeSystemShortName() == 1;
  AutopendingLabel->SetVisible(pendingChoice);
  Autopending->SetVisible(pendingChoice);
  XPTabControl1->SetTabIndex(0);
  TabChange();
  // From here on a change counts as the user's own: layout choices are written and the one-click
  // warning may appear.
  loading_ = false;
}

TOptionDlg::~TOptionDlg() = default;

// Without the hedge tab, the short-code tab moves from position 6 to 6 - 0 of the shortened row,
// so tabs from kPageHedge on count one higher: tab 6 gives page 7. Code that chooses by page must
// use this and not the tab index.
int TOptionDlg::Page() {
  int tab = XPTabControl1->TabIndex();
  return onlySpeculation_ && tab >= kPageHedge ? tab + 1 : tab;
}

// ---- Building the pages ------------------------------------------------------------------------

void TOptionDlg::BuildInterfacePage(TPanel* p) {
  NewLabel(p, 12, 8, "※ 本页设置只对下单界面有效，对快捷操作及止损止盈无效。")->Font()->SetColor(clRed);
  KeyboardEntry = Check(p, 12, 32, 200, "键盘下单");
  AutopendingLabel = NewLabel(p, 292, 34, "非交易时段下单:");
  // The index is stored as it is: 0 asks whether to turn the order into a pending one, 1 does so
  // unasked, 2 does not.
  Autopending = Choices(p, 392, 30, 160, {"提示是否转为预埋单", "自动转为预埋单", "不转为预埋单"});
  NewLabel(p, 12, 60, "默认下单价格:");
  DefaultPrice = Choices(p, 100, 56, 90, {"对手价", "挂单价"});
  FloatAutoHide = Check(p, 12, 84, 130, "交易窗口自动隐藏");
  NewLabel(p, 142, 86, "(仅在窗口浮动时有效)");
  QuickDealBar = Check(p, 292, 84, 120, "启用下单工具栏");
  NewLabel(p, 412, 86, "(仅在窗口浮动时有效)");
  AutoAdjustCheck = Check(p, 12, 110, 282, "使用“对手价、挂单价、最新价”下单时，调整");
  // The range starts at 1 because 0 is stored for an unticked box; a ticked one can therefore not
  // be mistaken for "off".
  AutoAdjustEdit = Spin(p, 294, 108, 56, 1, 20, &AutoAdjustSpin);
  NewLabel(p, 354, 112, "价位发出委托");
  SyncContract = Check(p, 12, 136, 270, "同步切换行情窗口中的商品");
  DirectCancel = Check(p, 292, 136, 270, "双击未完成的委托直接撤单，无需确认");
  ClickToClose = Check(p, 12, 160, 270, "双击已完成的开仓委托时进入平仓界面");
  ResetUI = Check(p, 292, 160, 270, "发出委托后显示“当日委托”");
  ResetToOpen = Check(p, 12, 184, 290, "发出平仓、平今委托后自动切换回“开仓”状态");
  ExpressOrder = Check(p, 306, 184, 250, "一键下单");
  NewLabel(p, 12, 214, "版面设置:");
  LayoutUpDown = Place<TXPRadioButton>(p, 80, 212, 126, 17);
  LayoutUpDown->SetCaption("使用上下交易窗口");
  LayoutSideBySide = Place<TXPRadioButton>(p, 210, 212, 126, 17);
  LayoutSideBySide->SetCaption("使用左右交易窗口");
  // Both boxes offer the same four panes in the same order, which lets LayoutChanged compare the
  // two indexes to find a pane chosen twice.
  Layout1 = Choices(p, 342, 210, 70, {"持仓", "委托", "成交", "条件单"});
  Layout2 = Choices(p, 420, 210, 70, {"持仓", "委托", "成交", "条件单"});
  PlayDealSound = Check(p, 12, 240, 130, "成交后播放提示音:");
  DealSound = Place<TXPEdit>(p, 144, 238, 270, 20);
  // Leaves room for the terminator in a 260-byte path, the size of the buffer BrowseClick uses.
  DealSound->SetMaxLength(259);
  PlayButton = Place<TXPButton>(p, 418, 238, 24, 20);
  PlayButton->OnDrawCaption = [](TObject*, HDC dc, TRect r) {
    // A small black triangle pointing right.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // LineTo leaves out its end point, so the five columns are 9, 7, 5, 3 and 1 pixels high and
    // close to a point on the right.
    for (int i = 0; i < 5; ++i) {
      MoveToEx(dc, cx - 2 + i, cy - 4 + i, nullptr);
      LineTo(dc, cx - 2 + i, cy + 5 - i);
    }
    // The caller's pen goes back into the device context; the black one is a stock object and
    // needs no deletion.
    SelectObject(dc, pen);
  };
  PlayButton->OnClick = [this](TObject*) { PlayClick(); };
  BrowseButton = Place<TXPButton>(p, 446, 238, 64, 20);
  BrowseButton->SetCaption("浏览...");
  BrowseButton->OnClick = [this](TObject*) { BrowseClick(); };
  AutoLockCheck = Check(p, 12, 266, 34, "如");
  AutoLockEdit = Spin(p, 46, 264, 64, 1, 32767, &AutoLockSpin);
  NewLabel(p, 114, 268, "分钟没有操作则自动锁定");
  AutoCancel = Check(p, 12, 292, 340, "如平仓可用数量不足，自动撤销未成交的平仓委托");
  OrderColorLabel = NewLabel(p, 12, 320, "下单区颜色:");
  OrderColor = Choices(p, 88, 316, 60, {"白", "蓝", "灰"});
  RefreshPrice = Check(p, 292, 318, 200, "价格随行情刷新");

  // Kept in step with their settings, never shown.
  FloatUI = Check(p, 12, 344, 200, "使用浮动的交易窗口");
  Alpha = Place<TTrackBar>(p, 220, 340, 150, 24);
  Alpha->SetRange(0, 90);
  FastClose = Check(p, 12, 344, 340, "双击持仓商品时执行“快捷平仓”（易误操作）");
  ResetToNow = Check(p, 12, 344, 270, "发出委托后将价格切换回“当前价”");
  UseLastClose = Check(p, 12, 344, 270, "开盘前，以昨收作为当前价");
  ManualOffsetCheck = Check(p, 12, 344, 180, "使用“当前价”下单时，调整");
  ManualOffsetEdit = Spin(p, 192, 342, 64, 0, 32767, &ManualOffsetSpin);
  FocusOrderEdit = Spin(p, 300, 342, 50, 0, 32767, &FocusOrderSpin);
  // Hidden controls still take part in LoadValues and OkClick, so their settings pass through the
  // dialog unchanged. The list type is spelled out because pointers to different control classes
  // give the compiler no common type to deduce.
  for (TControl* c : std::initializer_list<TControl*>{FloatUI, Alpha, FastClose, ResetToNow,
                                                      UseLastClose, ManualOffsetCheck, ManualOffsetEdit,
                                                      ManualOffsetSpin, FocusOrderEdit, FocusOrderSpin})
    c->SetVisible(false);

  FloatUI->OnClick = [this](TObject*) { ApplyFloatUI(); };
  // The boxes keep their own settings in Tag while FloatUI is off and they show unchecked.
  for (TXPCheckBox* box : {FloatAutoHide, QuickDealBar})
    box->OnClick = [box](TObject*) {
      // ApplyFloatUI disables the box before clearing it. The test for Enabled keeps that clearing
      // from overwriting the remembered setting in Tag.
      if (box->Enabled()) box->Tag = box->Checked();
    };
  ExpressOrder->OnClick = [this](TObject*) {
    // LoadValues ticks this box as well when the setting is on; loading_ holds the warning back
    // until the user does it.
    if (!loading_ && ExpressOrder->Checked())
      MessageBoxA(Handle(), "启用“一键下单”后，按下“买入”或“卖出”按钮时委托将直接发出，不再需要确认。  ",
                  "提示", MB_ICONINFORMATION);
  };
  // Written to the ini file on the click itself, without waiting for OK. The loading_ test keeps
  // PreselectLayout, which ticks the same buttons, from writing.
  LayoutUpDown->OnClick = [this](TObject*) {
    if (!loading_ && LayoutUpDown->Checked()) WriteKey("UI", "Left", "0");
  };
  LayoutSideBySide->OnClick = [this](TObject*) {
    if (!loading_ && LayoutSideBySide->Checked()) WriteKey("UI", "Left", "1");
  };
  // Remembers the choice from before the list opens, which is what LayoutChanged restores if the
  // new one clashes with the other box.
  Layout1->OnDropDown = [this](TObject*) { layoutBefore_[0] = Layout1->ItemIndex(); };
  Layout2->OnDropDown = [this](TObject*) { layoutBefore_[1] = Layout2->ItemIndex(); };
  Layout1->OnChange = [this](TObject*) { LayoutChanged(0); };
  Layout2->OnChange = [this](TObject*) { LayoutChanged(1); };
  // Hidden by default; RunTradeOptionDialog shows them again when the order entry mode is 2.
  ShowQuickOrderControls(false);
}

void TOptionDlg::BuildQuickAndStopPage(TPanel* p) {
  NewLabel(p, 12, 8, "※ 以下设置只对快捷平仓、快捷反手、快捷锁仓有效")->Font()->SetColor(clRed);
  PriceOffsetCheck = Check(p, 12, 32, 50, "调整");
  PriceOffsetEdit = Spin(p, 62, 30, 64, -10000, 32767, &PriceOffsetSpin);
  NewLabel(p, 130, 34, "个价位发出委托。");
  const char* const timeOutTexts[2] = {"秒后仍未全部成交，则撤单。", "秒后仍未全部成交，则撤单，并重新委托。"};
  // The two lines stand for one stored number of seconds: the first cancels after it, the second
  // cancels and orders again. LoadValues and OkClick translate between the two boxes and the pair
  // TimeOut and ReInputOrder.
  for (int i = 0; i < 2; ++i) {
    TimeOutCheck[i] = Check(p, 12, 56 + 24 * i, 84, "如发出委托");
    TimeOutEdit[i] = Spin(p, 96, 54 + 24 * i, 64, 1, 32767, &TimeOutSpin[i]);
    NewLabel(p, 164, 58 + 24 * i, timeOutTexts[i]);
  }

  NewLabel(p, 12, 120, "※ 以下设置只对止损止盈有效")->Font()->SetColor(clRed);
  const char* const triggerTexts[2] = {"达到或超过指定价位时，触发止损。", "达到或超过指定价位时，触发止盈。"};
  for (int i = 0; i < 2; ++i) {
    const int y = 144 + 24 * i;
    NewLabel(p, 12, y + 4, "连续");
    TriggerEdit[i] = Spin(p, 42, y, 44, 1, 6, &TriggerSpin[i]);
    NewLabel(p, 90, y + 4, "笔");
    TriggerMethod[i] = Choices(p, 106, y, 70, {"最新价", "买卖价"});
    NewLabel(p, 180, y + 4, triggerTexts[i]);
  }
  NewLabel(p, 12, 196, "止损时按照");
  StopPrice[0] = Choices(p, 80, 192, 70, {"对手价", "挂单价", "停板价", "止损价"});
  NewLabel(p, 154, 196, "发出委托。");
  NewLabel(p, 12, 220, "止盈时按照");
  StopPrice[1] = Choices(p, 80, 216, 70, {"对手价", "挂单价", "停板价", "止盈价"});
  NewLabel(p, 154, 220, "发出委托。");
  StopOffsetCheck[0] = Check(p, 12, 242, 76, "买入调整");
  // The adjustment may be negative. 0 means no adjustment, which is also what an unticked box
  // shows and stores.
  StopOffsetEdit[0] = Spin(p, 88, 240, 64, -10000, 32767, &StopOffsetSpin[0]);
  StopOffsetCheck[1] = Check(p, 162, 242, 76, "卖出调整");
  StopOffsetEdit[1] = Spin(p, 238, 240, 64, -10000, 32767, &StopOffsetSpin[1]);
  NewLabel(p, 306, 244, "个价位发出委托。");
  for (int i = 0; i < 2; ++i) {
    StopTimeOutCheck[i] = Check(p, 12, 268 + 24 * i, 84, "如发出委托");
    StopTimeOutEdit[i] = Spin(p, 96, 266 + 24 * i, 64, 1, 32767, &StopTimeOutSpin[i]);
    NewLabel(p, 164, 270 + 24 * i, timeOutTexts[i]);
  }
  NewLabel(p, 12, 320, "止损止盈单默认有效期:");
  StopExpired = Choices(p, 148, 316, 120, {"触发前永久有效", "当日有效"});
  ActionOnLimit = Check(p, 300, 320, 200, "涨跌停时以停板价委托");
  ActionOnLimitS = Check(p, 300, 340, 200, "止损止盈涨跌停时以停板价委托");
  ActionOnLimit->SetVisible(false);
  ActionOnLimitS->SetVisible(false);

  // At most one time-out line of each group is checked.
  for (TXPCheckBox* const* group : {TimeOutCheck, StopTimeOutCheck}) {
    for (int i = 0; i < 2; ++i) {
      TXPCheckBox* mine = group[i];
      TXPCheckBox* other = group[1 - i];
      // Setting this handler here makes LoadValues skip its general one for these boxes. pairs_ is
      // still unfilled at this point, so the matching entry is looked up at each click and not
      // captured.
      mine->OnClick = [this, mine, other](TObject*) {
        // Clearing the other box may run its own handler, which disables its edit. That handler
        // finds its box unticked and does not clear this one in turn.
        if (mine->Checked() && other->Checked()) other->SetChecked(false);
        for (const SpinEdit& pair : pairs_)
          if (pair.check == mine) ApplyPair(pair);
      };
    }
  }
  // Either price choice can turn the adjustments on or off, so both run the same rule over the
  // pair of them.
  StopPrice[0]->OnChange = [this](TObject*) { ApplyStopOffsetRule(); };
  StopPrice[1]->OnChange = [this](TObject*) { ApplyStopOffsetRule(); };
}

void TOptionDlg::BuildAutoStopPage(TPanel* p) {
  // One line with the three edits in its gaps, placed by the measured widths of its parts.
  const char* const parts[4] = {"开仓后，以成交价调整", "价位止损，调整", "价位止盈。浮动止损为", "价位。"};
  int x = 12;
  for (int i = 0; i < 4; ++i) {
    TLabel* part = NewLabel(p, x, 34, parts[i]);
    // Walks from left to right by each label's real width, so the line holds together with another
    // font or wording; the three edits fall between the four parts.
    x += part->Width() + 2;
    if (i == 3) break;
    AutoStopEdit[i] = Spin(p, x, 30, 58, 0, 32767, &AutoStopSpin[i]);
    // 58 pixels for the edit and its button plus a gap of 2.
    x += 60;
  }
  AutoStopVariety = NewLabel(p, AutoStopEdit[0]->Left(), 10, "");
  AutoStopSide = NewLabel(p, AutoStopEdit[0]->Left() + 60, 10, "");
  AutoStopSide->Font()->SetStyle(TFontStyles{fsBold});
  NewLabel(p, 12, 60, "请先选择商品。数值填写完毕请按“修改”按钮。填 0 表示不使用此功能。")
      ->Font()->SetColor(clRed);
  AutoStopList = Place<TXPListBox>(p, 12, 82, 450, 290);
  // Each variety's buy and sell rows, then its two spacer rows, kept low so the groups stay close.
  AutoStopList->SetStyle(lbOwnerDrawVariable);
  AutoStopList->SetItemHeight(16);
  // Groups are four rows long: 16 + 16 + 3 + 3 makes 38 pixels per variety. FillAutoStopList has
  // to add exactly that pattern, as both the height and the buy or sell side are worked out from
  // the row number.
  AutoStopList->OnMeasureItem = [](TWinControl*, int i, int& height) { height = i % 4 < 2 ? 16 : 3; };
  AutoStopList->OnDrawItem = [this](TWinControl*, int i, TRect r, TOwnerDrawState s) {
    DrawAutoStopRow(i, r, s);
  };
  AutoStopList->OnClick = [this](TObject*) { SelectAutoStopRow(); };
  AutoStopModify = Place<TXPButton>(p, 474, 82, 80, 25);
  AutoStopModify->SetCaption("修改");
  AutoStopModify->OnClick = [this](TObject*) { ModifyAutoStop(false); };
}

void TOptionDlg::BuildSharedPage(TPanel* p) {
  SharedList = Place<TXPListBox>(p, 12, 12, 450, 360);
  SharedList->SetStyle(lbOwnerDrawFixed);
  SharedList->SetItemHeight(16);
  SharedList->SetColumns(4);
  SharedList->OnDrawItem = [this](TWinControl*, int i, TRect r, TOwnerDrawState s) {
    DrawSharedRow(i, r, s);
  };
  SharedList->OnClick = [this](TObject*) { SelectSharedRow(); };
  DefaultLabel = NewLabel(p, 474, 14, "默认手数:");
  DefaultEdit = Spin(p, 474, 34, 80, 1, 32767, &DefaultSpin);
  // Returns the focus to the number after a click on the arrows, so typing can go on there.
  DefaultSpin->OnClick = [this](TObject*, TUDBtnType) { DefaultEdit->SetFocus(); };
  // Starts empty because the choices depend on the variety; SelectSharedRow fills them. It shares
  // its place with the volume edit, and FillSharedList shows one or the other.
  HedgeChoice = Choices(p, 474, 34, 80, {});
  DefaultModify = Place<TXPButton>(p, 474, 64, 80, 25);
  DefaultModify->SetCaption("修改");
  DefaultModify->OnClick = [this](TObject*) { ModifyDefault(); };

  ShortKeyLabel = NewLabel(p, 474, 14, "快捷健:");
  ShortCodeLabel = NewLabel(p, 474, 60, "代表:");
  ShortKeyEdit = Place<TXPEdit>(p, 474, 34, 80, 20);
  // Six characters fit the seven that AddShortCode copies, so a typed key is not cut; the limit of
  // 20 for the code likewise stays below its 31.
  ShortKeyEdit->SetMaxLength(6);
  ShortCodeEdit = Place<TXPEdit>(p, 474, 78, 80, 20);
  ShortCodeEdit->SetMaxLength(20);
  ShortKeyEdit->OnChange = [this](TObject*) { UpdateShortAddCaption(); };
  ShortAdd = Place<TXPButton>(p, 474, 108, 80, 25);
  ShortAdd->SetCaption("添加");
  ShortAdd->OnClick = [this](TObject*) { AddShortCode(); };
  ShortDelete = Place<TXPButton>(p, 474, 140, 80, 25);
  ShortDelete->SetCaption("删除");
  ShortDelete->OnClick = [this](TObject*) { DeleteShortCode(); };
}

// The position in kNames is the slot number used for loading, conflict checks and saving, so the
// order must stay in step with the shortcut constants. TabChange does not show this panel, but its
// edits are still loaded and saved.
void TOptionDlg::BuildKeyPage(TPanel* p) {
  static const char* const kNames[15] = {"买入", "卖出", "开仓", "平仓", "平今",
                                         "卖价买进", "买价买进", "买价卖出", "卖价卖出",
                                         "撤开仓单", "撤平仓单", "全部撤单",
                                         "平多仓", "平空仓", "全部平仓"};
  for (int slot = 0; slot < 15; ++slot) {
    // Three columns, filled row by row: slot 7 stands in column 1 of row 2, at x = 192 and y = 68.
    const int x = 12 + (slot % 3) * 180, y = 12 + (slot / 3) * 28;
    NewLabel(p, x, y + 4, kNames[slot]);
    TXPEdit* e = Place<TXPEdit>(p, x + 64, y, 40, 20);
    // slot is captured by value, as the loop variable is gone when the key is pressed.
    e->OnKeyPress = [this, slot](TObject*, char& key) { KeyPressed(slot, key); };
    KeyEdits[static_cast<size_t>(slot)] = e;
  }
}

// ---- Values ----------------------------------------------------------------------------------

void TOptionDlg::LoadValues() {
  const TradingParams& v = GetTradingParams();
  // Other methods address these entries by number: 4 and 5 are the first time-out group, 6 and 7
  // the buy and sell adjustments, 8 and 9 the second time-out group. The last column is the value
  // shown while the box is unticked. The closing entry has null pointers, so loops over the array
  // must test check first.
  pairs_ = {{
      {AutoAdjustCheck, AutoAdjustEdit, AutoAdjustSpin, 1},
      {AutoLockCheck, AutoLockEdit, AutoLockSpin, 5},
      {ManualOffsetCheck, ManualOffsetEdit, ManualOffsetSpin, 0},
      {PriceOffsetCheck, PriceOffsetEdit, PriceOffsetSpin, 0},
      {TimeOutCheck[0], TimeOutEdit[0], TimeOutSpin[0], 5},
      {TimeOutCheck[1], TimeOutEdit[1], TimeOutSpin[1], 5},
      {StopOffsetCheck[0], StopOffsetEdit[0], StopOffsetSpin[0], 0},
      {StopOffsetCheck[1], StopOffsetEdit[1], StopOffsetSpin[1], 0},
      {StopTimeOutCheck[0], StopTimeOutEdit[0], StopTimeOutSpin[0], 5},
      {StopTimeOutCheck[1], StopTimeOutEdit[1], StopTimeOutSpin[1], 5},
      {nullptr, nullptr, nullptr, 0},
  }};
  for (const SpinEdit& pair : pairs_) {
    // Passes over the null entry and the four time-out boxes, whose handlers were set when their
    // page was built and also untick the partner.
    if (!pair.check || pair.check->OnClick) continue;
    pair.check->OnClick = [this, pair](TObject*) { ApplyPair(pair); };
  }
  // Shows the stored value when the setting is on and the entry's off value otherwise: a stored
  // price offset of -3 gives a ticked box with -3, a stored 0 an unticked one with 0.
  auto load = [](const SpinEdit& pair, bool on, int value) {
    pair.spin->SetPosition(on ? value : pair.offValue);
    pair.check->SetChecked(on);
  };
  // Both lines of a time-out group show the seconds; only the chosen line is ticked.
  auto loadTimeOut = [](const SpinEdit& pair, bool on, int seconds) {
    // A stored 30 with reordering shows 30 on both lines and ticks the second; a stored 0 shows
    // the default 5 on both and ticks neither.
    pair.spin->SetPosition(seconds > 0 ? seconds : pair.offValue);
    pair.check->SetChecked(on);
  };

  KeyboardEntry->SetChecked(orderEntryMode_ == 1);
  Autopending->SetItemIndex(Clamp(v.Autopending1, 0, 2));
  DefaultPrice->SetItemIndex(Clamp(v.DefaultPrice, 0, 1));
  // The tags have to be filled before ApplyFloatUI runs, because it derives what the two boxes
  // show from them.
  FloatAutoHide->Tag = v.FloatUIAutoHide;
  QuickDealBar->Tag = v.QuickDeal;
  FloatUI->SetChecked(v.FloatUI);
  ApplyFloatUI();
  // Clamped to the spin button's range: a stored 50 is shown as 20, and OK then stores 20.
  load(pairs_[0], v.AutoAdjustPrice >= 1, Clamp(v.AutoAdjustPrice, 1, 20));
  SyncContract->SetChecked(v.SyncContract);
  DirectCancel->SetChecked(v.DirectCancelOrder);
  ClickToClose->SetChecked(v.ClickOrderToClose);
  ResetUI->SetChecked(v.ResetUI);
  ResetToOpen->SetChecked(v.ResetToOpen);
  PreselectLayout(v.Left, v.LayOut1, v.LayOut2);
  ExpressOrder->SetChecked(v.ExpressOrder);
  PlayDealSound->SetChecked(v.PlayDealSound);
  DealSound->SetText(v.DealSound.c_str());
  load(pairs_[1], v.AutoLockSystem >= 1, v.AutoLockSystem);
  Alpha->SetPosition(v.Alpha);
  FastClose->SetChecked(v.FastClosePosition);
  ResetToNow->SetChecked(v.ResetToNow);
  UseLastClose->SetChecked(v.UseLastClose);
  load(pairs_[2], v.ManualOffset != 0, v.ManualOffset);
  FocusOrderSpin->SetPosition(v.FocusInputOrder);
  AutoCancel->SetChecked(v.AutoCancleOrder);
  OrderColor->SetItemIndex(Clamp(v.OrderColor, 0, 2));
  RefreshPrice->SetChecked(v.RefreshPrice);

  load(pairs_[3], v.PriceOffset != 0, v.PriceOffset);
  loadTimeOut(pairs_[4], v.TimeOut > 0 && !v.ReInputOrder, v.TimeOut);
  loadTimeOut(pairs_[5], v.TimeOut > 0 && v.ReInputOrder, v.TimeOut);
  TriggerSpin[0]->SetPosition(v.StopTrigger);
  TriggerSpin[1]->SetPosition(v.StopTriggerP);
  TriggerMethod[0]->SetItemIndex(Clamp(v.StopTriggerMethodL, 0, 1));
  TriggerMethod[1]->SetItemIndex(Clamp(v.StopTriggerMethodP, 0, 1));
  StopPrice[0]->SetItemIndex(Clamp(v.StopLPrice, 0, 3));
  StopPrice[1]->SetItemIndex(Clamp(v.StopPPrice, 0, 3));
  load(pairs_[6], v.PriceOffsetS != 0, v.PriceOffsetS);
  load(pairs_[7], v.PriceOffsetSSell != 0, v.PriceOffsetSSell);
  loadTimeOut(pairs_[8], v.TimeOutS > 0 && !v.ReInputOrderS, v.TimeOutS);
  loadTimeOut(pairs_[9], v.TimeOutS > 0 && v.ReInputOrderS, v.TimeOutS);
  StopExpired->SetItemIndex(Clamp(v.StopExpiredDefault, 0, 1));
  ActionOnLimit->SetChecked(v.ActionOnLimit);
  ActionOnLimitS->SetChecked(v.ActionOnLimitS);
  // The edits keep what was loaded: only unticking resets one.
  for (const SpinEdit& pair : pairs_)
    if (pair.check) ApplyPair(pair, false);
  // Runs last, since it needs both price choices and may clear adjustments that have just been
  // loaded.
  ApplyStopOffsetRule();

  for (int slot = 0; slot < 15; ++slot) {
    char key = 0;
    int value = 0;
    GetOptionShortcut(slot, &key, &value);
    // A slot without a key gives a string that begins with its terminator, so the edit stays
    // empty.
    const char text[2] = {key, 0};
    KeyEdits[static_cast<size_t>(slot)]->SetText(text);
  }
}

// Makes the edit follow its box: usable while the box is both ticked and enabled. Otherwise it is
// greyed and, if resetWhenOff is set, put back to its off value; loading passes false so that the
// seconds remain visible on an unticked time-out line.
void TOptionDlg::ApplyPair(const SpinEdit& pair, bool resetWhenOff) {
  const bool on = pair.check->Checked() && pair.check->Enabled();
  pair.edit->SetEnabled(on);
  pair.spin->SetEnabled(on);
  if (!on && resetWhenOff) pair.spin->SetPosition(pair.offValue);
}

void TOptionDlg::ApplyFloatUI() {
  const bool on = FloatUI->Checked();
  for (TXPCheckBox* box : {FloatAutoHide, QuickDealBar}) {
    // Enabling or disabling comes before the tick changes, because the boxes' click handlers
    // consult Enabled to decide whether to update Tag. Switching FloatUI off and on again thus
    // brings back the earlier ticks.
    box->SetEnabled(on);
    box->SetChecked(on && box->Tag != 0);
  }
}

// The adjustments count when the loss or the profit order uses choice 0. With choices 1 and 2, for
// example, both boxes are unticked and disabled and their numbers go to 0, so OK stores 0.
// Changing back to choice 0 enables the boxes but does not restore the earlier numbers.
void TOptionDlg::ApplyStopOffsetRule() {
  const bool opposite = StopPrice[0]->ItemIndex() == 0 || StopPrice[1]->ItemIndex() == 0;
  for (int i = 0; i < 2; ++i) {
    if (!opposite) StopOffsetCheck[i]->SetChecked(false);
    StopOffsetCheck[i]->SetEnabled(opposite);
    ApplyPair(pairs_[6 + static_cast<size_t>(i)]);
  }
}

int TOptionDlg::ReadSpin(TXPUpDown* spin) {
  // The spin button reads its edit back and clamps it to its range.
  AnsiString text = spin->Associate()->Text();
  // Text that is not a number reads as 0. An empty edit with the range 1 to 32767 therefore yields
  // 1, while typing 40000 yields 32767.
  int v = std::atoi(text.c_str());
  spin->SetPosition(v);
  return spin->Position();
}

void TOptionDlg::ShowQuickOrderControls(bool show) {
  for (TControl* c : std::initializer_list<TControl*>{AutoCancel, OrderColorLabel, OrderColor, RefreshPrice})
    c->SetVisible(show);
}

void TOptionDlg::ShowFocusOrderEdit(bool show) {
  FocusOrderEdit->SetVisible(show);
  FocusOrderSpin->SetVisible(show);
}

void TOptionDlg::PreselectLayout(int left, int layout1, int layout2) {
  // Keeps the previous flag instead of clearing it at the end: LoadValues calls this while loading
  // must stay in force, and the opener calls it again once the dialog is ready.
  const bool was = loading_;
  loading_ = true;
  (left == 0 ? LayoutUpDown : LayoutSideBySide)->SetChecked(true);
  Layout1->SetItemIndex(Clamp(layout1, 0, 3));
  Layout2->SetItemIndex(Clamp(layout2, 0, 3));
  // Starts the remembered choices from what is now shown, so a change made without opening the
  // list first has something to return to.
  layoutBefore_[0] = Layout1->ItemIndex();
  layoutBefore_[1] = Layout2->ItemIndex();
  loading_ = was;
}

// With panes 0 and 1 shown, choosing 0 in the second box brings up the message, puts 1 back and
// then writes that 1. A valid choice is written straight away and becomes the one to return to.
void TOptionDlg::LayoutChanged(int which) {
  if (loading_) return;
  TXPComboBox* box = which == 0 ? Layout1 : Layout2;
  if (Layout1->ItemIndex() == Layout2->ItemIndex()) {
    MessageBoxA(nullptr, "请选择不同的版面!", "提示", MB_ICONINFORMATION);
    // Putting the old index back may report a change too; the flag stops that from entering this
    // method again.
    loading_ = true;
    box->SetItemIndex(layoutBefore_[which]);
    loading_ = false;
  }
  layoutBefore_[which] = box->ItemIndex();
  WriteNumber("UI", which == 0 ? "LayOut1" : "LayOut2", box->ItemIndex());
}

// ---- Tabs ------------------------------------------------------------------------------------

void TOptionDlg::TabChange() {
  const int page = Page();
  // Pages 0 to 7 use four panels: the first its own, pages 1 and 2 the second, page 3 the third
  // and pages 4 to 7 the fourth. Pages[4] is left out and keeps its initial hidden state.
  const int panel = page == 0 ? 0 : page <= 2 ? 1 : page == 3 ? 2 : 3;
  for (int i = 0; i < 4; ++i) Pages[i]->SetVisible(i == panel);
  // Matches the range of pages ResetAll accepts, which has one question for each.
  ResetButton->SetVisible(page >= kPageAutoStop && page <= kPageHedge);
  // The shared panel is refilled on every visit, so its rows reflect the table as it is now and
  // the former selection is gone.
  if (page >= kPageDefVol) FillSharedList(page);
  if (page == kPageStops) ApplyStopOffsetRule();
}

void TOptionDlg::FillSharedList(int page) {
  const bool volume = page == kPageDefVol || page == kPageCloseVol;
  DefaultLabel->SetVisible(page <= kPageHedge);
  DefaultLabel->SetCaption(page == kPageHedge ? "投保标记:" : "默认手数:");
  DefaultEdit->SetVisible(volume);
  DefaultSpin->SetVisible(volume);
  // An opening volume must be at least 1, whereas a closing volume may be 0, the value ResetAll
  // also gives it.
  DefaultSpin->SetMin(page == kPageDefVol ? 1 : 0);
  HedgeChoice->SetVisible(page == kPageHedge);
  DefaultModify->SetVisible(page <= kPageHedge);
  for (TControl* c : std::initializer_list<TControl*>{ShortKeyLabel, ShortCodeLabel, ShortKeyEdit,
                                                      ShortCodeEdit, ShortAdd, ShortDelete})
    c->SetVisible(page == kPageShortCodes);
  // Records which page the rows belong to before they change; DrawSharedRow relies on this when
  // painting.
  SharedList->Tag = page;
  SharedList->Items()->Clear();
  if (page == kPageShortCodes) {
    EArray<ShortContractName>& names = GetTradeLists().shortNames;
    for (int i = 0; i < names.GetCount(); ++i) {
      char text[64];
      // The precisions limit reading to the 8 and 32 bytes of the two fields, even where a name
      // fills its field with no terminator.
      std::snprintf(text, sizeof text, "%.8s = %.32s", names.GetData()[i].key, names.GetData()[i].code);
      SharedList->Items()->Add(text);
    }
    return;
  }
  ContractTable& table = GetContractTable();
  std::string previous;
  for (int i = 0; i < table.GetCount(); ++i) {
    const std::string key = Variety(table[i]);
    // Drops repeats of the row just before, so each variety appears once as long as its contracts
    // stand together in the table. The test for i > 0 lets a first contract with an empty variety
    // through, since previous starts out empty as well.
    if (i > 0 && key == previous) continue;
    previous = key;
    // The text stays empty and the row holds the table index. DrawSharedRow reads the contract
    // each time, so after a change a repaint is enough.
    SharedList->Items()->AddObject("", AsObject(i));
  }
}

// ---- Page 3 ----------------------------------------------------------------------------------

AnsiString TOptionDlg::AutoStopRowText(int index) {
  intptr_t object = FromObject(AutoStopList->Items()->Objects(index));
  ContractTable& table = GetContractTable();
  // 0 marks a spacer row. The upper bound covers a table that has become shorter since the list
  // was filled.
  if (object <= 0 || object > table.GetCount()) return "";
  const CContractInfo& row = table[static_cast<int>(object - 1)];
  // Works because groups have an even number of rows and begin with buy: rows 4 and 5 are buy and
  // sell of the second variety.
  const int side = index % 2;
  char text[96];
  std::snprintf(text, sizeof text,
                side == 0 ? " %2s    买  : 损%4u     盈%4u     浮%4u" : " %2s      卖: 损%4u     盈%4u     浮%4u",
                Variety(row).c_str(), row.autoStopLoss[side], row.autoTakeProfit[side],
                row.autoTrailing[side]);
  return text;
}

void TOptionDlg::FillAutoStopList() {
  AutoStopList->Items()->Clear();
  ContractTable& table = GetContractTable();
  std::string previous;
  for (int i = 0; i < table.GetCount(); ++i) {
    const std::string key = Variety(table[i]);
    if (i > 0 && key == previous) continue;
    previous = key;
    // Stores the index plus one, so that the first contract differs from the null pointer of the
    // spacer rows. Readers subtract one again.
    AutoStopList->Items()->AddObject("", AsObject(i + 1));
    AutoStopList->Items()->AddObject("", AsObject(i + 1));
    AutoStopList->Items()->AddObject("", nullptr);
    AutoStopList->Items()->AddObject("", nullptr);
  }
}

void TOptionDlg::DrawAutoStopRow(int index, TRect rect, TOwnerDrawState state) {
  TCanvas* c = AutoStopList->Canvas();
  const bool selected = state.Contains(odSelected);
  intptr_t object = FromObject(AutoStopList->Items()->Objects(index));
  bool set = false;
  if (object > 0 && object <= GetContractTable().GetCount()) {
    const CContractInfo& row = GetContractTable()[static_cast<int>(object - 1)];
    // A trailing distance is not looked at, as ModifyAutoStop refuses one without a loss distance.
    set = row.autoStopLoss[index % 2] != 0 || row.autoTakeProfit[index % 2] != 0;
  }
  c->Brush()->SetColor(selected ? clHighlight : set ? kStopRowColour : clWhite);
  c->Font()->SetColor(selected ? clHighlightText : clBlack);
  c->FillRect(rect);
  c->TextOut(rect.left + 2, rect.top + 2, AutoStopRowText(index));
  if (selected) xpc::DrawFocusDots(c->Handle(), rect);
}

void TOptionDlg::SelectAutoStopRow() {
  const int index = AutoStopList->ItemIndex();
  intptr_t object = index < 0 ? 0 : FromObject(AutoStopList->Items()->Objects(index));
  // A click on a spacer row leaves the captions and numbers of the earlier choice on show.
  if (object <= 0 || object > GetContractTable().GetCount()) return;
  const CContractInfo& row = GetContractTable()[static_cast<int>(object - 1)];
  const int side = index % 2;
  AutoStopVariety->SetCaption(Variety(row).c_str());
  AutoStopSide->SetCaption(side == 0 ? "买" : "卖");
  AutoStopSide->Font()->SetColor(side == 0 ? clRed : clGreen);
  AutoStopSpin[0]->SetPosition(static_cast<int>(row.autoStopLoss[side]));
  AutoStopSpin[1]->SetPosition(static_cast<int>(row.autoTakeProfit[side]));
  AutoStopSpin[2]->SetPosition(static_cast<int>(row.autoTrailing[side]));
}

// Applies the three distances to the selected side of a variety, in memory and in Consign.ini.
// With quiet set, as on OK, a missing selection or an invalid combination is dropped without a
// message and the dialog can still close.
void TOptionDlg::ModifyAutoStop(bool quiet) {
  const int index = AutoStopList->ItemIndex();
  ContractTable& table = GetContractTable();
  intptr_t object = index < 0 ? 0 : FromObject(AutoStopList->Items()->Objects(index));
  if (object <= 0 || object > table.GetCount()) {
    if (!quiet) MessageBoxA(Handle(), "请先选择商品。  ", "提示", MB_ICONINFORMATION);
    return;
  }
  uint32_t v[3];
  // The ranges start at 0, so ReadSpin cannot return a negative number and the cast keeps the
  // value.
  for (int i = 0; i < 3; ++i) v[i] = static_cast<uint32_t>(ReadSpin(AutoStopSpin[i]));
  // The trailing stop builds on the stop loss: 0,10,5 is refused, while 20,0,5 and 0,10,0 are
  // accepted.
  if (v[0] == 0 && v[2] != 0) {
    if (!quiet)
      MessageBoxA(Handle(), "浮动止损必须与止损配合使用，请填写止损数值。  ", "错误", MB_ICONERROR);
    return;
  }
  const int side = index % 2;
  const int first = static_cast<int>(object - 1);
  CContractInfo& row = table[first];
  // Unchanged numbers cause no write, no repaint and no log entry; pressing OK with a row selected
  // is the common case.
  if (row.autoStopLoss[side] == v[0] && row.autoTakeProfit[side] == v[1] && row.autoTrailing[side] == v[2])
    return;
  const std::string key = Variety(row);
  auto set = [&](CContractInfo& r) {
    r.autoStopLoss[side] = v[0];
    r.autoTakeProfit[side] = v[1];
    r.autoTrailing[side] = v[2];
  };
  set(row);
  char text[48];
  std::snprintf(text, sizeof text, "%u,%u,%u", v[0], v[1], v[2]);
  // The file has one key per variety, with the loss, profit and trailing distances in that order,
  // such as "20,0,5". Buy and sell have separate sections.
  WriteKey(side == 0 ? "AutoBuyStop" : "AutoSellStop", key, text);
  AutoStopList->Invalidate();
  bool followed = false;
  // Gives the same values to the variety's other contracts, which follow the first one directly.
  // The loop ends at the next variety, so it depends on the same grouping as the list.
  for (int k = first + 1; k < table.GetCount() && Variety(table[k]) == key; ++k) {
    set(table[k]);
    followed = true;
  }
  if (followed) GetTradeLogBook().LogAutoStopSetting(key.c_str(), side == 0 ? '2' : '3', v);
}

// ---- Pages 4 to 7 ----------------------------------------------------------------------------

void TOptionDlg::DrawSharedRow(int index, TRect rect, TOwnerDrawState state) {
  TCanvas* c = SharedList->Canvas();
  const bool selected = state.Contains(odSelected);
  c->Brush()->SetColor(selected ? clHighlight : clWhite);
  c->Font()->SetColor(selected ? clHighlightText : clBlack);
  c->FillRect(rect);
  // Uses the page noted when the rows were added, not the current tab. Between a tab change and
  // the refill the two can differ, and a row number would then be read as a short code's index or
  // the reverse.
  const int page = static_cast<int>(SharedList->Tag);
  AnsiString text;
  if (page == kPageShortCodes) {
    text = SharedList->Items()->Strings(index);
  } else {
    const int i = static_cast<int>(FromObject(SharedList->Items()->Objects(index)));
    if (i < 0 || i >= GetContractTable().GetCount()) return;
    CContractInfo& row = GetContractTable()[i];
    char line[64];
    if (page == kPageHedge) {
      static const char* const kHedge[3] = {"投机", "保值", "套利"};
      // A stored value outside 0 to 2 is shown as the first kind and cannot index past the array.
      const int h = row.defaultHedge >= 0 && row.defaultHedge <= 2 ? row.defaultHedge : 0;
      std::snprintf(line, sizeof line, "%2s : %s", Variety(row).c_str(), kHedge[h]);
    } else {
      std::snprintf(line, sizeof line, "%2s : %i", Variety(row).c_str(), VarietyField(row, page));
    }
    text = line;
  }
  c->TextOut(rect.left + 2, rect.top + 2, text);
}

void TOptionDlg::SelectSharedRow() {
  const int index = SharedList->ItemIndex();
  if (index < 0) return;
  const int page = Page();
  if (page == kPageShortCodes) {
    EArray<ShortContractName>& names = GetTradeLists().shortNames;
    if (index >= names.GetCount()) return;
    // One byte longer than what is copied and zeroed beforehand, so a name that fills its whole
    // field still ends in a terminator.
    char key[9] = {}, code[33] = {};
    std::memcpy(key, names.GetData()[index].key, 8);
    std::memcpy(code, names.GetData()[index].code, 32);
    // Setting the key runs the edit's change handler, which finds the entry and turns the button's
    // caption from add to modify.
    ShortKeyEdit->SetText(key);
    ShortCodeEdit->SetText(code);
    return;
  }
  const int i = static_cast<int>(FromObject(SharedList->Items()->Objects(index)));
  if (i < 0 || i >= GetContractTable().GetCount()) return;
  CContractInfo& row = GetContractTable()[i];
  if (page != kPageHedge) {
    DefaultSpin->SetPosition(VarietyField(row, page));
    return;
  }
  HedgeChoice->Items()->Clear();
  HedgeChoice->Items()->Add("投机");
  if (!onlySpeculation_) {
    HedgeChoice->Items()->Add("保值");
    const std::string key = Variety(row);
    // These two varieties get the third choice; others stop at two, and with onlySpeculation_
    // there is just the first.
    if (strcasecmp(key.c_str(), "IF") == 0 || strcasecmp(key.c_str(), "TF") == 0)
      HedgeChoice->Items()->Add("套利");
  }
  const int choice = row.defaultHedge;
  // A stored choice the list lacks falls back to the first: 2 on a variety other than IF and TF
  // shows entry 0. The stored value itself changes only when the user presses modify.
  HedgeChoice->SetItemIndex(choice >= 0 && choice < HedgeChoice->Items()->Count() ? choice : 0);
}

// Stores the number or hedge choice for the selected variety at once, in the file and in each of
// its contracts. Nothing happens without a selected row, or on the hedge page before a choice has
// been offered.
void TOptionDlg::ModifyDefault() {
  const int page = Page();
  const int index = SharedList->ItemIndex();
  if (page < kPageDefVol || page > kPageHedge || index < 0) return;
  int value = 0;
  if (page == kPageHedge) {
    value = HedgeChoice->ItemIndex();
    if (value < 0) return;
  } else {
    value = ReadSpin(DefaultSpin);
  }
  ContractTable& table = GetContractTable();
  const int first = static_cast<int>(FromObject(SharedList->Items()->Objects(index)));
  if (first < 0 || first >= table.GetCount()) return;
  // The first contract speaks for the whole variety, since changes are applied to all of its rows
  // together.
  if (VarietyField(table[first], page) == value) return;
  const std::string key = Variety(table[first]);
  WriteNumber(VarietySection(page), key, value);
  // Starts at the first contract itself and runs to the end of its group; the file was written
  // once, as its key is the variety.
  for (int k = first; k < table.GetCount() && Variety(table[k]) == key; ++k) VarietyField(table[k], page) = value;
  SharedList->Invalidate();
}

void TOptionDlg::UpdateShortAddCaption() {
  AnsiString key = ShortKeyEdit->Text();
  // Shows in advance which branch AddShortCode will take for the typed key.
  ShortAdd->SetCaption(!key.IsEmpty() && FindShortContractName(key.c_str()) ? "修改" : "添加");
}

void TOptionDlg::AddShortCode() {
  AnsiString key = ShortKeyEdit->Text();
  AnsiString code = ShortCodeEdit->Text();
  if (key.IsEmpty()) {
    MessageBoxA(Handle(), "请输入快捷键。  ", "确认", MB_ICONINFORMATION);
    return;
  }
  if (code.IsEmpty()) {
    MessageBoxA(Handle(), "请输入被代表的字符串。  ", "确认", MB_ICONINFORMATION);
    return;
  }
  EArray<ShortContractName>& names = GetTradeLists().shortNames;
  bool added = false;
  // The pointer leads into the live list, so the entry is changed in place and keeps its position.
  // The cast drops the const that the lookup adds.
  if (ShortContractName* found = const_cast<ShortContractName*>(FindShortContractName(key.c_str()))) {
    // The field is cleared and at most 31 characters are copied, which keeps a terminator at the
    // end and leaves nothing of a longer old code behind.
    std::memset(found->code, 0, sizeof found->code);
    std::strncpy(found->code, code.c_str(), 31);
  } else {
    ShortContractName entry = {};
    std::strncpy(entry.key, key.c_str(), 7);
    std::strncpy(entry.code, code.c_str(), 31);
    // A negative result means the list could not grow. Returning here leaves the file, the edits
    // and the visible rows as they were.
    if (names.Add(entry) < 0) {
      MessageBoxA(Handle(), "内存不足，无法添加快捷键。  ", "错误", MB_ICONWARNING);
      return;
    }
    added = true;
  }
  SaveShortContractNames();
  // After an addition the edits are emptied for the next entry; after a modification they keep
  // what was just saved.
  if (added) {
    ShortKeyEdit->SetText("");
    ShortCodeEdit->SetText("");
  }
  FillSharedList(kPageShortCodes);
}

void TOptionDlg::DeleteShortCode() {
  const int index = SharedList->ItemIndex();
  EArray<ShortContractName>& names = GetTradeLists().shortNames;
  if (index < 0 || index >= names.GetCount()) return;
  if (MessageBoxA(Handle(), "删除选中的快捷键?  ", "确认", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Empties the edits if they show the entry being deleted. It has to happen before the removal,
  // while the index still points at that entry.
  if (strncasecmp(ShortKeyEdit->Text().c_str(), names.GetData()[index].key, sizeof names.GetData()[index].key) == 0) {
    ShortKeyEdit->SetText("");
    ShortCodeEdit->SetText("");
  }
  RemoveShortContractName(index, 1);
  SaveShortContractNames();
  // Rows and entries share their numbering, so removing the same index from both keeps them
  // aligned without a refill.
  SharedList->Items()->Delete(index);
}

void TOptionDlg::ResetAll() {
  // Picked by page - kPageAutoStop, so the questions must follow the order of pages 3 to 6.
  static const char* const kQuestions[4] = {
      "删除所有品种的自动止损止盈设置，是否确认？  ",
      "将所有品种的默认开仓手数恢复为 1，是否确认？  ",
      "将所有品种的默认转让手数恢复为 0，是否确认？  ",
      "将所有品种的默认投保标记恢复为 投机，是否确认？  ",
  };
  const int page = Page();
  if (page < kPageAutoStop || page > kPageHedge) return;
  if (MessageBoxA(Handle(), kQuestions[page - kPageAutoStop], "确认", MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  ContractTable& table = GetContractTable();
  // Every variety key once, in table order.
  std::vector<std::string> keys;
  // The set finds repeats while the vector keeps table order. Unlike the lists, this also copes
  // with a variety whose contracts do not stand together.
  std::set<std::string> seen;
  for (int i = 0; i < table.GetCount(); ++i) {
    CContractInfo& row = table[i];
    if (seen.insert(Variety(row)).second) keys.push_back(Variety(row));
    if (page == kPageAutoStop) {
      for (int side = 0; side < 2; ++side)
        row.autoStopLoss[side] = row.autoTakeProfit[side] = row.autoTrailing[side] = 0;
    } else {
      // The opening volume returns to 1; closing volume and hedge kind return to 0.
      VarietyField(row, page) = page == kPageDefVol ? 1 : 0;
    }
  }
  // Memory was reset contract by contract, but the file has one key per variety. The values
  // written must equal those set above, or the next start would bring back something else.
  for (const std::string& key : keys) {
    if (page == kPageAutoStop) {
      WriteKey("AutoBuyStop", key, "0,0,0");
      WriteKey("AutoSellStop", key, "0,0,0");
    } else {
      WriteNumber(VarietySection(page), key, page == kPageDefVol ? 1 : 0);
    }
  }
  if (page == kPageAutoStop)
    FillAutoStopList();
  else
    FillSharedList(page);
}

// ---- Keys of the hidden page -------------------------------------------------------------------

void TOptionDlg::KeyPressed(int slot, char& key) {
  // Backspace goes through to the edit, so a key can be removed and its slot left empty.
  if (key == '\b') return;
  TXPEdit* edit = KeyEdits[static_cast<size_t>(slot)];
  if (!IsKeyChar(key)) {
    key = 0;
    MessageBoxA(Handle(), "快捷键只能为字母或数字。  ", "提示", MB_ICONINFORMATION);
    return;  // the previous key stays
  }
  // Keys are kept in upper case, so 'b' and 'B' count as the same key in the comparisons below.
  const char typed = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  // Swallows the character, because the code sets the edit's text itself further down and it would
  // otherwise appear twice.
  key = 0;
  auto keyOf = [this](int s) {
    AnsiString t = KeyEdits[static_cast<size_t>(s)]->Text();
    return t.IsEmpty() ? '\0' : t.c_str()[0];
  };
  const char* conflict = nullptr;
  // Keys have to differ within a group and may repeat between groups: buy and sell form one, the
  // open and close kinds another, and the slots from kShortcutBuyAtAsk on the third. "B" may thus
  // serve both buying and one of the latter.
  if (slot >= kShortcutBuyAtAsk) {
    for (int s = kShortcutBuyAtAsk; s <= kShortcutCloseAll; ++s)
      if (s != slot && keyOf(s) == typed) conflict = "指定的快捷键与其它快捷键冲突，请重新指定。  ";
  } else if (slot <= kShortcutSell) {
    // The group has two slots, 0 and 1, so 1 - slot is the other one.
    if (keyOf(1 - slot) == typed) conflict = "买入、卖出快捷键冲突。  ";
  } else {
    static const char* const kOffsetConflicts[3] = {"指定的快捷键与开仓快捷键有冲突。  ",
                                                    "指定的快捷键与转让快捷键有冲突。  ",
                                                    "指定的快捷键与转今快捷键有冲突。  "};
    for (int s = kShortcutOpen; s <= kShortcutCloseToday; ++s)
      if (s != slot && keyOf(s) == typed) conflict = kOffsetConflicts[s - kShortcutOpen];
  }
  if (conflict) {
    MessageBoxA(Handle(), conflict, "提示", MB_ICONINFORMATION);
    // A conflict empties the slot, so its former key has to be typed again if it is still wanted.
    edit->SetText("");
    return;
  }
  const char text[2] = {typed, 0};
  edit->SetText(text);  // a second character replaces the first
}

// ---- Sound and help --------------------------------------------------------------------------

void TOptionDlg::PlayClick() {
  AnsiString path = DealSound->Text();
  if (path.IsEmpty()) return;
  if (!FileExists(path)) {
    MessageBoxA(Handle(), "指定的声音文件不存在。  ", "提示", MB_ICONWARNING);
    return;
  }
  // The asynchronous flag makes the call return at once, so the dialog does not freeze while the
  // sound plays.
  PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

void TOptionDlg::BrowseClick() {
  // The zeroed buffer opens the file dialog with no name filled in.
  char file[260] = {};
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = Handle();
  // Pairs of description and pattern, each ended by a zero, with a further zero closing the list.
  ofn.lpstrFilter = "声音波形文件(*.wav)\0*.wav\0\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = ".\\";
  ofn.lpstrTitle = "选择提示声音";
  // Accepts existing files only and asks for the current directory to be left alone, as relative
  // paths such as kUserSettings are in use.
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (GetOpenFileNameA(&ofn)) DealSound->SetText(file);
}

void TOptionDlg::OpenHelp() {
  const char* anchor = "";
  switch (Page()) {
    case kPageInterface: anchor = "#option1"; break;
    case kPageStops: anchor = "#option2"; break;
    case kPageDefVol: anchor = "#defvol"; break;
    case kPageCloseVol: anchor = "#shortcut"; break;
    case kPageShortCodes: anchor = "#autostop"; break;
    default: break;
  }
  const std::string url = OptionHelpAddress() + anchor;
  // ShellExecute reports success by a value above 32; smaller ones are error codes and not
  // handles.
  auto opened = [](HINSTANCE h) { return reinterpret_cast<uintptr_t>(h) > 32; };
  // The layer never starts a program: the first call fails and the default handler takes the
  // address, which it opens only as an http or https URL.
  if (opened(ShellExecuteA(Handle(), "open", "IEXPLORE.EXE", url.c_str(), nullptr, SW_SHOWNORMAL))) return;
  if (opened(ShellExecuteA(Handle(), "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) return;
  MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR);
}

// ---- OK ----------------------------------------------------------------------------------------

void TOptionDlg::OkClick() {
  // Distances typed on the auto-stop page count even if modify was not pressed. It covers that
  // page alone: a default volume or short code still waiting in its edit is not taken over.
  if (Page() == kPageAutoStop) ModifyAutoStop(true);
  TradingParams& v = GetTradingParams();
  // Turns a box and its number into one stored value, with 0 for an unticked box. The off value on
  // show, such as 5 minutes, is not saved.
  auto spin = [this](const SpinEdit& pair) { return pair.check->Checked() ? ReadSpin(pair.spin) : 0; };

  int mode = orderEntryMode_;
  if (KeyboardEntry->Checked())
    mode = 1;
  else if (mode == 1)
    mode = 0;  // the quick-order and other modes stay unless the box is ticked
  // Where the choice is hidden, its index is just what was loaded after clamping, so the stored
  // value is better left alone.
  if (Autopending->Visible()) v.Autopending1 = Autopending->ItemIndex();
  v.DefaultPrice = DefaultPrice->ItemIndex();
  v.FloatUI = FloatUI->Checked();
  // With FloatUI off both boxes show unticked whatever their settings are; copying them then would
  // lose the user's choices.
  if (v.FloatUI) {
    v.FloatUIAutoHide = FloatAutoHide->Checked();
    v.QuickDeal = QuickDealBar->Checked();
  }
  v.AutoAdjustPrice = spin(pairs_[0]);
  v.SyncContract = SyncContract->Checked();
  v.DirectCancelOrder = DirectCancel->Checked();
  v.ClickOrderToClose = ClickToClose->Checked();
  v.ResetUI = ResetUI->Checked();
  v.ResetToOpen = ResetToOpen->Checked();
  v.Left = LayoutSideBySide->Checked() ? 1 : 0;
  v.LayOut1 = Layout1->ItemIndex();
  v.LayOut2 = Layout2->ItemIndex();
  v.ExpressOrder = ExpressOrder->Checked();
  v.PlayDealSound = PlayDealSound->Checked();
  v.DealSound = DealSound->Text().c_str();
  v.AutoLockSystem = spin(pairs_[1]);
  v.Alpha = Alpha->Position();
  v.FastClosePosition = FastClose->Checked();
  v.ResetToNow = ResetToNow->Checked();
  v.UseLastClose = UseLastClose->Checked();
  v.ManualOffset = spin(pairs_[2]);
  v.FocusInputOrder = ReadSpin(FocusOrderSpin);
  v.AutoCancleOrder = AutoCancel->Checked();
  v.OrderColor = OrderColor->ItemIndex();
  v.RefreshPrice = RefreshPrice->Checked();

  v.PriceOffset = spin(pairs_[3]);
  // At most one line is ticked. If neither is, the second call yields 0, which LoadValues reads as
  // no time-out.
  v.TimeOut = TimeOutCheck[0]->Checked() ? spin(pairs_[4]) : spin(pairs_[5]);
  v.ReInputOrder = TimeOutCheck[1]->Checked();
  v.StopTrigger = ReadSpin(TriggerSpin[0]);
  v.StopTriggerP = ReadSpin(TriggerSpin[1]);
  v.StopTriggerMethodL = TriggerMethod[0]->ItemIndex();
  v.StopTriggerMethodP = TriggerMethod[1]->ItemIndex();
  v.StopLPrice = StopPrice[0]->ItemIndex();
  v.StopPPrice = StopPrice[1]->ItemIndex();
  v.PriceOffsetS = spin(pairs_[6]);
  v.PriceOffsetSSell = spin(pairs_[7]);
  v.TimeOutS = StopTimeOutCheck[0]->Checked() ? spin(pairs_[8]) : spin(pairs_[9]);
  v.ReInputOrderS = StopTimeOutCheck[1]->Checked();
  v.StopExpiredDefault = StopExpired->ItemIndex();
  v.ActionOnLimit = ActionOnLimit->Checked();
  v.ActionOnLimitS = ActionOnLimitS->Checked();

  // Comes after every field has been copied, since the values travel in the shared parameters and
  // only the mode and a flag are passed.
  SaveTradingParams(mode, FocusOrderEdit->Visible());
  for (int slot = 0; slot < 15; ++slot) {
    AnsiString text = KeyEdits[static_cast<size_t>(slot)]->Text();
    char key = 0;
    int value = 0;
    GetOptionShortcut(slot, &key, &value);
    // Slots up to kShortcutCloseToday and from kShortcutCloseLong on store 0, and the cancel slots
    // between them store 1. The four price slots keep the value read just above, which this dialog
    // does not show.
    if (slot <= kShortcutCloseToday || slot >= kShortcutCloseLong)
      value = 0;
    else if (slot >= kShortcutCancelOpen)
      value = 1;
    // An emptied edit stores key 0, which loads as an empty slot next time.
    SetOptionShortcut(slot, text.IsEmpty() ? 0 : text.c_str()[0], value);
  }
  SaveOptionShortcuts();
  SetModalResult(mrOk);
}

// ---- The opener --------------------------------------------------------------------------------

int RunTradeOptionDialog(TComponent* owner, TOptionDlgHost& host) {
  // Declared outside the inner block, whose end destroys the dialog and its controls before the
  // settings are logged.
  int result = mrCancel;
  {
    TOptionDlg dialog(owner);
    // A reference to the shared parameters: after OK it already holds what OkClick stored, so the
    // host receives the new values.
    const TradingParams& v = GetTradingParams();
    dialog.ShowQuickOrderControls(ReadOrderEntryMode() == 2);
    dialog.ShowFocusOrderEdit(false);
    dialog.PreselectLayout(v.Left, v.LayOut1, v.LayOut2);
    // Set before the modal loop starts and cleared right after it, in the globals and in the host,
    // so that other code can tell that the dialog is open.
    ModalDialogOpen = ModalDialogShowing = true;
    host.SetModalFlags(true);
    result = dialog.ShowModal();
    ModalDialogOpen = ModalDialogShowing = false;
    host.SetModalFlags(false);
    // The host applies layout and default price after OK alone. A layout choice written before
    // Cancel is in the file, but the host is not told of it here.
    if (result == mrOk) {
      host.ApplyLayout(v.Left, v.LayOut1, v.LayOut2);
      host.ApplyDefaultPrice(v.DefaultPrice);
    }
  }
  // Runs after Cancel too, so each use of the dialog leaves the order settings in the log.
  GetTradeLogBook().LogOrderSettings();
  return result;
}
