// The trading panel's page "帮助及说明" (page 19): who to ask and where the help is, with the
// site and the help pages as links. GUI thread only.
#pragma once

#include <string>

class TLabel;
class TPanel;
class TWinControl;

struct TradeAboutPage {
  TPanel* Panel25 = nullptr;
  TLabel* Label32 = nullptr;  // the company
  TLabel* Label34 = nullptr;  // the copyright line
  TLabel* Label35 = nullptr;  // the telephone line
  TLabel* Label38 = nullptr;  // the site
  TLabel* Label41 = nullptr;  // the trading panel's help pages
};

// [UserInfo] WebSite and [Trade] HelpURL of the user settings, with the terminal's own pages as
// defaults.
std::string AboutSiteAddress();
std::string AboutHelpAddress();
// The about labels from the user settings ([UserInfo] company, Copyright, telephone, WebSite,
// [Trade] HelpURL); [Trade] OnlySpeculation hides the entries' hedge boxes; RADIZ shows the
// standard entry's deposit box.
void SetUpAboutArea();
// A link opened through the platform's URL opener (http and https only); when it cannot be
// opened, "无法启动浏览器。  " and the focus back to the panel.
void OpenAboutLink(const char* address);

// Builds the page's lines inside parent (the page's body), filling it.
TradeAboutPage* InstallTradeAboutPage(TWinControl* parent);
TradeAboutPage* GetTradeAboutPage();
