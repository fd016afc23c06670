// The gallery's page of the trading-parameters dialog (--form trade-options, --tab N for the tab
// shown): a small contract table with automatic stops and short codes, every optional control
// shown. No account is bound, so nothing is written.
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/trade/option_dlg.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "platform/vcl/forms.h"

namespace {

int32_t ShortNameWithOpenTriggers(char* out) {
  if (out) std::memcpy(out, "QENT\0\0\0\0", 8);
  return 1;
}

CContractInfo Row(const char* code, int defVol, uint32_t buyStop, uint32_t sellTake) {
  CContractInfo row = {};
  std::snprintf(row.code, sizeof row.code, "%s", code);
  row.stk = STKPTR(255, 255, 0xFFFF);
  row.defVol = defVol;
  row.autoStopLoss[0] = buyStop;
  row.autoTakeProfit[1] = sellTake;
  return row;
}

}  // namespace

TForm* CreateTradeOptionsGallery(int tab) {
  g_TradeApi.GetShortNameOfTradeSystem = ShortNameWithOpenTriggers;
  GetContractTable().Assign({Row("cu2601", 2, 10, 0), Row("m2605", 1, 0, 25), Row("IF2601", 1, 0, 0),
                             Row("rb2605", 5, 0, 0)});
  ShortContractName sc = {};
  std::strcpy(sc.key, "tk");
  std::strcpy(sc.code, "cu2601");
  GetTradeLists().shortNames.Add(sc);
  TradingParams& p = GetTradingParams();
  p.FloatUI = true;
  p.AutoLockSystem = 10;
  p.PriceOffset = 2;
  TOptionDlg* form = nullptr;
  Application->CreateForm(form);
  form->ShowQuickOrderControls(true);
  if (tab >= 0 && tab < form->XPTabControl1->TabCount()) {
    form->XPTabControl1->SetTabIndex(tab);
    form->TabChange();
  }
  if (form->Page() == TOptionDlg::kPageAutoStop) form->AutoStopList->SetItemIndex(0);
  return form;
}
