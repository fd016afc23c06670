/*
 * Runs the page dialog in its two modes. The constructor sets up naming mode, and SetupManagerMode
 * turns the same controls into a manager before the dialog is shown. Row i of the list box stands
 * for PageList[i], so each deletion or swap is made in both places at once. ListChanged records
 * such a change, and RunPageManager then saves the index and rebuilds the menus.
 */
#include "client/pages/page_mngr.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "client/foundation/modal_flags.h"
#include "client/pages/page_file.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"

TPageMngr::TPageMngr(TComponent* owner) : TForm(owner) {
  Name = "PageMngr";
  SetCaption("页面管理");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(312);
  SetClientHeight(266);

  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetBounds(12, 15, 66, 14);
  Label1->SetCaption("页面名称:");
  Edit1 = new TEdit(this);
  Edit1->SetParent(this);
  Edit1->SetBounds(80, 11, 220, 21);
  Edit1->SetMaxLength(10);
  Label2 = new TLabel(this);
  Label2->SetParent(this);
  Label2->SetBounds(12, 42, 120, 14);
  Label2->SetCaption("已保存的页面:");
  ListBox1 = new TListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetBounds(12, 60, 204, 160);
  XPButton1 = new TXPButton(this);
  XPButton1->SetParent(this);
  XPButton1->SetBounds(225, 60, 75, 25);
  XPButton1->SetCaption("上移");
  XPButton2 = new TXPButton(this);
  XPButton2->SetParent(this);
  XPButton2->SetBounds(225, 92, 75, 25);
  XPButton2->SetCaption("下移");
  Button1 = new TButton(this);
  Button1->SetParent(this);
  Button1->SetBounds(144, 232, 75, 25);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  // The button's result is set before its OnClick runs, so Button1Click can still take it back and
  // keep the dialog open.
  Button1->SetModalResult(mrOk);
  Button2 = new TButton(this);
  Button2->SetParent(this);
  Button2->SetBounds(225, 232, 75, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);

  ListBox1->OnClick = [this](TObject* s) { ListBox1Click(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };

  std::memset(&Selection, 0, sizeof Selection);
  for (int i = 0; PageList && i < PageCount; ++i) ListBox1->Items()->Add(PageList[i].name);
}

// Call it before showing the dialog. Button1 loses its modal result so that several pages can be
// deleted in one go, and Enter moves to the close button so that it does not delete. A null
// currentPath means no page is open.
void TPageMngr::SetupManagerMode(const char* currentPath) {
  managerMode_ = true;
  currentPath_ = currentPath ? currentPath : "";
  Button1->SetLeft(144);
  Button1->SetCaption("删除");
  Button1->SetDefault(false);
  Button1->SetModalResult(mrNone);
  Button2->SetDefault(true);
  Button2->SetCaption("关闭");
  Edit1->SetEnabled(false);
}

void TPageMngr::ListBox1Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  // Manager mode stops here because the name field is disabled.
  if (i < 0 || i >= PageCount || managerMode_) return;
  Edit1->SetText(PageList[i].name);
  Edit1->SetFocus();
}

void TPageMngr::Button1Click(TObject*) {
  if (!managerMode_) {
    const AnsiString name = Edit1->Text();
    const char* problem = nullptr;
    const char* title = nullptr;
    UINT icon = 0;
    if (name.IsEmpty()) {
      problem = "请指定页面文件的名称。  ";
      title = "未命名";
      icon = MB_ICONWARNING;
    } else {
      // The comparison is exact, so names that differ only in case count as different.
      for (int i = 0; i < PageCount && !problem; ++i) {
        if (std::strcmp(PageList[i].name, name.c_str()) != 0) continue;
        problem = "同名页面已存在，请使用其它名称。  ";
        title = "提示";
        icon = MB_ICONINFORMATION;
      }
    }
    if (problem) {
      // Undoes the mrOk that the click has already set; without this the dialog would close on a
      // refused name.
      SetModalResult(mrNone);
      MessageBoxA(Handle(), problem, title, MB_OK | icon | MB_TOPMOST);
      Edit1->SetFocus();
      return;
    }
    std::memset(&Selection, 0, sizeof Selection);
    std::strncpy(Selection.name, name.c_str(), sizeof Selection.name - 1);
    SetModalResult(mrOk);
    return;
  }
  const int i = ListBox1->ItemIndex();
  if (i < 0 || i >= PageCount) return;
  // Tested before the open page, so a system page that is also open gets this message.
  if (IsSystemPagePath(PageList[i].path)) {
    MessageBoxA(Handle(), "不允许删除系统页面。  ", "提示", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (strcasecmp(PageList[i].path, currentPath_.c_str()) == 0) {
    MessageBoxA(Handle(), "您不能删除当前正在使用的页面。  ", "提示", MB_OK | MB_ICONINFORMATION);
    return;
  }
  char question[160];
  std::snprintf(question, sizeof question, "确定删除页面 %s 吗？  ", PageList[i].name);
  if (MessageBoxA(Handle(), question, "确认", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  DeleteFileA(PageList[i].path);
  // memmove, because the ranges overlap. The old PageCount is needed here: deleting row 1 of 3
  // moves one entry, deleting the last row moves none.
  std::memmove(PageList + i, PageList + i + 1, (PageCount - i - 1) * sizeof(CPageData));
  --PageCount;
  ListBox1->Items()->Delete(i);
  ListChanged = true;
}

// b is the row's new place. Selecting it lets repeated clicks carry the same page further.
void TPageMngr::Swap(int a, int b) {
  std::swap(PageList[a], PageList[b]);
  ListBox1->Items()->Exchange(a, b);
  ListBox1->SetItemIndex(b);
  ListChanged = true;
}

void TPageMngr::XPButton1Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  if (i > 0 && i < PageCount) Swap(i, i - 1);
}

void TPageMngr::XPButton2Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  // With nothing selected i is -1 and i + 1 would pass the upper test, hence the test for i >= 0.
  if (i >= 0 && i + 1 < PageCount) Swap(i, i + 1);
}

// Loads the list first if needed, as the dialog copies the names when it is constructed.
bool RunPageManager(TComponent* owner, const char* currentPath) {
  if (!PageList) LoadPageIndex();
  TPageMngr dialog(owner);
  dialog.SetupManagerMode(currentPath);
  {
    // The inner block ends this scope before the index is written and the menus are rebuilt.
    ModalDialogScope modal;
    dialog.ShowModal();
  }
  if (!dialog.ListChanged) return false;
  SavePageIndex();
  // Counts from 1, with 0 for no match. It is looked up again after the dialog because moves and
  // deletions shift positions.
  int current = 0;
  for (int i = 0; currentPath && i < PageCount; ++i)
    if (strcasecmp(PageList[i].path, currentPath) == 0) current = i + 1;
  if (RebuildPageMenus) RebuildPageMenus(current);
  return true;
}
