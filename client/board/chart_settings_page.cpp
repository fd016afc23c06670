// The page "走势图和K线图" of the display settings: default indicators and period, widths,
// candles and smoothing, view property bits, the charts' bid/ask zoom and the information
// panel's data items per detail group.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/board/display_settings.h"
#include "client/formula/index_store.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/detail_items.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/child_view.h"
#include "client/pages/view_attr.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"

// Items the user can choose from, ended by 0, in the order in which unticked ones are listed. Each
// id needs a name in DetailItemName, because XPTabControl1Change adds these names without testing
// for null.
const uint8_t DetailOfferedIds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                    15, 16, 17, 18, 19, 20, 21, 27, 28, 29, 30, 31, 37, 38,
                                    39, 40, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 0};
// Period codes by position in XPComboBox1, so both lists must keep the same order. The fifth
// entry, "1分钟", is index 4 and is stored as code 1; the first, "日线", is stored as 8.
const int DefCycleCodes[12] = {8, 9, 10, 11, 1, 2, 4, 5, 6, 7, 13, 14};

// The caption of an item depends on the detail group g, numbered as in kGroupNames: id 11 is "持仓"
// in groups 0, 5 and 8, "订货量" in group 6 and "金额" elsewhere. An unknown id gives null, which
// callers can use to drop it.
const char* DetailItemName(int id, int g) {
  const bool futures = g == 0 || g == 5 || g == 8;
  switch (id) {
    case 1: return g == 6 ? "现价" : "最新";
    case 2: return g == 0 ? "结算" : "均价";
    case 3: return "涨跌";
    case 4: return g == 6 ? "前均" : "昨结";
    case 5: return "幅度";
    case 6: return "开盘";
    case 7: return g == 6 ? "成交量" : "总手";
    case 8: return "最高";
    case 9: return g == 6 ? "现量" : "现手";
    case 10: return "最低";
    case 11: return futures ? "持仓" : g == 6 ? "订货量" : "金额";
    case 12: return futures ? "仓差" : g == 6 ? "订货差" : "量比";
    case 13: return "外盘";
    case 14: return "内盘";
    case 15: return "委比";
    case 16: return "委差";
    case 17: return "买一";
    case 18: return "买二";
    case 19: return "买三";
    case 20: return "买四";
    case 21: return "买五";
    case 27: return "卖一";
    case 28: return "卖二";
    case 29: return "卖三";
    case 30: return "卖四";
    case 31: return "卖五";
    case 37: return "涨停";
    case 38: return "跌停";
    case 39: return "买均";
    case 40: return "卖均";
    case 43: return "昨收";
    case 44: return "市盈";
    case 45: return "市净";
    case 46: return "换手";
    case 47: return "均价";
    case 48: return "利率";
    case 49: return "利息";
    case 50: return "全价";
    case 51: return "±BP";
    case 52: return "金额";
    default: return nullptr;
  }
}

namespace {

constexpr ConfigFileKind kDefUi = 6, kClrFont = 5;
// Indexed by detail group, in step with DetailGroupItems and with the tab positions.
const char* const kGroupNames[kDetailGroupCount] = {"期货", "股票", "外汇",     "指数",    "港股",
                                                    "国外期货", "现货", "国债利率", "国债期货"};

TXPCheckBox* Check(TWinControl* parent, const char* text, int x, int y, int w = 200) {
  auto* c = new TXPCheckBox(parent);
  c->SetParent(parent);
  c->SetBounds(x, y, w, 18);
  c->SetCaption(text);
  return c;
}

TLabel* Label(TWinControl* parent, const char* text, int x, int y, int w) {
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  // The 3 pixel shift centres a 14 pixel label against a 20 pixel edit or combo box placed at the
  // same y.
  l->SetBounds(x, y + 3, w, 14);
  l->SetCaption(text);
  return l;
}

TXPComboBox* Combo(TWinControl* parent, int x, int y, int w) {
  auto* c = new TXPComboBox(parent);
  c->SetParent(parent);
  c->SetStyle(csDropDownList);
  c->SetBounds(x, y, w, 20);
  return c;
}

// The message is posted, not sent, so saving goes on without waiting for the main window to handle
// it. Without a main window nothing happens.
void PostOptionsChanged(LPARAM which) {
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_OPTIONS_CHANGED, 0, which);
}

// The names of an indicator list: up to each ',', the first 15 bytes, blanks and control
// characters trimmed from both ends.
std::vector<std::string> IndicatorNames(const char* text) {
  std::vector<std::string> names;
  const std::string all(text, strnlen(text, 255));
  // The <= keeps an empty last piece: "K," gives "K" and "", and an empty text gives one empty
  // name. CheckIndicators needs that one to notice a missing main indicator.
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    // The cut to 15 bytes comes before the trimming, so leading blanks use up part of the length.
    std::string name = all.substr(start, end - start).substr(0, 15);
    // The cast matters for Chinese names: where char is signed, their bytes would be negative and
    // count as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!name.empty() && blank(name.back())) name.pop_back();
    size_t lead = 0;
    while (lead < name.size() && blank(name[lead])) ++lead;
    names.push_back(name.substr(lead));
    start = end + 1;
  }
  return names;
}

// The first failing check of a list: its message with the name, empty when all pass.
std::string CheckIndicators(const char* text, bool main) {
  // Position decides what is required. In the main list the first name must exist with placement 2
  // and later ones with placement 1; in the sub list each name needs placement 0. For "K,MA" that
  // means K is checked as a main graph and MA as an overlay.
  const std::vector<std::string> names = IndicatorNames(text);
  char message[128] = {};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (main && i == 0 && n.empty()) return "主图指标不能为空。  ";
    // Empty names are tolerated except at the head of the main list, so "K,,MA" passes if K and MA
    // do.
    if (n.empty()) continue;
    const CQxIndex* found = QxIndexManager.Find(n.c_str());
    const uint32_t placement = found ? (found->flags & kIndexPlacementMask) : 0;
    if (!main) {
      if (!found) std::snprintf(message, sizeof message, "副图指标 %s 不存在。  ", n.c_str());
      else if (placement != 0) std::snprintf(message, sizeof message, "%s 不是副图指标。  ", n.c_str());
    } else if (i == 0) {
      if (!found) std::snprintf(message, sizeof message, "主图指标 %s 不存在。  ", n.c_str());
      else if (placement != 2) std::snprintf(message, sizeof message, "%s 不是主图指标。  ", n.c_str());
    } else {
      if (!found) std::snprintf(message, sizeof message, "主图叠加指标 %s 不存在。  ", n.c_str());
      else if (placement != 1) std::snprintf(message, sizeof message, "%s 不是主图叠加指标。  ", n.c_str());
    }
    if (message[0]) return message;
  }
  return {};
}

void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

}  // namespace

// Creates the controls and their handlers only; LoadChartPage fills in the values afterwards and
// SaveChartPage reads them back. The order in which combo box items are added is part of the
// stored format, since settings are saved by index.
void TQuoteOptionDlg::BuildChartPage() {
  GroupBox1 = new TGroupBox(Panel1);
  GroupBox1->SetParent(Panel1);
  GroupBox1->SetBounds(0, 0, 215, 230);
  GroupBox1->SetCaption("K 线图");
  XPCheckBox1 = Check(GroupBox1, "分钟线只显示当日数据", 8, 18);
  XPCheckBox6 = Check(GroupBox1, "不显示坐标", 8, 38);
  XPCheckBox4 = Check(GroupBox1, "坐标置于右侧", 8, 58);
  XPCheckBox8 = Check(GroupBox1, "空心 K 线", 8, 78);
  XPCheckBox9 = Check(GroupBox1, "曲线平滑", 8, 98);
  LabelMain = Label(GroupBox1, "默认主图指标:", 8, 122, 84);
  XPEdit1 = new TXPEdit(GroupBox1);
  XPEdit1->SetParent(GroupBox1);
  XPEdit1->SetBounds(94, 122, 112, 20);
  XPEdit1->SetMaxLength(255);
  LabelSub = Label(GroupBox1, "默认副图指标:", 8, 148, 84);
  XPEdit2 = new TXPEdit(GroupBox1);
  XPEdit2->SetParent(GroupBox1);
  XPEdit2->SetBounds(94, 148, 112, 20);
  XPEdit2->SetMaxLength(255);
  LabelCycle = Label(GroupBox1, "默认周期:", 8, 174, 84);
  XPComboBox1 = Combo(GroupBox1, 94, 174, 112);
  for (const char* s : {"日线", "周线", "月线", "季线", "1分钟", "3分钟", "5分钟", "15分钟", "30分钟",
                        "60分钟", "120分钟", "240分钟"})
    XPComboBox1->Items()->Add(s);
  Label(GroupBox1, "K 线宽窄:", 8, 200, 84);
  XPComboBox3 = Combo(GroupBox1, 94, 200, 112);
  // The stored ZoomLevel is the zero-based index, one less than the number shown: the default 16
  // selects "17(默认)".
  for (int i = 1; i <= 29; ++i) {
    char item[16];
    if (i == 1) std::snprintf(item, sizeof item, " 1(最窄)");
    else if (i == 17) std::snprintf(item, sizeof item, "17(默认)");
    else if (i == 29) std::snprintf(item, sizeof item, "29(最宽)");
    else std::snprintf(item, sizeof item, "%2d", i);
    XPComboBox3->Items()->Add(item);
  }

  GroupBox2 = new TGroupBox(Panel1);
  GroupBox2->SetParent(Panel1);
  GroupBox2->SetBounds(222, 0, 215, 126);
  GroupBox2->SetCaption("走势图");
  XPCheckBox5 = Check(GroupBox2, "分时图以昨收为中线", 8, 18);
  XPCheckBox11 = Check(GroupBox2, "闪电图中显示均线", 8, 38);
  XPCheckBox12 = Check(GroupBox2, "成交量线分红绿显示", 8, 58);
  XPCheckBox13 = Check(GroupBox2, "持仓量线抬高显示", 8, 78);
  Label(GroupBox2, "Tick图宽窄:", 8, 100, 80);
  XPComboBox6 = Combo(GroupBox2, 94, 100, 112);
  // Zero-based as well: the default TickZoomLevel 3 selects " 4(默认)".
  for (const char* s : {" 1(最窄)", " 2", " 3", " 4(默认)", " 5", " 6", " 7(最宽)"}) XPComboBox6->Items()->Add(s);

  XPCheckBox3 = Check(Panel1, "将信息窗口置于左侧", 230, 132);
  XPCheckBox7 = Check(Panel1, "成交明细由下至上显示", 230, 152);
  XPCheckBox10 = Check(Panel1, "按下回车键时在报价、", 230, 172);
  Label(Panel1, "走势、K线间循环", 248, 188, 180);
  XPCheckBox14 = Check(Panel1, "显示持仓线和委托线", 230, 208);
  Label(Panel1, "买一卖一字体放大", 8, 236, 100);
  XPEditF4 = new TXPEdit(Panel1);
  XPEditF4->SetParent(Panel1);
  XPEditF4->SetBounds(110, 236, 36, 20);
  XPUpDownF1 = new TXPUpDown(Panel1);
  XPUpDownF1->SetParent(Panel1);
  XPUpDownF1->SetMin(0);
  XPUpDownF1->SetMax(100);
  XPUpDownF1->SetAssociate(XPEditF4);
  Label(Panel1, "号", 166, 236, 20);
  // Attached only after the up-down has its range and its edit, because XPEditF4Change clamps to
  // that range and writes BSZoom1 at once.
  XPEditF4->OnChange = [this](TObject* s) { XPEditF4Change(s); };

  XPTabControl1 = new TXPTabControl(Panel1);
  XPTabControl1->SetParent(Panel1);
  XPTabControl1->SetBounds(0, 262, 360, 22);
  XPTabControl1->OnChange = [this](TObject* s) { XPTabControl1Change(s); };
  // OnChanging stores the ticks of the tab being left, and OnChange then fills the list for the
  // new one. Both take TabIndex as the group number.
  XPTabControl1->OnChanging = [this](TObject* s, bool& allow) { XPTabControl1Changing(s, allow); };
  XPCheckListBox1 = new TXPCheckListBox(Panel1);
  XPCheckListBox1->SetParent(Panel1);
  XPCheckListBox1->SetBounds(0, 284, 360, 84);
  XPCheckListBox1->SetColumns(4);
  // Several entries can be selected, and the two buttons move them together.
  XPCheckListBox1->SetMultiSelect(true);
  XPButton3 = new TXPButton(Panel1);
  XPButton3->SetParent(Panel1);
  XPButton3->SetBounds(366, 290, 70, 25);
  XPButton3->SetCaption("上移");
  XPButton4 = new TXPButton(Panel1);
  XPButton4->SetParent(Panel1);
  XPButton4->SetBounds(366, 322, 70, 25);
  XPButton4->SetCaption("下移");
  XPButton3->OnClick = [this](TObject* s) { XPButton3Click(s); };
  XPButton4->OnClick = [this](TObject* s) { XPButton4Click(s); };
}

// With pageListVisible the page covers all detail groups and the default indicators and period.
// Without it the page serves DialogInstrument alone: one tab remains and the default fields are
// hidden. The controls must have been built before.
void TQuoteOptionDlg::LoadChartPage(bool pageListVisible, bool defaultsOnly) {
  TStrings* tabs = XPTabControl1->Tabs();
  tabs->Clear();
  for (const char* name : kGroupNames) tabs->Add(name);
  for (int g = 0; g < kDetailGroupCount; ++g) LoadDetailItems(g, DetailGroupItems[g], defaultsOnly);
  XPTabControl1->SetTabIndex(0);
  // The list is filled by a direct call, so it does not depend on SetTabIndex raising OnChange.
  XPTabControl1Change(XPTabControl1);
  if (!pageListVisible) {
    const int g = GetDetailGroupOfStk(DialogInstrument);
    XPTabControl1->SetTabIndex(g);
    // Must run before the tabs are cleared, since the group is read from the tab index. Afterwards
    // a single tab stands for group g, and its index no longer tells the group; a tab count below
    // 2 is what marks this mode later.
    XPTabControl1Change(XPTabControl1);
    tabs->Clear();
    tabs->Add(kGroupNames[g]);
    const TMarketData* market = GetMarketData(DialogInstrument.market);
    const STKINFO* info = GetStkInfo(DialogInstrument);
    // For these instrument types in markets of kind 0 or 6 the items are shown, but the list and
    // both move buttons are disabled.
    if (market && info && market->IsType10_40_120(info->typeIndex) &&
        (market->Info.marketKind == 0 || market->Info.marketKind == 6)) {
      for (TControl* c : {static_cast<TControl*>(XPCheckListBox1), static_cast<TControl*>(XPButton3),
                          static_cast<TControl*>(XPButton4)})
        c->SetEnabled(false);
    }
  }
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  XPCheckBox8->SetChecked(config->GetInt(kClrFont, "Parameter", "KLineMode", 1, defaultsOnly) == 1);
  XPCheckBox9->SetChecked(config->GetInt(kClrFont, "Parameter", "AntiAlias", 1, defaultsOnly) == 1);
  const int zoom = config->GetInt(kClrFont, "Parameter", "ZoomLevel", 16, defaultsOnly);
  // A stored level outside the list selects nothing; SaveChartPage turns that -1 back into 16.
  XPComboBox3->SetItemIndex(zoom >= 0 && zoom < XPComboBox3->Items()->Count() ? zoom : -1);
  const int tick = config->GetInt(kClrFont, "Parameter", "TickZoomLevel", 3, defaultsOnly);
  XPComboBox6->SetItemIndex(tick >= 0 && tick < XPComboBox6->Items()->Count() ? tick : -1);
  // Some boxes show a bit inverted, because the bit switches the feature off. With property 0,
  // boxes 5, 10, 11, 13 and 14 start ticked and the others read from it start clear. SaveChartPage
  // has to use the same polarity for each.
  const uint32_t p = static_cast<uint32_t>(config->GetInt(kDefUi, "UI", "Property", 0, defaultsOnly));
  XPCheckBox1->SetChecked(config->GetInt(kDefUi, "UI", "TodayMinOnly", 0, defaultsOnly) != 0);
  XPCheckBox6->SetChecked(p & 0x20);
  XPCheckBox4->SetChecked(p & 0x40);
  XPCheckBox5->SetChecked(!(p & 0x08));
  XPCheckBox11->SetChecked(!(p & 0x400));
  XPCheckBox12->SetChecked(p & 0x1000);
  XPCheckBox13->SetChecked(!(p & 0x2000));
  XPCheckBox3->SetChecked(p & 0x04);
  XPCheckBox7->SetChecked(p & 0x01);
  XPCheckBox10->SetChecked(!(p & 0x200));
  XPCheckBox14->SetChecked(!(p & 0x4000));

  for (TControl* c : {static_cast<TControl*>(LabelMain), static_cast<TControl*>(LabelSub),
                      static_cast<TControl*>(LabelCycle), static_cast<TControl*>(XPEdit1),
                      static_cast<TControl*>(XPEdit2), static_cast<TControl*>(XPComboBox1)})
    c->SetVisible(pageListVisible);
  // The default indicators, period and bid/ask zoom take the defaults-only flag just when the page
  // list is shown; otherwise they are read as usual.
  const bool fromDefaults = defaultsOnly && pageListVisible;
  const int cycle = config->GetInt(kDefUi, "UI", "DefCycle", 8, fromDefaults);
  // A period code that is not in the table falls back to index 0, the daily line.
  int index = 0;
  for (int i = 0; i < 12; ++i)
    if (DefCycleCodes[i] == cycle) index = i;
  XPComboBox1->SetItemIndex(index);
  XPEdit1->SetText(config->GetString(kDefUi, "UI", "MainGraph", "K,MA", fromDefaults).c_str());
  XPEdit2->SetText(config->GetString(kDefUi, "UI", "SubGraph", "VOL,MACD", fromDefaults).c_str());
  const int bsZoom = config->GetInt(kDefUi, "UI", "BSZoom1", 6, fromDefaults);
  char text[16];
  std::snprintf(text, sizeof text, "%d", bsZoom);
  XPUpDownF1->SetPosition(bsZoom);
  // XPEditF4Change should run once the number is in place. If the associated up-down has already
  // put the same text in the edit, setting it again would be no change, so the handler is called
  // directly.
  if (XPEditF4->Text() != text) {
    XPEditF4->SetText(text);
  } else {
    XPEditF4Change(XPEditF4);
  }
}

// Lists the group's chosen items first, ticked and in their stored order, then the remaining
// offered ones unticked. A stored list of 3, 1 shows "涨跌" and "最新" ticked, followed by items 2, 4,
// 5 and so on.
void TQuoteOptionDlg::XPTabControl1Change(TObject*) {
  const int g = XPTabControl1->TabIndex();
  if (g < 0 || g >= kDetailGroupCount) return;
  TStrings* items = XPCheckListBox1->Items();
  items->Clear();
  const BYTE* list = DetailGroupItems[g];
  bool listed[256] = {};
  for (int i = 0; i < kDetailItemListSize && list[i]; ++i) {
    const char* name = DetailItemName(list[i], g);
    // Unknown ids and repeats are left out, so they also vanish from the stored list the next time
    // the ticks are collected.
    if (!name || listed[list[i]]) continue;
    listed[list[i]] = true;
    // The id travels in the entry's object pointer, which is a plain number here and must never be
    // dereferenced. It lets CollectCheckedItems recover the id wherever the entry has been moved.
    const int at = items->AddObject(name, reinterpret_cast<TObject*>(static_cast<intptr_t>(list[i])));
    XPCheckListBox1->SetChecked(at, true);
  }
  for (const uint8_t* id = DetailOfferedIds; *id; ++id)
    if (!listed[*id]) items->AddObject(DetailItemName(*id, g), reinterpret_cast<TObject*>(static_cast<intptr_t>(*id)));
}

// Turns the ticked entries back into ids in display order, which is how a move up or down takes
// effect. Unused places stay 0; a completely full list has no closing 0, so readers must also stop
// at kDetailItemListSize.
void TQuoteOptionDlg::CollectCheckedItems(BYTE list[kDetailItemListSize]) {
  std::memset(list, 0, kDetailItemListSize);
  TStrings* items = XPCheckListBox1->Items();
  int n = 0;
  for (int i = 0; i < items->Count() && n < kDetailItemListSize; ++i)
    if (XPCheckListBox1->Checked(i))
      list[n++] = static_cast<BYTE>(reinterpret_cast<intptr_t>(items->Objects(i)));
}

void TQuoteOptionDlg::XPTabControl1Changing(TObject*, bool&) {
  // With a single tab the index is not the instrument's group, and storing by it would overwrite
  // another group's list. In that mode SaveChartPage collects the ticks itself.
  const int g = XPTabControl1->TabIndex();
  if (g >= 0 && g < kDetailGroupCount && XPTabControl1->Tabs()->Count() > 1)
    CollectCheckedItems(DetailGroupItems[g]);
}

namespace {

// Ticks and selection are read before the exchange and then set crosswise, so both follow their
// entries to the new places.
void ExchangeEntries(TXPCheckListBox* list, int a, int b) {
  const bool checkedA = list->Checked(a), checkedB = list->Checked(b);
  const bool selectedA = list->Selected(a), selectedB = list->Selected(b);
  list->Items()->Exchange(a, b);
  list->SetChecked(a, checkedB);
  list->SetChecked(b, checkedA);
  list->SetSelected(a, selectedB);
  list->SetSelected(b, selectedA);
}

}  // namespace

// Going from the top down keeps a selected block together: with 2 and 3 selected, 2 moves to 1,
// which leaves place 2 unselected for 3. A block already at the top stays, since each entry finds
// a selected one above it or has none.
void TQuoteOptionDlg::XPButton3Click(TObject*) {
  const int count = XPCheckListBox1->Items()->Count();
  for (int i = 1; i < count; ++i)
    if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i - 1)) ExchangeEntries(XPCheckListBox1, i, i - 1);
}

// Runs from the bottom up; going down the list would meet a moved entry again at each step and
// carry it to the end. The last entry cannot move, so the loop begins one above it, and an empty
// list does nothing.
void TQuoteOptionDlg::XPButton4Click(TObject*) {
  const int count = XPCheckListBox1->Items()->Count();
  for (int i = count - 2; i >= 0; --i)
    if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i + 1)) ExchangeEntries(XPCheckListBox1, i, i + 1);
}

// Brings the text to a plain number within the up-down's range: "150" becomes "100", and an empty
// or non-numeric text becomes "0". The setting is saved on each accepted change, without waiting
// for SaveChartPage.
void TQuoteOptionDlg::XPEditF4Change(TObject*) {
  int n = std::atoi(XPEditF4->Text().c_str());
  if (n < XPUpDownF1->Min()) n = XPUpDownF1->Min();
  if (n > XPUpDownF1->Max()) n = XPUpDownF1->Max();
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  if (XPEditF4->Text() != text) {
    XPEditF4->SetText(text);  // its change runs this again with the clamped text
    return;
  }
  ConfigureMgr::GetInstance()->SetInt(kDefUi, "UI", "BSZoom1", n);
  // The zoomed view font follows BSZoom1; the others are made again from the same table.
  TChildView::CreateViewFonts();
  if (MainForm()) MainForm()->RefreshChartViews();
}

// Returns false, with nothing written by this method, when an indicator list fails its check.
// Settings in a hidden group or hidden control are skipped, so their stored values survive.
bool TQuoteOptionDlg::SaveChartPage() {
  const bool kline = GroupBox1->Visible(), trend = GroupBox2->Visible();
  const bool mainShown = kline && XPEdit1->Visible(), subShown = kline && XPEdit2->Visible();
  const std::string mainText = XPEdit1->Text().c_str(), subText = XPEdit2->Text().c_str();
  // Both lists are checked before either is written.
  std::string failure;
  if (mainShown) failure = CheckIndicators(mainText.c_str(), true);
  if (failure.empty() && subShown) failure = CheckIndicators(subText.c_str(), false);
  if (!failure.empty()) {
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, failure.c_str(), "错误", MB_TOPMOST | MB_ICONERROR);
    return false;
  }
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  if (mainShown) config->SetString(kDefUi, "UI", "MainGraph", mainText.substr(0, 255).c_str());
  if (subShown) config->SetString(kDefUi, "UI", "SubGraph", subText.substr(0, 255).c_str());
  if (kline && XPComboBox1->Visible()) {
    const int i = XPComboBox1->ItemIndex();
    // Without a selection the daily line, code 8, is stored.
    config->SetInt(kDefUi, "UI", "DefCycle", i >= 0 && i < 12 ? DefCycleCodes[i] : 8);
  }
  if (kline && XPComboBox3->Visible()) {
    const int i = XPComboBox3->ItemIndex();
    config->SetInt(kClrFont, "Parameter", "ZoomLevel", i >= 0 ? i : 16);
    // The number tells the main window what changed: 2 for the candle mode, 3 for the candle
    // width, 4 for smoothing and 5 for the tick width.
    PostOptionsChanged(3);
  }
  if (trend && XPComboBox6->Visible()) {
    const int i = XPComboBox6->ItemIndex();
    config->SetInt(kClrFont, "Parameter", "TickZoomLevel", i >= 0 ? i : 3);
    PostOptionsChanged(5);
  }
  if (kline && XPCheckBox8->Visible()) {
    config->SetInt(kClrFont, "Parameter", "KLineMode", XPCheckBox8->Checked() ? 1 : 0);
    PostOptionsChanged(2);
  }
  if (kline && XPCheckBox9->Visible()) {
    config->SetInt(kClrFont, "Parameter", "AntiAlias", XPCheckBox9->Checked() ? 1 : 0);
    PostOptionsChanged(4);
  }
  VIEW_ATTR_15 view;
  // The stored property is loaded first so that bits this page does not set keep their values.
  view.LoadProperty();
  uint32_t& p = view.property;
  if (kline) {
    config->SetInt(kDefUi, "UI", "TodayMinOnly", XPCheckBox1->Checked() ? 1 : 0);
    // The choice is kept twice, as TodayMinOnly and as bit 0x10; LoadChartPage reads only
    // TodayMinOnly.
    SetBit(p, 0x10, XPCheckBox1->Checked());
    SetBit(p, 0x20, XPCheckBox6->Checked());
    SetBit(p, 0x40, XPCheckBox4->Checked());
  }
  if (trend) {
    SetBit(p, 0x08, !XPCheckBox5->Checked());
    SetBit(p, 0x400, !XPCheckBox11->Checked());
    SetBit(p, 0x2000, !XPCheckBox13->Checked());
    SetBit(p, 0x1000, XPCheckBox12->Checked());
  }
  // These four boxes sit on the panel outside both groups, so they are stored whichever group is
  // visible.
  SetBit(p, 0x01, XPCheckBox7->Checked());
  SetBit(p, 0x04, XPCheckBox3->Checked());
  SetBit(p, 0x200, !XPCheckBox10->Checked());
  SetBit(p, 0x4000, !XPCheckBox14->Checked());
  view.SaveProperty();
  // A single tab means the page was opened for one instrument, so its items are saved for that
  // instrument and the group lists stay as they are.
  if (XPTabControl1->Tabs()->Count() < 2) {
    BYTE list[kDetailItemListSize];
    CollectCheckedItems(list);
    SaveDetailItemsOfStk(DialogInstrument, list);
  } else {
    bool allow = true;
    // Ticks reach DetailGroupItems only when a tab is left. Calling the handler here stores those
    // of the tab still open, which the loop below would otherwise save in their old state.
    XPTabControl1Changing(XPTabControl1, allow);
    for (int g = 0; g < kDetailGroupCount; ++g) SaveDetailItems(g, DetailGroupItems[g]);
  }
  return true;
}
