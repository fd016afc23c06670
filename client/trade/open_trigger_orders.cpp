#include "client/trade/open_trigger_orders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/formula/index_image.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

void (*g_OnOpenTriggerOrdersSaved)() = nullptr;

namespace {
constexpr char kPendingMagic[6] = {'Q', 'X', 'P', 'O', '0', '3'};
constexpr uint32_t kFirstLocalNo = 10000001;

void Complain(const char* logText, const char* boxText) {
  GetTradeLogBook().TradeLog(kLogRemark, logText);
  MessageBoxA(nullptr, boxText, "错误", MB_ICONWARNING | MB_TOPMOST);
}
}  // namespace

uint32_t NextOpenTriggerOrderNo() {
  const std::string ini = InvestorFile("Consign.ini");
  if (ini.empty()) return kFirstLocalNo;
  char text[32] = {};
  GetPrivateProfileStringA("Config", "Pending", "", text, sizeof text, ini.c_str());
  uint32_t value = kFirstLocalNo;
  if (text[0]) value = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  char next[16];
  std::snprintf(next, sizeof next, "%u", value + 1);
  WritePrivateProfileStringA("Config", "Pending", next, ini.c_str());
  return value;
}

void SaveOpenTriggerOrders() {
  const std::string path = InvestorFile("Pending.dat");
  if (!path.empty()) {
    std::string bytes(kPendingMagic, sizeof kPendingMagic);
    EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    for (int i = 0; i < orders.GetCount(); ++i) {
      const CKorlanOrderField& o = orders.GetData()[i];
      if (o.status == 'p') bytes.append(reinterpret_cast<const char*>(&o), sizeof o);
    }
    // Written whole and renamed: a failure keeps the previous file and every order in it.
    if (!kformula::ReplaceFileWith(path.c_str(), bytes)) {
      kwin::Log("open-trigger orders: %s could not be written; the previous file stays", path.c_str());
      Complain("2|写文件失败，开盘触发单无法保存", "写文件失败，开盘触发单无法保存。  ");
    }
  }
  LogOpenTriggerOrders();
  if (g_OnOpenTriggerOrdersSaved) g_OnOpenTriggerOrdersSaved();
}

void LogOpenTriggerOrders() {
  TradeLogBook& book = GetTradeLogBook();
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i) {
    const CKorlanOrderField& o = orders.GetData()[i];
    if (o.status != 'p') continue;
    char text[128];
    std::snprintf(text, sizeof text, "%.32s|%.3f|%c|%c|%i", o.code, o.price, o.direction,
                  o.offsetFlag, o.volume);
    book.TradeLog(kLogOpenTriggerDump, text);
  }
  book.TradeLog(kLogOpenTriggerDump, "");
}
