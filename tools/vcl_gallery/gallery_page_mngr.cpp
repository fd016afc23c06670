// The gallery's page manager (--form page-mngr): four listed pages, the second selected, in
// manager mode ("删除", "关闭", the name field off); --mode n shows the naming mode of save-as
// (move buttons hidden, a name typed).
#include <cstring>

#include "client/pages/page_mngr.h"

TForm* CreatePageMngrGallery(int mode) {
  static CPageData pages[kMaxPages];
  const char* const names[] = {"行情报价", "自选股", "期货主力", "期权T型"};
  PageCount = 0;
  for (const char* name : names) {
    CPageData& p = pages[PageCount];
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.name, name);
    std::snprintf(p.path, sizeof p.path, "..\\cfg\\qxpage%d.ppg", PageCount);
    ++PageCount;
  }
  PageList = pages;
  auto* dialog = new TPageMngr(Application);
  if (mode == 'n') {
    dialog->XPButton1->SetVisible(false);
    dialog->XPButton2->SetVisible(false);
    dialog->Edit1->SetText("我的页面");
  } else {
    dialog->SetupManagerMode("..\\cfg\\qxpage0.ppg");
  }
  dialog->ListBox1->SetItemIndex(1);
  return dialog;
}
