// "选择新闻类型": the chosen and the available news types of NEWSTYPE.INI side by side; a double
// click or a button moves a type across. The news view runs it modally and writes the choice.
#pragma once

#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_box.h"
#include "platform/vcl/forms.h"

class TSelNewsTypes : public TForm {
 public:
  explicit TSelNewsTypes(TComponent* owner);

  void ListBox1DblClick(TObject* Sender);  // chosen -> available
  void ListBox2DblClick(TObject* Sender);  // available -> chosen

  // The type numbers of the rows of each list, in row order.
  const std::vector<int>& ChosenTypes() const { return chosen_; }
  const std::vector<int>& AvailableTypes() const { return available_; }
  bool Changed() const { return changed_; }

  TXPListBox* ListBox1;  // "已选择的类型:"
  TXPListBox* ListBox2;  // "可供选择的类型:"
  TXPButton* Button1;    // "添加 <-"
  TXPButton* Button2;    // "删除 ->"
  TXPButton* Button3;    // "确定"
  TXPButton* Button4;    // "取消"

 private:
  static void Move(TXPListBox* from, std::vector<int>& fromTypes, TXPListBox* to,
                   std::vector<int>& toTypes);
  std::vector<int> chosen_;
  std::vector<int> available_;
  bool changed_ = false;
};

// The dialog's choice applied: "Filter" written with exactly the chosen types and the type list
// loaded again. Nothing is written unless the dialog closed with OK after a move; true when the
// choice was written.
bool ApplyNewsTypeChoice(const TSelNewsTypes& dialog, int modalResult);
