#include "client/board/hotkey_dialogs.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/board/board_hooks.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "platform/win32/messagebox.h"

Thotkeydlg* HotkeyDescription = nullptr;

namespace {

const char* const kHelpText =
    "可使用的按键：\r\n"
    "CTRL、ALT、SHIFT、ENTER（回车）、TAB、BACKSPACE（退格）、INSERT、DELETE、HOME、END、"
    "PAGEUP、PAGEDOWN、UP（上）、LEFT（左）、DOWN（下）、RIGHT（右）、SPACE（空格）、F1 至 F12、"
    "字母 A 至 Z、数字 0 至 9 以及字符 ` - = \\ [ ] ; ' , . / * +\r\n"
    "\r\n"
    "CTRL、ALT、SHIFT 和 ENTER 须用“+”与其他按键组合，例如：\r\n"
    "CTRL+A：同时按下 CTRL 和 A\r\n"
    "81+ENTER：依次按下 8、1 和回车\r\n"
    "0：按下 0\r\n";

const char* const kDescription[][2] = {
    {"ESC", "后退"},
    {"F1 或 01", "成交明细列表"},
    {"F2 或 02", "价量分布图"},
    {"F3 或 03", "上证领先指标"},
    {"F4 或 04", "深证领先指标"},
    {"F5 或 05", "切换走势图与技术分析图"},
    {"F6 或 06", "自选品种"},
    {"F7 或 07", "窗口放大、还原"},
    {"F8 或 08", "技术分析图周期循环"},
    {"F9 或 09", "新闻"},
    {"F10 或 10", "背景资料"},
    {"F12", "网上交易"},
    {"0", "闪电图"},
    {"1 至 9、M、D", "技术分析图周期切换"},
    {".0 至 .64", "切换自定义页面"},
    {"← 和 →", "报价窗口切换板块，走势图技术分析图查价"},
    {"Ctrl + ← 和 →", "闪电图、技术分析图向左、右移动整屏"},
    {"Shift + ← 和 →", "闪电图、技术分析图向左、右移动半屏"},
    {"/ 和 *、Home 和 End", "技术分析指标循环"},
    {"-", "循环报价"},
    {"↑ 和 ↓", "闪电图技术分析图放大、缩小，走势图历史回忆"},
    {"Del", "技术分析图删除选中的指标或自画线"},
    {"Ctrl+S", "页面循环"},
    {"Shift+Ctrl+S", "反向页面循环"},
    {"Ctrl+Z", "设为自选"},
    {"Ctrl+L", "走势图、技术分析图显隐信息窗口"},
    {"Ctrl+O", "技术分析图商品叠加"},
    {"Ctrl+A", "技术分析图套利"},
    {"Ctrl+R", "技术分析图坐标反转"},
    {"Ctrl+F", "技术分析图指标管理"},
    {"Alt+F12", "技术分析图画线"},
    {"Ctrl+M", "报价窗口添加板块"},
    {"Ctrl+C", "报价窗口关闭板块"},
    {"Ctrl+F4", "关闭窗口"},
    {"Ctrl+P", "全屏显示"},
};

TXPButton* Button(TForm* form, const char* text, int x, int y, int w = 75) {
  auto* b = new TXPButton(form);
  b->SetParent(form);
  b->SetBounds(x, y, w, 25);
  b->SetCaption(text);
  return b;
}

int RowOf(int entry) {
  const int row = HotKeyTable[entry].listPos;
  return row >= 0 && row < kHotKeyCommandCount ? row : entry;
}

}  // namespace

// ---- TSetHotkeyDlg -------------------------------------------------------------------------------

TSetHotkeyDlg::TSetHotkeyDlg(TComponent* owner) : TForm(owner) {
  SetCaption("设置快捷键");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(466);
  SetClientHeight(422);
  XPTabControl1 = new TXPTabControl(this);
  XPTabControl1->SetParent(this);
  XPTabControl1->SetBounds(8, 8, 450, 370);
  XPTabControl1->Tabs()->Add("快捷键");
  XPTabControl1->Tabs()->Add("帮助");
  XPTabControl1->SetTabIndex(0);
  XPTabControl1->OnChange = [this](TObject* s) { XPTabControl1Change(s); };
  Panel1 = new TPanel(this);
  Panel1->SetParent(XPTabControl1);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetAlign(alClient);
  XPStringGrid1 = new TXPStringGrid(this);
  XPStringGrid1->SetParent(Panel1);
  XPStringGrid1->SetAlign(alClient);
  XPStringGrid1->SetColCount(2);
  XPStringGrid1->SetRowCount(kHotKeyCommandCount);
  XPStringGrid1->SetFixedCols(0);
  XPStringGrid1->SetFixedRows(0);
  XPStringGrid1->SetDefaultRowHeight(18);
  XPStringGrid1->SetScrollBars(ssVertical);
  XPStringGrid1->SetOptions(TGridOptions{goEditing, goAlwaysShowEditor});
  XPStringGrid1->SetColWidths(0, 100);
  XPStringGrid1->SetColWidths(1, 280);
  XPMemo1 = new TXPMemo(this);
  XPMemo1->SetParent(Panel1);
  XPMemo1->SetAlign(alClient);
  XPMemo1->SetReadOnly(true);
  XPMemo1->SetText(kHelpText);
  XPMemo1->SetVisible(false);
  XPButton1 = Button(this, "确定", 302, 388);
  XPButton1->SetDefault(true);
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton2 = Button(this, "取消", 383, 388);
  XPButton2->SetCancel(true);
  XPButton2->SetModalResult(mrCancel);
  for (int i = 0; i < kHotKeyCommandCount; ++i) {
    char text[32];
    FormatHotKey(&HotKeyTable[i], text);
    XPStringGrid1->SetCells(0, RowOf(i), HotKeyTable[i].name);
    XPStringGrid1->SetCells(1, RowOf(i), text);
  }
}

void TSetHotkeyDlg::XPTabControl1Change(TObject*) {
  const bool help = XPTabControl1->TabIndex() == 1;
  XPStringGrid1->SetVisible(!help);
  XPMemo1->SetVisible(help);
}

void TSetHotkeyDlg::XPButton1Click(TObject*) {
  SetModalResult(mrNone);
  HotKeyEntry parsed[kHotKeyCommandCount];
  std::memcpy(parsed, HotKeyTable, sizeof parsed);
  for (int i = 0; i < kHotKeyCommandCount; ++i) {
    const int row = RowOf(i);
    char cell[256] = {};
    std::snprintf(cell, sizeof cell, "%s", XPStringGrid1->Cells(1, row).c_str());
    char text[256];
    std::memcpy(text, cell, sizeof text);
    ParseHotKey(&parsed[i], text);
    char normal[32];
    FormatHotKey(&parsed[i], normal);
    if (strcasecmp(cell, normal) == 0) continue;
    char question[512];
    std::snprintf(question, sizeof question, "“%s”的快捷键“%s”格式不正确。点击“是”将其设置为“%s”，点击“否”手工修改。",
                  XPStringGrid1->Cells(0, row).c_str(), cell, normal);
    if (MessageBoxA(HandleAllocated() ? Handle() : nullptr, question, "错误",
                    MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
      return;
    XPStringGrid1->SetCells(1, row, normal);
  }
  std::memcpy(HotKeyTable, parsed, sizeof parsed);
  SaveHotKeys();
  SetModalResult(mrOk);
}

// ---- Thotkeydlg ----------------------------------------------------------------------------------

Thotkeydlg::Thotkeydlg(TComponent* owner) : TForm(owner) {
  SetCaption("快捷键说明");
  SetBorderStyle(bsSingle);
  SetFormStyle(fsStayOnTop);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(402);
  SetClientHeight(336);
  XPMemo1 = new TXPMemo(this);
  XPMemo1->SetParent(this);
  XPMemo1->SetBounds(8, 8, 386, 286);
  XPMemo1->SetReadOnly(true);
  XPMemo1->SetScrollBars(ssBoth);
  XPMemo1->SetWordWrap(false);
  // Read only: the memo has no use for Enter, and wanting it would keep Esc from 确定 too.
  XPMemo1->WantReturns = false;
  std::string text = "系统默认快捷键\r\n\r\n";
  for (const auto& line : kDescription) {
    char row[128];
    std::snprintf(row, sizeof row, "%-16s%s\r\n", line[0], line[1]);
    text += row;
  }
  XPMemo1->SetText(text.c_str());
  Button1 = Button(this, "确定", 319, 302);
  Button1->SetDefault(true);
  Button1->SetCancel(true);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  XPButton1 = Button(this, "自定义快捷键", 8, 302, 100);
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
}

void Thotkeydlg::Button1Click(TObject*) { Close(); }

void Thotkeydlg::XPButton1Click(TObject*) { RunHotkeySettings(); }

bool RunHotkeySettings() {
  TSetHotkeyDlg dialog(MainForm() ? MainForm()->OwnerForm() : nullptr);
  int result;
  {
    ModalDialogScope modal;
    result = dialog.ShowModal();
  }
  if (result != mrOk) return false;
  CallHook(BoardHooksOf().updateHotkeyCaptions);
  if (TMultiViewMain* page = GetMainViewContainer())
    for (int i = 0; i < page->panes.GetCount(); ++i)
      if (TMultiViewChild* pane = page->panes.GetAt(i)) pane->UpdateHotkeyText();
  return true;
}

void ToggleHotkeyDescription() {
  if (HotkeyDescription && HotkeyDescription->Visible()) {
    HotkeyDescription->Close();
    delete HotkeyDescription;
    HotkeyDescription = nullptr;
    return;
  }
  if (!HotkeyDescription) HotkeyDescription = new Thotkeydlg(MainForm() ? MainForm()->OwnerForm() : nullptr);
  HotkeyDescription->Show();
}
