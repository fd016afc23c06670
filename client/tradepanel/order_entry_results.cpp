// Result kinds 10 (the account's funds) and 15 (the maximum order volume): the lines of the order
// entry they fill.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/market/market_lookup.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_results_internal.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

namespace trade_results {

void OnFunds(Result& r) {
  TStdOrderPanel* p = GetStdOrderPanel();
  if (r.failed || r.block.Empty()) return;
  // The block: the report file's path, then the available and withdrawable funds and the safety
  // rate; the path is read only inside the block's bounds.
  const char* block = r.block.Text();
  const size_t pathLength = strnlen(block, orvo::kResultBlockSize - 17);
  if (pathLength >= orvo::kResultBlockSize - 17) return;
  double available = 0, withdrawable = 0;
  std::memcpy(&available, block + pathLength + 1, sizeof available);
  std::memcpy(&withdrawable, block + pathLength + 9, sizeof withdrawable);
  char rate[64] = {};
  std::snprintf(rate, sizeof rate, "%.*s", static_cast<int>(sizeof rate - 1), block + pathLength + 17);
  if (IsLibraryFile(block)) DeleteFileA(block);
  if (TQuickOrderPanel* q = GetQuickOrderPanel(); q && available != 0 && OrderEntryMode == kEntryQuick) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", available);
    q->LabelF65->SetCaption(text);
  }
  ShowWithdrawableFunds(withdrawable);  // the bank and funds pages
  if (available == 0 || !p || OrderEntryMode != 0) return;
  const bool showRate = GetPrivateProfileIntA("Option", "ShowSafetyRate", 0, "..\\cfg\\Trading.ini") != 0;
  p->SetLine(FundsLine(p->Label1005->Caption().c_str(), available, rate, showRate),
            static_cast<uint32_t>(p->Label1005->Font()->Color()));
}

void OnMaxVolume(Result& r) {
  TStdOrderPanel* p = GetStdOrderPanel();
  if (r.failed || r.block.Empty()) {
    if (OrderEntryMode == 0 && p)
      p->SetLine(r.block.Empty() ? "查询可订转数量失败，系统内存不足。" : r.FailureText(), kRed);
    else if (OrderEntryMode == 1 || OrderEntryMode == 2)
      MessageBoxA(GetTradePanelSurface().MainWindow(),
                  r.block.Empty() ? "查询可开数量失败，系统内存不足。  " : r.FailureText(), "提示",
                  MB_TOPMOST | MB_ICONWARNING);
    return;
  }
  orvo::TradeApiMaxVolume v;
  std::memcpy(&v, r.block.Text(), sizeof v);
  v.code[sizeof v.code - 1] = 0;
  // The quick layout's query asks for the opening volume only: it is shown, then the funds.
  if (TQuickOrderPanel* q = GetQuickOrderPanel(); q && OrderEntryMode == kEntryQuick) {
    const bool belongs = v.offsetFlag == '0' && strcasecmp(v.code, q->ContractText().c_str()) == 0;
    q->LabelF66->SetCaption(belongs ? std::to_string(v.volume).c_str() : "");
    r.block.GiveBack();
    if (g_TradeApi.QueryTradingAccount) {
      char date[16] = {};
      if (g_TradeApi.GetTradeDate) g_TradeApi.GetTradeDate(date);
      g_TradeApi.QueryTradingAccount(date, 1);
    }
    return;
  }
  if (OrderEntryMode != 0 || !p) return;
  const std::string offset = p->OffsetText();
  const bool belongs =
      strcasecmp(v.code, p->ContractText().c_str()) == 0 && v.hedgeFlag == GetTradePanelOptions().HedgeFlagChar &&
      ((v.offsetFlag == '0' && offset == MapOffsetWord("订立")) ||
       (v.offsetFlag == '1' && offset == OffsetFlagName('1')) || (v.offsetFlag == '6' && offset == "转今优先"));
  const std::string text =
      belongs ? MaxVolumeLine(v.offsetFlag, v.direction, v.volume, p->Label1005->Caption().c_str()) : "";
  p->SetLine(text, kBlue);
  r.block.GiveBack();
  if (v.offsetFlag == '0' && v.direction == '0') {
    CContractInfo* c = p->Contract();
    if (c && g_TradeApi.QueryMaxOrderVolume) {
      double price = 0;
      const REALDATA* quote = QuoteOfInstrument(c->stk);
      if (const STKINFO* info = quote ? GetStkInfo(c->stk) : nullptr)
        if (info->priceDivisor) price = quote->ask[0].price / static_cast<double>(info->priceDivisor);
      const double typed = std::atof(p->XPEdit1002->Text().c_str());
      g_TradeApi.QueryMaxOrderVolume(c->code, c->exchange, typed > 0.0001 ? typed : price, '1', '0',
                                     GetTradePanelOptions().HedgeFlagChar);
    }
    return;
  }
  if (g_TradeApi.QueryTradingAccount) {
    char date[16] = {};
    if (g_TradeApi.GetTradeDate) g_TradeApi.GetTradeDate(date);
    g_TradeApi.QueryTradingAccount(date, 1);
  }
}

}  // namespace trade_results
