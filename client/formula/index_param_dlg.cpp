/*
 * Builds the parameter and reference-line dialogs in code and turns the text typed into them into
 * numbers. Parameter values pass two stages: TIndexParamDlg::Button1Click checks the boxes and
 * sets the modal result, then ApplyIndexParamDialog reads the same boxes again, updates the
 * indicator and has the values stored. Both stages use IndexCellNumber and the same capped count,
 * so they agree on what a box means. The reference-line dialog has no second stage: its OK handler
 * rewrites the indicator's lines directly. Both dialogs hold a bare pointer to the indicator,
 * which must outlive their handlers.
 */
#include "client/formula/index_param_dlg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/controls/control_pack.h"
#include "client/formula/index_params.h"
#include "client/foundation/system_messages.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"

namespace {

// The position is the cycle number, so 8 names 日线; reordering entries would put wrong names in the
// caption.
constexpr const char* kCycleNames[] = {"即时", "1分",  "3分",  "任意分", "5分",
                                       "15分", "30分", "60分", "日线",   "周线",
                                       "月线", "季线", "任意天", "120分", "240分"};

constexpr int kRowHeight = 26;
constexpr int kColumnWidth = 190;
constexpr int kEditWidth = 90;

using xpc::Place;

void DialogFont(TForm* form) {
  form->Font()->SetName("宋体");
  form->Font()->SetHeight(-12);
}

}  // namespace

const char* IndexCycleName(int cycle) {
  if (cycle < 0 || cycle >= static_cast<int>(std::size(kCycleNames))) return nullptr;
  return kCycleNames[cycle];
}

AnsiString IndexParamText(double value) {
  // Fifteen digits show 0.1 as "0.1", where seventeen would show 0.10000000000000001.
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

TIndexParamDlg::TIndexParamDlg(CQxIndex* indicator, TComponent* owner, int cycle)
    : TForm(owner), indicator_(indicator) {
  char caption[80];
  if (const char* name = IndexCycleName(cycle))
    std::snprintf(caption, sizeof caption, "%s 指标参数（%s）", indicator->name, name);
  else  // a cycle the table does not name: the caption goes without it
    std::snprintf(caption, sizeof caption, "%s 指标参数", indicator->name);
  SetCaption(caption);
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  DialogFont(this);

  // The minimum is taken while the count is still unsigned, so a huge count cannot turn negative
  // in the cast.
  const int count = static_cast<int>(std::min<uint32_t>(indicator->paramCount, kIndexMaxParams));
  int labelWidth = 0;
  // Controls are made for unused places too and then hidden, so the arrays hold no unset pointers
  // and Labels[0] exists even without parameters.
  for (int i = 0; i < kIndexMaxParams; ++i) {
    const int line = i / 2, column = i % 2;
    Labels[i] = new TLabel(this);
    Labels[i]->SetParent(this);
    Labels[i]->SetLeft(12 + column * kColumnWidth);
    Labels[i]->SetTop(14 + line * kRowHeight);
    char text[40];
    if (i < count) std::snprintf(text, sizeof text, "%s:", indicator->params[i].name);
    else std::snprintf(text, sizeof text, "P%d:", i + 1);
    Labels[i]->SetCaption(text);
    // The left edge is provisional: it depends on the widest name, known only after this loop.
    Edits[i] = Place<TEdit>(this, 0, 10 + line * kRowHeight, kEditWidth, 21);
    Edits[i]->SetMaxLength(63);
    if (i < count) {
      Edits[i]->SetText(IndexParamText(indicator->params[i].value));
      labelWidth = std::max(labelWidth, Labels[i]->Width());
    } else {
      Labels[i]->Hide();
      Edits[i]->Hide();
    }
  }
  // The boxes sit right of the longest name.
  const int editOffset = std::max(labelWidth + 6, 40);
  // The offset is capped at 190 - 90 - 4 = 96, so a box ends 4 pixels before the next column
  // begins.
  for (int i = 0; i < kIndexMaxParams; ++i)
    Edits[i]->SetLeft(12 + (i % 2) * kColumnWidth + std::min(editOffset, kColumnWidth - kEditWidth - 4));

  // Rounds up, so 3 parameters take 2 lines; at least one line is kept.
  const int lines = std::max(1, (count + 1) / 2);
  int top = 14 + lines * kRowHeight;
  CheckBox1 = Place<TCheckBox>(this, 12, top, 160, 18);
  CheckBox1->SetCaption("应用到所有周期");
  Memo1 = Place<TMemo>(this, 12, top + 24, 2 * kColumnWidth - 12, 72);
  Memo1->SetReadOnly(true);
  // A text to read: Enter and Esc stay the dialog's.
  Memo1->WantReturns = false;
  Memo1->SetWordWrap(true);
  Memo1->SetScrollBars(ssVertical);
  if (indicator->usage) Memo1->SetText(indicator->usage);
  top += 24 + 72 + 12;

  const int width = 2 * kColumnWidth + 12;
  SetClientWidth(width);
  Button1 = Place<TButton>(this, width - 3 * 82 - 4, top, 75, 25);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  // OK gets a handler instead of a modal result, because a failed check has to keep the dialog
  // open.
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2 = Place<TButton>(this, width - 2 * 82 - 4, top, 75, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  Button3 = Place<TButton>(this, width - 82 - 4, top, 75, 25);
  Button3->SetCaption("恢复默认值");
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };

  // Without parameters the first label carries the message, and OK, whose loop then checks
  // nothing, closes at once.
  if (count == 0) {
    Labels[0]->SetCaption("此指标无需设置参数。");
    Labels[0]->Show();
    // Hiding the box also matters later: ApplyIndexParamDialog ignores a check box that is not
    // visible.
    CheckBox1->Hide();
    Memo1->Hide();
    Button2->Hide();
    Button3->Hide();
    top = 14 + kRowHeight + 8;
    Button1->SetBounds((width - 75) / 2, top, 75, 25);
    Button1->SetCancel(true);  // the one button also answers Esc
  }
  SetClientHeight(top + 25 + 12);
}

// Stops at the first box the user has to correct; mrOk is set only once the loop has run through.
void TIndexParamDlg::Button1Click(TObject*) {
  const int count = static_cast<int>(std::min<uint32_t>(indicator_->paramCount, kIndexMaxParams));
  for (int i = 0; i < count; ++i) {
    const CQxIndexParam& p = indicator_->params[i];
    const AnsiString text = Edits[i]->Text();
    // Tested apart from the range, since an empty text would read as 0, which may be a permitted
    // value.
    if (text.Length() == 0) {
      MessageBoxA(Handle(), "参数值不能留空。  ", "错误", MB_ICONERROR | MB_TOPMOST);
      Edits[i]->SetFocus();
      return;
    }
    const double v = IndexCellNumber(text.c_str());
    // Both limits are themselves allowed. IndexCellNumber returns finite values only, so no NaN
    // can fail both comparisons and slip through.
    if (v > p.maximum || v < p.minimum) {
      char message[200];
      std::snprintf(message, sizeof message,
                    "参数 %d 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", i + 1);
      if (MessageBoxA(Handle(), message, "警告", MB_ICONWARNING | MB_YESNO | MB_TOPMOST) == IDYES) {
        Edits[i]->SetFocus();
        return;
      }
      // The correction goes into the box, which ApplyIndexParamDialog reads later. With limits 1
      // to 100, "150" becomes "100" and "abc", read as 0, becomes "1".
      Edits[i]->SetText(IndexParamText(v > p.maximum ? p.maximum : p.minimum));
    }
  }
  SetModalResult(mrOk);
}

// Changes the box texts only; the indicator keeps its values, so Cancel still discards the
// defaults.
void TIndexParamDlg::Button3Click(TObject*) {
  const int count = static_cast<int>(std::min<uint32_t>(indicator_->paramCount, kIndexMaxParams));
  for (int i = 0; i < count; ++i) Edits[i]->SetText(IndexParamText(indicator_->params[i].defaultValue));
}

// Finds the end of the number itself and hands strtod just that piece, as strtod alone would
// accept more forms. "0x20" stops at the x and gives 0; " 12日" gives 12.
double IndexCellNumber(const char* text) {
  const std::string cell = text ? text : "";
  size_t i = cell.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  const size_t start = i;
  if (cell[i] == '+' || cell[i] == '-') ++i;
  size_t digits = 0;
  while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i, ++digits;
  if (i < cell.size() && cell[i] == '.') {
    ++i;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i, ++digits;
  }
  // Digits on either side of the point count, so "5." and ".5" are numbers while "-" and "." give
  // 0.
  if (!digits) return 0;
  // The exponent is taken only if a digit follows: "2e3" reads as 2000, but "2e+" leaves i before
  // the e and reads as 2.
  if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E')) {
    size_t j = i + 1;
    if (j < cell.size() && (cell[j] == '+' || cell[j] == '-')) ++j;
    if (j < cell.size() && std::isdigit(static_cast<unsigned char>(cell[j]))) {
      while (j < cell.size() && std::isdigit(static_cast<unsigned char>(cell[j]))) ++j;
      i = j;
    }
  }
  const double v = std::strtod(cell.substr(start, i - start).c_str(), nullptr);
  // An overflow such as "1e999" comes back from strtod as infinity and is turned into 0.
  return std::isfinite(v) ? v : 0;
}

bool ApplyIndexParamDialog(TIndexParamDlg& dialog, CQxIndex* indicator, int cycle, HWND mainWindow) {
  const int count = static_cast<int>(std::min<uint32_t>(indicator->paramCount, kIndexMaxParams));
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    CQxIndexParam& p = indicator->params[i];
    const AnsiString text = dialog.Edits[i]->Text();
    if (text.Length() == 0) continue;
    const double v = IndexCellNumber(text.c_str());
    // The range is tested again because this function does not rely on the dialog's checks having
    // run.
    if (v < p.minimum || v > p.maximum || v == p.value) continue;
    p.value = v;
    changed = true;
  }
  const bool allCycles = dialog.CheckBox1->Visible() && dialog.CheckBox1->Checked();
  // With the box ticked the values are stored even if none changed, which copies this cycle's
  // values to the others.
  if (!changed && !allCycles) return false;
  // Slot 0 means every cycle: a single cycle outside the file's slots is applied but not kept.
  const int slot = allCycles ? 0 : cycle;
  // Cycle 0 is refused as well, since slot 0 would overwrite every cycle. Values assigned above
  // stay in the indicator despite the false result.
  if (!allCycles && (cycle < 1 || cycle >= kParamSlots)) return false;
  CQxIndex::SaveParamOverrides(indicator, slot);
  // Posted after the save, so a handler that reloads the file finds it already written.
  if (mainWindow) PostMessageA(mainWindow, UM_INDEX_PARAM_CHANGED, 0, 0);
  return true;
}

// Unlike IndexCellNumber it skips leading text and knows no exponent. "ab-2.50cd" gives -2.5 with
// 2 decimals. The text must not be null, and the outputs stay untouched on false.
bool ParseRefLineCell(const char* text, double* value, int32_t* decimals) {
  const char* p = text;
  while (*p && !(*p == '+' || *p == '-' || *p == '.' || std::isdigit(static_cast<unsigned char>(*p))))
    ++p;
  if (!*p) return false;
  std::string run;
  // Only one sign is taken: in "+-3" the minus ends the run, which leaves "+" and the value 0.
  if (*p == '+' || *p == '-') run += *p++;
  bool point = false;
  int after = 0;
  for (; *p; ++p) {
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      run += *p;
      // Trailing zeros count, so "50.0" has one decimal.
      if (point) ++after;
    } else if (*p == '.' && !point) {
      point = true;
      run += *p;
    } else {
      break;
    }
  }
  *decimals = after;
  *value = std::atof(run.c_str());  // a lone sign or point reads as 0
  return true;
}

TIndexRefLineDlg::TIndexRefLineDlg(CQxIndex* indicator, TComponent* owner)
    : TForm(owner), indicator_(indicator) {
  SetCaption("参考线");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  DialogFont(this);
  // Lets the form see Enter and Esc before the focused grid or its cell editor does.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { StringGrid1KeyDown(s, key, shift); };

  TStringGrid* grids[2];
  for (int g = 0; g < 2; ++g) {
    TStringGrid* grid = Place<TStringGrid>(this, 12 + g * 170, 12, 162, 9 * 21 + 4);
    grid->SetColCount(2);
    grid->SetRowCount(9);
    grid->SetFixedCols(1);
    grid->SetFixedRows(1);
    grid->SetDefaultRowHeight(20);
    grid->SetColWidths(0, 48);
    grid->SetColWidths(1, 108);
    grid->SetScrollBars(ssNone);
    TGridOptions options = grid->Options();
    options << goEditing;
    grid->SetOptions(options);
    grid->SetCells(0, 0, " 序号");
    grid->SetCells(1, 0, " 值");
    for (int r = 1; r <= 8; ++r) {
      char number[8];
      std::snprintf(number, sizeof number, "%4d", g * 8 + r);
      grid->SetCells(0, r, number);
      const uint32_t line = static_cast<uint32_t>(g * 8 + r - 1);
      if (line < indicator->refLineCount) grid->SetCells(1, r, IndexParamText(indicator->refLines[line].value));
    }
    grids[g] = grid;
  }
  StringGrid1 = grids[0];
  StringGrid2 = grids[1];

  Button1 = Place<TButton>(this, 352 - 2 * 82, 9 * 21 + 28, 75, 25);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2 = Place<TButton>(this, 352 - 82, 9 * 21 + 28, 75, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  SetClientWidth(352);
  SetClientHeight(9 * 21 + 28 + 25 + 12);
}

void TIndexRefLineDlg::Button1Click(TObject*) {
  // An open editor's text belongs to its cell first.
  StringGrid1->SetEditorMode(false);
  StringGrid2->SetEditorMode(false);
  // The old lines are dropped first, then the cells are added in order, left grid before right.
  // Cells without a number are skipped, so gaps close up.
  indicator_->refLineCount = 0;
  for (TStringGrid* grid : {StringGrid1, StringGrid2}) {
    for (int r = 1; r <= 8; ++r) {
      char cell[64];
      std::snprintf(cell, sizeof cell, "%s", grid->Cells(1, r).c_str());
      double value = 0;
      int32_t decimals = 0;
      if (ParseRefLineCell(cell, &value, &decimals)) indicator_->AddRefLine(value, decimals);
    }
  }
  SetModalResult(mrOk);
}

void TIndexRefLineDlg::StringGrid1KeyDown(TObject*, WORD& key, TShiftState) {
  if (key != VK_RETURN && key != VK_ESCAPE) return;
  bool inGrid = false;
  for (TStringGrid* grid : {StringGrid1, StringGrid2}) {
    if (grid->Focused() || (grid->InplaceEditor() && grid->InplaceEditor()->Focused())) inGrid = true;
  }
  // Outside the grids the keys are left to the default and cancel buttons.
  if (!inGrid) return;
  if (key == VK_RETURN) Button1Click(this);
  else SetModalResult(mrCancel);
  // Marks the key as handled, so the focused control does not act on it too.
  key = 0;
}
