// TPageMngr, "页面管理": names a new page for save-as (naming mode), or deletes and reorders the
// listed pages (manager mode). It works on PageList directly; the caller writes the index.
#pragma once

#include <string>

#include "client/controls/xp_button.h"
#include "client/pages/page_index.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TPageMngr : public TForm {
 public:
  // The list filled with the names of PageList in list order; naming mode.
  explicit TPageMngr(TComponent* owner);

  // Manager mode: Button1 deletes, Button2 closes, the name field is off; currentPath the page
  // that is open (never deleted).
  void SetupManagerMode(const char* currentPath);

  void ListBox1Click(TObject* Sender);
  void Button1Click(TObject* Sender);
  void XPButton1Click(TObject* Sender);
  void XPButton2Click(TObject* Sender);

  TLabel* Label1;
  TEdit* Edit1;
  TLabel* Label2;
  TListBox* ListBox1;
  TButton* Button1;
  TButton* Button2;
  TXPButton* XPButton1;
  TXPButton* XPButton2;

  // Naming mode: the name given (an empty path). Manager mode: whether the list changed.
  CPageData Selection;
  bool ListChanged = false;

 private:
  void Swap(int a, int b);
  bool managerMode_ = false;
  std::string currentPath_;
};

// The manager mode as the page menu runs it: modal, then the index written and the menus
// rebuilt when the list changed. Whether it changed.
bool RunPageManager(TComponent* owner, const char* currentPath);
