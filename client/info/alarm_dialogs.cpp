/*
 * Puts the alert engine's items, reached through the global Alarm, on screen and takes the user's
 * edits back to it. TModifyAlert edits a copy of one AlarmData; on OK the settings window moves
 * that copy into the engine's list, refills its grid and posts UM_RESUBSCRIBE to the main window.
 * A nonzero flags value marks a fired item, which the settings grid shows with a different mark
 * and the other window lists with its reason. Neither grid follows the engine by itself: a change
 * shows after the next RefreshGrid. Alarm may be null, and both grids then stay empty.
 */
#include "client/info/alarm_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/stock_picker.h"
#include "client/controls/control_pack.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "client/pages/view_attr.h"
#include "client/trade/auto_order_checklist.h"
#include "platform/vcl/dialogs.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/sound.h"

TAlartfm* AlarmSettingsWin = nullptr;
TAlarmWin* AlarmListWin = nullptr;

namespace {

// The order is shared with LimitOf, with Check and Edit in the editor and with columns 2 to 6 of
// the settings grid; reorder them together.
const char* const kLimitCaptions[5] = {"价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限"};

// Posted rather than sent, so the calling click handler finishes before the main window acts on
// the message. Without a main window nothing happens.
void Resubscribe() {
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

// A directory of that name does not count. Relative names are resolved against the current
// directory of the process.
bool FileExists(const char* name) {
  DWORD a = GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A limit in the lists and the editor: prices with the instrument's decimals, others whole.
std::string LimitText(float limit, int which, int decimals) {
  // Empty text stands for an unset limit, and Button1Click reads an empty field back the same way.
  if (!AlarmIsSet(limit)) return "";
  char format[16], text[64];
  // The precision goes into the format first, then the limit is printed with it: an upper price of
  // 12.5 with 2 decimals makes "%.2f" and then "12.50". Indices 2 to 4 are volumes and amounts and
  // get "%.0f".
  std::snprintf(format, sizeof format, "%%.%df", which < 2 ? decimals : 0);
  std::snprintf(text, sizeof text, format, static_cast<double>(limit));
  return text;
}

// The index must be 0 to 4, as nothing checks it. The pointer leads into d itself, so writing
// through it changes the item, and it is good for as long as d stays in place.
float* LimitOf(AlarmData& d, int which) {
  float* limits[5] = {&d.up, &d.low, &d.curVol, &d.vol, &d.amount};
  return limits[which];
}

// strnlen stops at the end of the field, so a name that fills it without a terminator is still
// read within bounds. An unknown instrument gives an empty string.
std::string NameOf(STKPTR stk) {
  STKINFO* info = GetStkInfo(stk);
  return info ? std::string(info->name, strnlen(info->name, sizeof info->name)) : std::string();
}

std::string CodeOf(STKPTR stk) {
  STKINFO* info = GetStkInfo(stk);
  return info ? std::string(info->code, strnlen(info->code, sizeof info->code)) : std::string();
}

// Strips blanks and tabs at both ends, then cuts to max bytes. For "  12.5 " a is 2 and b is 5, so
// 4 characters remain: "12.5". Text of nothing but blanks counts as empty.
std::string Trimmed(const AnsiString& text, size_t max) {
  std::string s = text.c_str();
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1).substr(0, max);
}

// Text sizes in a control's font.
struct TextMeter {
  // dc is initialised from hwnd, so hwnd has to stay declared before dc. The control's font is
  // selected because a fresh window DC starts with the system font, whose sizes would not fit the
  // grid.
  explicit TextMeter(TWinControl* control) : hwnd(control->Handle()), dc(GetDC(hwnd)) {
    old = SelectObject(dc, control->Font()->Handle());
  }
  // The former font goes back in before the DC is released, and the release names the same window
  // that GetDC was given.
  ~TextMeter() {
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
  }
  // The size starts at zero, so a failed measurement yields 0 by 0 instead of stray values.
  SIZE Of(const char* text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    return size;
  }
  int TextWidth(const char* text) { return Of(text).cx; }
  int TextHeight(const char* text) { return Of(text).cy; }
  HWND hwnd;
  HDC dc;
  HGDIOBJ old;
};

}  // namespace

std::string AlarmInstrumentCaption(STKPTR stk) {
  STKINFO* info = GetStkInfo(stk);
  TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  if (!info || !market) return "";
  std::string caption = (market->IsOptionType(info->typeIndex) || market->IsType211(info->typeIndex))
                            ? CodeOf(stk)
                            : NameOf(stk) + "(" + CodeOf(stk) + ")";
  std::string out;
  // A label takes a single "&" as the mark of an accelerator key and swallows it. "A&B" becomes
  // "A&&B" and is shown as "A&B".
  for (char c : caption) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// ---- The condition editor ---------------------------------------------------------------------

TModifyAlert::TModifyAlert(TComponent* owner, const AlarmData& item) : TForm(owner), data(item) {
  SetCaption("修改预警条件");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientWidth(330);
  SetClientHeight(268);
  Label5 = xpc::MakeLabel(this, 12, 10, "");
  // The limits are shown with the instrument's own number of decimals, so the caller should pass
  // an item whose instrument is known.
  const int decimals = InstrumentPriceDecimals(data.stock);
  for (int i = 0; i < 5; ++i) {
    Check[i] = xpc::Place<TXPCheckBox>(this, 12, 34 + i * 28, 130, 20);
    Check[i]->SetCaption(kLimitCaptions[i]);
    Edit[i] = xpc::Place<TXPPriceEdit>(this, 150, 34 + i * 28, 166, 21);
    const float limit = *LimitOf(data, i);
    Edit[i]->SetText(LimitText(limit, i, decimals).c_str());
    Edit[i]->SetEnabled(AlarmIsSet(limit));
    Check[i]->SetChecked(AlarmIsSet(limit));
    // Attached after the starting text and state are set, so filling the form cannot run
    // CheckBoxClick and clear a field.
    Check[i]->OnClick = [this, i](TObject*) { CheckBoxClick(i); };
  }
  xpc::MakeLabel(this, 12, 176, "预警声音（如不填则播放默认提示音）:");
  XPEdit1 = xpc::Place<TXPEdit>(this, 12, 196, 222, 21);
  XPEdit1->SetText(data.wavFile);
  XPButton1 = xpc::Place<TXPButton>(this, 240, 195, 50, 23);
  XPButton1->SetCaption("浏览...");
  XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
  XPButton2 = xpc::Place<TXPButton>(this, 294, 195, 23, 23);
  XPButton2->OnClick = [this](TObject*) { XPButton2Click(); };
  XPButton2->OnDrawCaption = [this](TObject*, HDC dc, TRect) { PaintPlayGlyph(dc); };
  Button1 = xpc::Place<TXPButton>(this, 150, 234, 76, 24);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button1->OnClick = [this](TObject*) {
    // The modal result is what ends the dialog. When Button1Click refuses, it stays unset and the
    // user keeps the dialog with everything typed.
    if (Button1Click()) SetModalResult(mrOk);
  };
  Button2 = xpc::Place<TXPButton>(this, 240, 234, 76, 24);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
}

// Unchecking wipes the text, and that is what makes the limit unset on OK, as Button1Click looks
// at the texts and not at the check boxes. A box that is checked but left blank therefore sets no
// limit either.
void TModifyAlert::CheckBoxClick(int i) {
  const bool on = Check[i]->Checked();
  if (!on) Edit[i]->SetText("");
  Edit[i]->SetEnabled(on);
}

bool TModifyAlert::Button1Click() {
  // All changes go into a copy and reach data at the very end, so a refused OK leaves data as it
  // was. The copy keeps the old flags and alarmTime; BModifyClick resets them itself.
  AlarmData copy = data;
  copy.wavFile[0] = '\0';
  bool any = false;
  // Each limit is first marked unset and then overwritten if its field holds text. With "10.5" in
  // the first field alone, up becomes 10.5 and the other four stay unset.
  for (int i = 0; i < 5; ++i) {
    *LimitOf(copy, i) = AlarmUnset();
    const std::string text = Trimmed(Edit[i]->Text(), 31);
    if (text.empty()) continue;
    *LimitOf(copy, i) = static_cast<float>(std::atof(text.c_str()));
    any = true;
  }
  // An item without any limit could not fire, so at least one field must be filled in.
  if (!any) {
    MessageBoxA(Handle(), "必须设定至少一项报警条件。  ", "错误", MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  const std::string sound = Trimmed(XPEdit1->Text(), 259);
  if (!sound.empty()) {
    std::snprintf(copy.wavFile, sizeof copy.wavFile, "%s", sound.c_str());
    if (!FileExists(copy.wavFile)) {
      char question[400];
      std::snprintf(question, sizeof question, "指定的报警声音“%s”不存在或路径太深，是否重新指定？  ",
                    copy.wavFile);
      // Yes returns to the dialog to name another file. No accepts the item with an empty wavFile,
      // which the form's own label describes as the default sound.
      if (MessageBoxA(Handle(), question, "提示", MB_ICONWARNING | MB_YESNO | MB_TOPMOST) == IDYES)
        return false;
      copy.wavFile[0] = '\0';
    }
  }
  data = copy;
  return true;
}

void TModifyAlert::XPButton1Click() {
  TOpenDialog dialog(this);
  dialog.SetFileName(XPEdit1->Text());
  dialog.SetInitialDir(".\\");
  dialog.SetFilter("声音波形文件(*.wav)|*.wav");
  dialog.SetTitle("选择预警声音");
  // ofNoChangeDir keeps browsing from moving the current directory of the process; relative paths
  // such as ".\Alarm.wav" depend on it.
  dialog.SetOptions(TOpenOptions() << ofHideReadOnly << ofFileMustExist << ofNoChangeDir);
  if (dialog.Execute()) XPEdit1->SetText(dialog.FileName());
}

void TModifyAlert::XPButton2Click() {
  const std::string name = Trimmed(XPEdit1->Text(), 259);
  // Tested first because PlaySoundA falls back to the system's default sound when a file is
  // missing, and the user would take the wrong name for a working one.
  if (!name.empty() && !FileExists(name.c_str())) {
    MessageBoxA(Handle(), "指定的报警声音不存在。  ", "提示", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  // With SND_ASYNC the call returns at once, so the dialog stays usable while the sound plays. An
  // empty field plays Alarm.wav from the current directory.
  PlaySoundA(name.empty() ? ".\\Alarm.wav" : name.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

void TModifyAlert::PaintPlayGlyph(HDC dc) {
  // Draws a triangle pointing right out of one-pixel lines. LineTo leaves out the end point, so
  // the left edge covers y 6 to 15.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  auto line = [dc](int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
  };
  line(6, 6, 6, 16);
  // The upper half widens by 2 pixels a row: the rows at y 7, 8, 9 and 10 end before x 9, 11, 13
  // and 15. The row at y 11 is the tip, ending before 16, and the loop below it mirrors the upper
  // half.
  for (int i = 0; i < 4; ++i) line(6, 7 + i, 9 + 2 * i, 7 + i);
  line(6, 11, 16, 11);
  for (int i = 0; i < 4; ++i) line(6, 12 + i, 15 - 2 * i, 12 + i);
  // A pen still selected into a DC must not be deleted, so the old one is put back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

int TModifyAlert::RunModal() {
  // The scope object lives until ShowModal has returned, so its destructor ends the modal state
  // however the dialog is left. Call this instead of ShowModal.
  ModalDialogScope modal;
  return ShowModal();
}

// ---- The triggered-alerts window ---------------------------------------------------------------

TAlarmWin::TAlarmWin(TComponent* owner) : TForm(owner) {
  SetCaption("预警系统");
  SetFormStyle(fsStayOnTop);
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  SetPosition(poMainFormCenter);
  // The bounds are provisional: the grid has to exist before its font can be measured, and
  // SetBounds below gives it the real size.
  AlarmGrid = xpc::Place<TXPStringGrid>(this, 8, 8, 100, 180);
  TextMeter meter(AlarmGrid);
  TextMeter* c = &meter;
  const int w0 = c->TextWidth("商品代码"), w1 = c->TextWidth("0000-00-00 00:00");
  const int w2 = c->TextWidth("00000.00"), w3 = c->TextWidth("超过价格上限");
  // The columns take the four text widths plus 70 (10 + 30 + 20 + 10). The grid is 16 narrower
  // than the window, so it gets the text widths plus 84 and 14 pixels stay spare.
  const int width = w0 + w1 + w2 + w3 + 100;
  SetClientWidth(width);
  SetClientHeight(270);
  AlarmGrid->SetBounds(8, 8, width - 16, 180);
  AlarmGrid->SetColCount(4);
  AlarmGrid->SetFixedCols(0);
  AlarmGrid->SetFixedRows(1);
  // The heading is a fixed row and a grid needs at least one row besides it, so an empty list
  // still has a blank row 1.
  AlarmGrid->SetRowCount(2);
  AlarmGrid->SetColWidths(0, w0 + 10);
  AlarmGrid->SetColWidths(1, w1 + 30);
  AlarmGrid->SetColWidths(2, w2 + 20);
  AlarmGrid->SetColWidths(3, w3 + 10);
  AlarmGrid->SetDefaultRowHeight(c->TextHeight("商") + 4);
  AlarmGrid->SetOptions(AlarmGrid->Options() << goRowSelect);
  const char* heads[4] = {"商品名称", "报警时间", "当前价格", "报警原因"};
  for (int i = 0; i < 4; ++i) AlarmGrid->SetCells(i, 0, heads[i]);
  Label1 = xpc::MakeLabel(this, 8, 194, "提示: 已经报警过的项目，不会继续报警。          除非再次对其进行设置。");
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->SetBounds(8, 194, width - 16, 36);
  const char* captions[4] = {"中止声音", "查看走势", "设置", "关闭"};
  // The member numbers do not follow the order on screen; this table ties each caption to its
  // button, left to right.
  TXPButton** buttons[4] = {&XPButton4, &XPButton1, &XPButton2, &XPButton3};
  // Set flush right in steps of 80: the first button starts at width - 320 and the last at width -
  // 80, which with its 72 pixels leaves a margin of 8.
  for (int i = 0; i < 4; ++i) {
    *buttons[i] = xpc::Place<TXPButton>(this, width - 4 * 80 + i * 80, 238, 72, 24);
    (*buttons[i])->SetCaption(captions[i]);
  }
  XPButton4->OnClick = [](TObject*) {
    if (Alarm) Alarm->StopSounds();
  };
  XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
  // The main window's own command: it asks to switch the alerts on when they are off.
  XPButton2->OnClick = [this](TObject*) {
    Hide();
    if (MainFormPort* main = MainForm()) main->RunAlertSettingsCommand();
    else ShowAlarmSettings();
  };
  XPButton3->OnClick = [this](TObject*) { Hide(); };
  XPButton3->SetCancel(true);
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  // The button is set anew at each activation. XPButton1Click tests the flag again, since it may
  // change while the window stays active.
  OnActivate = [this](TObject*) { XPButton1->SetEnabled(!ModalDialogShowing); };
  RefreshGrid();
}

void TAlarmWin::RefreshGrid() {
  rows.clear();
  // Shrinks to the heading and one blank row first, so rows of an earlier, longer list do not
  // linger.
  AlarmGrid->SetRowCount(2);
  for (int c = 0; c < 4; ++c) AlarmGrid->SetCells(c, 1, "");
  if (!Alarm) return;
  int row = 1;
  // Runs from the end of the list, so the items added or edited last come first.
  for (int i = static_cast<int>(Alarm->items.size()) - 1; i >= 0; --i) {
    const AlarmData& item = Alarm->items[i];
    if (!item.flags) continue;
    STKINFO* info = GetStkInfo(item.stock);
    TMarketData* market = info ? GetMarketData(item.stock.market) : nullptr;
    // An item whose instrument cannot be found is left out altogether. Nothing has been written
    // for it yet, so rows and row stay in step.
    if (!info || !market) continue;
    AlarmGrid->SetRowCount(row + 1);
    AlarmGrid->SetCells(0, row, NameOf(item.stock).c_str());
    char text[64];
    const SYSTEMTIME& t = item.alarmTime;
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute);
    AlarmGrid->SetCells(1, row, text);
    text[0] = '\0';
    // The price is the latest one at the moment of the refresh, not the one that set off the
    // alert. It is stored scaled: a last of 1234 with a divisor of 100 and 2 decimals shows
    // "12.34". With a zero divisor or no live data the cell stays blank.
    if (info->priceDivisor && market->RealData) {
      char format[16];
      std::snprintf(format, sizeof format, "%%.%df", InstrumentPriceDecimals(item.stock));
      std::snprintf(text, sizeof text, format,
                    static_cast<double>(market->RealData[item.stock.code].last) / info->priceDivisor);
    }
    AlarmGrid->SetCells(2, row, text);
    // Several flags may be set at once, and the first match in this order is shown: an item with
    // both ALARM_UP and ALARM_VOL reports the upper price limit.
    const char* reason = item.flags & ALARM_UP       ? "超过价格上限"
                         : item.flags & ALARM_LOW    ? "低于价格下限"
                         : item.flags & ALARM_CURVOL ? "高出单笔上限"
                         : item.flags & ALARM_VOL    ? "成交量上限"
                                                     : "金额/持仓上限";
    AlarmGrid->SetCells(3, row, reason);
    rows.push_back(item.stock);
    ++row;
  }
}

void TAlarmWin::XPButton1Click() {
  const int r = AlarmGrid->Row();
  // The grid can have its heading or the blank row of an empty list selected, and neither has an
  // entry in rows.
  if (r < 1 || r - 1 >= static_cast<int>(rows.size()) || ModalDialogShowing) return;
  TMultiViewMain* page = GetMainViewContainer();
  STKINFO* info = GetStkInfo(rows[r - 1]);
  if (!page || !info) return;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(kPaneIntraday, &attr);
  attr.stk = rows[r - 1];
  attr.blockId = TBlockGroup::FindBlockOfStk(attr.stk);
  page->BroadcastInstrument(&attr, page->ZoomedPane() != nullptr);
  // "闪电图优先" decides between the tick and the minute trend.
  const bool tickFirst = MainForm() && MainForm()->TickChartFirst();
  auto tickMode = [](const TMultiViewChild* p) { return (p->Attr.modeBits & kViewModeTick) != 0; };
  // An intraday pane already on the page is reused. Failing that, the active pane's node is asked
  // to show one.
  if (TMultiViewChild* pane = page->FindChildByType(kPaneIntraday, true)) {
    pane->Activate();
    TMultiViewChild* zoomed = page->ZoomedPane();
    // If a different pane is zoomed it would cover this one, so the page is asked to zoom this
    // pane instead. The message is posted and takes effect after the handler has returned.
    if (zoomed && zoomed != pane && page->PageHandle())
      PostMessageA(page->PageHandle(), UM_PANE_ZOOM, 0, pane->PaneIdentity());
    // The hook flips the mode rather than setting it, so it may be called just when the pane's
    // mode differs from the preferred one.
    if (tickMode(pane) != tickFirst) CallHook(PaneHooksOf().toggleTrendMode, pane);
  } else if (TMultiViewChild* active = page->ActivePane(); active && active->Node) {
    TMultiViewChild* shown = page->ShowView(active->Node, &attr, 1, 0, 1);
    if (shown && !tickFirst && tickMode(shown)) CallHook(PaneHooksOf().toggleTrendMode, shown);
  }
  Hide();
}

// ---- The settings window -----------------------------------------------------------------------

namespace {

// The form's pictures, 16 x 16 on fuchsia (transparent in the lists).
void AddPicture(TImageList* list, const std::function<void(TCanvas*)>& draw) {
  // The fuchsia background becomes the transparent part, so a drawing must not use that colour
  // itself. The list keeps its own copy, and the bitmap can go at the end of the function.
  TBitmap picture;
  picture.SetWidth(16);
  picture.SetHeight(16);
  TCanvas* c = picture.Canvas();
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(TRect(0, 0, 16, 16));
  draw(c);
  list->AddMasked(&picture, clFuchsia);
}

void Disk(TCanvas* c, TColor fill, TColor edge) {
  // TColor holds blue, green and red from high to low byte, so 0x0000E0 is a red and 0x00B000 a
  // green.
  c->Pen()->SetColor(edge);
  c->Brush()->SetColor(fill);
  c->Ellipse(2, 1, 13, 12);
}

void Line(TCanvas* c, TColor color, int width, int x1, int y1, int x2, int y2) {
  c->Pen()->SetColor(color);
  c->Pen()->SetWidth(width);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
  // Back to 1, as the outline of the next rectangle or ellipse is drawn with the same pen.
  c->Pen()->SetWidth(1);
}

// A sheet with three lines of text.
void Sheet(TCanvas* c) {
  c->Pen()->SetColor(clGray);
  c->Brush()->SetColor(clWhite);
  c->Rectangle(2, 1, 13, 15);
  for (int y : {4, 7, 10}) Line(c, clGray, 1, 4, y, 11, y);
}

void FillMarks(TImageList* list) {
  AddPicture(list, [](TCanvas* c) {  // 0: fired
    Disk(c, TColor(0x0000E0), TColor(0x000080));
    Line(c, clWhite, 2, 7, 3, 7, 7);
    Line(c, clWhite, 2, 7, 9, 7, 10);
  });
  AddPicture(list, [](TCanvas* c) { Disk(c, TColor(0x00B000), TColor(0x006000)); });  // 1: waiting
}

// 添加, 修改, 删除, 清空列表, 报警记录.
void FillToolPictures(TImageList* list) {
  // The pictures are numbered in the order they are added, and the constructor gives tool button i
  // picture i. A new picture in between shifts the ones after it.
  AddPicture(list, [](TCanvas* c) {
    c->Brush()->SetColor(TColor(0x00A000));
    c->FillRect(TRect(7, 2, 10, 15));
    c->FillRect(TRect(2, 7, 15, 10));
  });
  AddPicture(list, [](TCanvas* c) {
    Line(c, TColor(0x0090D0), 3, 5, 11, 12, 4);
    Line(c, clBlack, 1, 3, 13, 5, 11);
    Line(c, clGray, 1, 2, 14, 14, 14);
  });
  AddPicture(list, [](TCanvas* c) {
    Line(c, TColor(0x0000D0), 3, 4, 4, 12, 12);
    Line(c, TColor(0x0000D0), 3, 12, 4, 4, 12);
  });
  AddPicture(list, [](TCanvas* c) {
    Sheet(c);
    Line(c, TColor(0x0000D0), 2, 3, 13, 13, 3);
  });
  AddPicture(list, [](TCanvas* c) {
    Sheet(c);
    c->Pen()->SetColor(TColor(0x000080));
    c->Brush()->SetColor(TColor(0x0000E0));
    c->Ellipse(8, 8, 15, 15);
  });
}

}  // namespace

TAlartfm::TAlartfm(TComponent* owner) : TForm(owner) {
  SetCaption("预警设置");
  SetFormStyle(fsStayOnTop);
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons() << biSystemMenu << biMaximize);
  SetPosition(poMainFormCenter);

  ImageList1 = new TImageList(this);
  FillMarks(ImageList1);
  ToolImages = new TImageList(this);
  FillToolPictures(ToolImages);

  MainMenu1 = new TMainMenu(this);
  auto item = [this](TMenuItem* parent, const char* caption, std::function<void()> click) {
    auto* m = new TMenuItem(this);
    m->SetCaption(caption);
    // Headings and separators pass nullptr and get no handler. The click function is copied into
    // the handler, as the parameter is gone by the time of the click.
    if (click) m->OnClick = [click](TObject*) { click(); };
    parent->Add(m);
    return m;
  };
  N1 = item(MainMenu1->Items(), "控制(&C)", nullptr);
  N9 = item(N1, "报警记录(&W)", [] { ShowAlarmList(); });
  item(N1, "-", nullptr);
  N3 = item(N1, "添加行(&A)", [this] { BAddClick(); });
  N4 = item(N1, "删除行(&D)", [this] { BEraiseClick(); });
  N5 = item(N1, "清空列表(&E)", [this] { BRemoveAllClick(); });
  item(N1, "-", nullptr);
  N2 = item(N1, "关闭(&C)", [this] { Hide(); });
  N7 = item(MainMenu1->Items(), "显示(&V)", nullptr);
  // ToolBar1 does not exist yet at this point. The lambda captures this and reads the member at
  // the click, when the constructor has long finished.
  N8 = item(N7, "工具栏(&T)", [this] {
    N8->SetChecked(!N8->Checked());
    ToolBar1->SetVisible(N8->Checked());
  });
  N8->SetChecked(true);
  MenuBar1 = new TMenuBar(this);
  MenuBar1->SetParent(this);
  MenuBar1->SetMenu(MainMenu1);

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetImages(ToolImages);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonWidth(60);
  ToolBar1->SetButtonHeight(38);
  // Starting at the menu bar's height places the tool bar beneath it, as both are aligned to the
  // top.
  ToolBar1->SetBounds(0, MenuBar1->Height(), 100, 40);
  const char* captions[5] = {"添加", "修改", "删除", "清空列表", "报警记录"};
  TToolButton** buttons[5] = {&BAdd, &BModify, &BEraise, &BRemoveAll, &tbToolBar1};
  for (int i = 0; i < 5; ++i) {
    // The separator goes in before the fourth button and takes no number of its own, so captions,
    // buttons and pictures keep the same index.
    if (i == 3) {
      auto* gap = new TToolButton(this);
      gap->SetStyle(tbsSeparator);
      gap->SetParent(ToolBar1);
    }
    *buttons[i] = new TToolButton(this);
    (*buttons[i])->SetCaption(captions[i]);
    (*buttons[i])->SetImageIndex(i);
    (*buttons[i])->SetParent(ToolBar1);
  }
  BAdd->OnClick = [this](TObject*) { BAddClick(); };
  BModify->OnClick = [this](TObject*) { BModifyClick(); };
  BEraise->OnClick = [this](TObject*) { BEraiseClick(); };
  BRemoveAll->OnClick = [this](TObject*) { BRemoveAllClick(); };
  tbToolBar1->OnClick = [](TObject*) { ShowAlarmList(); };

  Bottom = new TPanel(this);
  Bottom->SetParent(this);
  Bottom->SetAlign(alBottom);
  Bottom->SetBevelOuter(bvNone);
  Bottom->SetHeight(28);
  CBSound = xpc::Place<TXPCheckBox>(Bottom, 8, 4, 160, 20);
  CBSound->SetCaption("预警时播放声音");
  CBPopWin = xpc::Place<TXPCheckBox>(Bottom, 180, 4, 180, 20);
  CBPopWin->SetCaption("预警时弹出提示窗口");
  CBPopWin->SetVisible(false);

  BaseGrid = xpc::Place<TStringGrid>(this, 0, 0, 100, 100);
  BaseGrid->SetAlign(alClient);
  TextMeter meter(BaseGrid);
  TextMeter* c = &meter;
  const int w = c->TextWidth("商");
  // w is the width of one Chinese character. The columns add up to 33 * w + 98, made of 5 * (4w +
  // 10), 5w + 10, 8w + 10 and 28, and 20 more are left over. With w = 12 the columns take 494 of
  // 514 pixels.
  SetClientWidth(33 * w + 118);
  SetClientHeight(MenuBar1->Height() + ToolBar1->Height() + 244 + Bottom->Height());
  BaseGrid->SetColCount(8);
  BaseGrid->SetFixedCols(0);
  BaseGrid->SetFixedRows(1);
  BaseGrid->SetRowCount(2);
  for (int i = 0; i < 5; ++i) BaseGrid->SetColWidths(i, 4 * w + 10);
  BaseGrid->SetColWidths(5, 5 * w + 10);
  BaseGrid->SetColWidths(6, 8 * w + 10);
  BaseGrid->SetColWidths(7, 28);
  BaseGrid->SetDefaultRowHeight(c->TextHeight("商") + 4);
  BaseGrid->SetOptions(BaseGrid->Options() << goRowSelect);
  const char* heads[8] = {"代码", "名称", "价格上限", "价格下限", "现手上限", "成交量上限", "持仓（金额）上限", "状态"};
  for (int i = 0; i < 8; ++i) BaseGrid->SetCells(i, 0, heads[i]);
  BaseGrid->OnDblClick = [this](TObject*) { BModifyClick(); };
  BaseGrid->OnDrawCell = [this](TObject*, int col, int row, TRect rect, TGridDrawState) {
    BaseGridDrawCell(col, row, rect);
  };

  // The boxes take the engine's state before their handlers are attached, so opening the window
  // does not write the file.
  if (Alarm) {
    CBSound->SetChecked(Alarm->soundOn);
    CBPopWin->SetChecked(Alarm->popupOn);
  }
  CBSound->OnClick = [this](TObject*) {
    // Saves on a real change and not on a click that leaves the setting as it was.
    if (Alarm && Alarm->soundOn != CBSound->Checked()) {
      Alarm->soundOn = CBSound->Checked();
      Alarm->Save();
    }
  };
  CBPopWin->OnClick = [this](TObject*) {
    if (Alarm && Alarm->popupOn != CBPopWin->Checked()) {
      Alarm->popupOn = CBPopWin->Checked();
      Alarm->Save();
    }
  };
  auto escHides = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) Hide();
  };
  // The form sees Esc first, so it hides from the tool bar and the menu bar too.
  SetKeyPreview(true);
  OnKeyDown = escHides;
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  pickInstrument = [this](STKPTR& picked) {
    TSelStockDlg picker(this, -1, 0);
    // Points to an object on the stack, so it has to be cleared before the lambda returns. picked
    // is written on OK alone; on any other result the caller's value stays untouched.
    ActiveInstrumentPicker = &picker;
    int result;
    {
      ModalDialogScope modal;
      result = picker.ShowModal();
    }
    ActiveInstrumentPicker = nullptr;
    if (result != mrOk) return false;
    picked = picker.instrument;
    return true;
  };
  runEditor = [](TModifyAlert& editor) { return editor.RunModal(); };
  RefreshGrid();
}

void TAlartfm::BaseGridDrawCell(int col, int row, const TRect& rect) {
  if (col != 7 || row < 1) return;
  // The cell text is a code and not meant for reading: one blank means waiting, two blanks mean
  // fired, and empty marks the placeholder row, which gets no picture.
  const AnsiString text = BaseGrid->Cells(col, row);
  if (text.IsEmpty()) return;
  ImageList1->Draw(BaseGrid->Canvas(), rect.left + 5, rect.top + 1, text == " " ? 1 : 0);
}

void TAlartfm::RefreshGrid() {
  // Row i + 1 shows items[i]. The handlers turn the selected row into an index on that basis, so
  // nothing may be left out or sorted here, unlike in TAlarmWin::RefreshGrid.
  const int count = Alarm ? static_cast<int>(Alarm->items.size()) : 0;
  BaseGrid->SetRowCount(count ? count + 1 : 2);
  // Clears the one data row that remains when the list is empty. With items present it is filled
  // again just below.
  for (int col = 0; col < 8; ++col) BaseGrid->SetCells(col, 1, "");
  for (int i = 0; i < count; ++i) {
    AlarmData& item = Alarm->items[i];
    const int decimals = InstrumentPriceDecimals(item.stock);
    BaseGrid->SetCells(0, i + 1, CodeOf(item.stock).c_str());
    BaseGrid->SetCells(1, i + 1, NameOf(item.stock).c_str());
    for (int k = 0; k < 5; ++k)
      BaseGrid->SetCells(2 + k, i + 1, LimitText(*LimitOf(item, k), k, decimals).c_str());
    BaseGrid->SetCells(7, i + 1, item.flags ? "  " : " ");
  }
  BaseGrid->Invalidate();
}

void TAlartfm::BAddClick() {
  if (!Alarm) return;
  // Checked before anything is asked, so the user does not pick an instrument and type limits in
  // vain.
  if (Alarm->items.size() >= static_cast<size_t>(kMaxAlarmItems)) {
    MessageBoxA(Handle(), "报警项目个数已达到上限，无法添加。  ", "错误", MB_ICONERROR | MB_TOPMOST);
    return;
  }
  STKPTR picked;
  if (!pickInstrument(picked) || !GetStkInfo(picked)) return;
  TModifyAlert editor(this, MakeAlarmItem(picked));
  editor.Label5->SetCaption(AlarmInstrumentCaption(picked).c_str());
  if (runEditor(editor) != mrOk) return;
  // A negative result means the item was not taken, so there is nothing new to show or subscribe
  // to.
  if (Alarm->Add(editor.data) < 0) return;
  RefreshGrid();
  Resubscribe();
}

void TAlartfm::BModifyClick() {
  const int r = BaseGrid->Row();
  if (!Alarm || r < 1 || r - 1 >= static_cast<int>(Alarm->items.size())) return;
  AlarmData item = Alarm->items[r - 1];
  if (!GetStkInfo(item.stock)) return;
  TModifyAlert editor(this, item);
  // The item leaves the list before the dialog opens, so the index is used while it is still valid
  // and the engine's list lacks the item during editing. Opening B in A, B, C leaves A, C, and
  // afterwards the list is A, C, B. Each way out of the dialog has to reach the push_back below,
  // or the item is lost.
  Alarm->items.erase(Alarm->items.begin() + (r - 1));
  RefreshGrid();
  editor.Label5->SetCaption(AlarmInstrumentCaption(item.stock).c_str());
  if (runEditor(editor) == mrOk) {
    item = editor.data;
    // A confirmed edit sets the item waiting again, even if it had fired. After a cancel the old
    // flags and time go back in with it.
    item.flags = 0;
    item.alarmTime = {};
  }
  // Opened items move to the end, changed or not.
  Alarm->items.push_back(item);
  Alarm->Save();
  RefreshGrid();
  // The item is now last, and as row 0 is the heading its row equals the size of the list: 3 for
  // three items.
  BaseGrid->SetRow(static_cast<int>(Alarm->items.size()));
  Resubscribe();
}

void TAlartfm::BEraiseClick() {
  const int r = BaseGrid->Row();
  if (!Alarm || r < 1 || r - 1 >= static_cast<int>(Alarm->items.size())) return;
  char question[128];
  // The name is copied into the question before the box opens, so no reference into the list is
  // held while it waits for an answer.
  std::snprintf(question, sizeof question, "删除 %s ？  ", NameOf(Alarm->items[r - 1].stock).c_str());
  if (MessageBoxA(Handle(), question, "确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) == IDNO) return;
  if (!Alarm->Remove(r - 1)) return;
  RefreshGrid();
  Resubscribe();
}

void TAlartfm::BRemoveAllClick() {
  if (!Alarm || Alarm->items.empty()) return;
  if (MessageBoxA(Handle(), "删除全部项目？  ", "确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) == IDNO)
    return;
  // The emptied list is saved before the grid is refilled, and Resubscribe comes last, when the
  // engine's list already has its final state.
  Alarm->items.clear();
  Alarm->Save();
  RefreshGrid();
  Resubscribe();
}

// ---- The windows' lives ------------------------------------------------------------------------

void ShowAlarmList() {
  // The constructor fills the grid itself, so just an existing window needs the refill.
  if (AlarmListWin) AlarmListWin->RefreshGrid();
  else AlarmListWin = new TAlarmWin(nullptr);
  AlarmListWin->Show();
}

void ShowAlarmSettings() {
  // Without a main form the window is made without an owner.
  if (!AlarmSettingsWin) AlarmSettingsWin = new TAlartfm(MainForm() ? MainForm()->DialogOwner() : nullptr);
  AlarmSettingsWin->Show();
  AlarmSettingsWin->RefreshGrid();
}

void FreeAlarmWindows() {
  // Has to run while the settings window's owner still exists: an owner deletes its components,
  // which would leave this pointer dangling. Setting both pointers to null makes a second call
  // harmless and lets a later Show build new windows.
  delete AlarmSettingsWin;
  AlarmSettingsWin = nullptr;
  delete AlarmListWin;
  AlarmListWin = nullptr;
}
