// The function list "指标函数": the built-in functions and the language's keywords by category,
// each with its help text; the formula editor inserts a template for the item picked.
#pragma once

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_memo.h"
#include "client/formula/builtin_table.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// The help-only records of drawing keywords, line styles and operators, in list order.
constexpr int kIndexKeywordCount = 43;
extern const IndexFunctionInfo IndexKeywordHelp[kIndexKeywordCount];
// Category row texts, row n giving category n (0: all).
extern const char* const kIndexFunctionDlgCategories[11];

class TIndexFunctionDlg : public TForm {
 public:
  explicit TIndexFunctionDlg(TComponent* owner);

  void ListBox1Click(TObject* Sender);
  void ListBox2Click(TObject* Sender);
  void FillFunctionList(int category);
  void ShowSelectedHelp();

  // The record of the row last shown; an empty name when none.
  IndexFunctionInfo SelectedFunction;

  TLabel* Label1;  // "函数类型:"
  TLabel* Label2;  // "函数列表:"
  TXPListBox* ListBox1;
  TXPListBox* ListBox2;
  TXPMemo* Memo1;
  TXPButton* Button1;
  TXPButton* Button2;

 private:
  int lastCategory_ = -1;
  int lastRow_ = -1;
};
