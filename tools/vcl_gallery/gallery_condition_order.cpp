// The gallery's page of the condition-order editor (--form condition-order): a new buy of rb2605
// in the advanced view, a price condition with stops, queued at the opposite price with
// cancel-after. The trade state lives in a temporary installation, so nothing is written beside
// the program.
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "client/market/market_data.h"
#include "client/trade/condition_order_form.h"
#include "client/trade/trade_lists.h"
#include "platform/win32/profile.h"

namespace {

// One futures market with one instrument (one decimal, bid 3849, ask 3850) and its contract row.
bool BuildTradeState() {
  char root[] = "/tmp/korlan-condition-order-XXXXXX";
  if (!mkdtemp(root)) return false;
  const std::string bin = std::string(root) + "/bin";
  if (mkdir(bin.c_str(), 0755) != 0 || chdir(bin.c_str()) != 0) return false;

  MKTINFO info = {};
  info.marketId = 2100;
  info.marketKind = 1;
  std::snprintf(info.shortName, sizeof info.shortName, "%s", "TQH");
  info.capacity = 4;
  info.typeCount = 1;
  info.types[0].typeCode = 100;
  MarketTable[0] = new TMarketData(0, info);
  MarketCount = 1;
  TMarketData& m = *MarketTable[0];
  m.InstrumentCount = 1;
  STKINFO& s = m.NameTable[0];
  s = STKINFO{};
  std::snprintf(s.code, sizeof s.code, "%s", "rb2605");
  s.priceDivisor = 10;
  s.reserved1 = 1;
  std::snprintf(m.ExchangeCodes[0].exchangeCode, 21, "%s", "rb2605");
  m.RealData[0].last = 38500;
  m.RealData[0].bid[0].price = 38490;
  m.RealData[0].ask[0].price = 38500;
  m.IndexRows(0, 1);

  CContractInfo row = {};
  std::snprintf(row.code, sizeof row.code, "%s", "rb2605");
  std::snprintf(row.exchange, sizeof row.exchange, "%s", "SHFE");
  row.stk = STKPTR(0, 0, 0);
  row.priceTick = 1;
  row.volumeMultiple = 10;
  GetContractTable().Assign({row});
  // The editor offers every offset word of the shared list.
  mkdir((std::string(root) + "/cfg").c_str(), 0755);
  WritePrivateProfileStringA("UI", "OffsetFlagList", "订立,转今,转让,转今优先", "..\\cfg\\consign.ini");
  return true;
}

}  // namespace

TForm* CreateConditionOrderGallery() {
  if (!BuildTradeState()) {
    std::fprintf(stderr, "vcl_gallery: no temporary folder for the trade state\n");
    return nullptr;
  }
  auto* form = new TSetConditionOrderDlg(Application);
  form->InitNew(&GetContractTable()[0], 0, 0, "对手价", 2);
  form->XPButton3Click(form->XPButton3);  // the advanced view
  form->XPPriceEdit2->SetText("3860");
  form->XPPriceEdit3->SetText("3830");
  form->XPPriceEdit4->SetText("5");
  form->XPPriceEdit5->SetText("3900");
  form->XPCheckBox8->SetChecked(true);
  form->XPCheckBox8Click(form->XPCheckBox8);
  form->Show();
  return form;
}
