// The trading panel's state: its page, login flags, the account of the login, the order-entry
// mode, the markers the result handlers keep, the trade system's identity, and the small shared
// routines that turn order, trade and position codes into display texts and sort keys.
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/trade/fill_handling.h"   // CheckCloseToday
#include "client/trade/order_tasks.h"     // IsOrderCancellable
#include "client/trade/stop_monitor.h"    // TrimPriceZeros
#include "client/trade/trade_records.h"

struct STKINFO;

// The page the panel shows.
enum PanelTagPage : int {
  kPageLogin = 0,
  kPageStatement = 1,
  kPageLoginNotice = 2,
  kPageLoadOrders = 3,
  kPageLoadTrades = 4,
  kPageLoadPositions = 5,
  kPageAskSystemNotice = 7,
  kPageSystemNotice = 8,
  kPageChecklist = 9,
  kPageTrading = 12,
  kPageQuery = 16,
  kPageBank = 17,
  kPageAbout = 19,
  kPageTaskAbort = 20,
  kPageConditionOrders = 22,
  kPageBrokerTerms = 23,
};
inline bool IsLoggedInPage(int page) { return page >= kPageTrading; }
// The pages that show the account's lists: the trading pages and the checklist that follows the
// loading (or a reload after the link came back).
inline bool ShowsAccountLists(int page) { return IsLoggedInPage(page) || page == kPageChecklist; }

// Order-entry layouts.
enum : int { kEntryStandard = 0, kEntryKeyboard = 1, kEntryQuick = 2, kEntryArbitrage = 3 };

// A password held only while it is needed: a fixed buffer that is wiped when released, on
// reassignment and on destruction. It has no copy and no stream or log form.
template <size_t N>
class SecretText {
 public:
  SecretText() = default;
  ~SecretText() { Wipe(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  // A moved secret leaves no copy behind.
  SecretText& operator=(SecretText&& other) noexcept {
    Set(other.c_str());
    other.Wipe();
    return *this;
  }

  // Keeps at most N - 1 characters of text (null: empty).
  void Set(const char* text);
  void Wipe();
  bool Empty() const { return text_[0] == 0; }
  const char* c_str() const { return text_; }
  // Equal texts; the time taken does not depend on where they differ.
  bool Matches(const char* text) const;

 private:
  char text_[N] = {};
};

// The account of the last login, kept from a successful login call until the next one or the
// end of the trading login.
struct LoginAccountState {
  int serverIndex = -1;
  char account[32] = {};      // at most 31 characters
  SecretText<48> password;    // the trading password, for the web-trading launcher
};

// Plain integers the handlers keep per login.
struct PanelMarkers {
  int connectionState = 0;   // last link state of the trade library; negative: link lost
  int refreshChain = 0;      // 1 while a manual refresh reloads orders, trades, positions
  // Set when the link came back: the automatic orders wait for the reloaded lists and the
  // checklist before they are armed again.
  bool rearmAfterReload = false;
  int ordersIncomplete = 0;  // 1 when a record could not be stored since the list was cleared
  int tradesIncomplete = 0;
  int positionsIncomplete = 0;
  int withdrawalFloor = 0;   // yuan; 0 none
  int loginFlags = 0;        // first login digit in the low 16 bits, second in the high 16
};

struct TradePanelState {
  bool tradingLocked = false;
  bool tradingReady = false;
  bool autoRelogin = false;
  // From a login call the library took until the trading login ends: the library's link and
  // session events belong to this session, whatever page the panel shows.
  bool sessionOpen = false;
  // The checklist stood unconfirmed, or was confirmed over a dead link, when the session ended:
  // the relogin shows it again rather than arming the automatic orders by itself.
  bool checklistOwed = false;
  int page = kPageLogin;
  int consoleReturnPage = 0;  // the page the order-task console goes back to: 15, else 12
  LoginAccountState login;
  PanelMarkers markers;
  // Set-up values.
  int seatIndex = -1;
  int queryIntervalMs = 10000;
  int settingsOnce = 1;  // 2 once the user's tree nodes and query tabs were added
  // The entries of the standard layout's offset box, in the trade system's wording.
  std::vector<std::string> offsetEntries;
  int offsetSelection = -1;
  // Account-load values.
  int entryCollapsed = 0;        // non-zero: the order entry is collapsed
  int pPercent = 500000;         // list-area split ratios, millionths
  int pPercentWidth = 500000;
  int ordersFilter = 10;         // tens digit page 12, units pages 13 and 14; 1 only cancellable
  int stdPriceKind = 0;          // price words of the standard and keyboard layouts
  int kbdPriceKind = 0;
};
TradePanelState& GetTradePanelState();
// A trading page always stands on a session; before it, the login call opened one.
inline bool InSession(const TradePanelState& st) { return st.sessionOpen || IsLoggedInPage(st.page); }

// The password typed at the last login attempt that passed the input checks; compared on unlock.
extern SecretText<48> UnlockPassword;
// Wipes the login password and the unlock password: the trading login is over.
void ReleaseLoginSecrets();

extern int OrderEntryMode;
extern bool KeyboardEntryActive;  // exactly when the mode is the keyboard layout
void SetOrderEntryMode(int mode);

// Trade system identity; the two modes are set by the set-up and never cleared.
extern char TradeSystemShortName[9];
extern bool ForlinkMode;
extern bool RadizMode;
extern bool HasYesterdayOffset;  // the offset list holds a close-yesterday word
extern uint8_t TradeSystemFlag;

// The order-entry mode the set-up takes from [Script] SimpleUI of the trade system's
// Consign.ini, which the login writes (WriteOrderEntryMode): arbitrage and unknown values give
// the standard layout.
int OrderEntryModeOfSimpleUI(int value);

// LoginFlags of a login result block's two digit characters.
int LoginFlagsOf(const char* block);

// ---- Display texts ---------------------------------------------------------------------------

// The order's status text into out (size bytes, cut and zero-terminated).
void OrderStatusText(const CKorlanOrderField& order, char* out, size_t size);
// IsOrderCancellable: the automatic orders' own, shared by the panel.
// CheckCloseToday: the fill handling's own, shared by the panel.

const char* HedgeFlagName(char hedge);
const char* HedgeFlagShortName(char hedge);
const char* OffsetFlagName(char offset);

// TrimPriceZeros shortens the "%.3f" price texts of the lists (12.000 -> 12, 12.500 -> 12.5,
// -0.000 -> 0); the stop summaries' routine, shared by the panel.
// A copy of text without blanks, in one static buffer that the next call overwrites.
const char* StripSpaces(const char* text);
// 21:05:00 -> 1265.
int TimeTextToMinutes(const char* text);
// Adds n to the first digit of text, in place.
void ShiftFirstDigit(char* text, int n);

// A quote price: the raw integer over the instrument's divisor. False ("no price") for a raw 0,
// a divisor 0 or no instrument.
bool QuotePrice(const STKINFO* stk, int32_t raw, double* price);
// The per-lot price of an amount of price x volume x volume multiple. False ("no price") for a
// volume or a multiple of 0.
bool PerLotPrice(double amount, int32_t volume, double multiple, double* price);
// The quote price printed with the instrument's decimals; "" when there is no price.
void QuotePriceText(const STKINFO* stk, int32_t raw, char* out, size_t size);

// ---- Sort orders (negative, zero, positive) ---------------------------------------------------

// Trade list: time (night session first while the resort is on), then trade number.
int CompareTradeTime(const Trade_Lite& a, const Trade_Lite& b);
// Bank transfer records by their application time texts, ignoring case.
int CompareTransferTime(const char* a, const char* b);
// Position list: code ignoring case, direction, then history part before today's part.
int ComparePosition(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b);
