// The trading panel's login page, its notice page, the checklist page and the heading of the
// logged-in pages, inside the main form's docked panel; and the panel's surface over them.
// GUI thread only.
#pragma once

#include <functional>

#include "client/tradepanel/trade_dispatch.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

class TAutoOrderChecklist;
class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPRadioButton;
class TXPRichEdit;
class TControl;
class TWinControl;

class TTradeLoginPage : public TradePanelSurface {
 public:
  // Builds the pages on the docked panel; mainWindow receives the trade results.
  TTradeLoginPage(TWinControl* panel, HWND mainWindow, TControl* splitter = nullptr);
  ~TTradeLoginPage() override;

  // The set-up's values put into the page: servers, remembered accounts, security type, layout.
  void FillFromSetup(const struct PanelSetupResult& setup);
  // Shows the docked panel with the page of the current page id.
  void ShowPanel();

  // TradePanelSurface
  HWND MainWindow() override { return mainWindow_; }
  void SetStatus(const char* text, uint32_t color, int points) override;
  void LayOut() override;
  void SetUpPanel() override;
  void SelectServer(int index) override;
  void ClearNotice() override;
  void SetNoticeText(const std::string& text) override;
  void SetNoticeButtons(const char* confirm, const char* exit) override;
  void ShowInvestor(const char* name, const char* userId) override;
  void SetAppTitle(const char* title) override;
  void EnableLoginControls(bool enabled) override;
  void FillLoginBoxes(const char* account, const char* password) override;
  LoginForm CurrentLoginForm() override;
  void ShowTradePanel() override { ShowPanel(); }
  void ShowLinkState(bool lost) override;
  void AfterLoginQueries(bool autoRelogin) override;

  TPanel* Panel11 = nullptr;  // login page
  TPanel* Panel13 = nullptr;  // notice page
  TPanel* PanelTrading = nullptr;
  TAutoOrderChecklist* Panel21 = nullptr;
  TXPListBox* XPListBox1 = nullptr;
  TXPComboBox* XPComboBox1 = nullptr;
  TXPEdit* XPEdit5 = nullptr;
  TXPComboBox* XPComboBoxSecurityType = nullptr;
  TXPEdit* XPEditSK1 = nullptr;
  TPanel* PanelVerify = nullptr;
  TXPRadioButton* XPRadioButtonUI[4] = {};
  TXPCheckBox* XPCheckBox1 = nullptr;
  TXPButton* XPButton5 = nullptr;
  TXPButton* XPButton6 = nullptr;
  TLabel* Label10 = nullptr;
  TXPRichEdit* XPRichEdit1 = nullptr;
  TXPButton* XPButton19 = nullptr;
  TXPButton* XPButton18 = nullptr;
  TLabel* Label1 = nullptr;        // "清空": forget the remembered accounts
  TXPButton* XPButton28 = nullptr; // "网上开户": the account-opening web page
  // What the two do is the main window's; empty: nothing.
  std::function<void()> OnClearAccounts;
  std::function<void()> OnOpenAccountWeb;
  TLabel* Label14 = nullptr;
  TLabel* Label28 = nullptr;

 private:
  void XPButton5Click();
  void XPComboBoxSecurityTypeChange();
  void PanelVerifyClick();

  TWinControl* panel_;
  HWND mainWindow_;
  TControl* splitter_;  // the strip above the docked panel; its height tells a lost link
};

// The page on the main form's docked panel, made once by the main form's creation; null until
// then. Its surface serves the result handlers from then on.
TTradeLoginPage* GetTradeLoginPage();
void InstallTradeLoginPage(TWinControl* panel, HWND mainWindow, TControl* splitter = nullptr);
void RemoveTradeLoginPage();

// The set-up (0) with the page filled again, or the account load (1).
void LoadTradePanelSettingsAndPage(int mode);

// The main window's trading entry points: the docked panel shown with its login page (the
// account box focused) while not logged in, else with its current page.
void ShowTradeLoginPage();
