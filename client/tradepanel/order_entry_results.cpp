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
#include "client/tradepanel/order_entry_timer.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/funds_result_views.h"
#include "client/trade/stop_monitor.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/trade_results_internal.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

namespace {

// A refused follow-up request of the keyboard or quick layout: the box, then the focus back.
void TellEntryFailure(const char* format, int rc) {
  if (OrderEntryMode != 1 && OrderEntryMode != 2) return;
  char text[96];
  std::snprintf(text, sizeof text, format, rc);
  TellFromHandler(text, "提示", MB_TOPMOST | MB_ICONWARNING, [] { GetTradePanelFocus().RefocusTradePanel(); });
}

}  // namespace

FundsResultViews& GetFundsResultViews() {
  static FundsResultViews views;
  return views;
}

namespace trade_results {

void OnFunds(Result& r) {
  FundsResultViews& views = GetFundsResultViews();
  if (r.failed || r.block.Empty()) {
    if (views.queryMessage)
      views.queryMessage(r.block.Empty() ? "查询失败，系统内存不足。" : r.FailureText(), kRed);
    r.block.GiveBack();
    return;
  }
  // The block: the report file's path, then the available and withdrawable funds and the safety
  // rate; the path is read only inside the block's bounds.
  const char* block = r.block.Text();
  const size_t pathLength = strnlen(block, orvo::kResultBlockSize - 17);
  if (pathLength >= orvo::kResultBlockSize - 17) {
    r.block.GiveBack();
    return;
  }
  double available = 0, withdrawable = 0;
  std::memcpy(&available, block + pathLength + 1, sizeof available);
  std::memcpy(&withdrawable, block + pathLength + 9, sizeof withdrawable);
  char rate[64] = {};
  std::snprintf(rate, sizeof rate, "%.*s", static_cast<int>(sizeof rate - 1), block + pathLength + 17);
  if (IsLibraryFile(block)) {
    if (views.loadQueryMemo) views.loadQueryMemo(block);
    DeleteFileA(block);
  }
  r.block.GiveBack();
  char text[64];
  if (available != 0) {
    std::snprintf(text, sizeof text, "%.2f", available);
    if (OrderEntryMode == 1) {
      if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->XPEdit6->SetText(text);
    } else if (OrderEntryMode == 2) {
      if (TQuickOrderPanel* q = GetQuickOrderPanel()) q->LabelF65->SetCaption(text);
    } else if (OrderEntryMode == 0) {
      if (TStdOrderPanel* p = GetStdOrderPanel()) {
        const bool showRate = GetPrivateProfileIntA("Option", "ShowSafetyRate", 0, "..\\cfg\\Trading.ini") != 0;
        p->SetLine(FundsLine(p->Label1005->Caption().c_str(), available, rate, showRate),
                   static_cast<uint32_t>(p->Label1005->Font()->Color()));
      }
    }
  }
  ShowWithdrawableFunds(withdrawable);  // the bank and funds pages, with the withdrawal floor
  const bool dates = views.queryDateLabelsVisible && views.queryDateLabelsVisible();
  if (views.queryMessage) views.queryMessage(dates && !ForlinkMode ? "日期格式为YYYYMMDD，如20070801。" : "", kBlue);
}

void OnMaxVolume(Result& r) {
  TStdOrderPanel* p = GetStdOrderPanel();
  const bool byTrader = TakeVolumeAnswerForTrader();
  const VolumeAnswerScope scope(byTrader);
  // The library was busy with another request when the panel asked on its own: nobody asked,
  // so nobody is told; the standard layout asks again at the next tick.
  if (r.failed && !byTrader && !r.block.Empty() &&
      std::strncmp(r.block.Text(), "前次查询尚未完成", std::strlen("前次查询尚未完成")) == 0) {
    r.block.GiveBack();
    if (OrderEntryMode == 0) AskOpenableAgain();
    return;
  }
  if (r.failed || r.block.Empty()) {
    if (OrderEntryMode == 0 && p) {
      p->SetLine(r.block.Empty() ? "查询可订转数量失败，系统内存不足。" : r.FailureText(), kRed);
    } else if (OrderEntryMode == 1 || OrderEntryMode == 2) {
      TellFromHandler(r.block.Empty() ? "查询可开数量失败，系统内存不足。  " : r.FailureText(), "提示",
                      MB_TOPMOST | MB_ICONWARNING, [] { GetTradePanelFocus().RefocusTradePanel(); });
    }
    r.block.GiveBack();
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
  r.block.GiveBack();
  const char hedge = GetTradePanelOptions().HedgeFlagChar;
  if (OrderEntryMode == 0 && p) {
    const std::string offset = p->OffsetText();
    const bool belongs =
        strcasecmp(v.code, p->ContractText().c_str()) == 0 && v.hedgeFlag == hedge &&
        ((v.offsetFlag == '0' && offset == MapOffsetWord("订立")) ||
         (v.offsetFlag == '1' && offset == OffsetFlagName('1')) || (v.offsetFlag == '6' && offset == "转今优先"));
    const std::string text =
        belongs ? MaxVolumeLine(v.offsetFlag, v.direction, v.volume, p->Label1005->Caption().c_str()) : "";
    p->SetLine(text, kBlue);
  } else if (TKbdOrderPanel* k = GetKbdOrderPanel(); OrderEntryMode == 1 && k) {
    const bool belongs =
        strcasecmp(v.code, k->ContractText().c_str()) == 0 && v.offsetFlag == '0' && v.hedgeFlag == hedge;
    const std::string text = belongs ? MaxVolumeLine(v.offsetFlag, v.direction, v.volume, k->Label9->Caption().c_str()) : "";
    if (!text.empty()) k->Label9->SetCaption(text.c_str());
  }
  if (v.offsetFlag == '0' && v.direction == '0') {
    // One press asks for both sides: the sell side follows the buy side's answer.
    QueryMaxOrderVolume(false, '1');
    return;
  }
  if (g_TradeApi.QueryTradingAccount) {
    char date[16] = {};
    if (g_TradeApi.GetTradeDate) g_TradeApi.GetTradeDate(date);
    const int rc = g_TradeApi.QueryTradingAccount(date, 1);
    if (rc != 0) TellEntryFailure("查可用资金失败 (%i) ", rc);
  }
}

}  // namespace trade_results
