#include "client/tradepanel/panel_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/foundation/util_data.h"
#include "client/market/market_types.h"
#include "client/trade/trade_api_slots.h"

template <size_t N>
void SecretText<N>::Set(const char* text) {
  Wipe();
  if (text == nullptr) return;
  size_t n = strnlen(text, N - 1);
  std::memcpy(text_, text, n);
}

template <size_t N>
void SecretText<N>::Wipe() {
  explicit_bzero(text_, sizeof text_);
}

template <size_t N>
bool SecretText<N>::Matches(const char* text) const {
  if (text == nullptr) text = "";
  size_t n = strnlen(text, N);
  if (n >= N) return false;  // longer than any stored text
  unsigned char diff = 0;
  for (size_t i = 0; i < N; ++i) diff |= static_cast<unsigned char>(text_[i] ^ (i < n ? text[i] : 0));
  return diff == 0;
}

template class SecretText<48>;
template class SecretText<64>;  // the bank and funds pages' passwords

TradePanelState& GetTradePanelState() {
  static TradePanelState state;
  return state;
}

SecretText<48> UnlockPassword;

void ReleaseLoginSecrets() {
  GetTradePanelState().login.password.Wipe();
  UnlockPassword.Wipe();
}

int OrderEntryMode = kEntryStandard;
bool KeyboardEntryActive = false;

void SetOrderEntryMode(int mode) {
  OrderEntryMode = mode;
  KeyboardEntryActive = mode == kEntryKeyboard;
}

char TradeSystemShortName[9] = {};
bool ForlinkMode = false;
bool RadizMode = false;
bool HasYesterdayOffset = false;
uint8_t TradeSystemFlag = 0;

int OrderEntryModeOfSimpleUI(int value) {
  switch (value) {
    case 0: return kEntryKeyboard;
    case 2: return kEntryQuick;
    default: return kEntryStandard;  // 3 too: the arbitrage layout is only chosen at login
  }
}

int LoginFlagsOf(const char* block) {
  int low = static_cast<unsigned char>(block[0]) - '0';
  int high = static_cast<unsigned char>(block[1]) - '0';
  return (low & 0xFFFF) | (high << 16);
}

// ---- Display texts ---------------------------------------------------------------------------

void OrderStatusText(const CKorlanOrderField& order, char* out, size_t size) {
  if (size == 0) return;
  std::snprintf(out, size, "%s", OrderStatusText(order));
}

const char* HedgeFlagName(char hedge) {
  if (hedge == '2') return RadizMode ? "仓单" : "套利";
  if (hedge == '3') return "保值";
  return RadizMode ? "定金" : "投机";
}

const char* HedgeFlagShortName(char hedge) {
  if (hedge == '2') return RadizMode ? "仓单" : "  套";
  if (hedge == '3') return "  保";
  return RadizMode ? "定金" : "投";
}

const char* OffsetFlagName(char offset) {
  switch (offset) {
    case '1':
      if (HasYesterdayOffset) return ForlinkMode ? "平昨" : "转昨";
      return RadizMode ? "平仓" : "转让";
    case '3': return ForlinkMode || RadizMode ? "平今" : "转今";
    case '4': return ForlinkMode ? "平昨" : "转昨";
    case '6': return "转今优先";
    default: return ForlinkMode || RadizMode ? "开仓" : "订立";
  }
}

const char* StripSpaces(const char* text) {
  static char buffer[256];
  size_t k = 0;
  for (const char* p = text; *p && k < sizeof buffer - 1; ++p)
    if (*p != ' ') buffer[k++] = *p;
  buffer[k] = 0;
  return buffer;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int ReadNumber(const char*& p) {
  int v = 0;
  while (IsDigit(*p)) {
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  return v;
}

}  // namespace

int TimeTextToMinutes(const char* text) {
  const char* p = text;
  while (*p && !IsDigit(*p)) ++p;
  int first = ReadNumber(p);
  if (*p) ++p;  // the separator
  int second = ReadNumber(p);
  return first * 60 + second;
}

void ShiftFirstDigit(char* text, int n) {
  for (char* p = text; *p; ++p) {
    if (IsDigit(*p)) {
      *p = static_cast<char>(*p + n);
      return;
    }
  }
}

bool QuotePrice(const STKINFO* stk, int32_t raw, double* price) {
  if (stk == nullptr || raw == 0 || stk->priceDivisor == 0) return false;
  *price = static_cast<double>(raw) / stk->priceDivisor;
  return true;
}

bool PerLotPrice(double amount, int32_t volume, double multiple, double* price) {
  if (volume == 0 || multiple == 0) return false;
  *price = amount / volume / multiple;
  return true;
}

void QuotePriceText(const STKINFO* stk, int32_t raw, char* out, size_t size) {
  if (size == 0) return;
  double price;
  if (!QuotePrice(stk, raw, &price)) {
    out[0] = 0;
    return;
  }
  int decimals = stk->reserved1 > 9 ? 9 : stk->reserved1;
  std::snprintf(out, size, "%.*f", decimals, price);
}

// ---- Sort orders -----------------------------------------------------------------------------

int CompareTradeTime(const Trade_Lite& a, const Trade_Lite& b) {
  char ta[sizeof a.tradeTime + 1] = {}, tb[sizeof b.tradeTime + 1] = {};
  std::memcpy(ta, a.tradeTime, sizeof a.tradeTime);
  std::memcpy(tb, b.tradeTime, sizeof b.tradeTime);
  if (ResortTrade) {
    // Evening times move below "0" so the night session comes first in the trading day.
    if (TimeTextToMinutes(ta) >= BeginMinute) ShiftFirstDigit(ta, -3);
    if (TimeTextToMinutes(tb) >= BeginMinute) ShiftFirstDigit(tb, -3);
  }
  int c = std::strcmp(ta, tb);
  if (c != 0) return c;
  char na[sizeof a.tradeNo + 1] = {}, nb[sizeof b.tradeNo + 1] = {};
  std::memcpy(na, a.tradeNo, sizeof a.tradeNo);
  std::memcpy(nb, b.tradeNo, sizeof b.tradeNo);
  if (RadizMode) return std::strcmp(na, nb);
  long long x = std::strtoll(na, nullptr, 10), y = std::strtoll(nb, nullptr, 10);
  return x < y ? -1 : x > y ? 1 : 0;
}

int CompareTransferTime(const char* a, const char* b) { return strcasecmp(a, b); }

int ComparePosition(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
  int c = strncasecmp(a.code, b.code, sizeof a.code);
  if (c != 0) return c;
  if (a.direction != b.direction) return static_cast<unsigned char>(a.direction) - static_cast<unsigned char>(b.direction);
  return static_cast<int>(a.positionDate) - static_cast<int>(b.positionDate);
}
