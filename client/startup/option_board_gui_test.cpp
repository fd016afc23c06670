// The option T-board of the generated set's index options in a real page: the series it opens
// on, quote flashes on the flash clock, the subscription under the login's rights, its picture
// with the moneyness colours and the enlarged selected row, and a printout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "client/board/quote_fields.h"
#include "client/board/board_model.h"
#include "client/board/column_tables.h"
#include "client/board/report.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/market/blocks.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/startup/production_hooks.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/user_rights.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/options/option_board.h"
#include "client/market/options_data_center.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/printers.h"
#include "client/pages/view_attr.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"

namespace {

std::string Code(const STKPTR& p) {
  const STKINFOEX* ex = GetStkInfoEx(p);
  return ex ? std::string(ex->exchangeCode, strnlen(ex->exchangeCode, sizeof ex->exchangeCode)) : "";
}

class OptionBoardTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    InitDataRegistries();
    static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1))->Load(nullptr);
    calc = dynamic_cast<const OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    savedRights = CurrentUserRights;
    std::memset(&CurrentUserRights, 0, sizeof CurrentUserRights);
    for (int m = 0; m < MarketCount; ++m)
      CurrentUserRights.marketRights[m] = MarketRight{static_cast<uint16_t>(GetMarketId(m)), 0xFFFFFFFFu};
    std::memcpy(savedColours, ColorTable, sizeof ColorTable);
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    for (int i : {11, 12, 16}) FontTable[i] = FontEntry{0, "Arial", 13};
    const std::pair<int, COLORREF> colours[] = {
        {17, RGB(0, 0, 0)},       {34, RGB(40, 40, 40)},    {64, RGB(60, 0, 60)},    {65, RGB(70, 20, 20)},
        {66, RGB(60, 60, 0)},     {67, RGB(10, 30, 60)},    {68, RGB(30, 30, 30)},   {22, RGB(220, 220, 220)},
        {23, RGB(255, 200, 0)},   {20, RGB(230, 230, 230)}, {21, RGB(255, 60, 60)},  {19, RGB(0, 230, 0)},
        {48, RGB(255, 255, 0)},   {49, RGB(160, 160, 255)}, {50, RGB(255, 160, 160)}, {25, RGB(0, 0, 210)},
        {42, RGB(255, 255, 255)}, {26, RGB(90, 90, 90)}};
    for (const auto& [key, c] : colours) ColorTable[key - 1] = c;
    savedStyle = SelectedRowStyle;
    SelectedRowStyle = 3;
    BoardZoomSetting = 0;
    BoardGridLinesChecked = false;
    savedHooks = Hooks();
    Hooks().setOrderContract = [](STKPTR, bool) {};
    RegisterOptionBoardView();
    FreeOptionColumnTables();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 330);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    FreeOptionColumnTables();
    RegisterViewFactory(kViewOptionBoard, nullptr);
    Hooks() = savedHooks;
    SelectedRowStyle = savedStyle;
    CurrentUserRights = savedRights;
    std::memcpy(ColorTable, savedColours, sizeof ColorTable);
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }

  TReportTStl* Open(const STKPTR& stk) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    VIEW_ATTR_15 a;
    a.viewType = kViewOptionBoard;
    a.stk = stk;
    auto* board = dynamic_cast<TReportTStl*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!board) return nullptr;
    SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return board;
  }
  static std::string Selected(TComboBox* box) {
    return box->ItemIndex() < 0 ? "" : box->Items()->Strings(box->ItemIndex()).c_str();
  }
  STKPTR Find(const char* code) {
    int market = 0;
    STKPTR p;
    EXPECT_TRUE(FindStkptrByCode(code, market, p, 1)) << code;
    return p;
  }
  // An instrument that is neither an option nor an underlying.
  STKPTR Plain() {
    const TMarketData* sh = GetMarketData(market_testing::kSH);
    for (int row = 0; row < sh->InstrumentCount; ++row) {
      const STKPTR p(market_testing::kSH, 0, row);
      if (!calc->IsUnderlying(p) && !calc->IsOption(p)) return p;
    }
    ADD_FAILURE() << "no plain instrument";
    return STKPTR();
  }
  // Prices around an index at the series' middle strike: calls and puts by their moneyness, the
  // underlying moving.
  void Quote(const STKPTR& underlying) {
    const std::vector<STKPTR> series = calc->GetSeries("IO", "IO2601");
    ASSERT_FALSE(series.empty());
    const int index = calc->GetStrikePrice(series[series.size() / 2]) / 10;
    REALDATA& u = GetMarketData(underlying.market)->RealData[underlying.code];
    const int ud = GetStkInfo(underlying)->priceDivisor;
    u.prevClose = (index - 20) * ud;
    u.last = index * ud;
    u.volume = 123456;
    for (const STKPTR& o : series) {
      const STKINFO* info = GetStkInfo(o);
      REALDATA& q = GetMarketData(o.market)->RealData[o.code];
      const int strike = calc->GetStrikePrice(o) / 10;
      const int intrinsic = calc->GetCallPut(o) < 0 ? index - strike : strike - index;
      const int price = (intrinsic > 0 ? intrinsic : 0) + 40;
      const int d = info->priceDivisor;
      q.prevSettle = (price + 2) * d;
      q.last = price * d;
      q.bid[0] = {(price - 1) * d, 12};
      q.ask[0] = {(price + 1) * d, 7};
      q.volume = 300 + strike / 10;
      q.openInterest = 1000 + strike;
      q.prevOpenInterest = 990 + strike;
      q.currentVolume = 3;
    }
  }

  const OptionsCalculator* calc = nullptr;
  UserRights savedRights;
  COLORREF savedColours[kColorTableSize];
  FontEntry savedFonts[kFontTableSize];
  int savedStyle = 0;
  MFrameHooks savedHooks;
  TMultiViewMain* page = nullptr;
};

TEST_F(OptionBoardTest, OpensTheSeriesOfAnUnderlyingAnOptionOrAnyOtherInstrument) {
  const std::vector<std::string> underlyings = calc->GetUnderlyingList();
  ASSERT_FALSE(underlyings.empty());
  const std::string first = underlyings[0];
  const std::string firstExpiry = calc->GetExpiryList(first)[0];
  const struct {
    const char* what;
    STKPTR stk;
    std::string underlying, expiry, selected;
  } cases[] = {
      {"an underlying", Find("000300"), "IO", "IO2601", "IO2601-C-4050"},
      {"an option", calc->GetSeries("IO", "IO2602")[5], "IO", "IO2602", "IO2602-P-4150"},
      {"another instrument", Plain(), first, firstExpiry, Code(calc->GetSeries(first, firstExpiry)[0])},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TReportTStl* board = Open(c.stk);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(Selected(board->XPComboBox2), c.underlying);
    EXPECT_EQ(Selected(board->XPComboBox1), c.expiry);
    EXPECT_EQ(Code(board->Attr.stk), c.selected);
    EXPECT_EQ(board->RowOrder.size(), board->RowMap.size());
    EXPECT_EQ(board->DrawGrid1->RowCount(), static_cast<int>(board->RowMap.size()) + 1);
    ASSERT_GT(board->SelectedRow, 0);
    const STKPTR shown = board->SideOption(board->SelectedRow, c.selected.find("-P-") != std::string::npos ? 1 : 0);
    EXPECT_EQ(Code(shown), c.selected);
    EXPECT_GT(board->DrawGrid1->RowHeights(board->SelectedRow), 0);
  }
}

TEST_F(OptionBoardTest, QuotesFlashOnTheClockAndTheSubscriptionKeepsToTheRights) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  ASSERT_GE(board->RowOrder.size(), 2u);
  const STKPTR call = board->SideOption(1, 0);
  TStlStk* row = board->RowAt(1);

  // An update without flags repaints but does not flash.
  board->OnNotify(kNotifyQuote, call, 0, 0);
  EXPECT_EQ(+row->call.changeFlags, 0u);

  // Stamped at 64990: flashing at 4 (14 ticks), over at 6 (16 ticks).
  board->FlashClock = 64990;
  board->OnNotify(kNotifyQuote, call, 0, 0x01 | 0x08);
  EXPECT_EQ(+row->call.flashTime, 64990);
  for (int i = 0; i < 14; ++i) board->Timer1Timer(nullptr);
  EXPECT_EQ(board->FlashClock, 4);
  EXPECT_TRUE(board->IsCellFlashing(6, row->call));
  EXPECT_TRUE(board->IsCellFlashing(25, row->call));
  EXPECT_FALSE(board->IsCellFlashing(26, row->call));
  board->Timer1Timer(nullptr);
  board->Timer1Timer(nullptr);
  EXPECT_EQ(board->FlashClock, 6);
  EXPECT_FALSE(board->IsCellFlashing(6, row->call));
  EXPECT_EQ(+row->call.changeFlags, 0u);

  // Which change bit makes which column flash.
  const std::pair<int, uint32_t> bits[] = {{6, 0x01}, {24, 0x02}, {25, 0x08}, {26, 0x10},
                                           {28, 0x20}, {29, 0x40}, {7, 0x80}};
  for (const auto& [id, bit] : bits) {
    BLKSTKPTR item{};
    item.flashTime = board->FlashClock;
    item.changeFlags = bit;
    for (int other : {6, 7, 24, 25, 26, 28, 29, 59, 10})
      EXPECT_EQ(board->IsCellFlashing(other, item), other == id) << id << " " << other;
  }

  // The visible rows' options and the underlying; without the options' right only the underlying.
  EArray<STKMS> all(0);
  board->CollectSubscription(&all);
  const int visible = std::min<int>(board->RowOrder.size(), board->DrawGrid1->VisibleRowCount());
  EXPECT_EQ(all.GetCount(), 2 * visible + 1);
  for (int m = 0; m < MarketCount; ++m)
    if (m == call.market) CurrentUserRights.marketRights[m].typeMask = 0;
  EArray<STKMS> granted(0);
  board->CollectSubscription(&granted);
  ASSERT_EQ(granted.GetCount(), 1);
  EXPECT_EQ(granted.GetAt(0), STKMS(board->UnderlyingItem.market, board->UnderlyingItem.code));
}

TEST_F(OptionBoardTest, KeysWrapTheSelectionAndTheMenuAddsToAUserBlockOnce) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  const int last = static_cast<int>(board->RowOrder.size());
  ASSERT_GT(last, 2);
  ASSERT_EQ(board->SelectedRow, 1);
  auto press = [board](WORD vk) {
    WORD key = vk;
    board->DrawGrid1KeyDown(board->DrawGrid1, key, TShiftState());
    return key;
  };
  EXPECT_EQ(press(VK_UP), 0);
  EXPECT_EQ(board->SelectedRow, last);
  EXPECT_EQ(board->Attr.stk.code, board->SideOption(last, 0).code);
  press(VK_DOWN);
  EXPECT_EQ(board->SelectedRow, 1);
  press(VK_DOWN);
  EXPECT_EQ(board->SelectedRow, 2);
  // Right takes the put of the row; Esc is left to the grid.
  press(VK_RIGHT);
  EXPECT_EQ(board->Attr.stk.code, board->SideOption(2, 1).code);
  EXPECT_EQ(press(VK_ESCAPE), VK_ESCAPE);

  BLOCKINFO* block = TBlockGroup::NewBlock();
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->members, nullptr);
  block->kind = kBlockUser;
  std::snprintf(block->name, sizeof block->name, "%s", "自选一");
  std::vector<int> notified;
  Hooks().notifyPanesOfUpdate = [&](int code, STKPTR, int param, intptr_t) {
    if (code == 10) notified.push_back(param);
  };
  board->PopupMenu1Popup(nullptr);
  TMenuItem* item = nullptr;
  for (int i = 0; i < board->A1->Count(); ++i)
    if (std::string(board->A1->Items(i)->Caption().c_str()) == "自选一") item = board->A1->Items(i);
  ASSERT_NE(item, nullptr);
  item->Click();
  item->Click();
  ASSERT_EQ(block->memberCount, 1);
  EXPECT_EQ(+block->members[0].code, +board->Attr.stk.code);
  EXPECT_EQ(notified, (std::vector<int>{block->blockId, block->blockId}));
}

// A sound player that plays nothing.
class SilentPlayer : public AlarmPlayer {
 public:
  void PlayFile(const char*) override {}
  void Beep(unsigned, unsigned) override {}
  void Pause(unsigned) override {}
  void Interrupt() override {}
  void Resume() override {}
};

TEST_F(OptionBoardTest, TheAlertCommandAddsTheCurrentOptionWhenConfirmed) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  std::string label;
  int result = mrCancel;
  board->runAlertEditor = [&](TModifyAlert& editor) {
    label = editor.Label5->Caption().c_str();
    editor.Check[0]->SetChecked(true);
    editor.Edit[0]->SetText("99");
    if (result == mrOk) editor.Button1Click();
    return result;
  };
  // Without the alert engine nothing opens.
  board->N8Click(nullptr);
  EXPECT_EQ(label, "");

  SilentPlayer player;
  Alarm = new TAlarm(&player, false);
  board->N8Click(nullptr);
  EXPECT_TRUE(Alarm->items.empty()) << "cancelled";
  result = mrOk;
  board->N8Click(nullptr);
  ASSERT_EQ(Alarm->items.size(), 1u);
  EXPECT_EQ(Alarm->items[0].stock.AsInt(), board->Attr.stk.AsInt());
  EXPECT_EQ(Alarm->items[0].up, 99.0f);
  // An option is named by its code alone.
  const STKINFO* info = GetStkInfo(board->Attr.stk);
  EXPECT_EQ(label, std::string(info->code, strnlen(info->code, sizeof info->code)));
  delete Alarm;
  Alarm = nullptr;
}

TEST_F(OptionBoardTest, ColumnsSizeMoveAndSortOnBothSides) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  // Widening the 6-character 仓差 on the put side widens it on both, in characters.
  const int natural = board->NaturalColumnWidth(5);
  ASSERT_EQ(board->ColumnWidths[5], 6);
  board->DrawGrid2->SetColWidths(5, natural * 2);
  EXPECT_EQ(board->ColumnWidths[5], 12);
  EXPECT_EQ(OptionColumnTables->widths[0][5], 12);
  EXPECT_EQ(board->DrawGrid1->ColWidths(5), board->DrawGrid2->ColWidths(5));
  EXPECT_EQ(board->DrawGrid1->ColWidths(5), board->NaturalColumnWidth(5));

  // Moving the fifth column to the second on the call side moves it on both.
  board->DrawGrid1->MoveColumn(4, 1);
  EXPECT_EQ(JoinIntList(board->ColumnIds, board->ColumnCount), "6,59,10,11,7,30,24,25,28,26,29");
  EXPECT_EQ(JoinIntList(OptionColumnTables->ids[0], 11), "6,59,10,11,7,30,24,25,28,26,29");
  EXPECT_EQ(board->DrawGrid1->ColWidths(1), board->DrawGrid2->ColWidths(1));

  // Title double clicks: 最新 on the call side is ranked by the server, so the rows wait for
  // its answer (there is no request client here); then the strike column, sorted at once.
  auto titleClick = [&](TMsgDrawGrid* grid, int side, int col) {
    const TRect r = grid->CellRect(col, 0);
    ktest::PlaceCursor(grid->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    board->OnGridDblClick(grid, side);
  };
  const std::vector<StrikeKey> before = board->RowOrder;
  const int id = board->RequestId;
  titleClick(board->DrawGrid1, 0, 0);
  EXPECT_EQ(board->RequestId, id + 1);
  EXPECT_EQ(board->PendingSortSide, 0);
  EXPECT_EQ(board->PendingSortColumn, 6);
  EXPECT_EQ(board->SortSide, 2);
  EXPECT_TRUE(board->RowOrder == before);
  titleClick(board->DrawMidGrid1, 2, 0);
  EXPECT_EQ(board->SortSide, 2);
  // The strike order follows the direction.
  const bool descending = board->SortDescending != 0;
  EXPECT_EQ(board->RowOrder.front().strike < board->RowOrder.back().strike, !descending);
  EXPECT_EQ(static_cast<uint32_t>(OptionColumnTables->ver[0]) >> 16 & 0xFF, 2u);
}

// With the shipped settings and fonts every column holds the widest figure it shows: 仓差 can
// be as long as an open interest of seven digits with a minus sign, and showed "***" at six.
TEST_F(OptionBoardTest, TheShippedColumnsHoldTheirWidestFiguresInTheShippedFonts) {
  for (const char* name : {"Setting.ini", "clrfont.ini"}) {
    std::ifstream in(std::string(KORLAN_INSTALL_DIR "/cfg/") + name, std::ios::binary);
    std::stringstream shipped;
    shipped << in.rdbuf();
    ASSERT_TRUE(tree.WriteFile(std::string("korlan/cfg/") + name, shipped.str())) << name;
  }
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  LoadFontScheme(0);
  FreeOptionColumnTables();
  const STKPTR underlying = Find("000300");
  Quote(underlying);
  TReportTStl* board = Open(underlying);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(JoinIntList(board->ColumnIds, board->ColumnCount), "6,10,11,7,59,30,24,25,28,26,29");
  HDC dc = GetDC(board->DrawGrid1->Handle());
  struct Case {
    int id;
    const char* figure;
  };
  const Case cases[] = {{7, "99999999"}, {59, "99999999"}, {30, "-9999999"}, {24, "999999"},
                        {28, "999999"},  {29, "999999"},   {6, "-9999.9"},   {10, "-9999.9"}};
  for (const Case& c : cases) {
    const int col = static_cast<int>(std::find(board->ColumnIds, board->ColumnIds + board->ColumnCount, c.id) -
                                     board->ColumnIds);
    ASSERT_LT(col, board->ColumnCount) << c.id;
    const int need = MeasureBoardText(dc, board->NumberFont, c.figure).cx + 6;
    for (TMsgDrawGrid* grid : {board->DrawGrid1, board->DrawGrid2})
      EXPECT_GE(grid->ColWidths(col), need) << c.id << " " << c.figure;
  }
  ReleaseDC(board->DrawGrid1->Handle(), dc);
}

// 期权报价 and then 报价, posted to the page as the main window's commands post them, bring the
// quote board back with the tabs it had and no tab twice: for an option no block lists, the
// lookup's stand-in, the first listed block, was added a second time.
TEST_F(OptionBoardTest, TheQuoteCommandAfterTheOptionBoardReturnsToTheSameTabs) {
  RegisterQuoteBoardView();
  LoadColumnTables(MVCDATA_16());
  TBlockGroup blocks;
  const BLOCKINFO* first = TBlockGroup::FindBlockByName("上证A股");
  const BLOCKINFO* second = TBlockGroup::FindBlockByName("上海证券");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  auto board = [&] { return dynamic_cast<TReport*>(page->panes.GetAt(0)); };
  // A command is served once the view it asks for stands in the pane, the board with its tabs: a
  // loaded machine can take longer than any fixed pump.
  auto served = [&](UINT msg) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    if (msg == UM_PANE_SHOW_OPTIONBOARD) return dynamic_cast<TReportTStl*>(pane) != nullptr;
    return board() != nullptr && board()->TabCount > 0;
  };
  auto post = [&](UINT msg) {
    PostMessageA(page->PageHandle(), msg, 0, page->panes.GetAt(0)->PaneIdentity());
    for (int i = 0; i < 3000 && !served(msg); ++i) ktest::Pump(10);
    ktest::Pump(30);
  };
  for (const BLOCKINFO* current : {first, second}) {
    SCOPED_TRACE(current->blockId);
    TMultiViewChild* pane = page->panes.GetAt(0);
    pane->PaneData()->tabCount = 2;
    pane->PaneData()->tabs[0] = static_cast<int16_t>(first->blockId);
    pane->PaneData()->tabs[1] = static_cast<int16_t>(second->blockId);
    pane->PaneData()->blockId = current->blockId;
    VIEW_ATTR_15 a;
    a.viewType = kViewQuoteBoard;
    a.stk = RowInstrument(*reinterpret_cast<const BoardRow*>(&current->members[0]));
    ASSERT_NE(page->ShowView(pane->Node, &a, 0, 1, 0), nullptr);
    ktest::Pump(30);
    ASSERT_NE(board(), nullptr);
    const int tab = board()->Tabs->TabIndex();
    post(UM_PANE_SHOW_OPTIONBOARD);
    ASSERT_NE(dynamic_cast<TReportTStl*>(page->panes.GetAt(0)), nullptr);
    ASSERT_TRUE(calc->IsOption(page->panes.GetAt(0)->Attr.stk));
    const STKPTR option = page->panes.GetAt(0)->Attr.stk;
    const BLOCKINFO* holder = TBlockGroup::GetBlock(TBlockGroup::FindBlockOfStk(option));
    const bool listed = holder && BlockHolds(holder, option);
    post(UM_PANE_SHOW_BOARD);
    ASSERT_NE(board(), nullptr);
    // Where a block lists the option its exchange's block comes in once, as a new tab, and
    // shows; where none does the board keeps its tabs and the tab it showed.
    const int want = listed ? 3 : 2;
    EXPECT_EQ(board()->TabCount, want);
    EXPECT_EQ(board()->Attr.tabCount, want);
    EXPECT_EQ(board()->Tabs->Tabs()->Count(), want);
    for (int i = 0; i < board()->Attr.tabCount; ++i)
      for (int j = i + 1; j < board()->Attr.tabCount; ++j) EXPECT_NE(board()->Attr.tabs[i], board()->Attr.tabs[j]);
    if (listed) {
      EXPECT_EQ(board()->Attr.blockId, holder->blockId);
      EXPECT_EQ(board()->Tabs->TabIndex(), 2);
    } else {
      EXPECT_EQ(board()->Attr.blockId, current->blockId);
      EXPECT_EQ(board()->Tabs->TabIndex(), tab);
    }
  }
  FreeColumnTables();
  RegisterViewFactory(kViewQuoteBoard, nullptr);
}

TEST_F(OptionBoardTest, AnotherExpiryStartsOnItsFirstRowAndNewPropertiesReachTheBoard) {
  TReportTStl* board = Open(calc->GetSeries("IO", "IO2601")[5]);
  ASSERT_NE(board, nullptr);
  const int i = board->XPComboBox1->Items()->IndexOf("IO2602");
  ASSERT_GE(i, 0);
  board->XPComboBox1->SetItemIndex(i);
  board->XPComboBox1Change(board->XPComboBox1);
  EXPECT_EQ(Selected(board->XPComboBox1), "IO2602");
  EXPECT_EQ(board->SelectedRow, 1);
  EXPECT_EQ(Code(board->Attr.stk), Code(board->SideOption(1, 0)));
  EXPECT_EQ(Code(board->Attr.stk).rfind("IO2602-C-", 0), 0u);

  // The main window's property change reloads the board's property word.
  VIEW_ATTR_15 stored;
  stored.LoadProperty();
  board->Attr.property = stored.property ^ 0x5A5Au;
  ProductionHooks().applyViewAttr(board);
  EXPECT_EQ(board->Attr.property, stored.property);
}

TEST_F(OptionBoardTest, CellsOfTheOtherColumnsTakeTheirOwnColours) {
  page->SetBounds(0, 0, 1400, 330);
  ktest::Pump(30);
  ColorTable[18 - 1] = RGB(0, 200, 200);
  FontTable[12] = FontEntry{0, "Arial", 20};
  OptionColumnTableSet* set = EnsureOptionColumnTables();
  ASSERT_NE(set, nullptr);
  // Settlement, limit up, rapid change, time; then two columns that show "---".
  const int ids[] = {27, 39, 21, 31, 15, 89};
  set->count[0] = 6;
  set->fixedCol[0] = 0;
  set->ver[0] = 0;
  for (int c = 0; c < 6; ++c) {
    set->ids[0][c] = ids[c];
    set->widths[0][c] = 8;
  }
  const STKPTR underlying = Find("000300");
  Quote(underlying);
  TReportTStl* board = Open(underlying);
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  const STKPTR call = board->SideOption(2, 0);
  REALDATA& q = GetMarketData(call.market)->RealData[call.code];
  const int d = GetStkInfo(call)->priceDivisor;
  q.settle = q.prevSettle + 3 * d;
  q.upperLimit = q.prevSettle + 20 * d;
  q.rapidChange = -1.5f;
  board->RefreshAll();
  ktest::Pump(30);
  const ktest::Image shot = ktest::Grab(board->DrawGrid1->Handle());
  auto count = [&](int col, int key) {
    const TRect r = board->DrawGrid1->CellRect(col, 2);
    return shot.Count(r.left, r.top, r.right, r.bottom, ColorTable[key - 1]);
  };
  EXPECT_GT(count(0, 21), 0) << "settlement above the previous one rises";
  EXPECT_GT(count(1, 21), 0) << "limit up above the reference rises";
  EXPECT_GT(count(2, 19), 0) << "a negative change falls";
  EXPECT_GT(count(3, 18), 0) << "time";
  EXPECT_GT(count(4, 20), 0);
  EXPECT_EQ(count(5, 20), count(4, 20)) << "a column the board does not show";
}

TEST_F(OptionBoardTest, ATableWithoutColumnsShowsOnlyTheStrikes) {
  EnsureOptionColumnTables()->count[0] = 0;
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->ColumnCount, 0);
  EXPECT_EQ(board->DrawGrid1->RowCount(), static_cast<int>(board->RowMap.size()) + 1);
  EXPECT_EQ(board->DrawGrid1->Width(), 0);
  EXPECT_EQ(board->DrawGrid2->Width(), 0);
  EXPECT_GT(board->DrawMidGrid1->Width(), 0);
}

TEST_F(OptionBoardTest, ZoomStepsStopAtTheLimitsAndAReinitialisedMarketReopensTheSeries) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  board->Attr.fontStep = 9;
  board->OnNotify(kNotifyZoom, STKPTR(), 1, 0);
  EXPECT_EQ(board->Attr.fontStep, 10);
  const HFONT top = board->TextFont;
  const int tall = board->DrawGrid1->DefaultRowHeight();
  board->OnNotify(kNotifyZoom, STKPTR(), 1, 0);
  EXPECT_EQ(board->Attr.fontStep, 10);
  EXPECT_EQ(board->TextFont, top) << "nothing rebuilt at the limit";
  board->OnNotify(kNotifyZoom, STKPTR(), -1, 0);
  EXPECT_EQ(board->Attr.fontStep, 9);
  EXPECT_LT(board->DrawGrid1->DefaultRowHeight(), tall);
  board->Attr.fontStep = 1;
  board->OnNotify(kNotifyZoom, STKPTR(), -1, 0);
  EXPECT_EQ(board->Attr.fontStep, 1);

  // The options' market re-initialised while the board shows an instrument outside its series.
  const STKPTR option = board->SideOption(1, 0);
  TMarketData* market = GetMarketData(option.market);
  ASSERT_NE(market, nullptr);
  const uint8_t kind = market->Info.marketKind;
  // Only a market of kind 1 moves the instrument.
  board->Attr.stk = Plain();
  market->Info.marketKind = kind == 1 ? 0 : kind;
  board->OnNotify(kNotifyBlockChanged, STKPTR(), option.market, 0);
  EXPECT_EQ(board->Attr.stk.AsInt(), Plain().AsInt());
  market->Info.marketKind = 1;
  board->OnNotify(kNotifyBlockChanged, STKPTR(), option.market, 0);
  market->Info.marketKind = kind;
  EXPECT_EQ(Selected(board->XPComboBox1), "IO2601");
  EXPECT_EQ(Code(board->Attr.stk), Code(calc->GetSeries("IO", "IO2601").front()));
  EXPECT_GT(board->SelectedRow, 0);

  // Holding the vertical scroll bar marks the boards' drag until the capture goes elsewhere.
  BoardScrollHeld = 0;
  SendMessageA(board->ScrollBar2->Handle(), WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(BoardScrollHeld, 1);
  SendMessageA(board->ScrollBar2->Handle(), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(board->Handle()));
  EXPECT_EQ(BoardScrollHeld, 0);
}

TEST_F(OptionBoardTest, HorizontalPagingStopsAtTheEnds) {
  page->SetBounds(0, 0, 520, 330);
  ktest::Pump(30);
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(board->ScrollBar1->Visible());
  const int fixed = board->FixedColumns;
  int pos = board->ScrollBar1->Max();
  for (int i = 0; i < 20; ++i) {
    pos = board->HScrollPos + 1;
    board->ScrollBar1Scroll(board->ScrollBar1, scPageDown, pos);
  }
  const int lastLeft = board->DrawGrid1->LeftCol();
  EXPECT_GT(lastLeft, fixed);
  EXPECT_EQ(board->DrawGrid1->LeftCol(), board->DrawGrid2->LeftCol());
  EXPECT_EQ(board->LeftColumn, lastLeft);
  // The first scrolled column left of the fixed ones is as far as paging left goes.
  for (int i = 0; i < 20; ++i) {
    pos = board->HScrollPos - 1;
    board->ScrollBar1Scroll(board->ScrollBar1, scPageUp, pos);
  }
  EXPECT_EQ(board->DrawGrid1->LeftCol(), fixed);
  EXPECT_EQ(board->HScrollPos, 0);
}

// A column added last, kept in the settings file, is read again at the next start and can be
// scrolled wholly into view on both sides, its title drawn, by the bar's arrow, by clicks into
// its track and by its thumb dragged to the end: the bar's end used to stop the left column one
// short, leaving the last column cut off and blank.
TEST_F(OptionBoardTest, TheLastColumnScrollsWhollyIntoView) {
  ASSERT_TRUE(tree.WriteFile("KorlanUser/Setting.ini",
                             "[OpCTableDef]\nCount=12\nId=6,10,11,7,59,30,24,25,28,26,29,85\n"
                             "ColWidth=8,8,8,8,8,6,6,6,6,7,8,8\n"));
  const STKPTR underlying = Find("000300");
  Quote(underlying);
  const struct {
    const char* how;
    int width, times;
    std::function<void(TScrollBar*)> scroll;
  } cases[] = {
      {"arrow", 520, 20, [](TScrollBar* b) { ktest::Click(b->Handle(), b->Width() - 8, 8); }},
      {"arrow, wider", 700, 20, [](TScrollBar* b) { ktest::Click(b->Handle(), b->Width() - 8, 8); }},
      {"track", 600, 20, [](TScrollBar* b) { ktest::Click(b->Handle(), b->Width() - 24, 8); }},
      {"thumb", 640, 1, [](TScrollBar* b) { ktest::Drag(b->Handle(), 30, 8, b->Width() - 2, 8); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    FreeOptionColumnTables();  // a new start
    page->SetBounds(0, 0, c.width, 330);
    ktest::Pump(30);
    TReportTStl* board = Open(underlying);
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(JoinIntList(board->ColumnIds, board->ColumnCount), "6,10,11,7,59,30,24,25,28,26,29,85");
    ASSERT_TRUE(board->ScrollBar1->Visible());
    for (int i = 0; i < c.times; ++i) c.scroll(board->ScrollBar1);
    ktest::Pump(30);
    const int last = board->ColumnCount - 1;
    for (TMsgDrawGrid* grid : {board->DrawGrid1, board->DrawGrid2}) {
      const TRect cell = grid->CellRect(last, 0);
      ASSERT_GT(cell.right, cell.left) << "the last column is out of view";
      EXPECT_LE(cell.right, grid->ClientWidth());
      const ktest::Image shown = ktest::Grab(grid->Handle());
      EXPECT_GT(shown.Count(cell.left, cell.top, cell.right, cell.bottom, RGB(220, 220, 220)), 20)
          << "no title 隐含波动率";
    }
  }
}

TEST_F(OptionBoardTest, PaintsMoneynessAndTheEnlargedSelectedRowAndPrints) {
  const STKPTR underlying = Find("000300");
  Quote(underlying);
  BoardZoomSetting = 2;
  TReportTStl* board = Open(calc->GetSeries("IO", "IO2601")[4]);
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  EXPECT_GT(BoardRowScale, 1.0f);
  EXPECT_GT(board->DrawGrid1->RowHeights(board->SelectedRow), board->DrawGrid1->DefaultRowHeight());
  board->RefreshAll();
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(board->Handle()), KORLAN_TESTDATA_DIR "/approved/option_board.png"));

  kvcl::testing::PrintToFile seam(tree.Path("board.pdf"));
  kwin::testing::MessageBoxRecorder boxes;
  board->Print();
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_EQ(seam.Pages().size(), 1u);
  BoardZoomSetting = 0;
}

// A ranking reply of 8-byte price records (market id, code index, price) in the temporary
// folder, named by its number as the request client names it.
std::string WriteRankFile(int number, const std::vector<std::pair<STKPTR, int32_t>>& records) {
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + std::to_string(number) + ".tmp";
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  for (const auto& [stk, price] : records) {
    BYTE record[8];
    const int16_t id = static_cast<int16_t>(GetMarketId(stk.market));
    std::memcpy(record, &id, 2);
    std::memcpy(record + 2, &stk.code, 2);
    std::memcpy(record + 4, &price, 4);
    DWORD written = 0;
    WriteFile(f, record, sizeof record, &written, nullptr);
  }
  CloseHandle(f);
  return path;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(OptionBoardTest, TheServersRankingIsMatchedByInstrumentAndAStaleAnswerGoesUnread) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  std::vector<std::pair<StrikeKey, STKPTR>> calls;
  for (const auto& [k, r] : board->RowMap)
    if (r.hasCall) calls.push_back({k, OptionOf(r.call)});
  ASSERT_GE(calls.size(), 4u);
  board->PendingSortSide = 0;
  board->PendingSortColumn = 6;
  board->PendingSortDescending = 1;
  board->SortReason = 2;
  board->SortByColumn();
  const int id = board->RequestId;

  // Listed from the last row to the second, behind a record of a row the market does not have:
  // by position every value would land on the wrong row.
  const uint32_t divisor = GetStkInfo(calls[0].second)->priceDivisor;
  std::vector<std::pair<STKPTR, int32_t>> records{{STKPTR(calls[0].second.market, 0, 65535), 1}};
  std::vector<std::pair<int32_t, StrikeKey>> priced;
  for (size_t i = calls.size() - 1; i >= 1; --i) {
    const int32_t price = static_cast<int32_t>((i % 2 ? 1000 + 10 * i : 5000 - 10 * i) * divisor / 100);
    records.push_back({calls[i].second, price});
    priced.push_back({price, calls[i].first});
  }
  std::sort(priced.begin(), priced.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const std::string path = WriteRankFile(41077, records);
  SendMessageA(board->Handle(), UM_RANK_FILE_READY, 41077, id);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(board->SortSide, 0);
  EXPECT_EQ(board->SortColumn, 6);
  ASSERT_EQ(board->RowOrder.size(), board->RowMap.size());
  for (size_t i = 0; i < priced.size(); ++i) EXPECT_TRUE(board->RowOrder[i] == priced[i].second) << i;
  // The row left out and the rows without a call follow; every row is still there.
  std::vector<StrikeKey> all = board->RowOrder;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()) - all.begin(), static_cast<long>(board->RowMap.size()));
  // A sort the user asked for selects the first row on its side.
  EXPECT_EQ(board->SelectedRow, 1);
  EXPECT_EQ(board->Attr.stk.code, OptionOf(board->RowAt(1)->call).code);

  // An answer to an older request is deleted unread.
  const std::vector<StrikeKey> sorted = board->RowOrder;
  std::vector<std::pair<STKPTR, int32_t>> reversed;
  for (const auto& [price, key] : priced) reversed.push_back({OptionOf(board->RowMap[key].call), -price});
  const std::string stale = WriteRankFile(41078, reversed);
  SendMessageA(board->Handle(), UM_RANK_FILE_READY, 41078, id - 1);
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(board->RowOrder == sorted);

  // Clicking the same column's title on the put side turns the direction.
  const TRect r = board->DrawGrid2->CellRect(0, 0);
  ktest::PlaceCursor(board->DrawGrid2->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  board->OnGridDblClick(board->DrawGrid2, 1);
  EXPECT_EQ(board->PendingSortSide, 1);
  EXPECT_EQ(board->PendingSortDescending, 0);
}

TEST_F(OptionBoardTest, ThePagingListAndTheRowSelection) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  std::vector<StrikeKey> both;
  for (const auto& [k, r] : board->RowMap)
    if (r.hasCall && r.hasPut) both.push_back(k);
  ASSERT_GE(both.size(), 3u);
  ASSERT_GE(board->RowOrder.size(), 4u);
  ASSERT_TRUE(board->RowAt(1)->hasPut && board->RowAt(2)->hasPut && board->RowAt(4)->hasCall);

  // Selecting rows: the put grid takes the put, the strike column keeps the side of the row
  // selected before, the call grid the call; the selected row alone is enlarged.
  const int h = board->DrawGrid1->DefaultRowHeight();
  const float savedScale = BoardRowScale;
  BoardRowScale = 2;
  board->SelectRow(board->DrawGrid2, 1, true);
  EXPECT_EQ(board->Attr.stk.code, OptionOf(board->RowAt(1)->put).code);
  board->SelectRow(board->DrawMidGrid1, 2, true);
  EXPECT_EQ(board->Attr.stk.code, OptionOf(board->RowAt(2)->put).code);
  board->SelectRow(board->DrawGrid1, 3, true);
  board->SelectRow(board->DrawMidGrid1, 4, true);
  EXPECT_EQ(board->Attr.stk.code, OptionOf(board->RowAt(4)->call).code);
  for (TMsgDrawGrid* g : {board->DrawGrid1, board->DrawGrid2, board->DrawMidGrid1}) {
    EXPECT_EQ(g->RowHeights(4), 2 * h);
    EXPECT_EQ(g->RowHeights(3), h);
  }
  // Rows outside the grid are ignored.
  board->SelectRow(board->DrawGrid1, 0, true);
  board->SelectRow(board->DrawGrid1, board->DrawGrid1->RowCount(), true);
  EXPECT_EQ(board->SelectedRow, 4);
  BoardRowScale = savedScale;

  // Three rows (both sides, a call only, a put only) give four entries in display order.
  TStlStk a = board->RowMap[both[0]], b = board->RowMap[both[1]], c = board->RowMap[both[2]];
  b.hasPut = 0;
  c.hasCall = 0;
  board->RowMap = {{{1, 0}, a}, {{2, 0}, b}, {{3, 0}, c}};
  board->RowOrder = {{3, 0}, {1, 0}, {2, 0}};
  board->Attr.stk = OptionOf(a.put);
  int index = -1;
  PagingList* list = board->BuildStockList(index);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 4u);
  EXPECT_EQ(list->holders, 0);
  const STKPTR expected[] = {OptionOf(c.put), OptionOf(a.call), OptionOf(a.put), OptionOf(b.call)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->entries[i].AsInt(), expected[i].AsInt()) << i;
  EXPECT_EQ(index, 2);
  ReleasePagingList(list);
  // The underlying is not in the list: index 0.
  board->Attr.stk = OptionOf(board->UnderlyingItem);
  list = board->BuildStockList(index);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(index, 0);
  ReleasePagingList(list);
}

TEST_F(OptionBoardTest, RankingRecordsGiveTheSortValueOfTheirColumn) {
  const STKPTR option = calc->GetSeries("IO", "IO2601")[3];
  const STKINFO* info = GetStkInfo(option);
  ASSERT_NE(info, nullptr);
  const double d = info->priceDivisor;
  ASSERT_GT(d, 0);
  const int32_t none = INT32_MIN;
  auto ints = [](std::initializer_list<int32_t> v) {
    std::vector<BYTE> r(20, 0);
    int at = 4;
    for (int32_t x : v) std::memcpy(r.data() + (at += 4) - 4, &x, 4);
    return r;
  };
  auto doubles = [](double a, double b) {
    std::vector<BYTE> r(20, 0);
    std::memcpy(r.data() + 4, &a, 8);
    std::memcpy(r.data() + 12, &b, 8);
    return r;
  };
  const struct {
    int column;
    std::vector<BYTE> record;
    bool valued;
    double value;
  } cases[] = {
      {6, ints({1234}), true, 1234 / d},
      {6, ints({0}), false, 0},
      {6, ints({none}), false, 0},
      {59, ints({77}), true, 77},
      {7, doubles(5.5, 0), true, 5.5},
      {10, ints({1100, 1000}), true, 100 / d},
      {10, ints({1100, none}), true, 1100 / d},
      {11, ints({1100, 1000}), true, 10},
      {11, ints({1100, 0}), false, 0},
      // Options of markets other than the two stock markets keep their plain change.
      {14, ints({1100, 1000}), true, 10},
      {12, ints({1200, 1000, 2000}), true, 10},
      {12, ints({1200, 0, 2000}), false, 0},
      {20, doubles(30, 10), true, 50},
      {20, doubles(0, 0), false, 0},
      {13, doubles(10, 0.001), false, 0},
      {3000, ints({1}), false, 0},
  };
  const double base[2] = {2, 3};
  for (const auto& c : cases) {
    double out = -1;
    EXPECT_EQ(TStlRankValue(c.column, option, c.record.data(), base, out), c.valued) << c.column;
    if (c.valued) { EXPECT_DOUBLE_EQ(out, c.value) << c.column; }
  }
}

// The board hands each option selected to the order entry, whether its pane is the active one or
// not, also the same one selected again; a re-sort that selects the same option again hands
// nothing, so that it leaves alone the contract the trader chose in the entry since.
TEST_F(OptionBoardTest, TheBoardHandsEachOptionSelectedToTheOrderEntryOnce) {
  TReportTStl* board = Open(Find("000300"));
  ASSERT_NE(board, nullptr);
  ASSERT_GE(board->RowOrder.size(), 4u);
  std::vector<std::string> handed;
  Hooks().setOrderContract = [&handed](STKPTR stk, bool) { handed.push_back(Code(stk)); };
  auto callOf = [&](int r) {
    const TStlStk* row = board->RowAt(r);
    return Code(OptionOf(row->hasCall ? row->call : row->put));
  };
  struct Case {
    bool active;
    int first;  // the row selected first
  };
  for (const Case& c : {Case{true, 2}, Case{false, 4}}) {
    SCOPED_TRACE(c.active ? "active pane" : "another pane active");
    board->Active = c.active;
    handed.clear();
    const std::string first = callOf(c.first);
    board->SelectRow(board->DrawGrid1, c.first, true);
    EXPECT_EQ(handed, std::vector<std::string>{first});
    // A refresh's re-sort selects the option's row again.
    board->PendingSortSide = 2;
    board->PendingSortColumn = 1;
    board->PendingSortDescending = static_cast<uint8_t>(!board->PendingSortDescending);
    board->SortReason = 0;
    board->SortByColumn();
    ASSERT_EQ(callOf(board->SelectedRow), first);
    EXPECT_EQ(handed, std::vector<std::string>{first});
    board->SelectRow(board->DrawGrid1, board->SelectedRow, true);
    EXPECT_EQ(handed, (std::vector<std::string>{first, first}));
    const int other = board->SelectedRow % static_cast<int>(board->RowOrder.size()) + 1;
    const std::string second = callOf(other);
    board->SelectRow(board->DrawGrid1, other, true);
    EXPECT_EQ(handed, (std::vector<std::string>{first, first, second}));
  }
}

}  // namespace
