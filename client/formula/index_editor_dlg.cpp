/*
 * Builds and runs a modal editor for one indicator: its name, password, description, up to 16
 * parameters, placement, formula and usage text. EditIndicator copies an existing indicator into
 * the dialog through LoadIndex, or starts blank, and hands back a result only after OK. The
 * controls and the dialog's own index are the shared state: TestIndex rebuilds the parameters from
 * the grid and compiles the formula, and Button1Click copies the remaining fields only once that
 * has passed. The insert buttons turn a picked function or colour into a template that is played
 * as keystrokes into the formula box.
 */
#include "client/formula/index_editor_dlg.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "client/controls/control_pack.h"
#include "client/formula/index_function_dlg.h"
#include "client/formula/index_param_dlg.h"
#include "client/formula/index_store.h"
#include "client/foundation/modal_flags.h"
#include "platform/vcl/dialogs.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/window_controls.h"

// ShellExecuteA reports success as a value above 32, hence the comparison. The hook can be
// replaced or emptied; HelpButtonClick checks for an empty one before calling it.
std::function<bool(const char* file, const char* parameters)> IndexEditorShellOpen =
    [](const char* file, const char* parameters) {
      return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file, parameters, nullptr, SW_SHOWNORMAL)) > 32;
    };

namespace {

using xpc::MakeLabel;
using xpc::Place;

}  // namespace

// Succeeds only if the user confirmed and the selected name is not empty; on false, name and
// maxArgs are left untouched. A constructor that throws counts as nothing picked.
bool PickWithListDialog(char name[16], unsigned* maxArgs) {
  TIndexFunctionDlg* dialog = nullptr;
  try {
    dialog = new TIndexFunctionDlg(nullptr);
  } catch (...) {
    return false;
  }
  int result;
  {
    ModalDialogScope modal;
    result = dialog->ShowModal();
  }
  bool ok = result == mrOk && dialog->SelectedFunction.name[0];
  if (ok) {
    // Copies all 16 bytes whatever their content, so the caller's buffer must be that large. It
    // has to happen before the delete, as the source lives inside the dialog.
    std::memcpy(name, dialog->SelectedFunction.name, 16);
    *maxArgs = dialog->SelectedFunction.maxArgs;
  }
  delete dialog;
  return ok;
}

namespace {

// Shortest general form with at most 15 significant digits.
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// Ignores case, so a picked "drawtext" gets the same form as "DRAWTEXT".
bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcasecmp(name, n) == 0) return true;
  }
  return false;
}

// The insertion template of a picked item; "#" steps the caret left.
std::string TemplateFor(const char* name, unsigned maxArgs) {
  const char* form;
  if (IsOneOf(name, {"DRAWBMP", "DRAWTEXT"})) form = "%s(,,'')#####";
  else if (IsOneOf(name, {"ISCONTRACT", "ISSTOCK"})) form = "%s('')##";
  else if (IsOneOf(name, {"DRAWICON", "FILLRGN"})) form = "%s(,,)###";
  else if (IsOneOf(name, {"DRAWBKBMP"})) form = "%s(,'')####";
  else if (IsOneOf(name, {"PARTLINE", "POLYLINE"})) form = "%s(,)##";
  else if (IsOneOf(name, {"DRAWGBK", "DRAWNUMBER", "DRAWKLINE", "DRAWBARLINE"})) form = "%s(,,,)####";
  else if (IsOneOf(name, {"STICKLINE", "DRAWLINE", "DRAWSL"})) form = "%s(,,,,)#####";
  else if (IsOneOf(name, {"ALIGN", "VALIGN", "LINETHICK", "CIRCLEDOT", "COLORSTICK", "CROSSDOT",
                          "POINTDOT", "STICK", "VOLSTICK", "PRECIS", "COLOR", "FONTSIZE"}))
    form = ",%s";
  else if (!std::strcmp(name, "+") || !std::strcmp(name, "-") || !std::strcmp(name, "*") ||
           !std::strcmp(name, "/") || !std::strcmp(name, "<") || !std::strcmp(name, ">") ||
           !std::strcmp(name, "<=") || !std::strcmp(name, ">=") || !std::strcmp(name, "=") ||
           !std::strcmp(name, "<>"))
    form = "%s";
  else if (!std::strcmp(name, "()") || !std::strcmp(name, "{}")) form = "%s#";
  else if (!std::strcmp(name, "\"\"")) return "\"$\"##";
  else if (IsOneOf(name, {"AND", "OR"})) form = " %s ";
  else if (IsOneOf(name, {"REFLINE"})) form = "%s:;#";
  else if (maxArgs == 2 || IsOneOf(name, {"MAX", "MIN"})) form = "%s(,)##";
  else if (maxArgs == 0) form = "%s";
  else if (maxArgs == 3) form = "%s(,,)###";
  else form = "%s()#";
  char text[64];
  std::snprintf(text, sizeof text, form, name);
  return text;
}

// One key press: a virtual key and whether Shift must be held around it.
struct Stroke {
  BYTE vk;
  bool shift;
};

// The key of a US layout for a template character; vk 0 for characters that are skipped.
Stroke StrokeFor(char ch) {
  if (ch >= 'A' && ch <= 'Z') return {static_cast<BYTE>(ch), false};
  if (ch >= 'a' && ch <= 'z') return {static_cast<BYTE>(ch - 'a' + 'A'), false};
  if (ch >= '0' && ch <= '9') return {static_cast<BYTE>(ch), false};
  switch (ch) {
    case ',': return {VK_OEM_COMMA, false};
    case '(': return {'9', true};
    case ')': return {'0', true};
    case '{': return {VK_OEM_4, true};
    case '}': return {VK_OEM_6, true};
    case ':': return {VK_OEM_1, true};
    case ';': return {VK_OEM_1, false};
    case '+': return {VK_ADD, false};
    case '-': return {VK_SUBTRACT, false};
    case '*': return {VK_MULTIPLY, false};
    case '/': return {VK_DIVIDE, false};
    case '<': return {VK_OEM_COMMA, true};
    case '>': return {VK_OEM_PERIOD, true};
    case '=': return {VK_OEM_PLUS, false};
    case '\'': return {VK_OEM_7, false};
    case '"': return {VK_OEM_7, true};
    case '$': return {'4', true};
    case '_': return {VK_OEM_MINUS, true};
    case ' ': return {VK_SPACE, false};
    case '#': return {VK_LEFT, false};
    default: return {0, false};
  }
}

// The name cell's characters: ASCII letters, "_", digits after the first place, or two-byte
// characters whose second byte is at least 64 and neither 127 nor 255.
bool ValidParamName(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_') continue;
    if (b >= '0' && b <= '9') {
      if (i == 0) return false;
      continue;
    }
    // A lead byte needs a second byte, so one at the very end of the name is rejected. The second
    // byte is skipped along with it because it may fall in the ASCII range and must not be judged
    // as a character of its own.
    if (b > 128 && i + 1 < name.size()) {
      unsigned char t = static_cast<unsigned char>(name[i + 1]);
      if (t < 64 || t == 127 || t == 255) return false;
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

// Zero-fills first, so the result is terminated and no old bytes remain; a 16-byte field takes at
// most 15 bytes of text. The size must be at least 1, since size - 1 is unsigned. The cut counts
// bytes, not characters.
void CopyCut(char* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

std::function<bool(char name[16], unsigned* maxArgs)> IndexEditorPickFunction = PickWithListDialog;

// Reads the setting anew on each call into one static buffer, so a later call overwrites the text
// an earlier pointer refers to. A missing key gives an empty string.
const char* IndexHelpAddress() {
  static char address[260];
  GetPrivateProfileStringA("Index", "HelpURL", "", address, sizeof address, "..\\cfg\\usersetting.ini");
  return address;
}

// The store pointer is kept for the name check in Button1Click, so the store must outlive the
// dialog; null selects the global QxIndexManager there. Event handlers are attached at the end,
// after the controls have their starting values.
TIndexEditorDlg::TIndexEditorDlg(TComponent* owner, const CQxIndexManager* store)
    : TForm(owner), store_(store) {
  SetCaption("指标编辑器");
  SetBorderStyle(bsSizeable);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(640);
  SetClientHeight(470);

  MakeLabel(this, 10, 12, "名称:");
  Edit1 = Place<TEdit>(this, 48, 8, 110, 21);
  Edit1->SetMaxLength(15);
  CheckBox1 = Place<TXPCheckBox>(this, 170, 10, 50, 17);
  CheckBox1->SetCaption("密码:");
  Edit3 = Place<TEdit>(this, 222, 8, 110, 21);
  Edit3->SetPasswordChar('*');
  Edit3->SetMaxLength(31);
  // Matches the unticked CheckBox1; CheckBox1Click keeps the two in step from then on.
  Edit3->SetEnabled(false);
  Edit3->SetColor(clBtnFace);
  MakeLabel(this, 10, 40, "描述:");
  Edit2 = Place<TEdit>(this, 48, 36, 284, 21);
  Edit2->SetMaxLength(511);
  StaticText1 = MakeLabel(this, 10, 66, "");
  StaticText1->SetAutoSize(false);
  StaticText1->SetBounds(10, 66, 322, 14);
  StaticText1->Font()->SetColor(clRed);

  StringGrid1 = Place<TXPStringGrid>(this, 344, 8, 286, 120);
  StringGrid1->SetColCount(5);
  // One heading row plus 16 parameter rows. Grid row r holds parameter r - 1, which FillParamGrid
  // and TestIndex both rely on.
  StringGrid1->SetRowCount(17);
  StringGrid1->SetFixedCols(1);
  StringGrid1->SetFixedRows(1);
  StringGrid1->SetDefaultColWidth(56);
  StringGrid1->SetColWidths(0, 36);
  StringGrid1->SetOptions(StringGrid1->Options() << goEditing);
  const char* heads[5] = {" 参数", " 名称", " 最小值", " 最大值", " 缺省值"};
  for (int c = 0; c < 5; ++c) StringGrid1->SetCells(c, 0, heads[c]);
  for (int r = 1; r <= 16; ++r) {
    char row[8];
    std::snprintf(row, sizeof row, "%4d", r);
    StringGrid1->SetCells(0, r, row);
  }

  RadioButton1 = Place<TXPRadioButton>(this, 10, 88, 50, 17);
  RadioButton1->SetCaption("副图");
  RadioButton1->SetChecked(true);
  RadioButton2 = Place<TXPRadioButton>(this, 66, 88, 76, 17);
  RadioButton2->SetCaption("主图叠加");
  RadioButton3 = Place<TXPRadioButton>(this, 146, 88, 50, 17);
  RadioButton3->SetCaption("主图");
  CheckBox2 = Place<TXPCheckBox>(this, 204, 88, 120, 17);
  CheckBox2->SetCaption("以相对坐标叠加");
  CheckBox2->SetVisible(false);

  // The formula box and the usage memo share one rectangle and only one is visible at a time.
  // TabControl1Change takes tab 0 to be the formula, so the order of the two Add calls matters.
  TabControl1 = Place<TXPTabControl>(this, 10, 136, 620, 290);
  TabControl1->Tabs()->Add("指标公式");
  TabControl1->Tabs()->Add("用法说明");
  RichEdit1 = Place<TMemo>(this, 14, 160, 612, 262);
  RichEdit1->SetScrollBars(ssBoth);
  RichEdit1->SetWordWrap(false);
  RichEdit1->Font()->SetName("Courier New");
  Memo1 = Place<TMemo>(this, 14, 160, 612, 262);
  Memo1->SetScrollBars(ssVertical);
  Memo1->SetVisible(false);

  PopupMenu1 = new TPopupMenu(this);
  // PopupMenu1Popup addresses these entries by position, with separators counted: undo is 0, cut
  // 2, copy 3, paste 4, delete 5, select all 7. Inserting or moving an entry means changing the
  // numbers there too.
  struct {
    const char* caption;
    UINT message;
  } items[] = {{"撤销(&U)", WM_UNDO}, {"-", 0},          {"剪切(&T)", WM_CUT}, {"复制(&C)", WM_COPY},
               {"粘贴(&P)", WM_PASTE}, {"删除(&D)", WM_CLEAR}, {"-", 0},     {"全选(&A)", EM_SETSEL}};
  for (const auto& i : items) {
    auto* item = new TMenuItem(PopupMenu1);
    item->SetCaption(i.caption);
    // Copied to a local so that the handler captures the value; the items array is gone by the
    // time a menu entry is clicked.
    UINT message = i.message;
    if (message) {
      item->OnClick = [this, message](TObject*) {
        // EM_SETSEL with two zero arguments would only put the caret at the start, so this entry
        // calls SelectAll instead.
        if (message == EM_SETSEL) RichEdit1->SelectAll();
        else SendMessageA(RichEdit1->Handle(), message, 0, 0);
      };
    }
    PopupMenu1->Items()->Add(item);
  }
  PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
  RichEdit1->SetPopupMenu(PopupMenu1);

  TestButton = Place<TXPButton>(this, 10, 436, 75, 25);
  TestButton->SetCaption("测试(&T)");
  FunctionButton = Place<TXPButton>(this, 91, 436, 85, 25);
  FunctionButton->SetCaption("插入函数(&F)");
  ColorButton = Place<TXPButton>(this, 182, 436, 85, 25);
  ColorButton->SetCaption("插入颜色(&C)");
  HelpButton = Place<TXPButton>(this, 273, 436, 75, 25);
  HelpButton->SetCaption("帮助(&H)");
  Button1 = Place<TXPButton>(this, 474, 436, 75, 25);
  Button1->SetCaption("确定");
  // Enter triggers this button, but it carries no modal result: Button1Click sets one only after
  // every check has passed. Cancel needs no handler because its modal result closes the form.
  Button1->SetDefault(true);
  Button2 = Place<TXPButton>(this, 555, 436, 75, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);

  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  TestButton->OnClick = [this](TObject* s) { TestButtonClick(s); };
  FunctionButton->OnClick = [this](TObject* s) { FunctionButtonClick(s); };
  ColorButton->OnClick = [this](TObject* s) { ColorButtonClick(s); };
  HelpButton->OnClick = [this](TObject* s) { HelpButtonClick(s); };
  for (TXPRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
    b->OnClick = [this](TObject* s) { PlacementClick(s); };
  CheckBox1->OnClick = [this](TObject* s) { CheckBox1Click(s); };
  TabControl1->OnChange = [this](TObject* s) { TabControl1Change(s); };
  OnResize = [this](TObject*) { RichEdit1->Invalidate(); };
}

// Works on a copy, so the caller's indicator does not change while the user edits.
void TIndexEditorDlg::LoadIndex(const CQxIndex& indicator) {
  index.Assign(indicator);
  Edit1->SetText(index.name);
  // A disabled name box also marks an existing indicator: Button1Click then skips the empty-name
  // and name-in-use checks, which would otherwise find the indicator itself.
  Edit1->SetEnabled(false);
  Edit1->SetColor(clBtnFace);
  Edit3->SetText(index.password);
  Edit2->SetText(index.description);
  CheckBox1->SetChecked((index.flags & 0x04) != 0);
  // Called directly so that the password box matches the tick even when SetChecked changes
  // nothing.
  CheckBox1Click(CheckBox1);
  // The low two bits hold the placement. Values 1 and 3 both select RadioButton2, and saving
  // writes 1 for either.
  unsigned placement = index.flags & 3;
  if (placement == 0) {
    RadioButton1->SetChecked(true);
  } else if (placement == 2) {
    RadioButton3->SetChecked(true);
  } else {
    RadioButton2->SetChecked(true);
  }
  // Set after the radio buttons, because PlacementClick may run on their change and clear this
  // box. Visibility comes first, as the next line reads it back.
  CheckBox2->SetVisible(placement == 1 || placement == 3);
  CheckBox2->SetChecked(CheckBox2->Visible() && (index.flags & 0x10) != 0);
  FillParamGrid();
  RichEdit1->SetText(index.formula ? index.formula : "");
  Memo1->SetText(index.usage ? index.usage : "");
}

// Rows beyond paramCount are blanked. When TestIndex calls this, gaps close up: parameters entered
// in rows 1 and 3 reappear in rows 1 and 2, with their numbers rewritten by Number.
void TIndexEditorDlg::FillParamGrid() {
  for (uint32_t r = 1; r <= 16; ++r) {
    CQxIndexParam* p = r <= index.paramCount ? index.GetParam(r - 1) : nullptr;
    StringGrid1->SetCells(1, r, p ? p->name : "");
    StringGrid1->SetCells(2, r, p ? Number(p->minimum).c_str() : "");
    StringGrid1->SetCells(3, r, p ? Number(p->maximum).c_str() : "");
    StringGrid1->SetCells(4, r, p ? Number(p->defaultValue).c_str() : "");
  }
}

// Stops at the first problem, shows it in StaticText1 and returns false. Parameters are checked
// before the formula is compiled, since the compile works on the index that was just filled.
bool TIndexEditorDlg::TestIndex() {
  if (StringGrid1->EditorMode()) StringGrid1->SetEditorMode(false);
  // The list is rebuilt from the grid on every run, so FindParam below compares a name only with
  // the rows above it. A failing row leaves the earlier ones in index until the next run.
  index.paramCount = 0;
  char message[160];
  // Returns false in every case, so a check can report and leave in one statement.
  auto fail = [&](const char* form, int row) {
    std::snprintf(message, sizeof message, form, row);
    StaticText1->SetCaption(message);
    return false;
  };
  for (int r = 1; r <= 16; ++r) {
    std::string name = StringGrid1->Cells(1, r).c_str();
    // The cut counts bytes and may halve a two-byte character; ValidParamName then rejects the
    // lone lead byte.
    if (name.size() > 31) name.resize(31);
    // A row without a name is ignored whatever its other cells hold, and FillParamGrid clears
    // those cells later.
    if (name.empty()) continue;
    if (!ValidParamName(name))
      return fail("参数 %d 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  ", r);
    if (index.FindParam(name.c_str()) >= 0) return fail("参数 %d 名称与已有参数重复，请使用其它名称。  ", r);
    CQxIndexParam p{};
    CopyCut(p.name, sizeof p.name, name);
    p.minimum = IndexCellNumber(StringGrid1->Cells(2, r).c_str());
    p.maximum = IndexCellNumber(StringGrid1->Cells(3, r).c_str());
    p.defaultValue = IndexCellNumber(StringGrid1->Cells(4, r).c_str());
    if (p.minimum > p.maximum) return fail("错误。参数 %d 的最小值必须小于等于最大值。  ", r);
    // Both limits are inclusive: with 1 and 100, a default of 1 or 100 passes and 0 fails.
    if (p.defaultValue < p.minimum || p.defaultValue > p.maximum)
      return fail("错误。参数 %d 的缺省值必须介于最小值与最大值之间。  ", r);
    // The grid has no cells for step and current value, so each test sets them to 1 and to the
    // default.
    p.step = 1.0;
    p.value = p.defaultValue;
    index.AddParam(p);
  }
  FillParamGrid();
  // Drops the selection that an earlier compile error may have left.
  RichEdit1->SetSelStart(0);
  RichEdit1->SetSelLength(0);
  if (RichEdit1->Text().Length() == 0) {
    StaticText1->SetCaption("指标公式不能为空。");
    // The box is hidden while the usage tab is showing, and the VCL refuses focus to an invisible
    // control.
    if (RichEdit1->Visible()) RichEdit1->SetFocus();
    return false;
  }
  StaticText1->SetCaption("");
  if (index.CompileFromWindow(RichEdit1->Handle(), false)) {
    StaticText1->SetCaption("测试通过。");
    if (RichEdit1->Visible()) RichEdit1->SetFocus();
    return true;
  }
  // Zeroed and one byte larger than the error size, which leaves room for a terminator.
  char error[kIndexErrorSize + 1] = {};
  int32_t position = 0, length = 0;
  index.GetError(error, &position, &length);
  StaticText1->SetCaption(error);
  // Selects the part of the formula that the reported position and length point to.
  RichEdit1->SetSelStart(position);
  RichEdit1->SetSelLength(length);
  if (RichEdit1->Visible()) RichEdit1->SetFocus();
  return false;
}

// Any failed check returns without a modal result, so the dialog stays open with the user's input
// intact.
void TIndexEditorDlg::Button1Click(TObject*) {
  if (Edit1->Enabled()) {
    std::string name = Edit1->Text().c_str();
    const char* problem = nullptr;
    const CQxIndexManager& store = store_ ? *store_ : QxIndexManager;
    if (name.empty()) problem = "请指定指标的名称。  ";
    else if (store.Find(name.c_str())) problem = "指标名称已被占用，请使用其它名称。  ";
    if (problem) {
      MessageBoxA(Handle(), problem, "错误", MB_ICONWARNING);
      Edit1->SetFocus();
      return;
    }
  }
  if (!TestIndex()) return;
  CopyCut(index.name, sizeof index.name, Edit1->Text().c_str());
  CopyCut(index.description, sizeof index.description, Edit2->Text().c_str());
  // An unticked box stores an empty password, even if Edit3 still holds text.
  CopyCut(index.password, sizeof index.password, CheckBox1->Checked() ? Edit3->Text().c_str() : "");
  uint32_t placement = RadioButton1->Checked() ? 0 : RadioButton2->Checked() ? 1 : 2;
  // Replaces the placement and password bits and keeps the rest. Flags 0x17 loaded and saved
  // unchanged become 0x15: placement 3 is written as 1, while 0x04 and 0x10 survive.
  index.flags = (index.flags & ~0x07u) | (CheckBox1->Checked() ? 0x04u : 0u) | placement;
  // Only placement 1 takes this bit from CheckBox2; for 0 and 2 it stays as it was, and LoadIndex
  // ignores it there.
  if (placement == 1) index.flags = (index.flags & ~0x10u) | (CheckBox2->Checked() ? 0x10u : 0u);
  index.SetUsageFromWindow(Memo1->Handle());
  SetModalResult(mrOk);
}

void TIndexEditorDlg::TestButtonClick(TObject*) { TestIndex(); }

// Shared by the three radio buttons. The relative-coordinate box applies to RadioButton2 only, so
// it is cleared as well as hidden for the others.
void TIndexEditorDlg::PlacementClick(TObject*) {
  bool overlay = RadioButton2->Checked();
  if (!overlay) CheckBox2->SetChecked(false);
  CheckBox2->SetVisible(overlay);
}

void TIndexEditorDlg::CheckBox1Click(TObject*) {
  bool on = CheckBox1->Checked();
  Edit3->SetEnabled(on);
  Edit3->SetColor(on ? clWindow : clBtnFace);
}

void TIndexEditorDlg::TabControl1Change(TObject*) {
  bool formula = TabControl1->TabIndex() == 0;
  RichEdit1->SetVisible(formula);
  Memo1->SetVisible(!formula);
}

// Runs each time the menu opens, so the entries reflect the current selection and undo state.
void TIndexEditorDlg::PopupMenu1Popup(TObject*) {
  HWND box = RichEdit1->Handle();
  int length = RichEdit1->Text().Length();
  int selected = RichEdit1->SelLength();
  TMenuItem* items = PopupMenu1->Items();
  items->Items(0)->SetEnabled(SendMessageA(box, EM_CANUNDO, 0, 0) != 0);
  items->Items(2)->SetEnabled(selected > 0);
  items->Items(3)->SetEnabled(selected > 0);
  items->Items(4)->SetEnabled(true);  // the clipboard's content is the paste's to judge
  items->Items(5)->SetEnabled(selected > 0);
  // Offered only while some of the text is still unselected.
  items->Items(7)->SetEnabled(length > 0 && selected < length);
}

// Sends system-wide key events, which go to whichever window has the focus, so the box is focused
// first. The events are queued, and the text appears only once the message loop handles them.
// "MAX(,)##" types the call and then presses Left twice, leaving the caret just after the opening
// bracket.
void TIndexEditorDlg::TypeTemplate(const char* text) {
  if (RichEdit1->Visible()) RichEdit1->SetFocus();
  for (const char* p = text; *p; ++p) {
    Stroke s = StrokeFor(*p);
    if (!s.vk) continue;
    // Shift is pressed and released around each single character. If it stayed down, the Left
    // presses from "#" would extend a selection instead of moving the caret.
    if (s.shift) keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(s.vk, 0, 0, 0);
    keybd_event(s.vk, 0, KEYEVENTF_KEYUP, 0);
    if (s.shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  }
}

void TIndexEditorDlg::FunctionButtonClick(TObject*) {
  char name[16] = {};
  unsigned maxArgs = 0;
  if (!IndexEditorPickFunction || !IndexEditorPickFunction(name, &maxArgs)) return;
  // The picker may fill all 16 bytes, so the terminator is forced before the name is used as a
  // string.
  name[15] = 0;
  TypeTemplate(TemplateFor(name, maxArgs).c_str());
}

void TIndexEditorDlg::ColorButtonClick(TObject*) {
  if (!RichEdit1->Visible()) return;
  TColorDialog dialog(this);
  bool chosen;
  {
    ModalDialogScope modal;
    chosen = dialog.Execute();
  }
  if (!chosen) {
    RichEdit1->SetFocus();
    return;
  }
  char hex[16];
  // Eight digits are printed and the first two skipped, leaving the low three bytes. TColor keeps
  // blue in the highest of these, so pure blue, 0x00FF0000, gives ",COLORFF0000" and pure red
  // gives ",COLOR0000FF".
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(dialog.Color()));
  std::string text = std::string(",COLOR") + (hex + 2);
  TypeTemplate(text.c_str());
}

void TIndexEditorDlg::HelpButtonClick(TObject*) {
  const char* address = IndexHelpAddress();
  // Only a web address reaches the shell; an empty setting or any other text ends in the error
  // message.
  bool web = strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0;
  // The second call, which leaves the choice of program to the system, is made only if the first
  // one fails.
  bool opened = web && IndexEditorShellOpen &&
                (IndexEditorShellOpen("IEXPLORE.EXE", address) || IndexEditorShellOpen(address, nullptr));
  if (!opened) MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR);
}

// A null indicator starts a new one with the name box enabled. The result is written only after
// OK, so on false the caller's object is unchanged.
bool EditIndicator(const CQxIndex* indicator, CQxIndex& result, const CQxIndexManager* store) {
  TIndexEditorDlg dialog(nullptr, store);
  if (indicator) dialog.LoadIndex(*indicator);
  int answer;
  {
    ModalDialogScope modal;
    answer = dialog.ShowModal();
  }
  if (answer != mrOk) return false;
  result.Assign(dialog.index);
  return true;
}
