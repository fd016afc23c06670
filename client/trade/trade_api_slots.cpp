#include "client/trade/trade_api_slots.h"

#include <cstring>

TradeApiSlots g_TradeApi;

std::string GetTradeInvestorId() {
  if (g_TradeApi.GetInvestor == nullptr) return "";
  char user[17] = {};
  g_TradeApi.GetInvestor(nullptr, user, nullptr);
  user[16] = 0;
  return user;
}

int GetTradeSystemShortName(char* name) {
  char buffer[9] = {};
  int result = g_TradeApi.GetShortNameOfTradeSystem ? g_TradeApi.GetShortNameOfTradeSystem(buffer) : 0;
  if (name) std::memcpy(name, buffer, sizeof buffer);
  return result;
}

int GetTradeDateNumber() {
  if (g_TradeApi.GetTradeDate == nullptr) return 0;
  char text[64] = {};
  g_TradeApi.GetTradeDate(text);
  int value = 0;
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}
