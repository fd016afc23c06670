#include "client/trade/open_trigger_orders.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "client/formula/index_image.h"
#include "client/market/file_replace.h"
#include "client/market/market_data.h"
#include "client/trade/order_calls.h"
#include "client/trade/state_files.h"
#include "client/trade/stored_order_checks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

void (*g_OnOpenTriggerOrdersSaved)() = nullptr;
void (*g_RefillOrderListView)() = nullptr;

namespace {
constexpr char kPendingMagic[6] = {'Q', 'X', 'P', 'O', '0', '3'};
constexpr uint32_t kFirstLocalNo = 10000001;

constexpr size_t kRecord = sizeof(CKorlanOrderField);
// submitStatus of a local order while it is sent; one found so in the file was being sent when
// the program ended: it may stand at the server, so it is shown and never sent again by itself.
constexpr char kSending = 's';
constexpr char kInterruptedText[] = "发送中断，请核对委托";
// Local orders already reported as interrupted (by number): the file is read after every query.
std::set<std::string> g_interruptedTold;

// Saves follow every change: the user hears of a failing disk once, until a save works again.
bool g_saveFailureShown = false;

void Complain(const char* logText, const char* boxText) {
  GetTradeLogBook().TradeLog(kLogRemark, logText);
  MessageBoxA(nullptr, boxText, "错误", MB_ICONWARNING | MB_TOPMOST);
}

std::string Text(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// The file's bytes: every open-trigger order of the list but the one at skip.
std::string PendingBytes(int skip) {
  std::string bytes(kPendingMagic, sizeof kPendingMagic);
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i) {
    const CKorlanOrderField& o = orders.GetData()[i];
    if (o.status == 'p' && i != skip) bytes.append(reinterpret_cast<const char*>(&o), sizeof o);
  }
  return bytes;
}

// What a local order cannot do without.
bool RecordIsWhole(const CKorlanOrderField& o) {
  const size_t code = strnlen(o.code, sizeof o.code);
  const size_t no = strnlen(o.orderNo, sizeof o.orderNo);
  return o.status == 'p' && code > 0 && code < sizeof o.code && no > 0 && no < sizeof o.orderNo &&
         (o.direction == '0' || o.direction == '1') && o.offsetFlag >= '0' && o.offsetFlag <= '7' &&
         (o.priceType == '1' || o.priceType == '2') && std::isfinite(o.price) && o.volume > 0 &&
         o.volume <= kMaxStoredOrderVolume;
}

// Why a local order may not be sent on the contracts known now; null when it may. Without a
// contract list nothing can be checked: the order is neither sent nor taken as damaged.
const char* TradeFault(const CKorlanOrderField& o) {
  if (GetContractTable().GetCount() == 0) return "no contract list";
  char code[sizeof o.code + 1] = {};
  std::memcpy(code, o.code, sizeof o.code);
  const CContractInfo* row = FindContractInfo(code);
  if (!row) return "contract unknown";
  if (!CodeEqualsNoCase(row->exchange, sizeof row->exchange, o.exchange, sizeof o.exchange))
    return "contract not in the named exchange";
  return StoredOrderFault(*row, o.volume, o.priceType == '2' ? &o.price : nullptr);
}

bool SaysMarketClosed(const char* text) {
  return std::strstr(text, "未处于开盘状态") || std::strstr(text, "不是交易时间") || std::strstr(text, "交易状态是");
}

void RemoveOpenTriggerOrders() {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount();) {
    if (orders.GetData()[i].status == 'p') orders.RemoveAt(i, 1);
    else ++i;
  }
}

void RefillOrderListView() {
  if (g_RefillOrderListView) g_RefillOrderListView();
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
    const std::string bytes = PendingBytes(-1);
    // Written whole and renamed: a failure keeps the previous file and every order in it.
    if (kformula::ReplaceFileWith(path.c_str(), bytes)) {
      g_saveFailureShown = false;
    } else {
      kwin::Log("open-trigger orders: %s could not be written; the previous file stays", path.c_str());
      GetTradeLogBook().TradeLog(kLogRemark, "2|写文件失败，开盘触发单无法保存");
      if (!g_saveFailureShown) MessageBoxA(nullptr, "写文件失败，开盘触发单无法保存。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
      g_saveFailureShown = true;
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

bool HasOpenTriggerOrders() {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i)
    if (orders.GetData()[i].status == 'p') return true;
  return false;
}

void SortOrderList() {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  CKorlanOrderField* first = orders.GetData();
  if (!first || orders.GetCount() < 2) return;
  char name[9] = {};
  GetTradeSystemShortName(name);
  if (std::strcmp(name, "RADIZ") == 0) {
    std::stable_sort(first, first + orders.GetCount(), [](const CKorlanOrderField& a, const CKorlanOrderField& b) {
      return std::strncmp(a.orderNo, b.orderNo, sizeof a.orderNo) < 0;
    });
  } else {
    std::stable_sort(first, first + orders.GetCount(), [](const CKorlanOrderField& a, const CKorlanOrderField& b) {
      return std::strtoull(a.orderNo, nullptr, 10) < std::strtoull(b.orderNo, nullptr, 10);
    });
  }
}

void LoadOpenTriggerOrders() {
  RemoveOpenTriggerOrders();
  const std::string path = InvestorFile("Pending.dat");
  if (!path.empty()) RemoveScratchLeftovers(path);
  std::string bytes;
  if (path.empty() || !kformula::ReadWholeFile(path.c_str(), &bytes)) {
    // Saves rewrite the file: one that exists but cannot be read must not be overwritten.
    if (!path.empty() && StateFileExists(path) && !SetStateFileAside(path, "could not be read").empty())
      SaveOpenTriggerOrders();
    SortOrderList();
    return;
  }
  if (bytes.size() < sizeof kPendingMagic || std::memcmp(bytes.data(), kPendingMagic, sizeof kPendingMagic) != 0) {
    SortOrderList();
    if (!SetStateFileAside(path, "has no open-trigger magic").empty()) SaveOpenTriggerOrders();
    return;
  }
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  bool damaged = false;
  std::string interrupted;
  size_t at = sizeof kPendingMagic;
  for (; at + kRecord <= bytes.size(); at += kRecord) {
    CKorlanOrderField o;
    std::memcpy(&o, bytes.data() + at, kRecord);
    const char* fault = RecordIsWhole(o) ? TradeFault(o) : "record damaged";
    if (fault && std::strcmp(fault, "no contract list") != 0) {
      kwin::Log("open-trigger order %.32s in %s not loaded: %s", o.orderNo, path.c_str(), fault);
      damaged = true;
      continue;
    }
    if (o.submitStatus == kSending) {
      std::snprintf(o.statusText, sizeof o.statusText, "%s", kInterruptedText);
      const std::string no = Text(o.orderNo, sizeof o.orderNo);
      if (g_interruptedTold.insert(no).second)
        interrupted += (interrupted.empty() ? "" : "、") + Text(o.code, sizeof o.code) + "(" + no + ")";
    }
    if (orders.Add(o) < 0) {
      Complain("2|内存不足，部分开盘触发单未能读入", "内存不足，部分开盘触发单未能读入。  ");
      // The orders not read stay in the file set aside below.
      damaged = true;
      break;
    }
  }
  if (at != bytes.size()) damaged = true;
  SortOrderList();
  if (damaged && !SetStateFileAside(path, "holds damaged records").empty()) SaveOpenTriggerOrders();
  if (!interrupted.empty()) {
    kwin::Log("open-trigger orders %s were being sent when the last run ended: kept, not sent again", interrupted.c_str());
    GetTradeLogBook().TradeLog(kLogRemark, ("2|开盘触发单发送中断，委托状态未知：" + interrupted).c_str());
    const std::string text = "以下开盘触发单在发出时程序中断，委托状态未知：" + interrupted +
                             "。\n它们不会再自动发出。请在委托列表中核对，切勿重复下单；确认未成交后可撤销并重新下单。  ";
    MessageBoxA(nullptr, text.c_str(), "警告", MB_ICONWARNING | MB_TOPMOST);
  }
}

void RemoveCancelledOpenTriggerOrders() {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  bool removed = false;
  for (int i = 0; i < orders.GetCount();) {
    const CKorlanOrderField& o = orders.GetData()[i];
    if (o.status != 'p' || o.submitStatus != '1') {
      ++i;
      continue;
    }
    char text[160];
    std::snprintf(text, sizeof text, "2||%s|%s|%.3f|%c|%c|%c|%i", Text(o.orderNo, sizeof o.orderNo).c_str(),
                  Text(o.code, sizeof o.code).c_str(), o.price, o.direction, o.offsetFlag, o.hedgeFlag, o.volume);
    GetTradeLogBook().TradeLog(kLogOpenTriggerOrders, text);
    orders.RemoveAt(i, 1);
    removed = true;
  }
  if (!removed) return;
  RefillOrderListView();
  SaveOpenTriggerOrders();
}

namespace {

// One sending of the waiting orders: they go out one after another, each once its predecessor's
// call has returned; the ones tried are not tried again in the same sending.
struct OpenTriggerSending {
  bool any = true;  // every exchange (after the checklist), else only `exchange`
  std::string exchange;
  std::set<std::string> tried;
  bool removed = false, failed = false, unknown = false, marked = false;
};

int FindWaitingOrder(const std::string& orderNo) {
  const EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i)
    if (orders.GetData()[i].status == 'p' && Text(orders.GetData()[i].orderNo, sizeof orders.GetData()[i].orderNo) == orderNo)
      return i;
  return -1;
}

void FinishOpenTriggerSending(const OpenTriggerSending& b) {
  const std::string path = InvestorFile("Pending.dat");
  if (b.removed) {
    RefillOrderListView();
    SaveOpenTriggerOrders();
  } else if (b.marked && !path.empty()) {
    // Every order stayed: the file holds them as waiting again.
    kformula::ReplaceFileWith(path.c_str(), PendingBytes(-1));
  }
  if (b.failed)
    MessageBoxA(nullptr, "开盘触发执行完毕但有错误发生，请至“事件日志”中查看原因。  ", "错误",
                MB_ICONWARNING | MB_TOPMOST);
  if (b.unknown)
    MessageBoxA(nullptr, "开盘触发单已发出，但委托状态未知，请在委托列表中查看，切勿重复下单。  ", "错误",
                MB_ICONWARNING | MB_TOPMOST);
}

void SendNextOpenTriggerOrder(std::shared_ptr<OpenTriggerSending> b);

void OpenTriggerOrderReturned(std::shared_ptr<OpenTriggerSending> b, const std::string& orderNo, char before,
                              const OrderCallResult& r) {
  TradeLogBook& book = GetTradeLogBook();
  const int32_t result = r.rc;
  char error[256] = {};
  std::snprintf(error, sizeof error, "%s", r.text.c_str());
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  const int i = FindWaitingOrder(orderNo);
  if (result == 0) {
    book.TradeLogs(kLogOrderResult, "0|", r.orderNo.c_str());
    if (i >= 0) orders.RemoveAt(i, 1);
    b->removed = true;
  } else {
    if (char* cut = std::strstr(error, "Server message:")) *cut = 0;
    book.TradeLogs(kLogOrderResult, "1||", error);
    if (result == orvo::kOrderStateUnknown || result == orvo::kOrderUnmatched) {
      // Its fate is the server's: never sent again; the poller reports it if it stands.
      if (i >= 0) orders.RemoveAt(i, 1);
      b->removed = b->unknown = true;
    } else if (result == orvo::kOrderNotSent || SaysMarketClosed(error)) {
      // Never reached the server, or the seat is still closed: it waits for the next opening.
      if (i >= 0) orders.GetData()[i].submitStatus = before;
      book.TradeLog(kLogRemark, result == orvo::kOrderNotSent ? "0|开盘触发单未能发出，保留至下次开盘"
                                                              : "0|开盘触发单下单出错，席位仍未开盘");
    } else {
      if (i >= 0) orders.RemoveAt(i, 1);
      b->removed = b->failed = true;
    }
  }
  SendNextOpenTriggerOrder(std::move(b));
}

void SendNextOpenTriggerOrder(std::shared_ptr<OpenTriggerSending> b) {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  // A link lost meanwhile disarms the rest of the sending too.
  for (int i = 0; autoOrdersArmed && i < orders.GetCount(); ++i) {
    const CKorlanOrderField o = orders.GetData()[i];
    const std::string localNo = Text(o.orderNo, sizeof o.orderNo);
    if (o.status != 'p' || o.submitStatus == kSending || b->tried.count(localNo) ||
        (!b->any && !CodeEqualsNoCase(o.exchange, sizeof o.exchange, b->exchange.c_str(),
                                      static_cast<int>(b->exchange.size()) + 1)))
      continue;
    b->tried.insert(localNo);
    if (const char* fault = TradeFault(o)) {
      kwin::Log("open-trigger order %.32s not sent: %s", o.orderNo, fault);
      continue;
    }
    TradeLogBook& book = GetTradeLogBook();
    const std::string code = Text(o.code, sizeof o.code);
    const std::string market = Text(o.exchange, sizeof o.exchange);
    char text[256];
    std::snprintf(text, sizeof text, "7|%s|%s|%s|%.3f|%c|%c|%c|%i", b->any ? "登录后" : "自动", localNo.c_str(),
                  code.c_str(), o.price, o.direction, o.offsetFlag, o.hedgeFlag, o.volume);
    book.TradeLog(kLogOpenTriggerOrders, text);
    std::snprintf(text, sizeof text, "%s|%c|%c|%c|%.3f|%i|自动", code.c_str(), o.direction, o.offsetFlag,
                  o.hedgeFlag, o.price, o.volume);
    book.TradeLog(kLogOrderSent, text);
    // Marked as sending in the file before it goes out: after a crash it is shown to the user,
    // neither sent again at the next opening nor silently gone.
    const char before = o.submitStatus;
    orders.GetData()[i].submitStatus = kSending;
    const std::string path = InvestorFile("Pending.dat");
    if (!path.empty()) kformula::ReplaceFileWith(path.c_str(), PendingBytes(-1));
    b->marked = true;
    OrderCallArgs call;
    call.code = code;
    call.market = market;
    call.price = o.price;
    call.volume = o.volume;
    call.direction = o.direction;
    call.offset = o.offsetFlag;
    call.hedge = o.hedgeFlag;
    call.priceType = o.priceType;
    SendOrderCall(call, [b, localNo, before](const OrderCallResult& r) {
      OpenTriggerOrderReturned(b, localNo, before, r);
    });
    return;
  }
  FinishOpenTriggerSending(*b);
}

}  // namespace

void SendOpenTriggerOrders(const char* exchange) {
  if (!autoOrdersArmed || !g_TradeApi.OrderInsert) return;
  auto b = std::make_shared<OpenTriggerSending>();
  b->any = exchange == nullptr;
  if (exchange) b->exchange = exchange;
  SendNextOpenTriggerOrder(std::move(b));
}
