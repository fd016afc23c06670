/*
 * Fills the shared slot table g_TradeApi from a library chosen at run time. LoadTraderDll takes
 * the kernel library first and the seat's library second, then resolves the exports one by one
 * through Bind. A missing required entry or a differing version number empties the table again
 * through ClearSlots. Callers go through the slots, so they depend on a load that returned 1, and
 * IsTraderDllBound answers by looking at one slot.
 */
#include "client/trade/trade_binding.h"

#include <string>

#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trader_seats.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"

namespace {

// An already loaded module is used as it is, without taking another reference, so repeated calls
// do not pile up load counts.
HMODULE TakeModule(const std::string& name) {
  // Only bare names: the program folder is the one place libraries come from.
  if (!IsSafeAccountText(name.c_str())) {
    kwin::Log("trade: library name \"%s\" is not a bare file name; not loaded", name.c_str());
    return nullptr;
  }
  HMODULE m = GetModuleHandleA(name.c_str());
  return m ? m : LoadLibraryA(name.c_str());
}

// The slot's own type supplies the signature for the cast, so nothing checks that the export
// really has it. The slot is written even when the lookup fails, which wipes a pointer left from
// an earlier library.
template <class F>
bool Bind(HMODULE m, F& slot, const char* name, const char* fallback = nullptr) {
  FARPROC p = GetProcAddress(m, name);
  if (!p && fallback) p = GetProcAddress(m, fallback);
  slot = reinterpret_cast<F>(p);
  return p != nullptr;
}

// Nothing here frees the module, so the one pointer carried over still leads into loaded code.
void ClearSlots() {
  auto keep = g_TradeApi.CheckUserSendHttpReq;
  g_TradeApi = TradeApiSlots();
  g_TradeApi.CheckUserSendHttpReq = keep;
}

}  // namespace

// The early returns, for a refused or unloadable library, leave g_TradeApi as it was and show no
// box.
int LoadTraderDll(int seatIndex) {
  if (!TakeModule("Valkcore.dll")) return 0;
  HMODULE m = TakeModule(TraderSeatMgr::GetInstance()->GetLibraryName(seatIndex));
  if (!m) return 0;
  TradeApiSlots& s = g_TradeApi;
  Bind(m, s.CheckUserSendHttpReq, "CheckUserSendHttpReq");
  // The results are gathered with &= and not &&, so a miss does not skip the later lookups and
  // every slot ends up either null or from this module.
  bool all = true;
  all &= Bind(m, s.GetTraderDllVersion, "GetTraderDllVersion");
  all &= Bind(m, s.GetNameOfTradeSystem, "GetNameOfTradeSystem");
  all &= Bind(m, s.GetShortNameOfTradeSystem, "GetShortNameOfTradeSystem");
  all &= Bind(m, s.GetServerCount, "GetServerCount");
  all &= Bind(m, s.GetServerName, "GetServerName", "GetTradeServerName");
  all &= Bind(m, s.TradeInitialize, "TradeInitialize", "Initialize");
  all &= Bind(m, s.TradeFinalize, "TradeFinalize", "Finalize");
  all &= Bind(m, s.TraderDllFree, "TraderDllFree");
  all &= Bind(m, s.GetTradeDate, "GetTradeDate");
  all &= Bind(m, s.GetInvestor, "GetInvestor");
  all &= Bind(m, s.QueryMoneyHistory, "QueryMoneyHistory");
  all &= Bind(m, s.QuerySettlementInfo, "QuerySettlementInfo");
  all &= Bind(m, s.SettlementInfoConfirm, "SettlementInfoConfirm");
  all &= Bind(m, s.QueryContract, "QueryContract");
  all &= Bind(m, s.QueryMaxOrderVolume, "QueryMaxOrderVolume");
  all &= Bind(m, s.OrderInsert, "OrderInsert");
  all &= Bind(m, s.OrderAction, "OrderAction");
  all &= Bind(m, s.QueryTradeStatistics, "QueryTradeStatistics");
  all &= Bind(m, s.QueryTradingAccount, "QueryTradingAccount");
  all &= Bind(m, s.QueryInvestorPosition, "QueryInvestorPosition");
  all &= Bind(m, s.QuerySinglePosition, "QuerySinglePosition");
  all &= Bind(m, s.QueryTrade, "QueryTrade");
  all &= Bind(m, s.QueryOrder, "QueryOrder");
  all &= Bind(m, s.QuerySingleOrder, "QuerySingleOrder");
  all &= Bind(m, s.ChangePassword, "ChangePassword");
  // Entries bound without touching "all" are optional: their slots may be null after a successful
  // load, so test them before calling.
  Bind(m, s.IOfundChangePassword, "IOfundChangePassword");
  Bind(m, s.IOfundPwdValidate, "IOfundPwdValidate");
  all &= Bind(m, s.ProcessCloseToday, "ProcessCloseToday");
  all &= Bind(m, s.QueryInvestorPositionDetail, "QueryInvestorPositionDetail");
  all &= Bind(m, s.QueryBrokerNotice, "QueryBrokerNotice");
  Bind(m, s.GetExchangeID, "GetExchangeID");
  Bind(m, s.QueryBank, "QueryBank");
  Bind(m, s.QueryBankAccount, "QueryBankAccount");
  Bind(m, s.QueryBankBalance, "QueryBankBalance");
  Bind(m, s.QueryBankTransferDetail, "QueryBankTransferDetail");
  Bind(m, s.QueryFutureToBankLimit, "QueryFutureToBankLimit");
  Bind(m, s.TransferBankToFuture, "TransferBankToFuture");
  Bind(m, s.TransferFutureToBank, "TransferFutureToBank");
  Bind(m, s.QueryCFMMC, "QueryCFMMC");
  if (!all) {
    ClearSlots();
    MessageBoxA(nullptr, "交易初始化失败，请重新安装本软件。  ", "错误", MB_ICONERROR | MB_TOPMOST);
    return 0;
  }
  // This calls through a slot just bound, so it has to follow the check of "all", which rules out
  // a null pointer.
  if (s.GetTraderDllVersion() != orvo::kTraderDllVersion) {
    ClearSlots();
    MessageBoxA(nullptr, "文件 orvotrader.dll 不匹配，交易初始化失败。  ", "错误", MB_ICONERROR | MB_TOPMOST);
    return 0;
  }
  return 1;
}

bool IsTraderDllBound() { return g_TradeApi.GetTraderDllVersion != nullptr; }
