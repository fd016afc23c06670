// The chart's series over the generated market set and the real chart data agents: the bars of
// every period are the market model's own, the weights file, the paths built from server
// names, history requests for overlays, and "数据刷新".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/chart/kline_overlay.h"
#include "client/chart/kline_series.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/guarded_heap.h"
#include "client/formula/index_params.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_queue.h"
#include "client/net/user_rights.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/time.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

// The records' bytes as they lie in memory, so that a test can write them to a file unchanged or
// cut them at any byte.
template <class T>
std::string Raw(const std::vector<T>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// Each test works on the loaded market set with a hidden window, a series and an overlay list.
// There is no request client until a test calls Connect, so loads before that run offline.
class KLineSetTest : public GeneratedSetTest {
 protected:
  // The base sets up first and Load fills the market table before sh is taken from it. The last
  // reload is remembered outside the series object, so it is forgotten here, or an earlier test's
  // reload could hold back this one's.
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    sh = MarketTable[kSH];
    // A message-only window gives the agents a real handle without showing anything on screen.
    window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE);
    kline_testing::ForgetLastReload();
  }
  // The list and the series go before the agents are reset, and the base, which was set up first,
  // is torn down last.
  void TearDown() override {
    delete overlays;
    overlays = nullptr;
    series.reset();
    agent_testing::ResetAgents();
    // The client is unregistered before client.reset() destroys it, so the global pointer does not
    // outlive the object.
    SetNormalClnt(nullptr);
    ClearRequestQueue();
    client.reset();
    GeneratedSetTest::TearDown();
  }
  void Connect() {
    client = std::make_unique<TNormalClnt>();
    SetNormalClnt(client.get());
    // The client starts with no rights; the login would grant these.
    for (int i = 0; i < MarketCount; ++i) {
      // Every market's entry gets its own id and all 32 right bits.
      CurrentUserRights.marketRights[i] = {static_cast<uint16_t>(GetMarketId(i)), 0xFFFFFFFFu};
    }
    ClearRequestQueue();
  }
  // Copies the waiting requests of one kind, from the one in flight up to end. The index is a BYTE
  // that wraps from 255 to 0, so the loop must stop on equality; a less-than test would end at
  // once when end has wrapped below inFlight.
  std::vector<RequestItem> Queued(BYTE kind) const {
    const RequestQueue& q = GetRequestQueue();
    std::vector<RequestItem> out;
    for (BYTE i = q.inFlight; i != q.end; ++i) {
      if (q.items[i].kind == kind) out.push_back(q.items[i]);
    }
    return out;
  }
  HWND Window() const { return window.hwnd; }
  std::string Code(int row) const { return sh->NameTable[row].code; }
  // The same folder that the chart's own paths reach as ..\data\SH, given here relative to the
  // test tree.
  std::string ShFile(const std::string& rel) { return "korlan/data/SH/" + rel; }
  // The first A-share of the set, made a stock type with weights.
  int StockRow() {
    for (int row = 0; row < sh->InstrumentCount; ++row) {
      if (sh->GetTypeEntry(&sh->NameTable[row])->typeCode == 1) {
        // The type entry is shared through typeIndex, so every instrument of that type becomes
        // such a stock, not this row alone.
        sh->Info.types[sh->NameTable[row].typeIndex].typeCode = 20;
        return row;
      }
    }
    ADD_FAILURE() << "no A-share";
    return 0;
  }
  // Appends at the tail, so overlays is the first one added and overlays->next the second. The
  // indicator is set because a leg without one would make the list an arbitrage chart, whose time
  // axis is not the union of all series.
  void AddOverlay(int row) {
    auto* e = new COverlappedStock;
    e->indicator = new CQxIndex;
    e->instrument = STKPTR(kSH, 0, static_cast<uint16_t>(row));
    e->record = GetStkInfo(e->instrument);
    COverlappedStock** tail = &overlays;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
  }

  // Points into the market table; the fixture does not own it.
  TMarketData* sh = nullptr;
  EWnd window;
  std::unique_ptr<TNormalClnt> client;
  std::unique_ptr<KLineSeries> series = std::make_unique<KLineSeries>();
  COverlappedStock* overlays = nullptr;
};

// One source of truth: what the chart shows of every period is what the market model builds
// from the stored files (volumes in the instrument's units, as the agents keep them). The
// markets are held between two states, so that the agents add nothing of today.
TEST_F(KLineSetTest, BarsOfEveryPeriodAreTheMarketModelsOwn) {
  // n counts only for the kCycleMinN and kCycleDayN rows and is 0 elsewhere.
  const struct {
    int cycle, n;
  } periods[] = {{kCycleMin1, 0}, {kCycleMin3, 0}, {kCycleMinN, 7},    {kCycleMinN, 10},
                 {kCycleMinN, 120}, {kCycleMin5, 0}, {kCycleMin15, 0}, {kCycleMin30, 0},
                 {kCycleMin60, 0}, {kCycleMin120, 0}, {kCycleMin240, 0}, {kCycleDay, 0},
                 {kCycleWeek, 0}, {kCycleMonth, 0}, {kCycleQuarter, 0}, {kCycleDayN, 5}};
  for (int market : {kSH, kQH}) {
    TMarketData& m = *MarketTable[market];
    m.MarketState = 1;
    const STKINFO& record = m.NameTable[0];
    // A unit of 0 counts as 1. The agents' volume is multiplied by it before the comparison: with
    // a unit of 100, an agent volume of 25 must match 2500 in the model, within 2500 * 1e-9.
    const double unit = record.volumeUnit ? record.volumeUnit : 1;
    for (const auto& p : periods) {
      SCOPED_TRACE(std::string(m.Info.shortName) + " cycle " + std::to_string(p.cycle) + "/" +
                   std::to_string(p.n));
      KLineSeries s;
      s.cycle = p.cycle;
      s.cycleN = p.n;
      ASSERT_TRUE(s.OpenSeriesAgents(0, STKPTR(static_cast<uint8_t>(market), 0, 0), nullptr, false, Window(), 0));
      // History mode 2 asks for no older bars, so the copy holds what the local files gave.
      ASSERT_TRUE(s.LoadSeries(nullptr, true, 2, Window()));

      KLINEREC* built = nullptr;
      int count = 0, complete = 0;
      LoadKLines(&built, 0, market, record.code, &count, p.cycle, p.n, MaxDataRecords, 0, 0, &complete, 0);
      ASSERT_GT(count, 0);
      // This must stop the test on a mismatch, since the loop below indexes both arrays up to
      // count.
      ASSERT_EQ(s.barCount, count);
      int differ = 0;
      for (int i = 0; i < count; ++i) {
        const KLINEREC& a = s.bars[i];
        const KLINEREC& b = built[i];
        if (a.time != b.time || a.open != b.open || a.high != b.high || a.low != b.low ||
            a.close != b.close || a.amount != b.amount ||
            std::fabs(a.volume * unit - b.volume) > 1e-9 * std::max(1.0, Val(b.volume))) {
          ++differ;
        }
      }
      EXPECT_EQ(differ, 0);
      // Without overlays the axis is the bars' own times, one slot for each bar.
      EXPECT_EQ(s.timeAxisCount, s.barCount);
      EXPECT_EQ(s.timeAxis[count - 1], Val(built[count - 1].time));
      HeapFreeGuarded(built);
      s.ReleaseAgents(Window());
    }
  }
}

TEST_F(KLineSetTest, WeightsOfAStockAreReadFromItsFile) {
  const int row = StockRow();
  const STKPTR stock(kSH, 0, static_cast<uint16_t>(row));
  std::vector<WEIGHTREC> w(3);
  for (int i = 0; i < 3; ++i) {
    w[i].date = MakePackedTime(2024, 3 + i, 1);
    w[i].dividend = 100 * (i + 1);
  }
  // No file: it is asked for, and there are no weights yet.
  Connect();
  // True although the file is missing: the result says that this is a stock with a usable path,
  // and the count says whether there are weights.
  EXPECT_TRUE(series->LoadWeights(stock));
  EXPECT_EQ(series->weightCount, 0);
  EXPECT_EQ(Queued(12).size(), 1u);
  SetNormalClnt(nullptr);

  // Two records and a cut third.
  ASSERT_TRUE(tree.WriteFile(ShFile("weight/" + Code(row) + ".wgt"), Raw(w).substr(0, 2 * 36 + 20)));
  // The file has 2 * 36 + 20 = 92 bytes, which is two whole records of 36 and 20 bytes left over;
  // the remainder is dropped and is no reason to fail.
  ASSERT_TRUE(series->LoadWeights(stock));
  EXPECT_EQ(series->weightCount, 2);
  EXPECT_EQ(Val(series->weights[1].dividend), 200u);

  ASSERT_TRUE(tree.WriteFile(ShFile("weight/" + Code(row) + ".wgt"), Raw(w)));
  // A further load replaces the weights: the count becomes 3, not 2 + 3.
  ASSERT_TRUE(series->LoadWeights(stock));
  EXPECT_EQ(series->weightCount, 3);

  // Other instruments have none.
  sh->Info.types[sh->NameTable[row].typeIndex].typeCode = 1;
  // The type is no longer one with weights, so the three records of the load before must go too,
  // though their file is still there.
  EXPECT_FALSE(series->LoadWeights(stock));
  EXPECT_EQ(series->weightCount, 0);
}

void* NoMemory(int) { return nullptr; }

TEST_F(KLineSetTest, WeightsWithoutMemoryLeaveNoBuffer) {
  const int row = StockRow();
  const STKPTR stock(kSH, 0, static_cast<uint16_t>(row));
  std::vector<WEIGHTREC> w(40);
  for (int i = 0; i < 40; ++i) w[i].date = MakePackedTime(2000 + i, 1, 3);
  // Only the first two of the 40 records, so that the buffer made here is too small for the next
  // load.
  ASSERT_TRUE(tree.WriteFile(ShFile("weight/" + Code(row) + ".wgt"), Raw(std::vector<WEIGHTREC>(w.begin(), w.begin() + 2))));
  ASSERT_TRUE(series->LoadWeights(stock));
  ASSERT_NE(series->weights, nullptr);
  // A larger file needs a larger buffer, which cannot be had.
  ASSERT_TRUE(tree.WriteFile(ShFile("weight/" + Code(row) + ".wgt"), Raw(w)));
  kline_testing::SetAllocator(NoMemory);
  // EXPECT rather than ASSERT, because a failed ASSERT would leave the test before the allocator
  // is restored below.
  EXPECT_FALSE(series->LoadWeights(stock));
  kline_testing::SetAllocator(nullptr);
  EXPECT_EQ(series->weights, nullptr);
  EXPECT_EQ(series->weightCount, 0);
  // Even the widest range must find nothing when the buffer is null.
  EXPECT_FALSE(series->HasWeightInRange(0, 0xFFFFFFFFu));
  // The failure does not last: with memory back, the same file loads in full.
  ASSERT_TRUE(series->LoadWeights(stock));
  EXPECT_EQ(series->weightCount, 40);
}

TEST_F(KLineSetTest, PathsFromServerNamesKeepToTheDataFolder) {
  ASSERT_TRUE(tree.WriteFile(ShFile("weight/600000.wgt"), "x"));
  ASSERT_TRUE(tree.WriteFile(ShFile("weight/x.y-z_1.wgt"), "x"));
  ASSERT_TRUE(tree.WriteFile("korlan/secret.wgt", "x"));
  // "600001" is a sound name without a file, so it is missing, not refused. "." and "a..b" hold
  // only permitted characters and are refused all the same.
  struct {
    const char* code;
    DataPathState state;
  } cases[] = {
      {"600000", DataPathState::kFound},   {"x.y-z_1", DataPathState::kFound},
      {"600001", DataPathState::kMissing}, {"..", DataPathState::kRefused},
      {".", DataPathState::kRefused},      {"..\\..\\secret", DataPathState::kRefused},
      {"a/b", DataPathState::kRefused},    {"a\\b", DataPathState::kRefused},
      {"a:b", DataPathState::kRefused},    {"a b", DataPathState::kRefused},
      {"中国", DataPathState::kRefused},   {"", DataPathState::kRefused},
      {"a..b", DataPathState::kRefused},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(MakeStrictDataPath(*sh, c.code, "weight", ".wgt", path), c.state) << c.code;
    if (c.state == DataPathState::kFound) {
      EXPECT_EQ(path, std::string("..\\data\\SH\\weight\\") + c.code + ".wgt");
    }
  }
  // A market name that is no plain name.
  char saved[sizeof sh->Info.shortName];
  std::memcpy(saved, sh->Info.shortName, sizeof saved);
  std::strcpy(sh->Info.shortName, "S H");
  std::string path;
  // The code is sound and its file exists, so the refusal can come only from the space in the
  // market name.
  EXPECT_EQ(MakeStrictDataPath(*sh, "600000", "weight", ".wgt", path), DataPathState::kRefused);
  std::memcpy(sh->Info.shortName, saved, sizeof saved);

  // A folder that links out of the data folder.
  ASSERT_TRUE(tree.WriteFile("outside/600000.wgt", "x"));
  // The real folder has to go first, since the link takes its place under the same name.
  std::filesystem::remove_all(tree.Path(ShFile("weight")));
  std::filesystem::create_directory_symlink(tree.Path("outside"), tree.Path(ShFile("weight")));
  // Both names are plain and the file can be reached through the link; only resolving the path
  // shows that it lies outside the data folder.
  EXPECT_EQ(MakeStrictDataPath(*sh, "600000", "weight", ".wgt", path), DataPathState::kRefused);
  EXPECT_EQ(path, "");
}

TEST_F(KLineSetTest, OverlaysStartingLaterAskForOlderBars) {
  // Row 1 starts with the main series' file, row 2 a year later.
  const std::string file2 = ShFile("day/" + Code(2) + ".da2");
  std::string bytes = tree.ReadFile(file2);
  ASSERT_GT(bytes.size(), 300u * 48);
  // Keeps the last 200 bars of 48 bytes. The check above makes sure that more than 100 older ones
  // are cut off, and the agents must not be opened before this is done.
  ASSERT_TRUE(tree.WriteFile(file2, bytes.substr(bytes.size() - 200 * 48)));
  AddOverlay(1);
  AddOverlay(2);
  Connect();
  ASSERT_TRUE(series->OpenSeriesAgents(0, STKPTR(kSH, 0, 0), overlays, true, Window(), 0));
  // Drops whatever opening the agents queued, so that the count below is of LoadSeries' own
  // requests.
  ClearRequestQueue();
  ASSERT_TRUE(series->LoadSeries(overlays, true, 0, Window()));
  std::vector<RequestItem> asked = Queued(8);
  ASSERT_EQ(asked.size(), 1u);
  // The request tag shows which agent asked: the second overlay, whose file was cut.
  EXPECT_EQ(asked[0].requester, static_cast<intptr_t>(AgentAt(overlays->next->agentA).requestTag));
  // The axis holds every day of the main series.
  EXPECT_EQ(series->timeAxisCount, series->barCount);

  // Mode 2 asks for nothing.
  ClearRequestQueue();
  ASSERT_TRUE(series->LoadSeries(overlays, false, 2, Window()));
  EXPECT_TRUE(Queued(8).empty());
  // ReleaseAgents leaves the overlays' agents alone, so their requests are cancelled separately.
  COverlappedStock::CancelRequests(overlays, Window());
  series->ReleaseAgents(Window());
}

TEST_F(KLineSetTest, ReloadDeletesTheFilesOfThePeriodOnceInTwoSeconds) {
  // SYSTEMTIME has the weekday before the day: 3 is Wednesday and 7 the day, so this is 7 January
  // 2026, the date of the trend head below.
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);
  const std::vector<std::string> kinds = {"min1/%s.m12", "min5/%s.mi2", "min60/%s.hr2", "day/%s.da2",
                                          "trend/%s.tr4", "tick/%s.nt2"};
  auto file = [&](int row, const std::string& pattern) {
    std::string p = pattern;
    p.replace(p.find("%s"), 2, Code(row));
    return ShFile(p);
  };
  // A trend of today, which the agents keep.
  TRENDHEAD head{};
  head.date = DateTimeRec(2026, 1, 7, 9, 30, 0);
  head.prevClose = 1000;
  const std::string trend(reinterpret_cast<const char*>(&head), sizeof head);
  auto layOut = [&] {
    for (int row : {0, 1}) {
      for (const std::string& k : kinds) {
        // Trend files get the head alone; the other kinds get 48 zero bytes, as only their
        // existence is checked.
        ASSERT_TRUE(tree.WriteFile(file(row, k), k.rfind("trend", 0) == 0 ? trend : std::string(48, '\0')));
      }
    }
  };
  // Which files are gone: main row then overlay row, in the order of kinds.
  auto gone = [&] {
    // One character for each file, '.' for present and 'x' for gone: "x...xx " means that the row
    // lost its min1, trend and tick files.
    std::string s;
    for (int row : {0, 1}) {
      for (const std::string& k : kinds) s += tree.Exists(file(row, k)) ? '.' : 'x';
      s += ' ';
    }
    return s;
  };
  AddOverlay(1);
  // The stored file that goes depends on the period: 12 minutes, no multiple of 5, costs the min1
  // file, 20 the min5 file, and 120 the min60 file.
  const struct {
    int cycle, n;
    const char* gone;
  } cases[] = {
      {kCycleMinN, 12, "x...xx x...xx "},
      {kCycleMinN, 20, ".x..xx .x..xx "},
      {kCycleMinN, 120, "..x.xx ..x.xx "},
      {kCycleMin120, 0, "..x.xx ..x.xx "},
      {kCycleWeek, 0, "...xxx ...x.. "},  // an overlay keeps its trend and ticks on day periods
  };
  Connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cycle) + "/" + std::to_string(c.n));
    layOut();
    // The cases share one instrument and the clock stands still between them, so without this the
    // second reload would be refused.
    kline_testing::ForgetLastReload();
    series->cycle = c.cycle;
    series->cycleN = c.n;
    ASSERT_TRUE(series->OpenSeriesAgents(0, STKPTR(kSH, 0, 0), overlays, true, Window(), 0));
    ASSERT_TRUE(series->ReloadData(overlays, Window(), 0));
    EXPECT_EQ(gone(), c.gone);
  }

  // Again within 2000 ms: nothing; after them, or for another instrument, at once.
  layOut();
  EXPECT_FALSE(series->ReloadData(overlays, Window(), 0));
  EXPECT_EQ(gone(), "...... ...... ");
  clock.Advance(1999);
  EXPECT_FALSE(series->ReloadData(overlays, Window(), 0));
  // 1999 + 1 makes exactly 2000 ms, which is enough. The two refused calls did not start the wait
  // again.
  clock.Advance(1);
  EXPECT_TRUE(series->ReloadData(overlays, Window(), 0));
  EXPECT_EQ(gone(), "...xxx ...x.. ");
  layOut();
  // Row 1 is now the main instrument, so it loses its trend and tick files as well, which it kept
  // as an overlay. The clock has not moved since the last reload; the change of instrument alone
  // lets this one run.
  ASSERT_TRUE(series->OpenSeriesAgents(0, STKPTR(kSH, 0, 1), nullptr, true, Window(), 0));
  EXPECT_TRUE(series->ReloadData(nullptr, Window(), 0));
  EXPECT_EQ(gone(), "...... ...xxx ");

  // Offline there is nothing to fetch again: the files stay.
  layOut();
  // With the last reload forgotten, the refusal below can come only from the absent client.
  kline_testing::ForgetLastReload();
  SetNormalClnt(nullptr);
  EXPECT_FALSE(series->ReloadData(nullptr, Window(), 0));
  EXPECT_EQ(gone(), "...... ...... ");
  COverlappedStock::CancelRequests(overlays, Window());
  series->ReleaseAgents(Window());
}

}  // namespace
