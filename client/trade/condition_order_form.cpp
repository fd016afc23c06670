/*
 * Builds and runs a modal dialog in which a trader sets up a conditional order: a trigger (price,
 * exchange open, time of day or manual release) plus the order to send. NewConditionOrder fills
 * the dialog through InitNew, and EditConditionOrder fills it through LoadOrder. Control handlers
 * then keep the boxes, layout and summary in step until XPButton1Click checks the input and writes
 * a ConditionOrder into the shared order list. The members contract, editedOrder, advancedTag_ and
 * loading_ carry the state between these steps; loading_ silences the contract and volume handlers
 * while code fills their boxes. The fill methods must run before ShowModal.
 */
#include "client/trade/condition_order_form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "client/controls/control_pack.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/trade/stop_order_form.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

namespace {

// Opens the contract list again once the list that showed the varieties has closed.
constexpr UINT UM_REOPEN_CONTRACT_LIST = WM_USER + 0x135;

constexpr ConfigFileKind kTradingIni = 8;
constexpr int kRowHeight = 26;
constexpr int kWidth = 420;
// Prices and distances at or below this count as not given, which is how an empty box (read as 0)
// is told from a real value.
constexpr double kEpsilon = 0.0001;
// The order matters: rows of XPListBox1 index this array, and XPButton1Click and LoadOrder map
// entries 0, 1, 2, 3 to orderPriceKind 1, 3, 5, 6. The first two entries also decide whether the
// cancel-after controls are offered.
const char* const kPriceWords[] = {"对手价", "挂单价", "涨停价", "跌停价"};
const int kPickerVolumes[9] = {1, 2, 3, 4, 5, 10, 15, 20, 50};

using xpc::MakeLabel;
using xpc::Place;

TPanel* MakePanel(TWinControl* parent, int left, int top, int width, int height) {
  auto* p = Place<TPanel>(parent, left, top, width, height);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  return p;
}

TXPUpDown* MakeSpin(TWinControl* parent, int left, int top, int min, int max) {
  auto* s = Place<TXPUpDown>(parent, left, top, 15, 20);
  s->SetMin(min);
  s->SetMax(max);
  // The boxes tied to these spins are read back with atoi, which stops at a separator: "1,500"
  // would become 1.
  s->SetThousands(false);
  return s;
}

// The limit counts bytes, not characters. The price words have three characters each and fit
// within the 15 bytes that callers allow for a price.
std::string TextOf(TControl* c, size_t limit) {
  std::string s = c->Text().c_str();
  if (s.size() > limit) s.resize(limit);
  return s;
}

bool IsPriceWord(const std::string& s) {
  for (const char* w : kPriceWords)
    if (s == w) return true;
  return false;
}

// A plain number above the epsilon: what a price box may hold beside the words.
bool IsPositiveNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The end test rejects trailing text such as "12a", and isfinite rejects "inf" and "nan", which
  // strtod accepts as numbers.
  return end && *end == 0 && std::isfinite(v) && v > kEpsilon;
}

// Gives 0 for an empty box or a price word, which callers then treat as "not given" through
// kEpsilon.
double NumberOf(TControl* c) { return std::atof(c->Text().c_str()); }

std::string Format(int decimals, double v) {
  char text[64];
  // The small addition lifts values that binary storage holds just under a rounding border: with
  // two decimals 1.005 prints as 1.01, where the bare value would print as 1.00.
  std::snprintf(text, sizeof text, "%.*f", decimals, v + 0.00001);
  return text;
}

std::string AccountIni() { return InvestorFile("Consign.ini"); }

void WriteAccountInt(const char* section, const char* key, int value) {
  const std::string file = AccountIni();
  // Without an account file the setting is simply not remembered; the dialog carries on.
  if (file.empty()) return;
  char text[16];
  std::snprintf(text, sizeof text, "%i", value);
  WritePrivateProfileStringA(section, key, text, file.c_str());
}

// The default is returned both when there is no account file and when the key is absent from it.
int ReadAccountInt(const char* section, const char* key, int def) {
  const std::string file = AccountIni();
  return file.empty() ? def : static_cast<int>(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

// Tells the user itself when the right is missing, so callers just return false. Both entry points
// ask before they build a dialog.
bool HasConditionRight() {
  if ((CurrentUserRights.features[0] & 8) != 0) return true;
  MessageBoxA(nullptr, "您没有使用条件单的权限。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
  return false;
}

bool IsWebAddress(const char* address) {
  return strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0;
}

}  // namespace

// Works in a fixed order: create the controls, set defaults, attach handlers, then call the main
// handlers once by hand. The defaults are set before any handler exists, so without those last
// calls the enabled and visible states would not match them.
TSetConditionOrderDlg::TSetConditionOrderDlg(TComponent* owner) : TForm(owner) {
  SetCaption("条件单设置");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(kWidth);

  LabelContract = MakeLabel(this, 12, 15, "商品:");
  XPComboBox4 = Place<TXPComboBox>(this, 48, 11, 130, 20);
  XPComboBox4->SetStyle(csDropDown);
  XPComboBox4->SetMaxLength(31);
  // Shares its spot with LabelContract. LayOut shows the contract box in the advanced view and
  // this summary line in the simple one.
  Label2 = MakeLabel(this, 12, 15, "");

  // One row of kRowHeight for each of the four trigger kinds; LayOut shrinks the panel when some
  // are switched off.
  PanelTrigger = MakePanel(this, 8, 38, kWidth - 16, 4 * kRowHeight);
  XPRadioButton6 = Place<TXPRadioButton>(PanelTrigger, 4, 4, 16, 17);
  XPComboBox1 = Place<TXPComboBox>(PanelTrigger, 22, 2, 70, 20);
  XPComboBox1->SetStyle(csDropDownList);
  // The row number is stored as priceSource, so the order of these entries is part of the order
  // data.
  for (const char* s : {"最新价", "买一价", "卖一价"}) XPComboBox1->Items()->Add(s);
  LabelRepeat = MakeLabel(PanelTrigger, 98, 6, "连续");
  // The spin takes its width from the box it is tied to: 26 pixels are left for the digit.
  XPEdit2 = Place<TXPEdit>(PanelTrigger, 126, 2, 26 + 15, 20);
  XPEdit2->SetNumbersOnly(true);
  XPUpDown2 = MakeSpin(PanelTrigger, 152, 2, 1, 6);
  XPUpDown2->SetAssociate(XPEdit2);
  LabelRepeatUnit = MakeLabel(PanelTrigger, 170, 6, "笔");
  XPComboBox2 = Place<TXPComboBox>(PanelTrigger, 188, 2, 44, 20);
  XPComboBox2->SetStyle(csDropDownList);
  // Row 1, "<=", is what XPButton1Click turns into kTriggerPriceAtMost; any other selection means
  // at least.
  XPComboBox2->Items()->Add(">=");
  XPComboBox2->Items()->Add("<=");
  XPPriceEdit2 = Place<TXPPriceEdit>(PanelTrigger, 238, 2, 80, 20);
  XPUpDownP2 = MakeSpin(PanelTrigger, 318, 2, 0, 100);
  // The tops of this and the following trigger controls are provisional; LayOut assigns their
  // rows.
  XPRadioButton7 = Place<TXPRadioButton>(PanelTrigger, 4, 0, 120, 17);
  XPRadioButton7->SetCaption("交易所开盘时");
  XPRadioButton8 = Place<TXPRadioButton>(PanelTrigger, 4, 0, 76, 17);
  XPRadioButton8->SetCaption("时间到达");
  DateTimePicker1 = Place<TDateTimePicker>(PanelTrigger, 84, 0, 80, 20);
  DateTimePicker1->SetKind(dtkTime);
  DateTimePicker1->SetFormat("HH:mm:ss");
  LabelLocalTime = MakeLabel(PanelTrigger, 170, 0, "时（本机时间）");
  XPRadioButton9 = Place<TXPRadioButton>(PanelTrigger, 4, 0, 140, 17);
  XPRadioButton9->SetCaption("预埋，手动发出");

  // Side and offset get panels of their own because the code only ever checks a radio button and
  // never unchecks one, relying on the buttons within one panel to exclude each other.
  PanelSide = MakePanel(this, 8, 0, kWidth - 16, 24);
  LabelSide = MakeLabel(PanelSide, 4, 5, "买卖");
  XPRadioButton1 = Place<TXPRadioButton>(PanelSide, 40, 3, 56, 17);
  XPRadioButton1->SetCaption("买入");
  XPRadioButton2 = Place<TXPRadioButton>(PanelSide, 100, 3, 56, 17);
  XPRadioButton2->SetCaption("卖出");

  PanelOffset = MakePanel(this, 8, 0, kWidth - 16, 24);
  LabelOffset = MakeLabel(PanelOffset, 4, 5, "订转");
  XPRadioButton3 = Place<TXPRadioButton>(PanelOffset, 40, 3, 56, 17);
  XPRadioButton3->SetCaption("订立");
  XPRadioButton4 = Place<TXPRadioButton>(PanelOffset, 100, 3, 56, 17);
  XPRadioButton4->SetCaption("转今");
  XPRadioButton5 = Place<TXPRadioButton>(PanelOffset, 160, 3, 56, 17);
  XPRadioButton5->SetCaption("转让");
  XPRadioButton10 = Place<TXPRadioButton>(PanelOffset, 220, 3, 80, 17);
  XPRadioButton10->SetCaption("转今优先");

  Panel3 = MakePanel(this, 8, 0, kWidth - 16, 82);
  LabelPrice = MakeLabel(Panel3, 4, 6, "价格:");
  XPPriceEdit1 = Place<TXPPriceEdit>(Panel3, 36, 2, 70, 20);
  XPUpDownP1 = MakeSpin(Panel3, 106, 2, 0, 100);
  LabelVolume = MakeLabel(Panel3, 134, 6, "数量:");
  XPEdit3 = Place<TXPEdit>(Panel3, 166, 2, 50, 20);
  XPEdit3->SetNumbersOnly(true);
  XPUpDown3 = MakeSpin(Panel3, 216, 2, 1, 9999);
  XPUpDown3->SetAssociate(XPEdit3);
  LabelValidity = MakeLabel(Panel3, 264, 6, "有效:");
  XPComboBox3 = Place<TXPComboBox>(Panel3, 296, 2, 60, 20);
  XPComboBox3->SetStyle(csDropDownList);
  // Row 0 leaves expireDate at 0, and row 1 makes XPButton1Click store the trade date. The same
  // row number is saved as COExpiredDefault.
  XPComboBox3->Items()->Add("永久");
  XPComboBox3->Items()->Add("当日");
  XPComboBox3->SetItemIndex(1);
  XPCheckBox8 = Place<TXPCheckBox>(Panel3, 4, 31, 46, 17);
  XPCheckBox8->SetCaption("如果");
  XPEdit14 = Place<TXPEdit>(Panel3, 52, 29, 40, 20);
  XPEdit14->SetNumbersOnly(true);
  // The upper end is the largest 16-bit signed value; XPButton1Click clamps typed seconds to the
  // same range.
  XPUpDown14 = MakeSpin(Panel3, 92, 29, 1, 32767);
  XPUpDown14->SetAssociate(XPEdit14);
  LabelCancel = MakeLabel(Panel3, 110, 33, "秒内未成交则撤单");
  XPCheckBox3 = Place<TXPCheckBox>(Panel3, 216, 31, 96, 17);
  XPCheckBox3->SetCaption("并重新下单");
  LabelStop = MakeLabel(Panel3, 4, 60, "止损:");
  XPPriceEdit3 = Place<TXPPriceEdit>(Panel3, 36, 56, 70, 20);
  XPUpDownP3 = MakeSpin(Panel3, 106, 56, 0, 100);
  LabelTrail = MakeLabel(Panel3, 134, 60, "浮动:");
  XPPriceEdit4 = Place<TXPPriceEdit>(Panel3, 166, 56, 50, 20);
  XPUpDownP4 = MakeSpin(Panel3, 216, 56, 0, 100);
  LabelTake = MakeLabel(Panel3, 264, 60, "止盈:");
  XPPriceEdit5 = Place<TXPPriceEdit>(Panel3, 296, 56, 70, 20);
  XPUpDownP5 = MakeSpin(Panel3, 366, 56, 0, 100);

  LabelNote = MakeLabel(this, 12, 0, "说明: 条件单只在本机保持登录时有效，退出或断开连接后即失效。");

  XPButton3 = Place<TXPButton>(this, 12, 0, 60, 24);
  XPButton3->SetCaption("高级");
  Label46 = MakeLabel(this, 84, 0, "查看帮助");
  Label46->Font()->SetColor(clBlue);
  Label46->Font()->SetStyle(TFontStyles() << fsUnderline);
  Label46->SetCursor(crHandPoint);
  XPButton1 = Place<TXPButton>(this, kWidth - 170, 0, 75, 25);
  XPButton1->SetCaption("确定");
  XPButton1->SetDefault(true);
  XPButton2 = Place<TXPButton>(this, kWidth - 87, 0, 75, 25);
  XPButton2->SetCaption("取消");
  XPButton2->SetCancel(true);
  XPButton2->SetModalResult(mrCancel);

  // The drop-downs lie on the form above everything else, hidden until their box is clicked.
  XPListBox1 = Place<TXPListBox>(this, 0, 0, 70, 4 * 16 + 4);
  for (const char* w : kPriceWords) XPListBox1->Items()->Add(w);
  XPListBox1->SetVisible(false);
  PanelVolumePicker1 = Place<TPanel>(this, 0, 0, 3 * 30 + 6, 3 * 22 + 6);
  PanelVolumePicker1->SetCaption("");
  for (int i = 0; i < 9; ++i) {
    // Fills a 3 by 3 grid row by row: button 5 (volume 10) lands in column 2, row 1, at left 3 +
    // 60 = 63 and top 3 + 22 = 25.
    VolumeButtons[i] = Place<TXPButton>(PanelVolumePicker1, 3 + i % 3 * 30, 3 + i / 3 * 22, 30, 22);
    VolumeButtons[i]->SetCaption(std::to_string(kPickerVolumes[i]).c_str());
    VolumeButtons[i]->Tag = kPickerVolumes[i];
    // The volume travels in the button's Tag. Focus returns to the box so that its exit handler
    // still runs when the user moves on.
    VolumeButtons[i]->OnClick = [this](TObject* s) {
      XPEdit3->SetText(std::to_string(static_cast<TControl*>(s)->Tag).c_str());
      PanelVolumePicker1->SetVisible(false);
      XPEdit3->SetFocus();
    };
  }
  PanelVolumePicker1->SetVisible(false);

  // Defaults of a dialog no one has preset yet.
  loading_ = true;
  XPRadioButton6->SetChecked(true);
  XPComboBox1->SetItemIndex(0);
  XPComboBox2->SetItemIndex(0);
  XPEdit2->SetText("2");
  XPUpDown2->SetPosition(2);
  XPRadioButton1->SetChecked(true);
  XPRadioButton3->SetChecked(true);
  XPEdit3->SetText("1");
  XPEdit14->SetText("5");
  XPUpDown14->SetPosition(5);
  XPCheckBox3->SetChecked(true);
  // The picker displays only a time but carries a date too, and XPButton1Click stores both, so
  // today's date has to be in it.
  DateTimePicker1->SetDateTime(TDateTime::CurrentDateTime());
  loading_ = false;

  // Read once per dialog. LayOut also asks the settings manager for the same key, and a 0 from
  // either source hides the exchange-open trigger.
  atOpenAllowed_ = GetPrivateProfileIntA("Option", "AllowConOrdAtOpen", 1, "..\\cfg\\Trading.ini") != 0;
  ApplyOffsetWords();

  for (TXPRadioButton* b : {XPRadioButton6, XPRadioButton7, XPRadioButton8, XPRadioButton9})
    b->OnClick = [this](TObject* s) { XPRadioButton6Click(s); };
  for (TXPRadioButton* b : {XPRadioButton3, XPRadioButton4, XPRadioButton5, XPRadioButton10})
    b->OnClick = [this](TObject* s) { XPRadioButton3Click(s); };
  XPCheckBox8->OnClick = [this](TObject* s) { XPCheckBox8Click(s); };
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton3->OnClick = [this](TObject* s) { XPButton3Click(s); };
  Label46->OnClick = [this](TObject* s) { Label46Click(s); };
  for (TXPUpDown* u : {XPUpDownP1, XPUpDownP2, XPUpDownP3, XPUpDownP4, XPUpDownP5})
    u->OnChangingEx = [this](TObject* s, bool& allow, short v, TUpDownDirection d) {
      XPUpDownP3ChangingEx(s, allow, v, d);
    };
  XPPriceEdit1->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
    if (b != mbLeft) return;
    // The list is a child of the form while the box sits in Panel3, so the panel's offset must be
    // added to the box's own position.
    XPListBox1->SetBounds(Panel3->Left() + XPPriceEdit1->Left(),
                          Panel3->Top() + XPPriceEdit1->Top() + XPPriceEdit1->Height(), XPPriceEdit1->Width(),
                          XPListBox1->Height());
    XPListBox1->SetVisible(true);
    XPListBox1->BringToFront();
  };
  XPPriceEdit1->OnChange = [this](TObject*) { PriceChanged(); };
  XPPriceEdit1->OnExit = [this](TObject*) { PriceExit(); };
  XPListBox1->OnClick = [this](TObject*) { PickPrice(); };
  XPEdit3->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
    if (b != mbLeft) return;
    PanelVolumePicker1->SetBounds(Panel3->Left() + XPEdit3->Left(), Panel3->Top() + XPEdit3->Top() + XPEdit3->Height(),
                                  PanelVolumePicker1->Width(), PanelVolumePicker1->Height());
    PanelVolumePicker1->SetVisible(true);
    PanelVolumePicker1->BringToFront();
  };
  XPEdit3->OnChange = [this](TObject*) { VolumeChanged(); };
  XPEdit3->OnExit = [this](TObject*) { VolumeExit(); };
  XPComboBox4->OnDropDown = [this](TObject*) { ContractDropDown(); };
  XPComboBox4->OnChange = [this](TObject*) { ContractChanged(); };
  XPComboBox4->OnExit = [this](TObject*) { UpdateSummary(); };
  // Both drop-downs stay open until a choice, a loss of focus or a change closes them, so mouse
  // movement over the form, PanelTrigger or Panel3 also puts them away.
  const TMouseMoveEvent hide = [this](TObject*, TShiftState, int, int) { HideDropDowns(); };
  OnMouseMove = hide;
  PanelTrigger->OnMouseMove = hide;
  Panel3->OnMouseMove = hide;

  XPRadioButton6Click(XPRadioButton6);
  XPRadioButton3Click(XPRadioButton3);
  XPCheckBox8Click(XPCheckBox8);
  ShowCancelAfter();
  LayOut();
  UpdateSummary();
}

// The handlers capture this and touch other controls, which may already be destroyed when a box
// loses its focus or text during teardown.
TSetConditionOrderDlg::~TSetConditionOrderDlg() {
  // No exit handler may run while the controls go.
  XPPriceEdit1->OnExit = nullptr;
  XPEdit3->OnExit = nullptr;
  XPComboBox4->OnExit = nullptr;
  XPComboBox4->OnChange = nullptr;
  XPPriceEdit1->OnChange = nullptr;
  XPEdit3->OnChange = nullptr;
}

// Shows only the offset buttons named in the comma-separated list and packs them to the left. With
// the default list the buttons for 订立 and 转让 appear at 40 and 40 + 56 + 4 = 100, and the other two
// are hidden. Unknown words are skipped, and at most four words are read.
void TSetConditionOrderDlg::ApplyOffsetWords() {
  char list[50] = {};
  GetPrivateProfileStringA("UI", "OffsetFlagList", "订立,转让", list, sizeof list, "..\\cfg\\consign.ini");
  std::vector<std::string> words;
  for (const char* at = list; *at && words.size() < 4;) {
    const char* comma = std::strchr(at, ',');
    const size_t n = comma ? static_cast<size_t>(comma - at) : std::strlen(at);
    words.emplace_back(at, n > 9 ? 9 : n);
    // Steps over the word and its comma, or onto the terminating zero after the last word, which
    // ends the loop. An empty word between two commas matches no button but uses up one of the
    // four places.
    at += comma ? n + 1 : n;
  }
  bool shown[4] = {};
  TXPRadioButton* buttons[4] = {XPRadioButton3, XPRadioButton4, XPRadioButton5, XPRadioButton10};
  for (const std::string& w : words) {
    int b = -1;
    if (w == "订立" || w == "开仓") b = 0;
    else if (w == "转今" || w == "平今") b = 1;
    else if (w == "转让" || w == "转昨" || w == "平昨") b = 2;
    else if (w == "转今优先") b = 3;
    if (b < 0) continue;
    shown[b] = true;
    // The first three buttons accept several synonyms and show the configured one. The fourth has
    // a single word, which is already its caption.
    if (b < 3) buttons[b]->SetCaption(w.c_str());
    if (w == "开仓") LabelOffset->SetCaption("开平");
  }
  int left = 40;
  for (int b = 0; b < 4; ++b) {
    buttons[b]->SetVisible(shown[b]);
    if (!shown[b]) continue;
    buttons[b]->SetLeft(left);
    left += buttons[b]->Width() + 4;
  }
}

// Computes every vertical position from the trigger panel down, so it must run again whenever
// advancedTag_ changes. With both optional triggers allowed the panel has four rows (104 pixels)
// and PanelSide starts at 38 + 104 + 2 = 144; with neither it has two rows (52 pixels) and
// PanelSide starts at 92.
void TSetConditionOrderDlg::LayOut() {
  ConfigureMgr* settings = ConfigureMgr::GetInstance();
  const bool atOpen = atOpenAllowed_ && settings->GetInt(kTradingIni, "Option", "AllowConOrdAtOpen", 1) != 0;
  const bool atTime = settings->GetInt(kTradingIni, "Option", "AllowConOrdTime", 1) != 0;
  const bool advanced = advancedTag_ == 1;

  // Row 0 belongs to the price trigger, which is always shown; the others take the next free row,
  // so a hidden kind leaves no gap.
  int row = 1;
  XPRadioButton7->SetVisible(atOpen);
  if (atOpen) XPRadioButton7->SetTop(row++ * kRowHeight + 4);
  for (TControl* c : std::initializer_list<TControl*>{XPRadioButton8, DateTimePicker1, LabelLocalTime})
    c->SetVisible(atTime);
  if (atTime) {
    XPRadioButton8->SetTop(row * kRowHeight + 4);
    DateTimePicker1->SetTop(row * kRowHeight + 2);
    LabelLocalTime->SetTop(row * kRowHeight + 6);
    ++row;
  }
  XPRadioButton9->SetTop(row++ * kRowHeight + 4);
  PanelTrigger->SetHeight(row * kRowHeight);

  XPButton3->SetCaption(advanced ? "简化" : "高级");
  LabelContract->SetVisible(advanced);
  XPComboBox4->SetVisible(advanced);
  Label2->SetVisible(!advanced);
  Panel3->SetVisible(advanced);
  // The drop-downs are children of the form, so hiding Panel3 does not hide them.
  if (!advanced) HideDropDowns();

  int y = PanelTrigger->Top() + PanelTrigger->Height() + 2;
  PanelSide->SetTop(y);
  y += PanelSide->Height() + 2;
  PanelOffset->SetTop(y);
  y += PanelOffset->Height() + 4;
  if (advanced) {
    Panel3->SetTop(y);
    y += Panel3->Height() + 4;
  }
  LabelNote->SetTop(y + 4);
  y += 30;
  XPButton3->SetTop(y);
  Label46->SetTop(y + 6);
  XPButton1->SetTop(y);
  XPButton2->SetTop(y);
  SetClientHeight(y + 36);
}

// Flips between the simple (0) and advanced (1) view. InitNew and LoadOrder use it as a setter:
// they store the opposite of the wanted view first and then call it.
void TSetConditionOrderDlg::XPButton3Click(TObject*) {
  advancedTag_ = advancedTag_ == 1 ? 0 : 1;
  XPButton3->Tag = advancedTag_;
  LayOut();
}

// Serves all four trigger buttons, so it works from the checked states and ignores the sender. It
// must also be called after the defaults are set.
void TSetConditionOrderDlg::XPRadioButton6Click(TObject*) {
  const bool price = XPRadioButton6->Checked();
  for (TControl* c : std::initializer_list<TControl*>{XPComboBox1, XPEdit2, XPUpDown2, XPComboBox2, XPPriceEdit2,
                                                      XPUpDownP2})
    c->SetEnabled(price);
  DateTimePicker1->SetEnabled(XPRadioButton8->Checked());
}

// Stop, trailing and take-profit values apply only to opening orders. XPButton1Click applies the
// same rule, so text left in the hidden boxes never reaches an order.
void TSetConditionOrderDlg::XPRadioButton3Click(TObject*) {
  const bool open = XPRadioButton3->Checked();
  for (TControl* c : std::initializer_list<TControl*>{LabelStop, XPPriceEdit3, XPUpDownP3, LabelTrail, XPPriceEdit4,
                                                      XPUpDownP4, LabelTake, XPPriceEdit5, XPUpDownP5})
    c->SetVisible(open);
}

void TSetConditionOrderDlg::XPCheckBox8Click(TObject*) {
  const bool on = XPCheckBox8->Checked();
  for (TControl* c : std::initializer_list<TControl*>{XPEdit14, XPUpDown14, LabelCancel, XPCheckBox3})
    c->SetEnabled(on);
}

// Cancel-after is offered only for the first two price words. The check box keeps its state while
// hidden, which is why XPButton1Click tests the price kind again before using it.
void TSetConditionOrderDlg::ShowCancelAfter() {
  const std::string price = TextOf(XPPriceEdit1, 15);
  const bool queued = price == kPriceWords[0] || price == kPriceWords[1];
  for (TControl* c : std::initializer_list<TControl*>{XPCheckBox8, XPEdit14, XPUpDown14, LabelCancel, XPCheckBox3})
    c->SetVisible(queued);
}

// Not held back by loading_, so a price set from code also refreshes the cancel-after controls and
// the summary.
void TSetConditionOrderDlg::PriceChanged() {
  XPListBox1->SetVisible(false);
  ShowCancelAfter();
  UpdateSummary();
}

// Leaves a positive number or a price word alone and replaces anything else, such as "", "0" or
// "abc", with the default word chosen in the trading parameters.
void TSetConditionOrderDlg::PriceExit() {
  // Clicking in the list takes the focus away from the box; hiding the list at that moment would
  // lose the click before PickPrice sees it.
  if (XPListBox1->Visible() && GetFocus() != XPListBox1->Handle()) XPListBox1->SetVisible(false);
  const std::string text = TextOf(XPPriceEdit1, 15);
  if (!IsPositiveNumber(text) && !IsPriceWord(text))
    XPPriceEdit1->SetText(GetTradingParams().DefaultPrice == 0 ? kPriceWords[0] : kPriceWords[1]);
}

void TSetConditionOrderDlg::PickPrice() {
  const int row = XPListBox1->ItemIndex();
  // A click that selects no row changes nothing and leaves the list open.
  if (row < 0) return;
  XPPriceEdit1->SetText(row >= 1 && row <= 3 ? kPriceWords[row] : kPriceWords[0]);
  XPListBox1->SetVisible(false);
}

void TSetConditionOrderDlg::VolumeChanged() {
  if (loading_) return;
  PanelVolumePicker1->SetVisible(false);
  UpdateSummary();
}

void TSetConditionOrderDlg::VolumeExit() {
  HWND focus = GetFocus();
  TWinControl* to = focus ? TWinControl::FindControl(focus) : nullptr;
  // The picker's buttons are its direct children. If focus went to one of them the panel has to
  // stay until that button's click is handled.
  if (!to || to->Parent() != PanelVolumePicker1) PanelVolumePicker1->SetVisible(false);
}

void TSetConditionOrderDlg::HideDropDowns() {
  if (XPListBox1->Visible()) XPListBox1->SetVisible(false);
  if (PanelVolumePicker1->Visible()) PanelVolumePicker1->SetVisible(false);
}

// First half of a two-step choice kept in the box's Tag: 0 means typed text, 1 means the list
// holds variety names, 2 means it holds the contracts of one variety. Rows must match the order of
// contractNames, because ContractChanged uses the row number as an index into it.
void TSetConditionOrderDlg::ContractDropDown() {
  // Set by WndProc while it reopens the list; refilling here would replace the contracts with the
  // variety names again.
  if (keepContractList_) {
    keepContractList_ = false;
    return;
  }
  loading_ = true;
  const std::string typed = XPComboBox4->Text().c_str();
  XPComboBox4->Items()->Clear();
  const EArray<ContractNameList>& names = GetTradeLists().contractNames;
  for (int i = 0; i < names.GetCount(); ++i)
    XPComboBox4->Items()->Add(std::string(names.GetData()[i].name, strnlen(names.GetData()[i].name, 32)).c_str());
  // Clearing a combo box's list can also clear its edit text, so the typed text is put back.
  XPComboBox4->SetText(typed.c_str());
  XPComboBox4->Tag = 1;
  loading_ = false;
}

// With Tag 1 a picked row is a variety, and the list is refilled with its contracts. Otherwise the
// text is resolved to a contract: a short name is first replaced by the full code, then the code
// is looked up. An unknown or empty text leaves no contract, and XPButton1Click then refuses the
// order.
void TSetConditionOrderDlg::ContractChanged() {
  if (loading_) return;
  if (XPComboBox4->Tag == 1) {
    const int label = XPComboBox4->ItemIndex();
    const EArray<ContractNameList>& names = GetTradeLists().contractNames;
    if (label < 0 || label >= names.GetCount()) {
      XPComboBox4->Tag = 0;
      return;
    }
    const ContractNameList entry = names.GetData()[label];
    loading_ = true;
    XPComboBox4->Items()->Clear();
    ContractTable& table = GetContractTable();
    // Both ends are included: first 10 and last 12 add three codes. A negative first or one past
    // the table adds nothing.
    for (int i = entry.first; i >= 0 && i <= entry.last && i < table.GetCount(); ++i)
      XPComboBox4->Items()->Add(std::string(table[i].code, strnlen(table[i].code, 32)).c_str());
    XPComboBox4->SetText("");
    loading_ = false;
    XPComboBox4->Tag = 2;
    // Posted rather than called, because the list is still closing while this handler runs;
    // WndProc opens it once the message is reached.
    PostMessageA(Handle(), UM_REOPEN_CONTRACT_LIST, 0, 0);
    return;
  }
  XPComboBox4->Tag = 0;
  std::string text = TextOf(XPComboBox4, 31);
  if (const ShortContractName* s = text.empty() ? nullptr : FindShortContractName(text.c_str())) {
    text.assign(s->code, strnlen(s->code, sizeof s->code));
    // Keeps the replacement text from entering this handler a second time.
    loading_ = true;
    XPComboBox4->SetText(text.c_str());
    loading_ = false;
    if (XPComboBox4->Focused()) {
      const WORD end = static_cast<WORD>(text.size());
      // Equal start and end select nothing and put the caret behind the code, so the user can go
      // on typing.
      SendMessageA(XPComboBox4->Handle(), CB_SETEDITSEL, 0, MAKELPARAM(end, end));
    }
  }
  const CContractInfo* row = text.empty() ? nullptr : FindContractInfo(text.c_str());
  // A copy is kept, so the dialog does not depend on the table row staying in place.
  if (row) contract = *row;
  else contract.reset();
}

void TSetConditionOrderDlg::UpdateSummary() {
  if (!contract) {
    Label2->SetCaption("指定的商品不可交易");
    return;
  }
  char text[160];
  std::snprintf(text, sizeof text, "%s，价格 %s，数量 %i", std::string(contract->code, strnlen(contract->code, 32)).c_str(),
                TextOf(XPPriceEdit1, 15).c_str(), std::atoi(XPEdit3->Text().c_str()));
  Label2->SetCaption(text);
}

// The field reserved1 is used as the number of price decimals. It is held within 0 to 8, and 2 is
// assumed when there is no contract or no instrument data.
int TSetConditionOrderDlg::Decimals() const {
  const STKINFO* info = contract ? GetStkInfo(contract->stk) : nullptr;
  const int d = info ? info->reserved1 : 2;
  return d < 0 ? 0 : d > 8 ? 8 : d;
}

// Moves a price box by one tick, for the spin arrows and the mouse wheel alike. A box that is
// empty or holds a price word starts from the market price; the trailing box (XPPriceEdit4) is a
// distance rather than a price and starts from 0.
void TSetConditionOrderDlg::Step(TXPPriceEdit* edit, bool up) {
  const double t = contract ? contract->priceTick : 0;
  if (t <= 0) return;  // no contract: the box stays as typed
  double v = NumberOf(edit);
  if (v <= kEpsilon && edit != XPPriceEdit4) {
    v = 0;
    const STKINFO* info = GetStkInfo(contract->stk);
    const TMarketData* market = info ? GetMarketData(contract->stk.market) : nullptr;
    if (market && market->RealData && contract->stk.code < market->Capacity) {
      const REALDATA& r = market->RealData[contract->stk.code];
      const double divisor = info->priceDivisor ? info->priceDivisor : 1;
      // Quotes are integers scaled by priceDivisor: 12345 with divisor 100 is 123.45. A zero
      // divisor counts as 1, and a price that is not positive counts as no quote.
      const double bid = static_cast<int32_t>(r.bid[0].price) / divisor;
      const double ask = static_cast<int32_t>(r.ask[0].price) / divisor;
      // One tick is taken off because the step below adds it back, so the first press shows the
      // quote itself: ask 100 with tick 0.5 gives 99.5 here and 100 in the box. The bid stands in
      // when there is no ask. The downward case mirrors this.
      if (up) v = (ask > 0 ? ask : bid) > 0 ? (ask > 0 ? ask : bid) - t : 0;
      else v = (bid > 0 ? bid : ask) > 0 ? (bid > 0 ? bid : ask) + t : 0;
    }
  }
  // Truncation puts the result on the tick grid: with tick 0.5, 10.3 goes up to 10.5 and down to
  // 9.5. The 1e-6 rescues quotients such as 0.3 / 0.1 = 2.9999999999999996, which would otherwise
  // lose a whole tick.
  double next = std::trunc((up ? v + t : v - t) / t + 1e-6) * t;
  if (next < 0) next = 0;
  edit->SetText(Format(Decimals(), next).c_str());
  // Focus lets the mouse wheel carry on in the same box, since WndProc steps only the focused one.
  edit->SetFocus();
}

void TSetConditionOrderDlg::XPUpDownP3ChangingEx(TObject* Sender, bool& AllowChange, short, TUpDownDirection Direction) {
  // The spin's own position is never allowed to move, so it cannot run into its limits of 0 and
  // 100; the price lives only in the box.
  AllowChange = false;
  TXPPriceEdit* edit = Sender == XPUpDownP1   ? XPPriceEdit1
                       : Sender == XPUpDownP2 ? XPPriceEdit2
                       : Sender == XPUpDownP4 ? XPPriceEdit4
                       : Sender == XPUpDownP5 ? XPPriceEdit5
                                              : XPPriceEdit3;
  Step(edit, Direction == updUp);
}

// Tries the browser by name first and the bare address only if that fails. An empty or non-web
// address ends in the same error message as a failed start.
void TSetConditionOrderDlg::Label46Click(TObject*) {
  char address[512] = {};
  GetPrivateProfileStringA("Trade", "ConditionOrderHelpURL", "", address, sizeof address, "..\\cfg\\usersetting.ini");
  bool opened = false;
  // Only a web address goes to the shell, never a program or a file.
  if (IsWebAddress(address) && StopDialogShellOpen)
    opened = StopDialogShellOpen("IEXPLORE.EXE", address) || StopDialogShellOpen(address, nullptr);
  if (!opened) MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

// Presets a new order. A null row leaves no contract; side above 0 means sell; offset 0 or less
// selects XPRadioButton3, 2 selects XPRadioButton5 and other values XPRadioButton4. The price must
// be set before ShowCancelAfter, because the cancel and validity defaults depend on whether those
// controls are shown.
void TSetConditionOrderDlg::InitNew(const CContractInfo* row, int side, int offset, const char* priceText, int volume) {
  loading_ = true;
  if (row) contract = *row;
  else contract.reset();
  editedOrder = 0;
  XPComboBox4->SetText(row ? std::string(row->code, strnlen(row->code, 32)).c_str() : "");
  (offset <= 0 ? XPRadioButton3 : offset == 2 ? XPRadioButton5 : XPRadioButton4)->SetChecked(true);
  (side > 0 ? XPRadioButton2 : XPRadioButton1)->SetChecked(true);
  XPRadioButton6->SetChecked(true);
  XPComboBox1->SetItemIndex(0);
  XPEdit2->SetText("2");
  XPUpDown2->SetPosition(2);
  XPComboBox2->SetItemIndex(0);
  // Left empty on purpose of the check in XPButton1Click, which refuses a price trigger without a
  // price.
  XPPriceEdit2->SetText("");
  loading_ = false;
  // Stores the opposite view, since the call below flips it: a saved 1 becomes 0 here and ends as
  // 1, advanced.
  advancedTag_ = ReadAccountInt("UI", "SetCO", 0) == 1 ? 0 : 1;
  XPButton3Click(XPButton3);
  loading_ = true;
  XPUpDown3->SetPosition(volume);
  XPEdit3->SetText(std::to_string(volume).c_str());
  loading_ = false;
  XPPriceEdit1->SetText(priceText ? priceText : "");
  ShowCancelAfter();
  // A control's own visible flag says nothing about its parent, so the panel is tested as well.
  const bool cancelShown = Panel3->Visible() && XPCheckBox8->Visible();
  int validity = 1;
  if (cancelShown) {
    const int shared = static_cast<int>(GetPrivateProfileIntA("Script", "COExpiredDefault", 0, "..\\cfg\\Consign.ini"));
    // The account's saved choice wins over the shared one, which falls back to 0 (permanent).
    // Where cancel-after is not shown, the day setting stays.
    validity = ReadAccountInt("Script", "COExpiredDefault", shared);
  }
  XPComboBox3->SetItemIndex(validity == 0 ? 0 : 1);
  XPCheckBox8->SetChecked(cancelShown);
  XPCheckBox3->SetChecked(true);
  XPEdit14->SetText("5");
  XPUpDown14->SetPosition(5);
  // Setting a check box to the value it already has need not raise a click, so the enabled states
  // are refreshed explicitly.
  XPCheckBox8Click(XPCheckBox8);
  UpdateSummary();
}

// Fills the dialog from a stored order and returns false, with nothing changed, if the id no
// longer exists. It works on a copy of the order and remembers only the id, because positions in
// the list may shift while the dialog is open.
bool TSetConditionOrderDlg::LoadOrder(const CContractInfo& row, uint32_t orderId) {
  const int index = FindConditionOrder(orderId);
  if (index < 0) return false;
  const ConditionOrder o = GetConditionOrders().GetData()[index];
  contract = row;
  editedOrder = orderId;
  // Decimals reads contract, so this must come after the assignment above.
  const int d = Decimals();
  loading_ = true;
  XPComboBox4->SetText(std::string(o.code, strnlen(o.code, sizeof o.code)).c_str());
  XPUpDown3->SetPosition(o.volume);
  XPEdit3->SetText(std::to_string(o.volume).c_str());
  (o.offsetFlag == '0'   ? XPRadioButton3
   : o.offsetFlag == '1' ? XPRadioButton5
   : o.offsetFlag == '6' ? XPRadioButton10
                         : XPRadioButton4)
      ->SetChecked(true);
  (o.direction == '0' ? XPRadioButton1 : XPRadioButton2)->SetChecked(true);
  XPComboBox1->SetItemIndex(o.priceSource <= 2 ? o.priceSource : 0);
  const int count = o.repeatCount < 1 ? 1 : o.repeatCount > 6 ? 6 : o.repeatCount;
  XPEdit2->SetText(std::to_string(count).c_str());
  XPUpDown2->SetPosition(count);
  XPPriceEdit2->SetText("");
  switch (o.triggerKind) {
    case kTriggerParked: XPRadioButton9->SetChecked(true); break;
    case kTriggerAtOpen: XPRadioButton7->SetChecked(true); break;
    case kTriggerAtTime: {
      const CTime32 at(o.triggerTime);
      // Only the time of day is taken over, on today's date: an order set for 09:30:00 on an
      // earlier day is edited as 09:30:00 today.
      DateTimePicker1->SetDateTime(TDateTime(TDateTime::CurrentDate().Val +
                                             EncodeTime(at.Hour(), at.Minute(), at.Second(), 0).Val));
      XPComboBox2->SetItemIndex(0);
      XPRadioButton8->SetChecked(true);
      break;
    }
    default:
      XPComboBox2->SetItemIndex(o.triggerKind == kTriggerPriceAtMost ? 1 : 0);
      XPPriceEdit2->SetText(Format(d, o.triggerPrice).c_str());
      XPRadioButton6->SetChecked(true);
  }
  loading_ = false;
  // Opens the advanced view when the order uses a setting that only Panel3 displays, so that it is
  // not hidden from the user.
  const bool advanced = o.stopLossPrice > kEpsilon || o.takeProfitPrice > kEpsilon || o.cancelAfter > 0 ||
                        o.expireDate != 0;
  advancedTag_ = advanced ? 0 : 1;
  XPButton3Click(XPButton3);
  XPComboBox3->SetItemIndex(o.expireDate != 0 ? 1 : 0);
  std::string price;
  // Reverses the mapping made in XPButton1Click. An unknown kind leaves the price box empty.
  switch (o.orderPriceKind) {
    case 2: price = Format(d, o.limitPrice); break;
    case 1: price = kPriceWords[0]; break;
    case 3: price = kPriceWords[1]; break;
    case 5: price = kPriceWords[2]; break;
    case 6: price = kPriceWords[3]; break;
    default: break;
  }
  XPPriceEdit1->SetText(price.c_str());
  ShowCancelAfter();
  if (XPCheckBox8->Visible()) {
    XPCheckBox8->SetChecked(o.cancelAfter > 0);
    XPCheckBox3->SetChecked(o.reinsertAfterCancel != 0);
    // A stored cancelAfter below 1 means off (XPButton1Click writes -1), so the box offers 5
    // seconds instead.
    const int seconds = o.cancelAfter < 1 ? 5 : o.cancelAfter;
    XPEdit14->SetText(std::to_string(seconds).c_str());
    XPUpDown14->SetPosition(seconds);
  }
  XPPriceEdit3->SetText(o.stopLossPrice > kEpsilon ? Format(d, o.stopLossPrice).c_str() : "");
  // A trailing distance is shown only together with a stop price, because XPButton1Click refuses
  // one without the other.
  XPPriceEdit4->SetText(o.stopLossPrice > kEpsilon && o.trailingStop > kEpsilon ? Format(d, o.trailingStop).c_str()
                                                                                  : "");
  XPPriceEdit5->SetText(o.takeProfitPrice > kEpsilon ? Format(d, o.takeProfitPrice).c_str() : "");
  XPCheckBox8Click(XPCheckBox8);
  UpdateSummary();
  return true;
}

bool TSetConditionOrderDlg::Refuse(const char* text, TWinControl* focus) {
  MessageBoxA(Handle(), text, "提示", MB_ICONWARNING | MB_TOPMOST);
  // The box may be hidden in the simple view or disabled, and focusing such a control raises an
  // exception in the VCL.
  if (focus->CanFocus()) focus->SetFocus();
  return false;
}

// Collects the input into a local order, checks it, and only then touches the order list. A
// refused check returns without a modal result, so the dialog stays open for correction.
void TSetConditionOrderDlg::XPButton1Click(TObject*) {
  // OK by Enter leaves the focus in the price box: its leaving rule must still apply, or a
  // typed 0 would be stored as a limit price.
  if (GetFocus() == XPPriceEdit1->Handle()) PriceExit();
  if (!contract) {
    Refuse("指定的商品不可交易。  ", XPComboBox4);
    return;
  }
  const CContractInfo row = *contract;
  ConditionOrder o = {};
  // Copies the full size of the target, so row.code must be at least that large; the next line
  // guarantees the terminator.
  std::memcpy(o.code, row.code, sizeof o.code);
  o.code[sizeof o.code - 1] = 0;
  o.direction = XPRadioButton1->Checked() ? '0' : '1';
  // LoadOrder reverses this mapping: '0' is XPRadioButton3, '1' XPRadioButton5, '6'
  // XPRadioButton10 and '3' XPRadioButton4.
  o.offsetFlag = XPRadioButton3->Checked() ? '0' : XPRadioButton5->Checked() ? '1' : XPRadioButton10->Checked() ? '6' : '3';
  o.hedgeFlag = static_cast<char>('1' + GetTradingParams().HedgeFlag);
  const bool priceTrigger = XPRadioButton6->Checked();
  if (priceTrigger) {
    o.priceSource = static_cast<uint8_t>(XPComboBox1->ItemIndex() < 0 ? 0 : XPComboBox1->ItemIndex());
    const int count = std::atoi(XPEdit2->Text().c_str());
    // Typed text can lie outside the spin's range, so it is clamped again: "0" becomes 1 and "9"
    // becomes 6.
    o.repeatCount = static_cast<uint8_t>(count < 1 ? 1 : count > 6 ? 6 : count);
    o.triggerKind = XPComboBox2->ItemIndex() == 1 ? kTriggerPriceAtMost : kTriggerPriceAtLeast;
    o.triggerPrice = NumberOf(XPPriceEdit2);
  } else if (XPRadioButton8->Checked()) {
    o.triggerKind = kTriggerAtTime;
    unsigned short y, mo, d, h, mi, s, ms;
    const TDateTime at = DateTimePicker1->DateTime();
    at.DecodeDate(&y, &mo, &d);
    at.DecodeTime(&h, &mi, &s, &ms);
    SYSTEMTIME st = {};
    st.wYear = y, st.wMonth = mo, st.wDay = d, st.wHour = h, st.wMinute = mi, st.wSecond = s;
    o.triggerTime = CTime32(st).value;
  } else if (XPRadioButton7->Checked()) {
    o.triggerKind = kTriggerAtOpen;
  } else {
    o.triggerKind = kTriggerParked;
  }
  const std::string price = TextOf(XPPriceEdit1, 15);
  o.orderPriceKind = price == kPriceWords[0] ? 1 : price == kPriceWords[1] ? 3 : price == kPriceWords[2] ? 5
                     : price == kPriceWords[3] ? 6 : 2;
  if (o.orderPriceKind == 2) o.limitPrice = std::atof(price.c_str());
  int volume = std::atoi(XPEdit3->Text().c_str());
  // An empty box or "0" becomes 1, and 20000 becomes 9999.
  volume = volume < 1 ? 1 : volume > 9999 ? 9999 : volume;
  XPUpDown3->SetPosition(volume);
  o.volume = volume;
  o.priceTicks = 0;
  o.cancelAfter = -1;
  o.reinsertAfterCancel = 0;
  if ((o.orderPriceKind == 1 || o.orderPriceKind == 3) && XPCheckBox8->Checked()) {
    const int seconds = std::atoi(XPEdit14->Text().c_str());
    o.cancelAfter = seconds < 1 ? 1 : seconds > 32767 ? 32767 : seconds;
    o.reinsertAfterCancel = XPCheckBox3->Checked() ? 1 : 0;
  }
  // For other offsets the three fields keep the 0 they got at creation, so the stop checks below
  // pass over them.
  if (o.offsetFlag == '0') {
    o.stopLossPrice = NumberOf(XPPriceEdit3);
    o.takeProfitPrice = NumberOf(XPPriceEdit5);
    o.trailingStop = NumberOf(XPPriceEdit4);
  }
  const int validity = XPComboBox3->ItemIndex() < 0 ? 0 : XPComboBox3->ItemIndex();
  if (validity == 1) {
    char date[16] = {};
    if (g_TradeApi.GetTradeDate) g_TradeApi.GetTradeDate(date);
    date[sizeof date - 1] = 0;
    o.expireDate = std::atoi(date);
  }
  o.stateFlags = 0;
  o.stk = row.stk;
  // Happens ahead of the checks, so the choice is remembered even if the order is then refused.
  WriteAccountInt("Script", "COExpiredDefault", validity);

  const bool buy = o.direction == '0';
  const double loss = o.stopLossPrice, take = o.takeProfitPrice;
  if (priceTrigger && o.triggerPrice <= kEpsilon) {
    Refuse("请指定条件价格。  ", XPPriceEdit2);
    return;
  }
  // Stops against the trigger price, then against the limit price.
  struct Against {
    bool applies;
    double price;
    const char* texts[4];  // buy stop, sell stop, buy take, sell take
  } const checks[] = {
      {priceTrigger, o.triggerPrice,
       {"止损价应小于触发价格。  ", "止损价应大于触发价格。  ", "止盈价应大于触发价格。  ", "止盈价应小于触发价格。  "}},
      {o.orderPriceKind == 2, o.limitPrice,
       {"止损价应小于下单价格。  ", "止损价应大于下单价格。  ", "止盈价应大于下单价格。  ", "止盈价应小于下单价格。  "}},
  };
  // For a buy at 100 the stop must be below 100 and the take-profit above it; for a sell it is the
  // reverse, and equality is refused. A price trigger with a price word uses only the first entry,
  // a timed order with a limit price only the second.
  for (const Against& a : checks) {
    if (!a.applies) continue;
    if (loss > kEpsilon && (buy ? loss >= a.price : loss <= a.price)) {
      Refuse(a.texts[buy ? 0 : 1], XPPriceEdit3);
      return;
    }
    if (take > kEpsilon && (buy ? take <= a.price : take >= a.price)) {
      Refuse(a.texts[buy ? 2 : 3], XPPriceEdit5);
      return;
    }
  }
  // Also covers orders with neither price to compare against, such as a timed order at a price
  // word: a buy with stop 105 and take-profit 100 is caught here.
  if (loss > kEpsilon && take > kEpsilon && (buy ? loss >= take : loss <= take)) {
    Refuse(buy ? "止损价应小于止盈价。  " : "止损价应大于止盈价。  ", XPPriceEdit3);
    return;
  }
  if (o.trailingStop > kEpsilon && loss <= kEpsilon) {
    Refuse("浮动止损必须与止损同时指定，单独使用时浮动止损无效。  ", XPPriceEdit4);
    return;
  }
  const double t = row.priceTick;
  // The text is a format that produces another format: with two decimals "%%.%if" becomes "%.2f",
  // which then prints the tick.
  struct Multiple {
    double value;
    TXPPriceEdit* box;
    const char* text;
  } const multiples[] = {
      {loss, XPPriceEdit3,
       "止损价不是 %%.%if 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n如需修改止损价，请点击“取消”。  "},
      {o.trailingStop, XPPriceEdit4,
       "浮动止损不是 %%.%if 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n如需修改浮动止损，请点击“取消”。  "},
      {take, XPPriceEdit5,
       "止盈价不是 %%.%if 的倍数。如启用了“止盈时以止盈价下单”功能，下单可能失败。  \r\n如需修改止盈价，请点击“取消”。  "},
  };
  for (const Multiple& m : multiples) {
    // Measures the distance to the tick multiple below: 10.3 with tick 0.5 gives 10.3 - 20 * 0.5 =
    // 0.3 and warns. The 1e-7 keeps a quotient just under a whole number from dropping a tick.
    // Values of 0 and contracts without a tick are skipped.
    if (t <= 0 || m.value == 0 || std::fabs(m.value - std::floor(m.value / t + 1e-7) * t) <= kEpsilon) continue;
    char format[512], text[512];
    std::snprintf(format, sizeof format, m.text, Decimals());
    std::snprintf(text, sizeof text, format, t);
    // Only a warning: OK keeps the value and goes on to the next one, Cancel returns to the box.
    if (MessageBoxA(Handle(), text, "提示", MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST) == IDCANCEL) {
      if (m.box->CanFocus()) m.box->SetFocus();
      return;
    }
  }
  GetLocalTime(&o.createTime);

  EArray<ConditionOrder>& orders = GetConditionOrders();
  if (editedOrder != 0) {
    // Found again by its id: orders may have fired or gone while the dialog ran.
    const int index = FindConditionOrder(editedOrder);
    if (index < 0) {
      MessageBoxA(Handle(), "要修改的条件单已不存在。  ", "提示", MB_ICONWARNING | MB_TOPMOST);
      SetModalResult(mrCancel);
      return;
    }
    o.id = editedOrder;
    // Replaces the whole record, including stateFlags, which is 0 here; EditConditionOrder puts
    // the earlier flags back once the dialog has closed.
    orders.GetData()[index] = o;
    GetTradeLogBook().TradeLog(kLogConditionOrders, "1|");
  } else {
    const int index = orders.Add(o);
    if (index < 0) {
      MessageBoxA(Handle(), "内存不足，无法添加条件单。", "提示", MB_ICONERROR | MB_TOPMOST);
      return;
    }
    GetTradeLogBook().TradeLog(kLogConditionOrders, "0|");
  }
  // Saved only after the order is stored; InitNew opens the next new order in this view.
  WriteAccountInt("UI", "SetCO", advancedTag_);
  SetModalResult(mrOk);
}

void TSetConditionOrderDlg::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case UM_REOPEN_CONTRACT_LIST:
      // The message was posted, so the user may have typed in between, which sets Tag back to 0
      // and makes reopening pointless.
      if (XPComboBox4->Tag == 2 && XPComboBox4->Visible()) {
        keepContractList_ = true;
        XPComboBox4->SetDroppedDown(true);
        keepContractList_ = false;
      }
      Message.Result = 0;
      return;
    // Steps the price box that has the focus; with the focus anywhere else the wheel keeps its
    // normal handling.
    case WM_MOUSEWHEEL: {
      HWND focus = GetFocus();
      for (TXPPriceEdit* edit : {XPPriceEdit3, XPPriceEdit4, XPPriceEdit5, XPPriceEdit1, XPPriceEdit2}) {
        if (!focus || focus != edit->Handle()) continue;
        Step(edit, GET_WHEEL_DELTA_WPARAM(Message.WParam) > 0);
        Message.Result = 0;
        return;
      }
      break;
    }
    default:
      break;
  }
  TForm::WndProc(Message);
}

// Marks the order as paused while it is being edited and restores its flags afterwards, whether
// the user confirmed or cancelled. Returns false if the right, the order or its contract is
// missing, or if the order is gone by the end.
bool EditConditionOrder(TComponent* owner, uint32_t orderId) {
  if (!HasConditionRight()) return false;
  int index = FindConditionOrder(orderId);
  if (index < 0) return false;
  const STKPTR stk = GetConditionOrders().GetData()[index].stk;
  const CContractInfo* found = nullptr;
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount() && !found; ++i)
    if (table[i].stk.market == stk.market && table[i].stk.code == stk.code) found = &table[i];
  if (!found) return false;
  // Copied because ShowModal keeps processing messages, during which the table may change.
  const CContractInfo row = *found;
  const uint8_t flags = GetConditionOrders().GetData()[index].stateFlags;
  GetConditionOrders().GetData()[index].stateFlags |= kConditionPaused;
  bool stored = false;
  {
    TSetConditionOrderDlg dialog(owner);
    if (dialog.LoadOrder(row, orderId)) {
      ModalDialogScope modal;
      stored = dialog.ShowModal() == mrOk;
    }
  }
  // The earlier index may be stale after the dialog, so the order is located again by id before
  // its flags are written.
  index = FindConditionOrder(orderId);
  if (index >= 0) GetConditionOrders().GetData()[index].stateFlags = flags;
  return stored && index >= 0;
}

bool NewConditionOrder(TComponent* owner, const CContractInfo& row, int side, int offset, const char* priceText,
                       int volume) {
  if (!HasConditionRight()) return false;
  TSetConditionOrderDlg dialog(owner);
  dialog.InitNew(&row, side, offset, priceText, volume);
  ModalDialogScope modal;
  // XPButton1Click sets mrOk only after the order has been added, so true means that it is in the
  // list.
  return dialog.ShowModal() == mrOk;
}
