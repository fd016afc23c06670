// The gallery's page of the stop-loss and take-profit dialog (--form stop-dialog): a long holding
// of five lots with two rows set and a blank row, the stop editor open over a cell. The trade
// state lives in a temporary installation, so the run writes nothing beside the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "client/market/market_data.h"
#include "client/trade/stop_order_form.h"
#include "client/trade/trade_lists.h"
#include "platform/win32/commctrl.h"

namespace {

// One futures market with one instrument, last price 3850, one decimal; its contract row.
bool BuildTradeState() {
  char root[] = "/tmp/korlan-stop-dialog-XXXXXX";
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
  m.IndexRows(0, 1);

  CContractInfo row = {};
  std::snprintf(row.code, sizeof row.code, "%s", "rb2605");
  std::snprintf(row.exchange, sizeof row.exchange, "%s", "SHFE");
  row.stk = STKPTR(0, 0, 0);
  row.priceTick = 1;
  row.volumeMultiple = 10;
  row.defCloseVol = 1;
  GetContractTable().Assign({row});

  InvestorPosition_Lite p = {};
  std::snprintf(p.code, sizeof p.code, "%s", "rb2605");
  p.direction = '2';
  p.hedgeFlag = '1';
  p.volume = 5;
  p.stk = STKPTR(0, 0, 0);
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  positions.SetSize(1);
  positions.GetData()[0] = p;
  AddPositionStop(&positions.GetData()[0], 2, 3820, 5, 3900, 3850, 0);
  AddPositionStop(&positions.GetData()[0], 1, 3800, 0, 0, 0, 1);
  return true;
}

}  // namespace

TForm* CreateStopDialogGallery() {
  if (!BuildTradeState()) {
    std::fprintf(stderr, "vcl_gallery: no temporary folder for the trade state\n");
    return nullptr;
  }
  static StopOrderDialogState* state = new StopOrderDialogState(&GetTradeLists().positions.GetData()[0]);
  auto* form = new TSetStopOrderDlg(Application, *state);
  form->Show();
  // A click on the blank row's stop cell opens its editor, as the user's click does.
  RECT cell{};
  HWND list = form->XPListView1->Handle();
  if (ListView_GetSubItemRect(list, 2, StopOrderDialogState::kStop, LVIR_BOUNDS, &cell)) {
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
  }
  return form;
}
