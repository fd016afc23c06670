// The gallery's main-window panels (--form main-panels): the main form without its login on the
// generated market set, its status bar (three index slots, a ticker fed through UM_INFO_LINE,
// the connection glyph of --tab: 0 offline, 1 normal, 2 congested; the clock) and its quote
// strip on the commodity market's block, with prices moving every 300 ms.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/mainframe/mframe_skin.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/data_center.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"
#include "tools/vcl_gallery/gallery.h"
#include "tools/market_gen/gen_blocks.h"
#include "tools/market_gen/market_gen_lib.h"

namespace {


// A dark strip: band colours, price colours, the frame.
void StripColours() {
  // Keys count from 1 and ColorTable from 0, so the loop subtracts 1: key 17 lands in slot 16,
  // which the quote grid takes as its background.
  const struct {
    int key;
    COLORREF colour;
  } colours[] = {{17, RGB(0, 0, 0)},       {24, RGB(255, 255, 255)}, {56, RGB(24, 24, 56)},
                 {62, RGB(12, 12, 12)},    {18, RGB(192, 192, 192)}, {48, RGB(255, 255, 0)},
                 {19, RGB(0, 220, 0)},     {20, RGB(220, 220, 220)}, {21, RGB(255, 60, 60)},
                 {32, RGB(90, 90, 90)}};
  for (const auto& c : colours) ColorTable[c.key - 1] = c.colour;
  // The common font fills the whole table first; the three entries after it replace single slots,
  // so the order can't be turned round.
  for (FontEntry& f : FontTable) f = FontEntry{0, "SimSun", 12};
  FontTable[0] = FontEntry{1, "SimSun", 14};
  FontTable[8] = FontEntry{1, "Arial", 18};
  FontTable[10] = FontEntry{1, "Arial", 14};
}

// Sets the status bar's colours and draws its background once into a bitmap that the form keeps.
// The bitmap takes the bar's size at the time of the call, so this has to run after the form has
// its bounds.
void StatusColours(TMFrame* form) {
  SkinColorSet& c = form->SkinColors;
  c.StatusCol = RGB(90, 100, 130);
  c.StatusText = RGB(230, 230, 230);
  c.StatusTextRed = RGB(255, 80, 80);
  c.StatusTextGreen = RGB(60, 220, 60);
  c.StatusTextYellow = RGB(255, 220, 0);
  // The bar's background: the skin's vertical gradient.
  if (form->StatusBarBitmap) DeleteObject(form->StatusBarBitmap);
  const int w = form->StatusBar->Width(), h = form->StatusBar->Height();
  // The bitmap is made from the screen's context because a fresh memory context would give a
  // monochrome one.
  HDC screen = GetDC(nullptr);
  form->StatusBarBitmap = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, form->StatusBarBitmap);
  FillGradient(dc, RECT{0, 0, w, h}, RGB(50, 60, 90), RGB(20, 25, 40));
  // The bitmap leaves the context before the context is deleted, and lives on in the form.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// The first instrument of the market, as a slot setting "name,market id,code,figure".
std::string Slot(const char* name, int marketId, int row, int figure) {
  TMarketData* m = FindMarketById(marketId);
  // An unknown market or a row beyond the instruments gives an empty setting; with no instruments,
  // row 0 already fails the test, so NameTable isn't read.
  if (!m || m->InstrumentCount <= row) return "";
  char text[96];
  std::snprintf(text, sizeof text, "%s,%d,%.20s,%d", name, marketId, m->NameTable[row].code, figure);
  return text;
}

// The text starts 12 bytes into the record, after a head left at zero, and is cut to 199 bytes.
// SendMessage returns after the form has handled the message, so the record on the stack lasts
// long enough.
void AddTickerLine(TMFrame* form, const char* text) {
  uint8_t record[12 + 200] = {};
  std::snprintf(reinterpret_cast<char*>(record + 12), 200, "%s", text);
  SendMessageA(form->Handle(), UM_INFO_LINE, 0, reinterpret_cast<LPARAM>(record));
}

void Move(REALDATA& r, int32_t tick, bool up) {
  // Without a last price the move starts from the previous settlement, or failing that the
  // previous close: last 0, prevSettle 3500 and a tick of 2 upwards give 3502.
  const int32_t base = r.last ? r.last : (r.prevSettle ? r.prevSettle : r.prevClose);
  r.last = base + (up ? tick : -tick);
  if (r.high < r.last) r.high = r.last;
  // A low of zero counts as not set yet; without that test no positive price could become the low.
  if (r.low == 0 || r.low > r.last) r.low = r.last;
  r.volume += 3;
  // The 3 just added to the volume, valued at the new price.
  r.amount += 3.0 * r.last;
  r.updateTime += 1;
}

}  // namespace

TForm* CreateMainPanelsGallery(int state) {
  // The markets come first because the slot settings below are built from their name tables. A
  // failed load is reported and the form is still built.
  if (!LoadGeneratedGalleryMarkets("panels")) std::fprintf(stderr, "vcl_gallery: no generated markets\n");
  StripColours();
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  config->SetString(4, "StatusBar", "Stock1", Slot("沪", korlan::tools::kGenShanghai, 0, 2).c_str());
  config->SetString(4, "StatusBar", "Stock2", Slot("商", korlan::tools::kGenCommodity, 0, 0).c_str());
  config->SetString(4, "StatusBar", "Stock3", Slot("指", korlan::tools::kGenIndexFutures, 0, 1).c_str());
  DataCenter::GetInstance()->GetCenter(2)->Load(nullptr);

  auto* form = new TMFrame(nullptr);
  MFrame = form;
  form->Closing = true;  // no page container
  form->OnCreate = nullptr;
  form->SetBounds(0, 0, 1100, 560);
  form->TitleText = "korlan";
  form->Panel5->SetWidth(130);
  // State 0 gives 0 and state 2 gives -3; any other value, 1 included, gives 3.
  form->Panel5->Tag = state == 0 ? 0 : state == 2 ? -3 : 3;
  StatusColours(form);
  std::snprintf(form->PageCaption, sizeof form->PageCaption, "%s", "沪深");

  const int commodity = GetMarketIndex(korlan::tools::kGenCommodity);
  // The block is found through the market's first instrument, so no block number is fixed here.
  QuoteStripBlockId = TBlockGroup::FindBlockOfStk(STKPTR(static_cast<uint8_t>(commodity), 0, 0));
  QuoteStripBlock = TBlockGroup::GetBlock(QuoteStripBlockId);
  form->Q1->SetChecked(true);
  form->DrawGrid1->SetColor(static_cast<TColor>(ColorTable[16]));
  form->DrawGrid1->SetVisible(true);
  form->Splitter1->SetVisible(true);
  form->DrawGrid1->SetColCount(2);
  form->MeasureQuoteStrip();
  form->LayoutQuoteStrip(true);

  AddTickerLine(form, "期货公司公告：夜盘交易时间调整");
  AddTickerLine(form, "交易所：本周五起调整保证金比例");
  AddTickerLine(form, "央行公开市场操作");
  form->TickerOffset = 700;

  // The form owns the timer, so the timer goes with it and the captured form pointer stays good
  // for the handler.
  auto* ticker = new TTimer(form);
  ticker->SetInterval(300);
  ticker->OnTimer = [form](TObject*) {
    static unsigned step = 0;
    ++step;
    BLOCKINFO* block = QuoteStripBlock;
    if (block && block->memberCount > 0) {
      for (int k = 0; k < 3; ++k) {
        // Takes three members, 3 apart, and wraps at the end: step 4 in a block of 25 gives 20, 23
        // and 1. In a small block the picks can coincide.
        const BLOCKITEM& m = block->members[(step * 5 + k * 3) % block->memberCount];
        TMarketData* market = MarketTable[m.market];
        if (!market || !market->RealData || m.code >= market->InstrumentCount) continue;
        // A hundredth of the price divisor plus 1, so a small divisor still moves the price: 1000
        // gives 11, 10 gives 1.
        const int32_t tick = static_cast<int32_t>(market->NameTable[m.code].priceDivisor / 100 + 1);
        // Over the three values of k one remainder is 0, so one pick goes down and two go up, and
        // prices drift upwards.
        Move(market->RealData[m.code], tick, (step + k) % 3 != 0);
        CallHook(Hooks().repaintQuoteStripCell, STKPTR(static_cast<uint8_t>(m.market), 0, m.code));
      }
    }
    // The status bar's slots were set to row 0 of these markets, so that row is moved too, down on
    // one tick in four.
    for (int id : {korlan::tools::kGenShanghai, korlan::tools::kGenCommodity, korlan::tools::kGenIndexFutures}) {
      TMarketData* market = FindMarketById(id);
      if (market && market->RealData && market->InstrumentCount > 0)
        Move(market->RealData[0], static_cast<int32_t>(market->NameTable[0].priceDivisor / 100 + 1), step % 4 != 1);
    }
    form->Panel2->Invalidate();
  };
  return form;
}
