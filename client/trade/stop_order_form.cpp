/*
 * Draws the stop dialog and turns user input into calls on StopOrderDialogState, which holds the
 * rows and checks the prices. A click on a cell posts a message, OpenEditor lays an editor over
 * that cell, and the editor's exit handler hands the text to the state; the list is then rebuilt
 * and refusals are reported through posted warnings. Fills come the other way, through the state's
 * OnChanged. Row numbers link list, editors and state, so they are checked again where rows may
 * have changed meanwhile. The free functions at the end open the form modally.
 */
#include "client/trade/stop_order_form.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <strings.h>

#include "client/controls/control_pack.h"
#include "client/net/user_rights.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell_execute.h"

// ShellExecuteA reports success by a value above 32. Label9Click tests the function before calling
// it, so an empty one counts as a failed start.
std::function<bool(const char* file, const char* parameters)> StopDialogShellOpen =
    [](const char* file, const char* parameters) {
      return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file, parameters, nullptr, SW_SHOWNORMAL)) > 32;
    };

namespace {

// Opens the editor of a clicked cell once the list has taken the click (and the focus).
constexpr UINT UM_STOP_DIALOG_OPEN_EDITOR = UM_STOP_DIALOG_WARNING + 1;

constexpr int kEditorHeight = 20;
constexpr int kSpinWidth = 15;

using xpc::MakeLabel;
using xpc::Place;


// The header's procedure before the dialog replaced it, per header window.
std::map<HWND, WNDPROC>& HeaderProcs() {
  static std::map<HWND, WNDPROC> procs;
  return procs;
}

// The list's header painted by the pack, every other message to the previous procedure.
LRESULT CALLBACK StopListHeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The procedure is copied out first because WM_NCDESTROY erases the entry and still passes the
  // message on. Erasing keeps a later window with the same handle from finding an old procedure.
  auto it = HeaderProcs().find(hwnd);
  WNDPROC previous = it == HeaderProcs().end() ? nullptr : it->second;
  switch (msg) {
    case WM_PAINT:
      return xpc::PaintBetween(hwnd, [hwnd](HDC dc) { TXPListView::OnHeaderPaint(hwnd, dc); });
    case WM_ERASEBKGND:
      TXPListView::OnHeaderEraseBkgnd(hwnd, reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_NCDESTROY: {
      HeaderProcs().erase(hwnd);
      return previous ? CallWindowProcA(previous, hwnd, msg, wParam, lParam) : 0;
    }
    default:
      return previous ? CallWindowProcA(previous, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

bool IsWebAddress(const char* address) {
  return strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0;
}

}  // namespace

// The form keeps a reference, so state must outlive it. SetPosition comes last because it fills
// the list and needs the columns.
TSetStopOrderDlg::TSetStopOrderDlg(TComponent* owner, StopOrderDialogState& state)
    : TForm(owner), state_(state) {
  SetCaption("止损止盈设置");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  // Qualified because this class's own SetPosition, without arguments, hides the inherited one.
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(434);
  SetClientHeight(373);

  Label1 = MakeLabel(this, 12, 10, "");
  Label12 = MakeLabel(this, 12, 30, "修改结束之前，该商品的止损止盈功能已暂停。");
  Label12->Font()->SetColor(clRed);

  XPListView1 = Place<TXPListView>(this, 12, 50, 410, 140);
  XPListView1->SetViewStyle(vsReport);
  XPListView1->SetMultiSelect(true);
  XPListView1->SetRowSelect(true);
  XPListView1->SetReadOnly(true);
  XPListView1->SetHideSelection(false);
  // The order has to match the Column enum: RebuildRows fills cells and OpenEditor picks the
  // editor by that index. The widths add up to 396 of the list's 410 pixels.
  struct {
    const char* caption;
    int width;
  } columns[] = {{"设置时间", 104}, {"数量", 44}, {"止损价", 66}, {"浮动止损", 66}, {"止盈价", 66}, {"有效期", 50}};
  for (const auto& c : columns) {
    TListColumn* column = XPListView1->Columns()->Add();
    column->SetCaption(c.caption);
    column->SetWidth(c.width);
  }

  Label2 = MakeLabel(this, 12, 202, "单位数量:");
  XPRadioButton1 = Place<TXPRadioButton>(this, 76, 200, 50, 17);
  XPRadioButton1->SetCaption("自动");
  XPRadioButton1->SetChecked(true);
  XPRadioButton2 = Place<TXPRadioButton>(this, 130, 200, 50, 17);
  XPRadioButton2->SetCaption("1 手");
  XPRadioButton3 = Place<TXPRadioButton>(this, 184, 200, 76, 17);
  XPRadioButton3->SetCaption("默认手数");
  XPButton1 = Place<TXPButton>(this, 342, 196, 80, 24);
  XPButton1->SetCaption("全部删除");

  Label3 = MakeLabel(this, 12, 232, "1. 单击列表中的数量、价格或有效期单元格即可修改。");
  Label4 = MakeLabel(this, 12, 250, "2. 止损止盈只在本机运行，网络断开或程序退出后不再生效。");
  Label5 = MakeLabel(this, 12, 268, "3. 触发后按设定的方式下单，不保证以设定的价格成交。");
  Label6 = MakeLabel(this, 12, 286, "4. 开仓成交后的自动止损止盈请在交易参数中设置。");
  Label8 = MakeLabel(this, 12, 312, "使用此功能前，请先");
  Label9 = MakeLabel(this, 120, 312, "查看帮助");
  Label9->Font()->SetColor(clBlue);
  Label9->Font()->SetStyle(TFontStyles() << fsUnderline);
  Label9->SetCursor(crHandPoint);

  XPButton4 = Place<TXPButton>(this, 262, 338, 75, 25);
  XPButton4->SetCaption("保存");
  XPButton4->SetDefault(true);
  XPButton4->SetModalResult(mrOk);
  XPButton2 = Place<TXPButton>(this, 347, 338, 75, 25);
  XPButton2->SetCaption("取消");
  XPButton2->SetCancel(true);
  XPButton2->SetModalResult(mrCancel);

  // The in-place editors lie on the form over the list's cells, hidden until a cell is clicked.
  XPEdit1 = Place<TXPEdit>(this, 0, 0, 40, kEditorHeight);
  XPEdit1->SetNumbersOnly(true);
  XPUpDown4 = Place<TXPUpDown>(this, 40, 0, kSpinWidth, kEditorHeight);
  XPUpDown4->SetMin(0);
  XPUpDown4->SetMax(32767);
  // A separator would end the number early when the text is read back: atoi turns 1,000 into 1.
  XPUpDown4->SetThousands(false);
  XPUpDown4->SetAssociate(XPEdit1);
  XPPriceEdit1 = Place<TXPPriceEdit>(this, 0, 0, 50, kEditorHeight);
  // The price spins get no associated edit: an up-down counts in whole numbers, while prices move
  // by the contract's tick, so StepEdit does that work.
  XPUpDown1 = Place<TXPUpDown>(this, 50, 0, kSpinWidth, kEditorHeight);
  XPPriceEdit2 = Place<TXPPriceEdit>(this, 0, 0, 50, kEditorHeight);
  XPUpDown2 = Place<TXPUpDown>(this, 50, 0, kSpinWidth, kEditorHeight);
  XPPriceEdit3 = Place<TXPPriceEdit>(this, 0, 0, 50, kEditorHeight);
  XPUpDown3 = Place<TXPUpDown>(this, 50, 0, kSpinWidth, kEditorHeight);
  XPComboBox1 = Place<TXPComboBox>(this, 0, 0, 50, kEditorHeight);
  XPComboBox1->SetStyle(csDropDownList);
  XPComboBox1->Items()->Add("永久");
  XPComboBox1->Items()->Add("当日");
  XPComboBox1->SetItemIndex(GetTradingParams().StopExpiredDefault == 1 ? 1 : 0);
  HideEditors();

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  for (TXPRadioButton* b : {XPRadioButton1, XPRadioButton2, XPRadioButton3})
    b->OnClick = [this](TObject* s) { XPRadioButton1Click(s); };
  XPListView1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    XPListView1MouseDown(s, b, sh, x, y);
  };
  XPUpDown1->OnChangingEx = [this](TObject* s, bool& allow, short v, TUpDownDirection d) {
    XPUpDown1ChangingEx(s, allow, v, d);
  };
  XPUpDown3->OnChangingEx = XPUpDown1->OnChangingEx;
  XPUpDown2->OnChangingEx = [this](TObject* s, bool& allow, short v, TUpDownDirection d) {
    XPUpDown2ChangingEx(s, allow, v, d);
  };
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton4->OnClick = [this](TObject* s) { XPButton4Click(s); };
  Label9->OnClick = [this](TObject* s) { Label9Click(s); };
  AttachExits(true);

  state_.OnChanged = [this] { StateChanged(); };
  SetPosition();
}

TSetStopOrderDlg::~TSetStopOrderDlg() {
  // The state outlives the form and would otherwise call into a destroyed object on the next fill.
  state_.OnChanged = nullptr;
  // No exit handler may run on the state while the controls go.
  AttachExits(false);
}

// Puts the form back to automatic quantities. The click handler is off while the button is
// checked, so SetMode runs once, through the direct call that also serves an already checked
// button.
void TSetStopOrderDlg::SetPosition() {
  Label1->SetCaption(state_.caption().c_str());
  if (!XPRadioButton1->Checked()) {
    TNotifyEvent click = XPRadioButton1->OnClick;
    XPRadioButton1->OnClick = nullptr;
    XPRadioButton1->SetChecked(true);
    XPRadioButton1->OnClick = click;
  }
  state_.SetMode(StopOrderDialogState::Mode::Auto);
  RebuildRows();
}

void TSetStopOrderDlg::FormCreate(TObject*) {
  HWND header = ListView_GetHeader(XPListView1->Handle());
  // A second replacement would store StopListHeaderProc as its own predecessor, and each forwarded
  // message would then call itself without end.
  if (!header || HeaderProcs().count(header)) return;
  HeaderProcs()[header] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StopListHeaderProc)));
}

// Exits are cut off here so that focus leaving an open editor during closing cannot write one more
// value into the state.
void TSetStopOrderDlg::FormClose(TObject*, TCloseAction&) {
  // The working copy itself goes with the state, which the opener holds around the modal run.
  AttachExits(false);
}

// Rebuilds the whole list from the state. The selection is restored by row number, not by content,
// and is dropped when that row no longer exists.
void TSetStopOrderDlg::RebuildRows() {
  TListItem* selected = XPListView1->Selected();
  const int keep = selected ? selected->Index() : -1;
  TListItems* items = XPListView1->Items();
  items->BeginUpdate();
  items->Clear();
  for (int r = 0; r < state_.RowCount(); ++r) {
    const auto texts = state_.RowTexts(r);
    TListItem* item = items->Add();
    item->SetCaption(texts[0].c_str());
    for (int c = 1; c < StopOrderDialogState::kColumns; ++c) item->SubItems()->Add(texts[c].c_str());
    item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(r));
  }
  items->EndUpdate();
  if (keep >= 0 && keep < items->Count()) XPListView1->SetSelected(items->Item(keep));
}

// A plain switch, not a counter: turning exits on takes effect whatever came before. The five
// editors share one handler, which tells them apart by Sender.
void TSetStopOrderDlg::AttachExits(bool on) {
  TNotifyEvent exit;
  if (on) exit = [this](TObject* s) { XPEdit1Exit(s); };
  XPEdit1->OnExit = exit;
  XPPriceEdit1->OnExit = exit;
  XPPriceEdit2->OnExit = exit;
  XPPriceEdit3->OnExit = exit;
  XPComboBox1->OnExit = exit;
}

void TSetStopOrderDlg::HideEditors() {
  for (TControl* c : std::initializer_list<TControl*>{XPEdit1, XPUpDown4, XPPriceEdit1, XPUpDown1, XPPriceEdit2,
                                                      XPUpDown2, XPPriceEdit3, XPUpDown3, XPComboBox1})
    c->SetVisible(false);
}

// Discards what was being typed. Moving the focus would otherwise commit it through the exit
// handler to rows a fill has just changed, so the handlers stay off until the editors are hidden.
void TSetStopOrderDlg::CloseEditors() {
  AttachExits(false);
  if (XPListView1->CanFocus()) XPListView1->SetFocus();
  HideEditors();
  AttachExits(true);
}

void TSetStopOrderDlg::XPRadioButton1Click(TObject* Sender) {
  using Mode = StopOrderDialogState::Mode;
  Mode mode = Mode::Auto;
  if (Sender == XPRadioButton2) mode = Mode::OneLot;
  if (Sender == XPRadioButton3) mode = Mode::DefaultVolume;
  state_.SetMode(mode);
  RebuildRows();
}

void TSetStopOrderDlg::XPListView1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  HideEditors();
  if (Button != mbLeft) return;
  LVHITTESTINFO hit{};
  hit.pt = POINT{X, Y};
  SendMessageA(XPListView1->Handle(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Column 0, the setting time, has no editor, and a click that hits no row gives item -1.
  if (hit.iItem < 0 || hit.iItem >= state_.RowCount() || hit.iSubItem < 1 || hit.iSubItem > 5) return;
  PostMessageA(Handle(), UM_STOP_DIALOG_OPEN_EDITOR, static_cast<WPARAM>(hit.iItem), hit.iSubItem);
}

void TSetStopOrderDlg::OpenEditor(int row, int column) {
  // Checked again because a fill can change the row count between the posted click and its arrival
  // here.
  if (row < 0 || row >= state_.RowCount() || column < 1 || column > 5) return;
  RECT cell{};
  if (!ListView_GetSubItemRect(XPListView1->Handle(), row, column, LVIR_BOUNDS, &cell)) return;
  const TPoint at = ScreenToClient(XPListView1->ClientToScreen(TPoint(cell.left, cell.top)));
  const int width = cell.right - cell.left;
  // Centres the 20-pixel editor on the cell: in a 16-pixel row it starts 2 pixels above the cell's
  // top.
  const int top = at.y + (cell.bottom - cell.top - kEditorHeight) / 2;
  const std::string text = state_.RowTexts(row)[column];
  TWinControl* editor = nullptr;
  TXPUpDown* spin = nullptr;
  switch (column) {
    case StopOrderDialogState::kVolume:
      editor = XPEdit1, spin = XPUpDown4;
      // Done before the text is set: changing the range can overwrite the associated edit, and
      // SetText below then puts the row's volume back.
      XPUpDown4->SetMax(state_.VolumeLimit(row));
      break;
    case StopOrderDialogState::kStop: editor = XPPriceEdit1, spin = XPUpDown1; break;
    case StopOrderDialogState::kTrail: editor = XPPriceEdit2, spin = XPUpDown2; break;
    case StopOrderDialogState::kTake: editor = XPPriceEdit3, spin = XPUpDown3; break;
    default: editor = XPComboBox1; break;
  }
  editor->Tag = row;
  if (spin) {
    editor->SetBounds(at.x, top, width - kSpinWidth, kEditorHeight);
    spin->SetBounds(at.x + width - kSpinWidth, top, kSpinWidth, kEditorHeight);
    editor->SetText(text.c_str());
    spin->SetVisible(true);
    spin->BringToFront();
  } else {
    XPComboBox1->SetBounds(at.x, top, width, kEditorHeight);
    XPComboBox1->SetItemIndex(text == "当日" ? 1 : 0);
  }
  editor->SetVisible(true);
  editor->BringToFront();
  editor->SetFocus();
  if (auto* edit = dynamic_cast<TCustomEdit*>(editor)) edit->SelectAll();
}

void TSetStopOrderDlg::XPEdit1Exit(TObject* Sender) {
  // The row the editor was opened on: the list's selection may already have moved with the click.
  auto* editor = static_cast<TWinControl*>(Sender);
  const int row = static_cast<int>(editor->Tag);
  if (row < 0 || row >= state_.RowCount()) return;
  const AnsiString text = editor->Text();
  if (Sender == XPEdit1) {
    state_.EditVolume(row, text.c_str());
    XPEdit1->SetVisible(false);
    XPUpDown4->SetVisible(false);
  } else if (Sender == XPPriceEdit1) {
    state_.EditStop(row, text.c_str());
  } else if (Sender == XPPriceEdit2) {
    state_.EditTrail(row, text.c_str());
  } else if (Sender == XPPriceEdit3) {
    state_.EditTake(row, text.c_str());
  } else if (Sender == XPComboBox1) {
    state_.EditValidity(row, XPComboBox1->ItemIndex() == 1 ? 1 : 0);
  }
  RebuildRows();
  PostWarnings();
}

// Changes only the edit's text; the state gets it when the editor is left, so the focus is put
// there. Empty text reads as 0, from which a stop or take steps to the last price.
void TSetStopOrderDlg::StepEdit(TCustomEdit* edit, bool up, bool trailing) {
  if (state_.priceTick() <= 0) return;  // no contract row: the edit stays as typed
  const double v = state_.StepPrice(std::atof(edit->Text().c_str()), up, trailing);
  char text[64];
  // The addend settles values held just under a rounding boundary: with two decimals 1.005,
  // slightly less in binary, would print 1.00 and prints 1.01 with it.
  std::snprintf(text, sizeof text, "%.*f", state_.decimals(), v + 0.00001);
  edit->SetText(text);
  edit->SetFocus();
}

void TSetStopOrderDlg::XPUpDown1ChangingEx(TObject* Sender, bool& AllowChange, short, TUpDownDirection Direction) {
  // Refusing the change keeps the up-down's own position still, so it cannot run into its limit
  // and each press counts as a step.
  AllowChange = false;
  StepEdit(Sender == XPUpDown3 ? XPPriceEdit3 : XPPriceEdit1, Direction == updUp, false);
}

void TSetStopOrderDlg::XPUpDown2ChangingEx(TObject*, bool& AllowChange, short, TUpDownDirection Direction) {
  AllowChange = false;
  StepEdit(XPPriceEdit2, Direction == updUp, true);
}

void TSetStopOrderDlg::XPButton1Click(TObject*) {
  // The question is asked inside DeleteAll, so the rebuild follows either answer.
  state_.DeleteAll();
  RebuildRows();
}

void TSetStopOrderDlg::XPButton4Click(TObject*) {
  // A number still in an editor (Enter pressed in it) counts: its exit runs first.
  if (XPListView1->CanFocus()) XPListView1->SetFocus();
  if (!state_.Save()) {
    // The button has already set mrOk; mrNone keeps the modal loop running so the user can correct
    // the rows. After a successful Save mrOk stands and the form closes.
    SetModalResult(mrNone);
    RebuildRows();
    PostWarnings();
  }
}

void TSetStopOrderDlg::Label9Click(TObject*) {
  char address[512] = {};
  GetPrivateProfileStringA("Trade", "HelpURL", "", address, sizeof address, "..\\cfg\\usersetting.ini");
  // The named browser is tried first with the address as its parameter, then the address itself
  // through the system's default handler. The box appears when neither starts.
  bool opened = false;
  // Only a web address goes to the shell, never a program or a file.
  if (IsWebAddress(address) && StopDialogShellOpen)
    opened = StopDialogShellOpen("IEXPLORE.EXE", address) || StopDialogShellOpen(address, nullptr);
  if (!opened) MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

// Posted rather than shown at once, since a box opened inside an exit handler or a fill would take
// the focus and run its own message loop there.
void TSetStopOrderDlg::PostWarnings() {
  for (int code : state_.TakePostedWarnings())
    PostMessageA(Handle(), UM_STOP_DIALOG_WARNING, 0, code);
}

void TSetStopOrderDlg::StateChanged() {
  if (state_.TakeEditorsClosed()) {
    CloseEditors();
  } else if (XPEdit1->Visible()) {
    // The up-down writes its own position into the edit when its range changes: keep what was
    // typed, cut to the new limit.
    const AnsiString typed = XPEdit1->Text();
    const int limit = state_.VolumeLimit(static_cast<int>(XPEdit1->Tag));
    // With 5 typed and a limit cut to 3 the edit ends up at 3; a typed 2 stays, and an empty edit
    // stays empty.
    XPUpDown4->SetMax(limit);
    if (typed.Length() > 0 && std::atoi(typed.c_str()) > limit)
      XPEdit1->SetText(std::to_string(limit).c_str());
    else
      XPEdit1->SetText(typed);
  }
  RebuildRows();
  PostWarnings();
  // Further fills may arrive before the message is handled, and the flag keeps the close to one.
  // Posting lets the current fill finish before the form goes.
  if (state_.closeRequested() && !closePosted_) {
    closePosted_ = true;
    PostMessageA(Handle(), WM_CLOSE, 0, 0);
  }
}

void TSetStopOrderDlg::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case UM_STOP_DIALOG_WARNING:
      StopOrderDialogState::ShowWarning(static_cast<int>(Message.LParam));
      Message.Result = 0;
      return;
    case UM_STOP_DIALOG_OPEN_EDITOR:
      OpenEditor(static_cast<int>(Message.WParam), static_cast<int>(Message.LParam));
      Message.Result = 0;
      return;
    case WM_MOUSEWHEEL: {
      // The wheel steps the price editor that holds the focus, itself or through its spin,
      // wherever the pointer is. With the focus elsewhere, the volume edit included, the message
      // goes on to TForm.
      HWND focus = GetFocus();
      const bool up = GET_WHEEL_DELTA_WPARAM(Message.WParam) > 0;
      struct {
        TXPPriceEdit* edit;
        TXPUpDown* spin;
        bool trailing;
      } prices[] = {{XPPriceEdit1, XPUpDown1, false}, {XPPriceEdit2, XPUpDown2, true}, {XPPriceEdit3, XPUpDown3, false}};
      for (const auto& p : prices) {
        if (!focus || (focus != p.edit->Handle() && focus != p.spin->Handle())) continue;
        StepEdit(p.edit, up, p.trailing);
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

// The form lives inside the callback and is gone before the state it refers to. When the position
// is refused nothing was shown, so the focus is left alone.
void EditPositionStops(InvestorPosition_Lite* position) {
  const bool ran = EditPositionStops(position, [](StopOrderDialogState& state) {
    TSetStopOrderDlg dialog(nullptr, state);
    ModalDialogOpen = ModalDialogShowing = true;
    dialog.ShowModal();
    ModalDialogOpen = ModalDialogShowing = false;
  });
  if (ran) GetTradePanelFocus().RefocusOrderEntry();
}

void XPButton31Click() {
  TradePanelFocus& panel = GetTradePanelFocus();
  if ((CurrentUserRights.features[0] & 4) == 0) {
    MessageBoxA(nullptr, "您没有使用止损止盈的权限。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
    panel.RefocusTradePanel();
    return;
  }
  PositionListView& list = GetPositionListView();
  const int row = list.SelectedRow();
  // The list row doubles as the index into the positions array. The bound check covers a list
  // showing more rows than the array holds; such a click does nothing.
  if (row >= 0) {
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    if (row < positions.GetCount()) EditPositionStops(&positions.GetData()[row]);
    return;
  }
  if (list.RowCount() <= 0) return;
  MessageBoxA(nullptr, "请先选中需要修改止损止盈价的商品。  ", "提示", MB_ICONINFORMATION | MB_TOPMOST);
  panel.RefocusTradePanel();
}
