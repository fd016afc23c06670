// The trading panel's login page, its notice page, the checklist page and the heading of the
// logged-in pages, inside the main form's docked panel; and the panel's surface over them.
// GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
class TXPTreeView;
class TControl;
class TWinControl;

class TBitmap;
class TImage;

// The soft keyboard's key table: the digit on each of the ten keys XPButton7 to XPButton16.
// Digits 0 to 9 in turn go to the r-th key still free, r = draw() mod (10 - digit).
std::array<int, 10> SoftKeyTable(const std::function<unsigned()>& draw);
// The password after a soft key: a key captioned with a digit appends it below 63 characters,
// any other key (the back-space key) removes the last character.
std::string SoftKeyPress(const std::string& password, const char* caption);

// The panel that shows the drawn verification code.
class TVerifyPanel : public TPanel {
 public:
  explicit TVerifyPanel(TComponent* owner);
  ~TVerifyPanel() override;
  // Draws VerifyCode in VerifyLook into the bitmap and repaints.
  void DrawCode();
  TBitmap* VerifyBitmap() { return bitmap_.get(); }
  // Copies the drawn code into the panel.
  void PanelVerifyDraw();

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

class TTradeLoginPage : public TradePanelSurface {
 public:
  // Builds the pages on the docked panel; mainWindow receives the trade results.
  TTradeLoginPage(TWinControl* panel, HWND mainWindow, TControl* splitter = nullptr);
  ~TTradeLoginPage() override;

  // The set-up's values put into the page: servers, remembered accounts, security type, layout.
  void FillFromSetup(const struct PanelSetupResult& setup);
  // Shows the docked panel with the page of the current page id.
  void ShowPanel();
  // The panel the pages are on and the strip above it.
  TWinControl* Panel() const { return panel_; }
  TControl* Splitter() const { return splitter_; }

  // TradePanelSurface
  HWND MainWindow() override { return mainWindow_; }
  void SetStatus(const char* text, uint32_t color, int points) override;
  void LayOut() override;
  void SetUpPanel() override;
  void SelectServer(int index) override;
  void ClearNotice() override;
  void SetNoticeText(const std::string& text) override;
  void SetNoticeMode(bool wrappedCentred, int points) override;
  void SetNoticeButtons(const char* confirm, const char* exit) override;
  void ShowInvestor(const char* name, const char* userId) override;
  void SetAppTitle(const char* title) override;
  void EnableLoginControls(bool enabled) override;
  void RefocusPassword() override;
  // A locked page's way back: the password box emptied and open, the unlock button with it, the
  // security-key controls away.
  void ShowUnlockControls();
  void FillLoginBoxes(const char* account, const char* password) override;
  LoginForm CurrentLoginForm() override;
  void ShowTradePanel() override { ShowPanel(); }
  void ShowFundSettlement() override;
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
  TLabel* LabelSK1 = nullptr;
  TVerifyPanel* PanelVerify = nullptr;
  TLabel* LabelSeats = nullptr;
  TXPComboBox* XPComboBoxSeats = nullptr;
  TImage* ImageSoftKey = nullptr;
  TPanel* PanelSoftKey = nullptr;
  TXPButton* SoftKeys[11] = {};  // XPButton7 .. XPButton16, then XPButton17 "←退格"
  TLabel* Label27 = nullptr;       // "免责条款"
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
  std::function<void()> OnDisclaimer;
  // The main window's trading tool button, which hides the docked panel.
  std::function<void()> OnHidePanel;

  // The soft keyboard's captions from a key table; shows it; a key pressed.
  void SetSoftKeys(const std::array<int, 10>& digits);
  void ImageSoftKeyClick();
  void XPButton7Click(TXPButton* key);
  // The focus left the password box or a soft key and is now on `focused`: the soft keyboard
  // stays only while the focus is on one of them.
  void FocusLeft(HWND focused);
  // Centres the page's controls as one block, each at its designed offset within it.
  void Panel11Resize();
  TLabel* Label14 = nullptr;
  TLabel* Label28 = nullptr;
  TXPTreeView* XPTreeView1 = nullptr;  // the function tree beside the logged-in pages

 private:
  void XPButton5Click();
  void XPComboBoxSecurityTypeChange();
  void PanelVerifyClick();

  void PostFocusLeft();
  void XPComboBoxSeatsChange();

  std::vector<std::string> userTreeItems_;  // the user's tree nodes, read by the first set-up
  std::vector<std::pair<TControl*, int>> designedLeft_;  // the controls' lefts as designed
  TWinControl* panel_;
  HWND mainWindow_;
  TControl* splitter_;  // the strip above the docked panel; its height tells a lost link
};

// The page on the main form's docked panel, made once by the main form's creation; null until
// then. Its surface serves the result handlers from then on.
TTradeLoginPage* GetTradeLoginPage();
void InstallTradeLoginPage(TWinControl* panel, HWND mainWindow, TControl* splitter = nullptr);
void RemoveTradeLoginPage();
// Trading locked and the panel on the login page; the page, null before it is made.
TTradeLoginPage* LockTrading();

// The set-up (0) with the page filled again, or the account load (1).
void LoadTradePanelSettingsAndPage(int mode);

// The main window's trading entry points: the docked panel shown with its login page (the
// account box focused) while not logged in, else with its current page.
void ShowTradeLoginPage();

// The panel's close command: while logged in (and not in an unattended login) it asks first;
// it ends the trading session and returns to the login page. From the close or an exit button
// the panel is also hidden and set up again.
void OnTradeCloseClick(bool byButton);
