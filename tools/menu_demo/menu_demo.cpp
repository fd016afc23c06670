/*
 * Builds a white borderless form with a panel across its top, fills a main menu and gives it to a
 * skinned bar created as a child of that panel. The form and the bar stay in file-level pointers
 * shared by the functions. CreateMenuDemo therefore has to run first: until then MenuDemoForm
 * returns null and DropFirstMenu does nothing.
 */
#include "tools/menu_demo/menu_demo.h"

#include "client/foundation/menu_bar.h"
#include "client/foundation/skin_menu.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

TForm* g_form = nullptr;
EMenuBar* g_bar = nullptr;

// The owner governs the item's lifetime, while the parent decides where it appears in the menu.
TMenuItem* Add(TComponent* owner, TMenuItem* parent, const char* caption) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

}  // namespace

bool CreateMenuDemo(const char* skinFolder) {
  Application->Initialize();
  CSkinMenu::InstallHook();
  g_form = new TForm(nullptr);
  g_form->SetBorderStyle(bsNone);
  g_form->SetBounds(0, 0, 720, 320);
  g_form->SetColor(clWhite);
  auto* panel = new TPanel(g_form);
  panel->SetParent(g_form);
  panel->SetBevelOuter(bvNone);
  panel->SetBounds(0, 0, 720, 30);
  auto* menu = new TMainMenu(g_form);
  TMenuItem* root = menu->Items();
  TMenuItem* system = Add(g_form, root, "系统(&S)");
  TMenuItem* quotes = Add(g_form, system, "行情报价");
  for (const char* c : {"沪深A股", "上海期货", "大连商品", "郑州商品", "中国金融期货"}) Add(g_form, quotes, c);
  TMenuItem* charts = Add(g_form, system, "分析图表");
  for (const char* c : {"分时走势", "K线图", "闪电图"}) Add(g_form, charts, c);
  // A caption of a single hyphen makes a separator line in a VCL menu.
  Add(g_form, system, "-");
  Add(g_form, system, "全屏显示\tF11")->SetChecked(true);
  Add(g_form, system, "断开连接")->SetEnabled(false);
  Add(g_form, system, "退出系统\tAlt+X");
  for (const char* c : {"功能(&F)", "交易(&T)", "帮助(&H)"}) {
    TMenuItem* top = Add(g_form, root, c);
    Add(g_form, top, "选项一");
    Add(g_form, top, "选项二");
  }
  g_form->Show();
  g_bar = new EMenuBar(menu);
  g_bar->LoadSkin(skinFolder);
  g_bar->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 720, 30, panel->Handle());
  g_bar->SetCaption("行情交易终端");
  g_bar->Layout();
  g_bar->Resize(720, 30);
  InvalidateRect(g_bar->hwnd, nullptr, TRUE);
  // One bitmap stands for the whole skin. The form and the bar remain built even when the result
  // is false.
  return g_bar->leftBitmap != nullptr;
}

HWND MenuDemoForm() { return g_form ? g_form->Handle() : nullptr; }

void DropFirstMenu() {
  if (!g_bar || g_bar->itemRects.GetCount() == 0) return;
  const tagRECT first = g_bar->itemRects.GetData()[0];
  // Clicks 3 pixels inside the first item's left edge and 10 down, within the bar's height of 30.
  // SendMessageA waits until the bar has handled the click.
  SendMessageA(g_bar->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 3, 10));
}
