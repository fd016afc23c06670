/*
 * Shows the day's logger texts in a read-only memo under four tabs. The constructor builds the tab
 * control with the memo inside it and wires their events; a tab change asks EventFilePath for the
 * selected tab's file and loads it whole.
 */
#include "client/trade/event_log_page.h"

#include <algorithm>
#include <cstdio>

#include "client/controls/control_pack.h"
#include "client/formula/index_image.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"

TEventLogPage::TEventLogPage(TComponent* owner) : TPanel(owner) {
  SetBevelOuter(bvNone);
  SetCaption("");
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetBounds(0, 0, 640, 220);
  XPTabControl5 = xpc::Place<TXPTabControl>(this, 0, 0, 640, 220);
  for (const char* tab : {"全部", "快捷操作", "止损止盈", "条件单"}) XPTabControl5->Tabs()->Add(tab);
  XPTabControl5->SetTabIndex(0);
  XPMemo2 = xpc::Place<TXPMemo>(XPTabControl5, 7, 28, 626, 184);
  XPMemo2->SetReadOnly(true);
  XPMemo2->SetScrollBars(ssBoth);
  XPMemo2->SetWordWrap(false);
  // Set after the tab index, so choosing the first tab above loads nothing through this handler.
  XPTabControl5->OnChange = [this](TObject* s) { XPTabControl5Change(s); };
  XPTabControl5->OnResize = [this](TObject* s) { XPTabControl5Resize(s); };
  OnResize = [this](TObject*) { XPTabControl5->SetBounds(0, 0, Width(), Height()); };
}

void TEventLogPage::XPTabControl5Resize(TObject*) {
  // The margins of the constructor's layout: 640 - 14 = 626 wide, 220 - 36 = 184 high.
  XPMemo2->SetWidth(std::max(XPTabControl5->Width() - 14, 0));
  XPMemo2->SetHeight(std::max(XPTabControl5->Height() - 36, 0));
}

std::string TEventLogPage::EventFilePath(int tab) {
  const int date = GetTradeDateNumber();
  if (date <= 0 || tab < 0 || tab > 3) return "";
  char name[64];
  // Tab 0 has no digit; the others count from 0, so tab 2 on 20261215 reads 20261215tradere1.txt.
  if (tab == 0) std::snprintf(name, sizeof name, "tradelog\\%dtraderec.txt", date);
  else std::snprintf(name, sizeof name, "tradelog\\%dtradere%c.txt", date, '0' + tab - 1);
  return InvestorFile(name);
}

void TEventLogPage::XPTabControl5Change(TObject*) {
  // Cleared first: a missing file leaves the memo empty.
  XPMemo2->Lines()->Clear();
  XPMemo2->SetFocus();
  const std::string path = EventFilePath(XPTabControl5->TabIndex());
  std::string text;
  if (path.empty() || !kformula::ReadWholeFile(path.c_str(), &text)) return;
  // The text and an empty line after it, as adding a line to the loaded memo gives.
  XPMemo2->SetText((text + "\r\n").c_str());
}
