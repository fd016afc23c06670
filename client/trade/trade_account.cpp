#include "client/trade/trade_account.h"

#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/trade/trade_api_slots.h"
#include "platform/win32/log.h"

bool IsSafeAccountText(const char* text) {
  return text != nullptr && text[0] != '.' && IsSafePathComponent(text, 255);
}

std::string InvestorFolder() {
  std::string id = GetTradeInvestorId();
  if (id.empty()) return "";
  if (!IsSafeAccountText(id.c_str())) {
    kwin::Log("trade: investor id \"%s\" cannot name a folder; its files are not used", id.c_str());
    return "";
  }
  return std::string(UserPath) + id + "\\";
}

std::string InvestorFile(const char* name) {
  std::string folder = InvestorFolder();
  return folder.empty() ? folder : folder + name;
}
