/*
 * Lets the user sort the news types into a chosen and an available list and turns the result into
 * the stored filter. The constructor reads the masks and the names and puts each named type in one
 * of the lists; double clicks and buttons share the same two handlers, which go through Move. Each
 * list box has a vector of type numbers beside it, and row i of the one must stay entry i of the
 * other. Nothing is stored until ApplyNewsTypeChoice is called with the dialog's result.
 */
#include "client/info/sel_news_types.h"

#include <cstdio>

#include "client/controls/control_pack.h"
#include "client/info/news_types.h"
#include "platform/win32/profile.h"

TSelNewsTypes::TSelNewsTypes(TComponent* owner) : TForm(owner) {
  SetCaption("选择新闻类型");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetClientWidth(392);
  SetClientHeight(300);
  xpc::MakeLabel(this, 12, 10, "已选择的类型:");
  xpc::MakeLabel(this, 232, 10, "可供选择的类型:");
  ListBox1 = xpc::Place<TXPListBox>(this, 12, 28, 148, 226);
  ListBox2 = xpc::Place<TXPListBox>(this, 232, 28, 148, 226);
  Button1 = xpc::Place<TXPButton>(this, 168, 90, 56, 24);
  Button1->SetCaption("添加 <-");
  Button2 = xpc::Place<TXPButton>(this, 168, 130, 56, 24);
  Button2->SetCaption("删除 ->");
  Button3 = xpc::Place<TXPButton>(this, 224, 264, 74, 24);
  Button3->SetCaption("确定");
  Button3->SetDefault(true);
  Button3->SetModalResult(mrOk);
  Button4 = xpc::Place<TXPButton>(this, 306, 264, 74, 24);
  Button4->SetCaption("取消");
  Button4->SetCancel(true);
  Button4->SetModalResult(mrCancel);
  ListBox1->OnDblClick = [this](TObject* s) { ListBox1DblClick(s); };
  Button2->OnClick = [this](TObject* s) { ListBox1DblClick(s); };
  ListBox2->OnDblClick = [this](TObject* s) { ListBox2DblClick(s); };
  Button1->OnClick = [this](TObject* s) { ListBox2DblClick(s); };

  uint32_t masks[4];
  ReadNewsFilter(masks);
  // The installation's own types first, then the standard ones.
  for (const char* section : {"OEMNEWS", "NEWSTYPE"}) {
    // 128 is the four masks of 32 bits each.
    for (int t = 1; t <= 128; ++t) {
      char key[16];
      char name[64];
      std::snprintf(key, sizeof key, "ID%d", t);
      // A length of 0 means the key is missing or its name is empty; such a number gets no row.
      if (GetPrivateProfileStringA(section, key, "", name, sizeof name, kNewsTypeFile) == 0) continue;
      const bool chosen = NewsTypeChosen(masks, t);
      (chosen ? ListBox1 : ListBox2)->Items()->Add(name);
      (chosen ? chosen_ : available_).push_back(t);
    }
  }
  if (!chosen_.empty()) ListBox1->SetItemIndex(0);
  if (!available_.empty()) ListBox2->SetItemIndex(0);
}

void TSelNewsTypes::Move(TXPListBox* from, std::vector<int>& fromTypes, TXPListBox* to,
                         std::vector<int>& toTypes) {
  const int row = from->ItemIndex();
  // Covers a list without a current row, where the index is negative.
  if (row < 0 || row >= static_cast<int>(fromTypes.size())) return;
  to->Items()->Add(from->Items()->Strings(row));
  toTypes.push_back(fromTypes[row]);
  from->Items()->Delete(row);
  fromTypes.erase(fromTypes.begin() + row);
  // The row above becomes current, or the new first row when the first was moved, so repeated
  // clicks can empty the list.
  if (!fromTypes.empty()) from->SetItemIndex(row > 0 ? row - 1 : 0);
}

void TSelNewsTypes::ListBox1DblClick(TObject*) {
  // Returning here keeps changed_ false, so a click on an empty list does not cause a write.
  if (chosen_.empty()) return;
  Move(ListBox1, chosen_, ListBox2, available_);
  changed_ = true;
}

void TSelNewsTypes::ListBox2DblClick(TObject*) {
  if (available_.empty()) return;
  Move(ListBox2, available_, ListBox1, chosen_);
  changed_ = true;
}

bool ApplyNewsTypeChoice(const TSelNewsTypes& dialog, int modalResult) {
  // Changed only tells that a move was made: a type moved away and back again still leads to a
  // write.
  if (modalResult != mrOk || !dialog.Changed()) return false;
  WriteNewsFilter(dialog.ChosenTypes());
  // Must follow the write, since the list is rebuilt from the stored filter.
  LoadNewsTypes();
  return true;
}
