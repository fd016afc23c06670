// The main form's creation of its menu bar window and style menus, its resizing, and the
// commands that change the look (display style, layout and skin) or the reference time zone,
// and page cycling.
#include "client/mainframe/mframe_display.h"

#include <strings.h>

#include <cstdio>
#include <functional>
#include <string>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_center.h"
#include "client/pages/multi_view_child.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

namespace {

// Every pane of the page, last first; nothing before the first show.
template <class F>
void ForEachPane(F f) {
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) f(panes.GetData()[i]);
}

void InvalidateControl(TWinControl* c, bool erase) {
  if (c && c->HandleAllocated()) InvalidateRect(c->Handle(), nullptr, erase ? TRUE : FALSE);
}

TMenuItem* AddRadioItem(TMFrame* form, TMenuItem* parent, const char* caption, int tag,
                        std::function<void(TObject*)> click) {
  auto* item = new TMenuItem(form);
  item->SetCaption(caption);
  item->Tag = tag;
  item->SetRadioItem(true);
  item->OnClick = std::move(click);
  parent->Add(item);
  return item;
}

}  // namespace

int FittedQuoteStripColumns(int formWidth, int defaultColWidth, int colCount) {
  const int room = formWidth - 150;
  if (defaultColWidth <= 0 || room >= defaultColWidth * colCount) return colCount;
  const int fitted = room / defaultColWidth;
  return fitted < 1 ? 1 : fitted;
}

int CyclePageIndex(int count, int current, bool backwards) {
  if (count <= 0) return -1;
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return backwards ? (current + count - 1) % count : (current + 1) % count;
}

void TMFrame::FormCreate(TObject* Sender) {
  CreateUpToLogin();
  // A refused or cancelled login has set Closing and posted the close: nothing more is built.
  if (!RunLoginDialog(0)) return;
  SetUpAfterLogin();
}

void TMFrame::BuildStyleMenus() {
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  // The schemes are numbered from 0; the first one without a name ends the list.
  for (int n = 0;; ++n) {
    char section[16];
    std::snprintf(section, sizeof section, "Color%d", n);
    const std::string name = config->GetString(2, section, "Name", "");
    if (name.empty()) break;
    AddRadioItem(this, N33, name.c_str(), n, [this](TObject* s) { ColorClick(s); })
        ->SetChecked(n == LastTheme);
  }
  CReferMgr* zones = CReferMgr::Instance();
  for (int i = 0; zones && i < zones->GetCount(); ++i) {
    TMenuItem* item = AddRadioItem(this, N49, zones->GetName(i), i, [this](TObject* s) { ReferZoneClick(s); });
    item->SetGroupIndex(2);
    item->SetChecked(i == zones->GetCurrent());
  }
}

void TMFrame::CreateMenuBarWindow() {
  if (MenuBar.hwnd) return;
  MenuBar.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, Panel9->Width(), Panel9->Height(), Panel9->Handle());
  MenuBar.Layout();
  MenuBar.Resize(Panel9->Width(), Panel9->Height());
}

void TMFrame::Panel9Resize(TObject* Sender) {
  if (!MenuBar.hwnd) return;
  SetWindowPos(MenuBar.hwnd, nullptr, 0, 0, Panel9->ClientWidth(), Panel9->ClientHeight(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TMFrame::FormResize(TObject* Sender) {
  MFrameHooks& h = Hooks();
  if (LineToolBox) CallHook(h.placeLineToolBox, Width() - 204, 52, 83);
  if (DrawGrid1->Visible()) {
    const int columns = FittedQuoteStripColumns(Width(), DrawGrid1->DefaultColWidth(), DrawGrid1->ColCount());
    if (columns != DrawGrid1->ColCount()) DrawGrid1->SetColCount(columns);
    CallHook(h.layoutQuoteStrip, 1);
    CallHook(h.updateQuoteSubscription, true);
    InvalidateControl(DrawGrid1, true);
  } else {
    CallHook(h.updateQuoteSubscription, true);
  }
  InvalidateControl(ToolBar1, false);
  if (MenuBar.hwnd) InvalidateRect(MenuBar.hwnd, nullptr, FALSE);
  for (TWinControl* c : {static_cast<TWinControl*>(PageLeftPanel), static_cast<TWinControl*>(Panel2),
                         static_cast<TWinControl*>(Panel1), static_cast<TWinControl*>(Panel3),
                         static_cast<TWinControl*>(Panel5), static_cast<TWinControl*>(Panel6),
                         static_cast<TWinControl*>(PageBar)})
    InvalidateControl(c, false);
}

void TMFrame::ApplyStyle(int scheme) {
  LastTheme = scheme;
  ReloadStyle(scheme, false);
}

void TMFrame::ReloadStyle(int scheme, bool onlyChangedSubscription) {
  MFrameHooks& h = Hooks();
  LoadColorScheme(scheme);
  LoadFontScheme(scheme);
  CallHook(h.createViewFonts);
  ForEachPane([&](TMultiViewChild* p) { CallHook(h.applySkin, p); });
  InvalidateControl(Panel3, false);
  CallHook(h.repaintPageContainer);
  DrawGrid1->SetColor(static_cast<TColor>(ColorTable[16]));
  CallHook(h.measureQuoteStrip);
  CallHook(h.layoutQuoteStrip, 1);
  CallHook(h.updateQuoteSubscription, onlyChangedSubscription);
  InvalidateControl(DrawGrid1, true);
}

void TMFrame::ColorClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  item->SetChecked(true);
  if (item->Tag == LastTheme) return;
  ApplyStyle(static_cast<int>(item->Tag));
}

void TMFrame::ToolButton15Click(TObject* Sender) {
  const int count = N33->Count();
  if (count < 2) return;
  const int next = NextStyleScheme(LastTheme, static_cast<int>(N33->Items(count - 1)->Tag));
  if (next < count) N33->Items(next)->SetChecked(true);
  ApplyStyle(next);
}

void TMFrame::ReferZoneClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  if (CReferMgr* zones = CReferMgr::Instance()) zones->SetCurrent(static_cast<int>(item->Tag));
  item->SetChecked(true);
  MFrameHooks& h = Hooks();
  ForEachPane([&](TMultiViewChild* p) {
    if (p->ViewType == kViewIntraday || p->ViewType == kViewKLine) CallHook(h.afterCreate, p);
    else if (p->ViewType == kViewQuoteBoard) CallHook(h.repaintBoardGrid, p);
  });
}

void TMFrame::ToolButton23Click(TObject* Sender) {
  MFrameHooks& h = Hooks();
  const int count = CallHook(h.pageListCount);
  if (count <= 0) return;
  int current = -1;
  const std::string path = PageContainer ? CallHook(h.pagePath) : std::string();
  for (int i = 0; !path.empty() && i < count; ++i) {
    if (strcasecmp(CallHook(h.pageListPath, i).c_str(), path.c_str()) == 0) {
      current = i;
      break;
    }
  }
  CallHook(h.setWizardChosenPage, CyclePageIndex(count, current, GetKeyState(VK_SHIFT) < 0));
  if (ToolBar1->HandleAllocated()) {
    InvalidateRect(ToolBar1->Handle(), nullptr, FALSE);
    UpdateWindow(ToolBar1->Handle());
  }
  CallHook(h.openPageClick);
}

void TMFrame::O2Click(TObject* Sender) {
  MFrameHooks& h = Hooks();
  if (!CallHook(h.runOptionsDialog)) return;
  SendMessageA(Handle(), UM_VIEW_PROPERTY_CHANGED, 0, 0);
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  const int layout = config->GetInt(6, "UI", "Layout", 1);
  const int skin = config->GetInt(6, "UI", "Skin", 1);
  // Unlike at start, a missing skin folder is taken as it is: empty bitmaps, default keys.
  if (layout != SkinLayout || skin != SkinNumber) {
    SkinLayout = layout;
    SkinNumber = skin;
    ApplyLayout();
    LoadSkin();
  }
  if (CommonDataCenter* centre = DataCenter::GetInstance()->GetCenter(2)) centre->Load(nullptr);
  CallHook(h.updateQuoteSubscription, true);
  InvalidateControl(Panel2, false);
}
