// A market's views after a new trading day and after its name table was rebuilt, on the
// generated market set: a real quote board in a real page, recording chart and option panes,
// and the strip, alerts, option data and status-bar centres through recording hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/board/column_tables.h"
#include "client/board/report.h"
#include "client/foundation/configure_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/data_center.h"
#include "client/market/sb_stock_center.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/packed_value.h"
#include "platform/testing_qt/window_testing.h"
#include "tools/market_gen/gen_blocks.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

// Entries are joined with "; " between them, so "a" and "b" give "a; b". An empty list gives "",
// which is what the tests expect when no hook or pane was called.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// A pane that notes the notifications it is sent.
class RecordingPane : public TMultiViewChild {
 public:
  // The list belongs to the fixture and is shared by every recording pane and hook, so one joined
  // string shows the order of calls across all of them. The pane keeps only the pointer and must
  // not outlive the list.
  RecordingPane(TMultiViewMain* page, std::vector<std::string>* calls, std::string name)
      : TMultiViewChild(page), calls_(calls), name_(std::move(name)) {}
  // Only the code and the integer parameter are noted; the instrument is dropped. The result is
  // always 1.
  int OnNotify(int code, STKPTR stk, int param, intptr_t) override {
    calls_->push_back(name_ + " notify " + std::to_string(code) + " " + std::to_string(param));
    return 1;
  }
  const std::string& Name() const { return name_; }

 private:
  std::vector<std::string>* calls_;
  std::string name_;
};

// Fixture for the tests below. The hooks and recording panes append to `calls` in the order they
// run, and the agent refreshes go to `agents`, so a test clears `calls`, runs one form method and
// compares the joined text. Blocks are changed by rewriting the ini file in the temporary tree;
// the table in memory follows only when it is reloaded.
class ReinitTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateBlocks(kSeed, tree.Path("korlan"), &error)) << error;
    // The market tree has a "期货" of its own: the system file's block gets a name of its own.
    std::string ini = tree.ReadFile("korlan/cfg/blocks.ini");
    ASSERT_NE(ini.find("[期货]"), std::string::npos);
    // Done before Load, so the name "我的期货" is in the block table from the start and a lookup by it
    // cannot hit the market tree's own block.
    ini.replace(ini.find("[期货]"), std::strlen("[期货]"), "[我的期货]");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/blocks.ini", ini));
    ASSERT_EQ(Load(), 0);
    InitDataRegistries();
    // The hook table is global. It is saved here, emptied, and filled by Record with hooks that
    // capture this fixture; TearDown puts the saved set back so that none of them outlives the
    // test.
    savedHooks = Hooks();
    Hooks() = MFrameHooks();
    Record();
    form = new TMFrame(nullptr);
    MFrame = form;
    // ReinitMarket rebuilds the block table only while the form has a block group. Without this
    // one the renumbering tests would see no rebuild.
    form->BlockGroup = new TBlockGroup();
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    SetMainViewContainer(page);
    form->PageContainer = page;
    ktest::Pump(30);
  }
  void TearDown() override {
    // The recording panes were built on the page, so they are destroyed while the page still
    // exists.
    extra.clear();
    SetMainViewContainer(nullptr);
    form->PageContainer = nullptr;
    delete page;
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    delete form->BlockGroup;
    form->BlockGroup = nullptr;
    delete form;
    MFrame = nullptr;
    // The strip's block is a global pointer into the block table; it is cleared so that the next
    // test does not start with a record of this one.
    QuoteStripBlock = nullptr;
    QuoteStripBlockId = 0;
    Hooks() = savedHooks;
    DataCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }

  void Note(std::string s) { calls.push_back(std::move(s)); }
  // A recording pane gives the name it was built with. The real board has none and is known by its
  // address, and any other pane shows as "?", which no expected text contains.
  std::string Name(TMultiViewChild* p) {
    if (auto* r = dynamic_cast<RecordingPane*>(p)) return r->Name();
    return p == board ? "board" : "?";
  }
  void Record() {
    MFrameHooks& h = Hooks();
    auto plain = [this](const char* n) { return [this, n] { Note(n); }; };
    auto pane = [this](const char* n) { return [this, n](TMultiViewChild* p) { Note(std::string(n) + " " + Name(p)); }; };
    h.quoteStripVisible = [this] { return stripVisible; };
    h.layoutQuoteStrip = [this](int fit) { Note("layoutStrip " + std::to_string(fit)); };
    h.updateQuoteSubscription = [this](bool changed) { Note(std::string("subscribe ") + (changed ? "1" : "0")); };
    h.saveAlerts = plain("saveAlerts");
    h.loadAlerts = plain("loadAlerts");
    h.reloadOptionsCenter = plain("options");
    h.reloadStatusBarCenter = plain("statusBar");
    h.fillPickerTree = [this](int block) { Note("picker " + std::to_string(block)); };
    // Market and type are packed into one number, for example market 3 and type 2 give 302. These
    // calls stay out of `calls` so that the number of types in a market does not change the
    // expected text.
    h.refreshAgents = [this](int market, int type) { agents.push_back(market * 100 + type); };
    h.repaintBoardGrid = pane("grid");
    // The block table as each chart call finds it: before or after the rebuild.
    h.saveBoardBlockNames = [this](TMultiViewChild* p) {
      // "新板块" exists only after InsertBlockInFront has changed the file and the table was
      // reloaded, so the suffix dates the call. In a test that never inserts it the suffix is
      // "old" throughout.
      Note("saveNames " + Name(p) + (TBlockGroup::FindBlockByName("新板块") ? " new" : " old"));
    };
    h.restoreBoardBlocks = [this](TMultiViewChild* p) {
      Note("restore " + Name(p) + (TBlockGroup::FindBlockByName("新板块") ? " new" : " old"));
    };
  }

  // A real board on the page's first pane with the two system blocks as tabs, showing "我的期货".
  TReport* OpenBoard() {
    // The tabs and the current block are written into the pane's data before ShowView creates the
    // board on it. A missing block or a view of another type gives null, and `board` is set only
    // on success, so callers assert on the result.
    TMultiViewChild* first = page->panes.GetAt(0);
    MVCDATA_16* data = first->PaneData();
    const BLOCKINFO* chosen = TBlockGroup::FindBlockByName("精选");
    const BLOCKINFO* futures = TBlockGroup::FindBlockByName("我的期货");
    if (!chosen || !futures) return nullptr;
    data->tabCount = 2;
    data->tabs[0] = static_cast<int16_t>(chosen->blockId);
    data->tabs[1] = static_cast<int16_t>(futures->blockId);
    data->blockId = futures->blockId;
    VIEW_ATTR_15 a;
    a.viewType = kViewQuoteBoard;
    a.stk = STKPTR(kQH, 0, 0);
    auto* view = dynamic_cast<TReport*>(page->ShowView(first->Node, &a, 0, 1, 0));
    if (!view) return nullptr;
    // Sent, not posted: the board has handled it before the pump starts and before the test goes
    // on.
    SendMessageA(view->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    board = view;
    return view;
  }
  // Type and market are set directly, with no real view behind the pane. The tests count on the
  // panes standing in the order they were added, after the page's own first pane. `extra` owns the
  // pane; the returned pointer is only for use.
  RecordingPane* AddPane(const char* name, uint16_t type, int market) {
    extra.push_back(std::make_unique<RecordingPane>(page, &calls, name));
    extra.back()->ViewType = type;
    extra.back()->Attr.stk = STKPTR(static_cast<uint8_t>(market), 0, 0);
    return extra.back().get();
  }
  // The system blocks' file with a block in front of the others: every id after it moves.
  void InsertBlockInFront() {
    // Only the file changes here. The table keeps the old ids until the next reload, which lets a
    // test take the old id first and then have ReinitMarket do the renumbering.
    std::string ini = tree.ReadFile("korlan/cfg/blocks.ini");
    const size_t at = ini.find("[精选]");
    ASSERT_NE(at, std::string::npos);
    ini.insert(at, "[新板块]\r\nI1=SH " + std::string(MarketTable[kSH]->NameTable[5].code) + "\r\n\r\n");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/blocks.ini", ini));
  }
  std::string StripSetting() {
    return ConfigureMgr::GetInstance()->GetString(4, "Parameter", "QuoteBlock", "<none>");
  }

  TMFrame* form = nullptr;
  TMultiViewMain* page = nullptr;
  TReport* board = nullptr;
  std::vector<std::unique_ptr<RecordingPane>> extra;
  MFrameHooks savedHooks;
  std::vector<std::string> calls;
  std::vector<int> agents;
  bool stripVisible = false;
};

// The panes stand as board, trend, option, kline, news. Walked from the last, the charts save
// their block names as kline, trend while the table is still old; after the reload the second walk
// gives kline, option, trend, board. News is in neither walk's cases and stays silent.
TEST_F(ReinitTest, RenumberedBlocksAreFoundAgainByNameInTheOrderOfTheRebuild) {
  ASSERT_NE(OpenBoard(), nullptr);
  // This chart shows another market than the one rebuilt. It still has to save and restore,
  // because the block table is shared by all markets.
  AddPane("trend", kViewIntraday, kSH);
  AddPane("option", kViewOptionBoard, kQH);
  AddPane("kline", kViewKLine, kQH);
  AddPane("news", kViewNews, kQH);
  // The number is copied, not the record, since the rebuild replaces the table the record lives
  // in.
  const int before = TBlockGroup::FindBlockByName("我的期货")->blockId;
  ASSERT_EQ(board->Attr.blockId, static_cast<uint32_t>(before));
  stripVisible = true;
  QuoteStripBlock = TBlockGroup::FindBlockByName("精选");
  QuoteStripBlockId = QuoteStripBlock->blockId;
  InsertBlockInFront();
  // Drops what opening the board has noted, so that the text below holds the calls of ReinitMarket
  // alone.
  calls.clear();

  form->ReinitMarket(kQH);

  const BLOCKINFO* futures = TBlockGroup::FindBlockByName("我的期货");
  ASSERT_NE(futures, nullptr);
  ASSERT_NE(futures->blockId, before) << "the rebuild renumbered the block";
  EXPECT_EQ(board->Attr.blockId, futures->blockId);
  EXPECT_EQ(board->TabBlockIds[1], futures->blockId);
  // Compared by address: the board must point to the record in the new table, not just carry the
  // right id.
  EXPECT_EQ(board->CurBlock, futures);
  EXPECT_EQ(QuoteStripBlock, TBlockGroup::FindBlockByName("精选"));
  EXPECT_EQ(QuoteStripBlockId, QuoteStripBlock->blockId);
  EXPECT_EQ(StripSetting(), "精选");
  // Panes last to first; the commodity market has options and is not the alerts' market.
  EXPECT_EQ(Join(calls),
            "options; saveNames kline old; saveNames trend old; picker -1; restore kline new; "
            "option notify 10 " + std::to_string(kQH) + "; restore trend new; grid board; "
            "layoutStrip 1; subscribe 0");
  // Counts to the market's full type count, so it matches only while that does not exceed
  // kMaxTypeEntries, where the refresh loop stops.
  std::vector<int> types;
  for (int t = 0; t < MarketTable[kQH]->Info.typeCount; ++t) types.push_back(kQH * 100 + t);
  EXPECT_EQ(agents, types);
}

// Both things a board row depends on move at once: the id of its block and the index of its
// instrument. The first row starts at code index 0 and must end at 1, still the same instrument by
// its code text.
TEST_F(ReinitTest, TheBoardShowsItsBlocksInstrumentsAtTheirNewCodeIndexes) {
  ASSERT_NE(OpenBoard(), nullptr);
  TMarketData& qh = *MarketTable[kQH];
  const std::string first = qh.NameTable[0].code;
  ASSERT_GT(board->RowCount, 0);
  ASSERT_EQ(Val(board->Rows[0].market), kQH);
  ASSERT_EQ(Val(board->Rows[0].code), 0);
  // The downloaded table lists the first two instruments the other way round.
  std::swap(qh.NameTable[0], qh.NameTable[1]);
  // The swap carried each entry's codeIndex along with it, so both are set back to the entry's
  // position before the two rows are indexed again.
  qh.NameTable[0].codeIndex = 0;
  qh.NameTable[1].codeIndex = 1;
  qh.IndexRows(0, 2);
  InsertBlockInFront();

  form->ReinitMarket(kQH);

  ASSERT_GT(board->RowCount, 0);
  EXPECT_EQ(Val(board->Rows[0].market), kQH);
  EXPECT_EQ(Val(board->Rows[0].code), 1);
  EXPECT_EQ(qh.NameTable[board->Rows[0].code].code, first);
}

TEST_F(ReinitTest, OptionsAndAlertsOnlyForTheirMarkets) {
  // Left empty so that the expected texts hold only what differs between markets, plus the closing
  // subscription.
  Hooks().fillPickerTree = nullptr;
  const int grain = GetMarketIndex(2000);
  // An index past the table would be ignored by ReinitMarket, and the trace line in the loop reads
  // MarketTable with it.
  ASSERT_LT(grain, MarketCount);
  const struct {
    int market;
    const char* expected;
  } cases[] = {
      {kSH, "subscribe 0"},
      {kQH, "options; subscribe 0"},
      {kZJ, "options; subscribe 0"},
      {grain, "saveAlerts; options; loadAlerts; subscribe 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(MarketTable[c.market]->MarketId);
    calls.clear();
    form->ReinitMarket(c.market);
    EXPECT_EQ(Join(calls), c.expected);
  }
}

TEST_F(ReinitTest, TheStripKeepsItsBlockByNameOrHasNone) {
  Hooks().fillPickerTree = nullptr;
  // Each case starts again from this text, so a section renamed in one case does not reach the
  // next.
  const std::string generated = tree.ReadFile("korlan/cfg/blocks.ini");
  const struct {
    const char* name;
    bool visible;
    bool renamed;  // the block's section renamed by the rebuild
    const char* setting;
    bool kept;
  } cases[] = {
      {"visible, block still there", true, false, "我的期货", true},
      {"visible, block gone", true, true, "我的期货", false},
      {"hidden, block still there", false, false, "<unset>", true},
      {"hidden, block gone", false, true, "<unset>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker that shows whether ReinitMarket wrote the setting: a visible strip overwrites it
    // with the block's name, a hidden one leaves it.
    ConfigureMgr::GetInstance()->SetString(4, "Parameter", "QuoteBlock", "<unset>");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/blocks.ini", generated));
    ASSERT_NO_FATAL_FAILURE(InsertBlockInFront());
    // The table now holds the extra block. The file written next does not, so the rebuild moves
    // the strip's block and its old id and record cannot be reused.
    TBlockGroup::Reload();
    stripVisible = c.visible;
    QuoteStripBlock = TBlockGroup::FindBlockByName("我的期货");
    ASSERT_NE(QuoteStripBlock, nullptr);
    QuoteStripBlockId = QuoteStripBlock->blockId;
    // The rebuild reads the generated file, where every block sits one place earlier.
    std::string ini = generated;
    if (c.renamed) ini.replace(ini.find("[我的期货]"), std::strlen("[我的期货]"), "[我的期货二]");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/blocks.ini", ini));
    calls.clear();

    form->ReinitMarket(kSH);

    // When the block is gone the setting still holds its name, since it is written before the
    // rebuild; only the strip's pointer and id are reset.
    EXPECT_EQ(StripSetting(), c.setting);
    EXPECT_EQ(Join(calls), c.visible ? "layoutStrip 1; subscribe 0" : "subscribe 0");
    if (c.kept) {
      ASSERT_NE(QuoteStripBlock, nullptr);
      EXPECT_EQ(QuoteStripBlock, TBlockGroup::FindBlockByName("我的期货"));
      EXPECT_EQ(QuoteStripBlockId, QuoteStripBlock->blockId);
    } else {
      EXPECT_EQ(QuoteStripBlock, nullptr);
      EXPECT_EQ(QuoteStripBlockId, -1);
    }
  }
}

// From the last pane, optionA is passed over, boardB repaints, klineA restores, klineB is skipped
// for its market, trendA restores and boardA repaints. Boards are not filtered by market, charts
// are. The suffix is "old" because a new day does not reload the blocks.
TEST_F(ReinitTest, ANewDayResetsItsMarketsChartsAndEveryBoard) {
  AddPane("boardA", kViewQuoteBoard, kSH);
  AddPane("trendA", kViewIntraday, kQH);
  AddPane("klineB", kViewKLine, kSH);
  AddPane("klineA", kViewKLine, kQH);
  AddPane("boardB", kViewQuoteBoard, kQH);
  AddPane("optionA", kViewOptionBoard, kQH);
  TMarketData& a = *MarketTable[kQH];
  TMarketData& b = *MarketTable[kSH];
  // The quote must be non-zero beforehand, or the zero expected afterwards would prove nothing.
  // The other market's quote is the control and must keep its value.
  ASSERT_NE(Val(a.RealData[0].last), 0);
  const int32_t lastOfB = b.RealData[0].last;
  ASSERT_NE(lastOfB, 0);
  calls.clear();

  form->ResetMarketViews(kQH);

  EXPECT_EQ(Join(calls), "grid boardB; restore klineA old; restore trendA old; grid boardA");
  EXPECT_EQ(Val(a.RealData[0].last), 0) << "the day's quotes went";
  EXPECT_EQ(Val(b.RealData[0].last), lastOfB);
  std::vector<int> types;
  for (int t = 0; t < a.Info.typeCount; ++t) types.push_back(kQH * 100 + t);
  EXPECT_EQ(agents, types);
}

TEST_F(ReinitTest, TheStatusBarCentreReloadsOnceForItsMarketsSlots) {
  // Slot 4 is the fixed index of the Shanghai market; two more slots there, one in futures.
  const TMarketData& sh = *MarketTable[kSH];
  const TMarketData& qh = *MarketTable[kQH];
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini",
                             "[StatusBar]\r\nStock1=a,1000," + std::string(sh.NameTable[1].code) +
                                 ",0\r\nStock2=b,1000," + sh.NameTable[2].code + ",0\r\nStock3=c," +
                                 std::to_string(qh.MarketId) + "," + qh.NameTable[0].code + ",1\r\n"));
  auto* centre = dynamic_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
  ASSERT_NE(centre, nullptr);
  centre->Load(nullptr);
  ASSERT_NE(centre->GetSlotStock(0), nullptr);
  // Index 3 is the fixed slot called slot 4 above, as GetSlotStock counts from 0.
  ASSERT_NE(centre->GetSlotStock(3), nullptr);
  const struct {
    int market;
    const char* expected;
  } cases[] = {{kSH, "statusBar"}, {kQH, "statusBar"}, {kZJ, ""}, {MarketCount, ""}};
  // Three slots show Shanghai, yet one reload is expected, because the search stops at the first
  // match. A market in no slot and an index past the table both leave the list empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.market);
    calls.clear();
    form->RefreshStatusBarMarket(c.market);
    EXPECT_EQ(Join(calls), c.expected);
  }
}

TEST_F(ReinitTest, AMarketOutOfRangeTouchesNothing) {
  // The panes and the visible strip are there to leave a trace if an index outside the table were
  // let through.
  AddPane("kline", kViewKLine, kSH);
  AddPane("board", kViewQuoteBoard, kSH);
  stripVisible = true;
  for (int market : {MarketCount, 255, -1}) {
    calls.clear();
    form->ResetMarketViews(market);
    form->RefreshStatusBarMarket(market);
    form->ReinitMarket(market);
    EXPECT_EQ(Join(calls), "") << market;
    EXPECT_TRUE(agents.empty());
  }
}

}  // namespace
