/*
 * Builds the options dialog, fills its four pages from the configuration and stores what the user
 * chose. The pages are panels stacked in one place, of which one is visible. Row highlighting and
 * zoom are stored and applied to the boards as soon as they change, while the wheel mode, layout,
 * skin and status bar instruments wait for OK. Callers must first select the page, then show or
 * hide the page list, then load the settings, because each step reads what the one before it set.
 */
#include "client/board/display_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/board/block_editor.h"
#include "client/board/report.h"
#include "client/board/stock_picker.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/calculators.h"
#include "client/pages/view_attr.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/handles.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"

namespace {

constexpr ConfigFileKind kSetting = 4, kDefUi = 6;
// Label, market id, instrument code and the index in the row's quantity list, so a final 2 means
// 成交金额. LoadStatusBarStock splits these the same way as a stored value.
const char* const kStatusDefaults[3] = {"沪,1000,000001,2", "深,1001,399001,2", "300,1000,000300,2"};

// Takes the y of the control beside it: 14 high and 3 lower, the text sits in the middle of a 20
// high edit or list.
TLabel* MakeLabel(TWinControl* parent, const char* text, int x, int y, int w) {
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetBounds(x, y + 3, w, 14);
  l->SetCaption(text);
  return l;
}

TXPCheckBox* MakeCheck(TWinControl* parent, const char* text, int x, int y, int w) {
  auto* c = new TXPCheckBox(parent);
  c->SetParent(parent);
  c->SetBounds(x, y, w, 18);
  c->SetCaption(text);
  return c;
}

TXPComboBox* MakeCombo(TWinControl* parent, int x, int y, int w,
                       std::initializer_list<const char*> items) {
  auto* c = new TXPComboBox(parent);
  c->SetParent(parent);
  c->SetStyle(csDropDownList);
  c->SetBounds(x, y, w, 20);
  for (const char* s : items) c->Items()->Add(s);
  return c;
}

TXPEdit* MakeEdit(TWinControl* parent, int x, int y, int w) {
  auto* e = new TXPEdit(parent);
  e->SetParent(parent);
  e->SetBounds(x, y, w, 20);
  return e;
}

TXPButton* MakeButton(TWinControl* parent, const char* text, int x, int y, int w = 75) {
  auto* b = new TXPButton(parent);
  b->SetParent(parent);
  b->SetBounds(x, y, w, 25);
  b->SetCaption(text);
  return b;
}

TPanel* MakePanel(TWinControl* parent, int x, int y, int w, int h) {
  auto* p = new TPanel(parent);
  p->SetParent(parent);
  p->SetBevelOuter(bvNone);
  p->SetBounds(x, y, w, h);
  return p;
}

// The edit's number clamped to the up-down's range, written back when it differs.
int ClampedNumber(TXPEdit* edit, TXPUpDown* upDown) {
  // Text that is no number reads as 0 before clamping. With a range of 0 to 100, an emptied edit
  // becomes "0" and "250" becomes "100".
  int n = std::atoi(edit->Text().c_str());
  if (n < upDown->Min()) n = upDown->Min();
  if (n > upDown->Max()) n = upDown->Max();
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  // Setting the text can fire the edit's OnChange, which calls this again; the second pass finds
  // the text equal and stops there.
  if (edit->Text() != text) edit->SetText(text);
  return n;
}

void RefreshBoards() {
  if (MainForm()) MainForm()->RefreshBoardViews();
}

}  // namespace

// A replaceable function object, so the start of the program can be substituted. True means that
// the process was created; nobody waits for it or learns how it ended.
std::function<bool(const char*, const std::string&)> StartConfigTool = [](const char* program,
                                                                          const std::string& arguments) {
  // The program of the program folder only; the arguments go as one list after its name.
  std::string line = std::string(program) + " " + arguments;
  // CreateProcessA takes the command line as a writable, zero-terminated buffer, which the
  // string's constant data is not.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  // Closing the two handles does not end the program; keeping them would leak them on each start.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
};

TQuoteOptionDlg::TQuoteOptionDlg(TComponent* owner) : TForm(owner) {
  SetCaption("参数设置");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(564);
  SetClientHeight(421);

  XPListBox1 = new TXPListBox(this);
  XPListBox1->SetParent(this);
  XPListBox1->SetBounds(8, 8, 104, 370);
  XPListBox1->SetItemHeight(20);
  for (const char* s : {"界面", "报价窗口", "走势图和K线图", "状态栏和工具栏"}) XPListBox1->Items()->Add(s);
  XPListBox1->OnClick = [this](TObject* s) { XPListBox1Click(s); };
  // Panel numbers do not follow the page order: pages 0 to 3 are Panel3, Panel2, Panel1 and
  // Panel4. XPListBox1Click depends on this mapping and on the order of the list's entries.
  Panel3 = MakePanel(this, 116, 8, 440, 370);
  Panel2 = MakePanel(this, 116, 8, 440, 370);
  Panel1 = MakePanel(this, 116, 8, 440, 370);
  Panel4 = MakePanel(this, 116, 8, 440, 370);

  // 界面
  MakeLabel(Panel3, "界面布局:", 8, 12, 70);
  // The position in the list is the stored Layout value and also the first folder number of the
  // skin path, so reordering the items would change the meaning of saved settings.
  XPComboBox4 = MakeCombo(Panel3, 80, 12, 150, {"工具栏靠左", "工具栏靠上"});
  XPComboBox4->OnChange = [this](TObject* s) { XPComboBox4Change(s); };
  MakeLabel(Panel3, "视觉效果:", 8, 44, 70);
  XPComboBox5 = MakeCombo(Panel3, 80, 44, 150, {});

  // 报价窗口
  MakeLabel(Panel2, "滚动鼠标滚轮时:", 8, 12, 100);
  // The order is the code used by LoadBoardPage and XPButton1Click: 0 a line, 1 a page, 2 the next
  // instrument.
  XPComboBox2 = MakeCombo(Panel2, 110, 12, 150, {"滚动一行", "滚动一页", "滚动至下一品种"});
  MakeLabel(Panel2, "选中行买一卖一字体放大", 8, 44, 140);
  XPEditF3 = MakeEdit(Panel2, 150, 44, 36);
  XPUpDownF2 = new TXPUpDown(Panel2);
  XPUpDownF2->SetParent(Panel2);
  XPUpDownF2->SetMin(0);
  XPUpDownF2->SetMax(100);
  XPUpDownF2->SetAssociate(XPEditF3);
  MakeLabel(Panel2, "号", 206, 44, 20);
  XPEditF3->OnChange = [this](TObject* s) { XPEditF3Change(s); };
  XPCheckBoxF13 = MakeCheck(Panel2, "选中行带底色", 8, 76, 200);
  XPCheckBoxF14 = MakeCheck(Panel2, "选中行带边框", 8, 100, 200);
  XPCheckBoxHighLightLimit = MakeCheck(Panel2, "涨跌停时高亮显示", 8, 124, 200);
  // The three boxes share a handler because they are bits of one stored number, which is rebuilt
  // from all of them on each click.
  for (TXPCheckBox* c : {XPCheckBoxF13, XPCheckBoxF14, XPCheckBoxHighLightLimit})
    c->OnClick = [this](TObject* s) { XPCheckBoxF13Click(s); };

  BuildChartPage();

  // 状态栏和工具栏
  MakeLabel(Panel4, "状态栏显示的品种:", 8, 8, 200);
  // The row handlers capture r from 0, while the load, show and save methods count rows from 1
  // like the keys Stock1 to Stock3.
  for (int r = 0; r < 3; ++r) {
    StatusBarStockRow& row = StatusBarStockRows[r];
    const int y = 34 + r * 30;
    row.name = MakeEdit(Panel4, 8, y, 50);
    row.stock = MakeEdit(Panel4, 64, y, 170);
    // The instrument is chosen through the picker, never typed, so the text shown always comes
    // from a record that was found.
    row.stock->SetReadOnly(true);
    row.kind = MakeCombo(Panel4, 240, y, 90, {"成交量", "持仓量", "成交金额"});
    row.kind->SetEnabled(false);
    row.select = MakeButton(Panel4, "选择...", 336, y - 2, 60);
    row.select->OnClick = [this, r](TObject*) { StatusBarStockSelectClick(r); };
    row.name->OnChange = [this, r](TObject*) { StatusBarStockNameChange(r); };
  }

  XPButton5 = MakeButton(this, "恢复为初始值", 8, 388, 100);
  XPButton6 = MakeButton(this, "颜色和字体", 116, 388, 90);
  XPButton1 = MakeButton(this, "确定", 400, 388);
  XPButton1->SetDefault(true);
  XPButton2 = MakeButton(this, "取消", 481, 388);
  XPButton2->SetCancel(true);
  XPButton2->SetModalResult(mrCancel);
  // The OK button has no modal result of its own: XPButton1Click decides whether the dialog may
  // close.
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton5->OnClick = [this](TObject* s) { XPButton5Click(s); };
  XPButton6->OnClick = [this](TObject* s) { XPButton6Click(s); };
  SelectPage(0);
}

// Runs the click handler itself, so that the panels and page_ follow a selection made by code. A
// page outside 0 to 3 leaves everything as it was.
void TQuoteOptionDlg::SelectPage(int page) {
  if (page < 0 || page > 3) return;
  XPListBox1->SetItemIndex(page);
  XPListBox1Click(XPListBox1);
}

void TQuoteOptionDlg::XPListBox1Click(TObject*) {
  const int page = XPListBox1->ItemIndex();
  if (page < 0 || page > 3) return;
  page_ = page;
  Panel3->SetVisible(page == 0);
  Panel2->SetVisible(page == 1);
  Panel1->SetVisible(page == 2);
  Panel4->SetVisible(page == 3);
}

// Turns the dialog into a single page without the list, or leaves the list in place. It reads
// page_, so the page must be selected before. viewType hides one group of the chart page: 0x1001
// the first, 0x1002 the second.
void TQuoteOptionDlg::SetPageListVisible(bool visible, uint16_t viewType) {
  XPListBox1->SetVisible(visible);
  if (!visible) {
    const int left = XPListBox1->Left();
    for (TPanel* p : {Panel1, Panel2, Panel3, Panel4}) p->SetLeft(left);
    // With the panels at 8, OK lands at 294 and Cancel at 373, whose right edge, 448, is also the
    // panel's; the form becomes 458 wide.
    XPButton1->SetLeft(Panel1->Left() + 286);
    XPButton2->SetLeft(Panel1->Left() + 365);
    SetClientWidth(Panel1->Left() + Panel1->Width() + 10);
    if (viewType == 0x1001) GroupBox1->SetVisible(false);
    if (viewType == 0x1002) GroupBox2->SetVisible(false);
  }
  // The board page applies at once: one button closes it.
  if (page_ == 1) {
    XPButton1->SetLeft(XPButton2->Left());
    XPButton2->SetVisible(false);
  } else {
    XPButton2->SetVisible(true);
  }
}

void TQuoteOptionDlg::LoadSettings(bool defaultsOnly) {
  LoadInterfacePage(defaultsOnly);
  LoadBoardPage(defaultsOnly);
  // Passes on whether the page list is showing, hence SetPageListVisible has to come before any
  // loading.
  LoadChartPage(IsPageListVisible(), defaultsOnly);
  LoadStatusBarPage(defaultsOnly);
}

// The layout comes first because it decides which skins are listed. A stored skin beyond the list,
// say 3 where two exist, selects nothing, and OK then keeps the stored number.
void TQuoteOptionDlg::LoadInterfacePage(bool defaultsOnly) {
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  XPComboBox4->SetItemIndex(config->GetInt(kDefUi, "UI", "Layout", 1, defaultsOnly));
  XPComboBox4Change(XPComboBox4);
  const int skin = config->GetInt(kDefUi, "UI", "Skin", 1, defaultsOnly);
  XPComboBox5->SetItemIndex(skin < XPComboBox5->Items()->Count() ? skin : -1);
}

// Refills the skin list for the chosen layout and keeps the selected number if the new list is
// long enough, otherwise takes the first skin.
void TQuoteOptionDlg::XPComboBox4Change(TObject*) {
  const int remembered = XPComboBox5->ItemIndex();
  const int layout = XPComboBox4->ItemIndex();
  XPComboBox5->Items()->Clear();
  // Skins are numbered from 0 and the search ends at the first one without a name, so a gap at 1
  // hides skin 2. With no layout selected the list stays empty.
  for (int n = 0; layout >= 0; ++n) {
    char path[64], name[32] = {};
    std::snprintf(path, sizeof path, ".\\skin\\%i\\%i\\skin.ini", layout, n);
    // The leading ".\" matters: given a bare file name, Windows would look for the file in its own
    // directory.
    GetPrivateProfileStringA("GENERAL", "NAME", "", name, sizeof name, path);
    if (!name[0]) break;
    XPComboBox5->Items()->Add(name);
  }
  const int count = XPComboBox5->Items()->Count();
  if (count == 0) return;
  XPComboBox5->SetItemIndex(remembered >= 0 && remembered < count ? remembered : 0);
}

void TQuoteOptionDlg::LoadBoardPage(bool defaultsOnly) {
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  const int property = config->GetInt(kDefUi, "UI", "Property", 0, defaultsOnly);
  // The next-instrument bit is tested first, so a stored value with both bits set shows as 2.
  XPComboBox2->SetItemIndex((property & 0x100) ? 2 : (property & 0x80) ? 1 : 0);
  const int style = config->GetInt(kDefUi, "UI", "SelectedRowParam", 1, defaultsOnly);
  const int zoom = config->GetInt(kDefUi, "UI", "BSZoom2", 0, defaultsOnly);
  // While this is set, the change handlers return at once. Otherwise the first box set could store
  // a mixture of new and old boxes.
  loading_ = true;
  XPCheckBoxF13->SetChecked(style & 0x01);
  XPCheckBoxF14->SetChecked(style & 0x02);
  XPCheckBoxHighLightLimit->SetChecked(style & 0x04);
  char text[16];
  std::snprintf(text, sizeof text, "%d", zoom);
  XPEditF3->SetText(text);
  XPUpDownF2->SetPosition(zoom);
  loading_ = false;
  // The loaded values apply and are stored like the user's own changes.
  XPEditF3Change(XPEditF3);
  XPCheckBoxF13Click(XPCheckBoxF13);
}

// Runs on each change of the text, so typing shows on the boards immediately. The row scale knows
// just two steps: 1.0 for a zoom of 0 and 2.0 for anything above.
void TQuoteOptionDlg::XPEditF3Change(TObject*) {
  if (loading_) return;
  const int n = ClampedNumber(XPEditF3, XPUpDownF2);
  ConfigureMgr::GetInstance()->SetInt(kDefUi, "UI", "BSZoom2", n);
  BoardZoomSetting = n;
  BoardRowScale = n > 0 ? 2.0f : 1.0f;
  RefreshBoards();
}

void TQuoteOptionDlg::XPCheckBoxF13Click(TObject*) {
  if (loading_) return;
  // Bits above the lowest three belong to other settings and are carried over. From 0x0B with the
  // first and third boxes ticked, 0x08 remains and the result is 0x0D.
  int style = SelectedRowStyle & ~0x07;
  if (XPCheckBoxF13->Checked()) style |= 0x01;
  if (XPCheckBoxF14->Checked()) style |= 0x02;
  if (XPCheckBoxHighLightLimit->Checked()) style |= 0x04;
  SelectedRowStyle = style;
  ConfigureMgr::GetInstance()->SetInt(kDefUi, "UI", "SelectedRowParam", style);
  RefreshBoards();
}

void TQuoteOptionDlg::LoadStatusBarPage(bool defaultsOnly) {
  for (int r = 0; r < 3; ++r) LoadStatusBarStock(r + 1, kStatusDefaults[r], defaultsOnly);
}

void TQuoteOptionDlg::LoadStatusBarStock(int row, const char* def, bool defaultsOnly) {
  if (row < 1 || row > 3) return;
  char key[16];
  std::snprintf(key, sizeof key, "Stock%d", row);
  const std::string value = ConfigureMgr::GetInstance()->GetString(kSetting, "StatusBar", key, def, defaultsOnly);
  std::vector<std::string> fields;
  CommonCalculator().Split(value.c_str(), ",", fields);
  // A value without exactly four fields is ignored and the row keeps what it shows.
  if (fields.size() != 4) return;
  StatusBarStockRow& r = StatusBarStockRows[row - 1];
  r.name->SetText(fields[0].c_str());
  r.kind->SetEnabled(false);
  // The stored id is turned into the market's current index, by which the instrument is then
  // looked up. If either is not found, the label still appears but the quantity list stays
  // disabled.
  const TMarketData* market = FindMarketById(std::atoi(fields[1].c_str()));
  const STKINFO* info = market ? FindStkInMarket(fields[2].c_str(), market->MarketIndex) : nullptr;
  if (ShowStatusBarStock(row, info)) {
    r.kind->SetEnabled(true);
    r.kind->SetItemIndex(std::atoi(fields[3].c_str()));
  }
}

// Shows the instrument as market/name and remembers it for saving. On false the row is unchanged,
// and callers enable the quantity list just on true.
bool TQuoteOptionDlg::ShowStatusBarStock(int row, const STKINFO* record) {
  if (!record || row < 1 || row > 3) return false;
  const TMarketData* market = GetMarketData(record->market);
  if (!market) return false;
  // One byte longer than the field, so a name that fills the field completely still ends in a
  // zero.
  char name[sizeof record->name + 1] = {};
  std::memcpy(name, record->name, sizeof record->name);
  char text[64];
  std::snprintf(text, sizeof text, "%s/%s", market->Info.name, name);
  StatusBarStockRow& r = StatusBarStockRows[row - 1];
  r.stock->SetText(text);
  r.hasRecord = true;
  r.record.FromRecord(record);
  return true;
}

// Writes the four fields that LoadStatusBarStock reads, with the market's id and not its index. A
// row whose instrument cannot be found writes nothing, so the stored entry survives.
void TQuoteOptionDlg::SaveStatusBarStock(int row) {
  if (row < 1 || row > 3) return;
  const StatusBarStockRow& r = StatusBarStockRows[row - 1];
  const STKINFO* info = r.hasRecord ? GetStkInfo(r.record) : nullptr;
  const TMarketData* market = info ? GetMarketData(info->market) : nullptr;
  if (!market) return;
  char code[sizeof info->code + 1] = {};
  std::memcpy(code, info->code, sizeof info->code);
  char key[16], value[96];
  std::snprintf(key, sizeof key, "Stock%d", row);
  std::snprintf(value, sizeof value, "%s,%d,%s,%d", r.name->Text().c_str(), market->MarketId, code,
                r.kind->ItemIndex());
  ConfigureMgr::GetInstance()->SetString(kSetting, "StatusBar", key, value);
}

void TQuoteOptionDlg::StatusBarStockSelectClick(int row) {
  if (row < 0 || row > 2) return;
  TSelStockDlg picker(this, 0, -1);
  int result;
  {
    // The earlier value is put back instead of false, because this dialog may itself be running
    // modally and needs the flag to stay set after the picker closes.
    const bool was = ModalDialogOpen;
    ModalDialogOpen = true;
    result = picker.ShowModal();
    ModalDialogOpen = was;
  }
  if (result != mrOk) return;
  if (ShowStatusBarStock(row + 1, GetStkInfo(picker.instrument))) StatusBarStockRows[row].kind->SetEnabled(true);
}

void TQuoteOptionDlg::StatusBarStockNameChange(int row) {
  if (row < 0 || row > 2) return;
  TXPEdit* edit = StatusBarStockRows[row].name;
  const AnsiString text = edit->Text();
  // Length counts bytes, so the limit is four ASCII characters or two Chinese ones in GBK.
  // Shortening sets the text again, and the change this causes ends at this test.
  if (text.Length() <= 4) return;
  // Read before the text is replaced, since that can move the caret; afterwards it is put back, at
  // most to the end of the shortened text.
  const int caret = edit->SelStart();
  const std::string cut = CutGbk(text.c_str(), 4);
  edit->SetText(cut.c_str());
  edit->SetSelStart(caret < static_cast<int>(cut.size()) ? caret : static_cast<int>(cut.size()));
}

// The defaults for the zoom and the highlight boxes are stored and applied right here, while those
// for layout, skin and status bar just fill the controls until OK.
void TQuoteOptionDlg::XPButton5Click(TObject*) { LoadSettings(true); }

void TQuoteOptionDlg::XPButton6Click(TObject*) {
  char arguments[96];
  std::snprintf(arguments, sizeof arguments, "HWND:%d MSG:%d THEME:%d",
                static_cast<int>(reinterpret_cast<intptr_t>(MainFormWindow())),
                static_cast<int>(UM_OPTIONS_CHANGED), LastTheme);
  if (!StartConfigTool("Quenwick.exe", arguments))
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, "启动配置程序失败。  ", "错误", MB_TOPMOST | MB_ICONERROR);
}

void TQuoteOptionDlg::XPButton1Click(TObject*) {
  // Cleared first, so that a refusal by SaveChartPage leaves the dialog open with none of the
  // settings below written.
  SetModalResult(mrNone);
  if (!SaveChartPage()) return;
  VIEW_ATTR_15 view;
  // The current property is read first, so that the bits other than the two wheel bits are written
  // back unchanged. Choosing a page turns 0x105 into 0x085; no selection counts as scrolling by
  // line.
  view.LoadProperty();
  switch (XPComboBox2->ItemIndex()) {
    case 1: view.property = (view.property & ~0x100u) | 0x80u; break;
    case 2: view.property = (view.property & ~0x80u) | 0x100u; break;
    default: view.property &= ~(0x80u | 0x100u); break;
  }
  view.SaveProperty();
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  // An empty skin list (no named skin of the layout) chooses nothing: the stored skin stays.
  if (XPComboBox5->ItemIndex() >= 0) config->SetInt(kDefUi, "UI", "Skin", XPComboBox5->ItemIndex());
  if (XPComboBox4->ItemIndex() >= 0) config->SetInt(kDefUi, "UI", "Layout", XPComboBox4->ItemIndex());
  for (int r = 1; r <= 3; ++r) SaveStatusBarStock(r);
  SetModalResult(mrOk);
}

// Opens the full dialog on the first page with the page list. It sends no message to the main
// window; the caller learns from true that OK was pressed.
bool RunMainOptionsDialog() {
  TQuoteOptionDlg dialog(MainForm() ? MainForm()->OwnerForm() : nullptr);
  dialog.SelectPage(0);
  dialog.SetPageListVisible(true, 0);
  dialog.LoadSettings(false);
  ModalDialogScope modal;
  return dialog.ShowModal() == mrOk;
}

// Opens a single page for one view, with the page list hidden and the chart groups chosen by
// viewType.
bool RunViewOptionsDialog(TComponent* owner, STKPTR stk, int page, uint16_t viewType) {
  TQuoteOptionDlg dialog(owner);
  dialog.DialogInstrument = stk;
  dialog.SelectPage(page);
  dialog.SetPageListVisible(false, viewType);
  dialog.LoadSettings(false);
  int result;
  {
    // The scope ends before the message is sent, so the main window handles it with the dialog no
    // longer marked as modal.
    ModalDialogScope modal;
    result = dialog.ShowModal();
  }
  if (result != mrOk) return false;
  // SendMessageA waits for the main window, so the message has been handled by the time this
  // returns true.
  if (HWND main = MainFormWindow()) SendMessageA(main, UM_VIEW_PROPERTY_CHANGED, 0, 0);
  return true;
}
