// The trading panel's handling of the trade library's results: the dispatcher that routes every
// posted result, the login and loading results that drive the account load after a login, the
// post-login step routine and the login button. The panel's windows are reached through a
// surface, so the whole chain also runs without them. GUI thread only, except the login call,
// which runs on a worker thread of its own.
#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// What the login page holds when its button is pressed.
struct LoginForm {
  int serverIndex = -1;       // -1: none chosen
  std::string account;        // read as at most 31 characters
  std::string password;       // at most 47
  std::string securityText;   // at most 15
  int securityType = 0;       // 0 verification code, 1 dynamic password
  int layout = 0;             // 0 standard, 1 keyboard, 2 quick, 3 arbitrage
  bool saveAccount = true;
  std::vector<std::string> rememberedAccounts;
  bool accountEditFocused = false;
};
// What the result handlers do to the panel's windows and the main form. The defaults are silent
// (no panel shown); the status line is kept here so that it can be read without one.
class TradePanelSurface {
 public:
  virtual ~TradePanelSurface() = default;
  // The window that receives UM_TRADE_RESULT; null: none.
  virtual HWND MainWindow() { return nullptr; }
  // Posts a result to the main window as the library would.
  virtual void PostResult(WPARAM wParam, LPARAM lParam);
  // UM_TRADE_UPDATE (0, 0) to the main window.
  virtual void PostTradeUpdate();
  // The login page's status line; colour (red in the low byte) and size in points.
  virtual void SetStatus(const char* text, uint32_t color, int points);
  virtual void LayOut() {}
  // The panel's set-up (the settings loaded again with 0), which shows the login page.
  virtual void SetUpPanel();
  virtual void SelectServer(int index) { (void)index; }
  // The 22-pixel strip of a lost link, 10 otherwise; a floating panel repaints its title band.
  virtual void ShowLinkState(bool lost) { (void)lost; }
  // The notice over the lists (empty: hidden), as SetListsNotice shows it.
  virtual void SetListNotice(const char* text, uint32_t color);
  // The notice rich edit: emptied; a text file loaded into it (false when it cannot be read);
  // a text shown; word wrap and centring with clickable links (notice mode) or left aligned.
  virtual void ClearNotice() {}
  virtual bool LoadNoticeFile(const char* path);
  virtual void SetNoticeText(const std::string& text) { (void)text; }
  virtual void SetNoticeMode(bool wrappedCentred, int points) { (void)wrappedCentred, (void)points; }
  virtual void SetNoticeButtons(const char* confirm, const char* exit) { (void)confirm, (void)exit; }
  // The customer name and the user id on the panel; the application title.
  virtual void ShowInvestor(const char* name, const char* userId) { (void)name, (void)userId; }
  virtual void SetAppTitle(const char* title) { (void)title; }
  // The login page's inputs that the controls hold.
  virtual void EnableLoginControls(bool enabled) { (void)enabled; }
  // After a refused login: the security controls shown and the password box focused by a click.
  virtual void RefocusPassword() {}
  virtual void FillLoginBoxes(const char* account, const char* password);
  // The login page's inputs as they stand; by default the last form pressed, with the boxes
  // FillLoginBoxes filled.
  virtual LoginForm CurrentLoginForm();
  // The trading command (N37): shows the panel when it is hidden.
  virtual void ShowTradePanel() {}
  // The fund settlement page, modal.
  virtual void ShowFundSettlement() {}
  // The contract boxes of the four layouts emptied.
  virtual void ClearContractBoxes() {}
  // The end of the loading: the automatic-order checklist confirmed at once or shown.
  virtual void AfterLoginQueries(bool autoRelogin);
  // The order refresh without a sender: empties the order list and queries the orders.
  virtual void RefreshOrders();
  // The trade and position refreshes of the loading chain.
  virtual void RefreshTrades();
  virtual void RefreshPositions();

  std::string statusText;
  uint32_t statusColor = 0;
};
// Positions are listed by contract (the plain position query, the start) rather than by open
// order (the detail query).
extern bool PositionsByVariety;

// The surface in use; a silent one until the panel sets its own (null restores it).
TradePanelSurface& GetTradePanelSurface();
void SetTradePanelSurface(TradePanelSurface* surface);

// A result block of the trade library, given back exactly once: when the guard ends, unless it
// was given back before or handed on with Release.
class ResultBlock {
 public:
  explicit ResultBlock(LPARAM lParam) : block_(reinterpret_cast<void*>(lParam)) {}
  ~ResultBlock() { GiveBack(); }
  ResultBlock(const ResultBlock&) = delete;
  ResultBlock& operator=(const ResultBlock&) = delete;
  bool Empty() const { return block_ == nullptr; }
  const char* Text() const { return static_cast<const char*>(block_); }
  template <typename T>
  const T* As() const { return static_cast<const T*>(block_); }
  void GiveBack();
  // The block goes to another owner, which gives it back.
  void* Release();

 private:
  void* block_;
};

// UM_TRADE_RESULT: the dispatcher. Results that arrive while a handler runs or while the login
// call or an order call is out are held and handled in their order once the current handler or
// the call has finished.
void OnTradeEvent(WPARAM wParam, LPARAM lParam);
// A box a result's handler tells the trader something with (its answer is not used): shown once
// the handler has finished, then after runs (the focus put back). The results that arrive while
// it is open are handled meanwhile, each to its end, so the lists do not wait for the trader to
// close the box. Outside a handler it is shown at once.
void TellFromHandler(const char* text, const char* caption, UINT flags, std::function<void()> after = {});
// Results held for later (for tests).
int HeldTradeResults();
// Handles the held results once nothing holds them any more.
void DrainHeldTradeResults();

// The failure convention of the login: close the trading connection without asking, set the
// panel up again, and show the text in the status line.
void EndLoginWithText(const char* text);
// The trading connection closed (the close button without a question): the session ended,
// the state of the login cleared.
void CloseTradingLogin();

// The post-login step routine (the notice page's confirm button).
void XPButton19Click();

// ---- The login -------------------------------------------------------------------------------

// The verification code the login page drew; a wrong code asks for a new one.
extern char VerifyCode[5];
// How each digit of the code is drawn: its turn in tenths of a degree and its colour (COLORREF).
struct VerifyDigitLook {
  int escapement = 0;
  uint32_t color = 0;
};
extern VerifyDigitLook VerifyLook[4];
void DrawVerifyCode();

// The login button. A login that reaches the library runs TradeInitialize on a worker thread
// and returns at once; the call's result is handled on the GUI thread (OnLoginReturned), before
// any result that the library posted meanwhile. False when the input checks refused it or the
// login could not start; the status line says why.
bool XPButton5Click(const LoginForm& form);
// True while a login call is out.
bool LoginCallPending();
// The login call's result on the GUI thread.
void OnLoginReturned(int32_t result);
// The status text of a TradeInitialize result.
const char* LoginResultText(int32_t result);

// The window that receives the login call's result from the worker; made by the panel's set-up
// of windows, destroyed at exit.
void CreateLoginReturnWindow();
void DestroyLoginReturnWindow();
