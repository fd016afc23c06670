// The chart's two small indicator dialogs: "指标参数" shows an indicator's parameter values for
// one chart cycle and checks what the user typed (it writes nothing itself; the view applies the
// boxes through ApplyIndexParamDialog), and "参考线" rebuilds the indicator's reference lines
// from two grids of eight cells. GUI thread only.
#pragma once

#include "client/formula/indicator_def.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"

// The name of a chart cycle 0-14 as the parameter dialog's caption shows it; null outside.
const char* IndexCycleName(int cycle);

class TIndexParamDlg : public TForm {
 public:
  // The boxes show the indicator's current values; cycle names the chart's cycle (0-14).
  TIndexParamDlg(CQxIndex* indicator, TComponent* owner, int cycle);

  // OK: closes only when every box passes the checks.
  void Button1Click(TObject* Sender);
  // "恢复默认值": every box gets its parameter's default.
  void Button3Click(TObject* Sender);

  TLabel* Labels[kIndexMaxParams];
  TEdit* Edits[kIndexMaxParams];
  TCheckBox* CheckBox1;  // "应用到所有周期"
  TMemo* Memo1;          // the usage text
  TButton* Button1;      // "确定"
  TButton* Button2;      // "取消"
  TButton* Button3;      // "恢复默认值"

 private:
  CQxIndex* indicator_;
};

// The parameter dialog's number form: shortest general decimal, at most 15 significant digits.
AnsiString IndexParamText(double value);
// The decimal number at the start of a box or cell, 0 when there is none. Plain decimal forms
// only: "nan", "inf" or hex must not slip past the range checks.
double IndexCellNumber(const char* text);

// What the chart does after the parameter dialog's OK: every box whose value lies in range and
// differs from the current one becomes the parameter's value; then the values are stored in
// iparam.dat for the cycle (all cycles when "应用到所有周期" is ticked) and the main window is
// told with UM_INDEX_PARAM_CHANGED. False when nothing was stored.
bool ApplyIndexParamDialog(TIndexParamDlg& dialog, CQxIndex* indicator, int cycle, HWND mainWindow);

class TIndexRefLineDlg : public TForm {
 public:
  TIndexRefLineDlg(CQxIndex* indicator, TComponent* owner);

  // OK: rebuilds the reference lines from the cells and closes.
  void Button1Click(TObject* Sender);
  // Enter confirms and Esc cancels, also while a cell is being edited.
  void StringGrid1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

  TStringGrid* StringGrid1;  // lines 1-8
  TStringGrid* StringGrid2;  // lines 9-16
  TButton* Button1;
  TButton* Button2;

 private:
  CQxIndex* indicator_;
};

// A reference-line cell: the first run of a sign, digits and at most one "." after whatever
// precedes it. False when the cell holds no such run.
bool ParseRefLineCell(const char* text, double* value, int32_t* decimals);
