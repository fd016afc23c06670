#include "client/market/tick_trend_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/guarded_heap.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "tools/market_gen/gen_intraday.h"

using kwin::testing::Val;

namespace {

using kwin::testing::LogCapture;
using namespace market_testing;

template <class T>
std::string Raw(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

TRENDHEAD DayHead(int y, int m, int d, int prevClose = 1000, int prevSettle = 2000) {
  TRENDHEAD h{};
  h.date = DateTimeRec(y, m, d);
  h.prevClose = prevClose;
  h.prevSettle = prevSettle;
  return h;
}

// A record whose every field is derived from its minute and its day, so moves
// are visible.
HTRENDREC Minute(int day, int i) {
  HTRENDREC r{};
  r.price = day * 1000 + i + 1;
  r.level4 = day;
  r.level8 = 7 * i;
  r.volume = i + 1.0;
  r.flow20 = 20;
  r.flow24 = 24;
  r.indexLevel = 28;
  r.count1 = 32;
  r.count2 = 34;
  r.minuteVolume = 1.5;
  r.flow44 = 44.0;
  return r;
}

std::string DayBlock(const TRENDHEAD& head, int n, int received = -1) {
  std::string b = Raw(head);
  if (received < 0) received = n;
  for (int i = 0; i < received; ++i) b += Raw(Minute(head.date.day, i));
  return b;
}

class IntradayFilesTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    // After the load: building the tables clears the day folders, as a new day
    // does.
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateIntraday(kSeed, tree.Path("korlan"), &error)) << error;
    sh = MarketTable[kSH];
    ASSERT_NE(sh, nullptr);
    code = std::string(sh->NameTable[0].code);
    n = sh->GetTypeEntry(&sh->NameTable[0])->trendPointCount + 1;
    block = HistTrendBlockSize(n);
  }
  std::string Rel(const char* sub, const std::string& file) const {
    return std::string("korlan/data/SH/") + sub + "/" + file;
  }
  std::string StorePath() const { return Rel("htrend", code + ".ot4"); }
  void WriteStore(const std::vector<TRENDHEAD>& days, int points = 0) {
    uint32_t stored = points ? points : n;
    std::string bytes = Raw(stored);
    for (const auto& d : days) bytes += DayBlock(d, n);
    ASSERT_TRUE(tree.WriteFile(StorePath(), bytes));
  }
  void WriteReceived(const DateTimeRec& day, const std::string& bytes) {
    std::string path;
    ASSERT_TRUE(MakeHistTrendDayPath(*sh, 0, day, path));
    const std::string file = path.substr(path.rfind('\\') + 1);
    ASSERT_TRUE(tree.WriteFile(Rel("htrend", file), bytes));
  }
  // The dates of the store's blocks, as yyyymmdd.
  std::vector<int> StoredDays() const {
    const std::string bytes = tree.ReadFile(StorePath());
    std::vector<int> out;
    for (size_t off = 4; off + block <= bytes.size(); off += block) {
      TRENDHEAD h;
      memcpy(&h, bytes.data() + off, sizeof h);
      out.push_back(h.date.year * 10000 + h.date.month * 100 + h.date.day);
    }
    return out;
  }

  TMarketData* sh = nullptr;
  std::string code;
  int n = 0;
  int block = 0;
};

TEST_F(IntradayFilesTest, StaleDayFilesAreDeleted) {
  sh->MarketTime = DateTimeRec(2026, 1, 7, 10, 0, 0);
  struct Case {
    const char* sub;
    const char* suffix;
    DateTimeRec begun;
    uint8_t state;
    bool deleted;
  } cases[] = {
      {"tick", ".tk1", DateTimeRec(2026, 1, 6, 9, 30, 0), 0, true},   // yesterday
      {"tick", ".tk1", DateTimeRec(2026, 1, 7, 8, 50, 0), 0, true},   // before the open, ready
      {"tick", ".tk1", DateTimeRec(2026, 1, 7, 8, 50, 0), 2, true},   // before the open, live
      {"tick", ".tk1", DateTimeRec(2026, 1, 7, 8, 50, 0), 1, false},  // initialising: kept
      {"tick", ".tk1", DateTimeRec(2026, 1, 7, 9, 30, 0), 0, false},
      {"tick", ".nt2", DateTimeRec(2025, 1, 7, 9, 30, 0), 0, true},  // a year ago
      {"tick", ".nt2", DateTimeRec(2026, 1, 7, 9, 31, 0), 2, false},
      {"trend", ".tr4", DateTimeRec(2026, 1, 6, 9, 30, 0), 1, true},
      {"trend", ".tr4", DateTimeRec(2026, 1, 7, 9, 0, 0), 0, true},
      {"trend", ".tr4", DateTimeRec(2026, 1, 7, 9, 30, 0), 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(c.begun.day) + " " +
                 std::to_string(c.begun.hour) + ":" + std::to_string(c.begun.minute));
    sh->MarketState = c.state;
    const bool trend = std::string(c.sub) == "trend";
    std::string bytes;
    int records = 3;
    if (trend) {
      TRENDHEAD h{};
      h.date = c.begun;
      bytes = Raw(h) + std::string(records * sizeof(TRENDREC), '\x01');
    } else {
      TICKFILEHEAD h{c.begun, 0};
      bytes = Raw(h) + std::string(records * sizeof(TICKREC), '\x01');
    }
    const std::string rel = Rel(c.sub, code + c.suffix);
    ASSERT_TRUE(tree.WriteFile(rel, bytes));
    const int count = trend                             ? CountTrendRecords(*sh, 0)
                      : std::string(c.suffix) == ".tk1" ? CountTicks(*sh, 0)
                                                        : CountRecentTicks(*sh, 0);
    EXPECT_EQ(count, c.deleted ? 0 : records);
    EXPECT_EQ(tree.Exists(rel), !c.deleted);
  }
}

TEST_F(IntradayFilesTest, DayFileReadsStopAtTheFileAndTheRequest) {
  sh->MarketTime = DateTimeRec(2026, 1, 7, 10, 0, 0);
  sh->MarketState = 0;
  TICKFILEHEAD th{DateTimeRec(2026, 1, 7, 9, 30, 0), 10};
  std::string ticks = Raw(th);
  for (int i = 0; i < 10; ++i) {
    TICKREC r{};
    r.price = 100 + i;
    ticks += Raw(r);
  }
  TRENDHEAD trh{};
  trh.date = DateTimeRec(2026, 1, 7, 9, 30, 0);
  trh.prevClose = 4321;
  struct Case {
    const char* name;
    std::string tickBytes;
    int requested;
    int expectRead;
    const char* logged;  // a line that must be logged, or null
  } cases[] = {
      {"fewer asked", ticks, 4, 4, nullptr},
      {"more asked", ticks, 50, 10, nullptr},
      {"partial record", ticks + std::string(7, '\x02'), 50, 10, "7 trailing bytes"},
      {"head only", Raw(th), 5, 0, nullptr},
      {"shorter than the head", Raw(th).substr(0, 26), 5, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile(Rel("tick", code + ".tk1"), c.tickBytes));
    std::vector<TICKREC> buf(64);
    buf[c.requested].price = -1;  // the slot after the request stays untouched
    int count = c.requested;
    LogCapture log;
    EXPECT_EQ(ReadTicks(*sh, buf.data(), 0, &count), 1);
    EXPECT_EQ(count, c.expectRead);
    for (int i = 0; i < count; ++i) EXPECT_EQ(Val(buf[i].price), 100 + i);
    EXPECT_EQ(Val(buf[c.requested].price), -1);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    }
  }

  int count = 5;
  TICKREC one[5];
  EXPECT_EQ(ReadTicks(*sh, nullptr, 0, &count), 0);
  EXPECT_EQ(ReadTicks(*sh, one, sh->InstrumentCount, &count), 0);
  EXPECT_EQ(CountTicks(*sh, sh->InstrumentCount), 0);
  EXPECT_EQ(ReadRecentTicks(*sh, one, korlan::tools::kGenIntradayInstruments, &count), 0)
      << "missing file";

  // A trend file of 48 bytes holds no head: nothing is read, but it opened.
  ASSERT_TRUE(tree.WriteFile(Rel("trend", code + ".tr4"), Raw(trh).substr(0, 48)));
  TRENDHEAD got{};
  TRENDREC recs[4];
  count = 4;
  EXPECT_EQ(ReadTrend(*sh, recs, 0, &count, &got), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Val(got.prevClose), 0);
  ASSERT_TRUE(tree.WriteFile(Rel("trend", code + ".tr4"), Raw(trh)));
  count = 4;
  EXPECT_EQ(ReadTrend(*sh, recs, 0, &count, &got), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Val(got.prevClose), 4321);
}

class RecordingRequester : public IntradayRequester {
 public:
  void RequestTicks(const STKPTR& p, int tag) override {
    calls.push_back({"ticks", p.code, tag, 0});
  }
  void RequestRecentTicks(const STKPTR& p, int count, int tag) override {
    calls.push_back({"recent", p.code, tag, static_cast<uint32_t>(count)});
  }
  void RequestTrend(const STKPTR& p, int tag) override {
    calls.push_back({"trend", p.code, tag, 0});
  }
  void RequestHistTrend(const STKPTR& p, PackedTime day, int tag) override {
    calls.push_back({"htrend", p.code, tag, day});
  }
  struct Call {
    std::string what;
    int code;
    int tag;
    uint32_t value;
  };
  std::vector<Call> calls;
};

TEST_F(IntradayFilesTest, HandleLoadersReadGeneratedFilesAndAskForMissingOnes) {
  sh->MarketTime = DateTimeRec(2026, 1, 7, 10, 0, 0);
  sh->MarketState = 0;
  RecordingRequester rec;
  SetIntradayRequester(&rec);
  const STKPTR have(kSH, 0, 0);
  const STKPTR missing(kSH, 0, korlan::tools::kGenIntradayInstruments);

  TICKREC* ticks = nullptr;
  int count = 0;
  EXPECT_EQ(LoadTicks(&ticks, have, &count, 9), 1);
  EXPECT_EQ(count, korlan::tools::kGenTicks);
  EXPECT_GE(HeapSizeGuarded(ticks), count * sizeof(TICKREC));
  EXPECT_EQ(LoadRecentTicks(&ticks, have, &count, 0), 1);
  EXPECT_EQ(count, korlan::tools::kGenRecentTicks);
  EXPECT_EQ(LoadTicks(&ticks, missing, &count, 3), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(LoadRecentTicks(&ticks, missing, &count, 4), 1);
  EXPECT_EQ(LoadTicks(nullptr, have, &count, 3), 0);
  EXPECT_EQ(LoadTicks(&ticks, STKPTR(kSH, 0, sh->InstrumentCount), &count, 3), 0);
  HeapFreeGuarded(ticks);

  TRENDREC* trend = nullptr;
  TRENDHEAD head{};
  EXPECT_EQ(LoadTrend(&trend, have, &count, &head, 5), 1);
  EXPECT_EQ(count, korlan::tools::kGenTrendMinutes);
  EXPECT_EQ(head.date, DateTimeRec(2026, 1, 7, 9, 30, 0));
  HeapFreeGuarded(trend);
  EXPECT_EQ(CountTicksOfStk(have), korlan::tools::kGenTicks);

  std::vector<HTRENDREC> buf(n);
  int32_t ref = 0;
  count = n;
  EXPECT_EQ(ReadHistTrend(have, DateTimeRec(2026, 1, 6), buf.data(), &count, &ref, 6, nullptr), 1);
  EXPECT_EQ(count, n);
  EXPECT_EQ(ReadHistTrend(have, DateTimeRec(2026, 1, 1), buf.data(), &count, &ref, 6, nullptr), 0);
  SetIntradayRequester(nullptr);

  // Day heads: today's from the day trend, an earlier day's from the store.
  TRENDHEAD dayHead{};
  EXPECT_EQ(ReadTrendHead(kSH, code.c_str(), DateTimeRec(2026, 1, 7), &dayHead), 1);
  EXPECT_EQ(dayHead.date, DateTimeRec(2026, 1, 7, 9, 30, 0));
  EXPECT_EQ(ReadTrendHead(kSH, code.c_str(), DateTimeRec(2026, 1, 5), &dayHead), 1);
  EXPECT_EQ(dayHead.date, DateTimeRec(2026, 1, 5));
  EXPECT_EQ(ReadTrendHead(kSH, code.c_str(), DateTimeRec(2026, 1, 4), &dayHead), 0);
  EXPECT_EQ(ReadTrendHead(kSH, "", DateTimeRec(2026, 1, 5), &dayHead), 0);
  EXPECT_EQ(ReadTrendHead(kSH, code.c_str(), DateTimeRec(2026, 1, 5), nullptr), 0);
  EXPECT_EQ(ReadTrendHead(MarketCount, code.c_str(), DateTimeRec(2026, 1, 5), &dayHead), 0);

  ASSERT_EQ(rec.calls.size(), 5u);
  const struct {
    const char* what;
    int code;
    int tag;
    uint32_t value;
  } expected[] = {{"ticks", 0, 9, 0},
                  {"ticks", missing.code, 3, 0},
                  {"recent", missing.code, 4, 50},
                  {"trend", 0, 5, 0},
                  {"htrend", 0, 6, MakePackedTime(2026, 1, 1)}};
  for (size_t i = 0; i < rec.calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rec.calls[i].what, expected[i].what);
    EXPECT_EQ(rec.calls[i].code, expected[i].code);
    EXPECT_EQ(rec.calls[i].tag, expected[i].tag);
    EXPECT_EQ(rec.calls[i].value, expected[i].value);
  }
}

TEST_F(IntradayFilesTest, PastDaySearchFindsStoredDaysOnly) {
  // The generated store: twelve trading days ending 2026-01-06, the New Year holiday (1 and 2
  // January) missing.
  struct Case {
    DateTimeRec date;
    bool found;
  } generated[] = {{DateTimeRec(2025, 12, 17), false}, {DateTimeRec(2025, 12, 18), true},
                   {DateTimeRec(2025, 12, 27), false}, {DateTimeRec(2025, 12, 29), true},
                   {DateTimeRec(2025, 12, 31), true},  {DateTimeRec(2026, 1, 1), false},
                   {DateTimeRec(2026, 1, 2), false},   {DateTimeRec(2026, 1, 5), true},
                   {DateTimeRec(2026, 1, 6), true},    {DateTimeRec(2026, 1, 7), false}};
  const std::string before = tree.ReadFile(StorePath());
  for (const auto& c : generated) {
    SCOPED_TRACE(c.date.year * 10000 + c.date.month * 100 + c.date.day);
    TRENDHEAD head{};
    int count = 0;
    EXPECT_EQ(ReadHistTrendDay(*sh, 0, c.date, nullptr, &count, nullptr, &head), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_TRUE(head.date.SameDate(c.date));
      EXPECT_EQ(count, n);
    }
  }
  EXPECT_EQ(tree.ReadFile(StorePath()), before);

  // Three days: the reference price, the records, a missing date between them.
  WriteStore(
      {DayHead(2024, 3, 1, 11, 21), DayHead(2024, 3, 4, 12, 22), DayHead(2024, 3, 6, 13, 23)});
  const std::string three = tree.ReadFile(StorePath());
  struct Small {
    int day;
    int expect;  // previous close of the day, 0 when not stored
  } small[] = {{1, 11}, {4, 12}, {5, 0}, {6, 13}, {7, 0}};
  for (const auto& c : small) {
    SCOPED_TRACE(c.day);
    std::vector<HTRENDREC> buf(n + 1);
    int count = n + 1;
    int32_t ref = -1;
    const DateTimeRec date(2024, 3, c.day, 14, 59,
                           0);  // the time does not count
    EXPECT_EQ(ReadHistTrendDay(*sh, 0, date, buf.data(), &count, &ref, nullptr), c.expect ? 1 : 0);
    if (!c.expect) continue;
    EXPECT_EQ(ref, c.expect);  // stocks take the previous close
    EXPECT_EQ(count, n);
    EXPECT_EQ(Val(buf[n - 1].price), c.day * 1000 + n);
    EXPECT_EQ(Val(buf[n].price), 0);
  }
  EXPECT_EQ(tree.ReadFile(StorePath()), three) << "reading never changes a sound store";

  // A buffer smaller than a day takes what fits and says what it dropped.
  std::vector<HTRENDREC> few(10);
  int count = 10;
  LogCapture log;
  EXPECT_EQ(ReadHistTrendDay(*sh, 0, DateTimeRec(2024, 3, 4), few.data(), &count, nullptr, nullptr),
            1);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(Val(few[9].price), 4 * 1000 + 10);
  EXPECT_TRUE(
      log.Contains(std::to_string(n - 10) + " of " + std::to_string(n) + " minutes dropped"));
}

TEST_F(IntradayFilesTest, DamagedStoresAreCut) {
  TRENDHEAD broken = DayHead(2024, 3, 4);
  broken.date.month = 0;  // no date: the block cannot be used
  struct Case {
    const char* name;
    std::vector<TRENDHEAD> days;
    uint32_t points;  // 0: the type's
    std::string extra;
    int searchDay;
    size_t sizeAfter;
  } cases[] = {
      {"other points per day", {DayHead(2024, 3, 1)}, 300, "", 1, 0},
      {"damaged first head", {broken, DayHead(2024, 3, 6)}, 0, "", 6, 4},
      {"damaged middle head",
       {DayHead(2024, 3, 1), DayHead(2024, 3, 2), broken, DayHead(2024, 3, 9),
        DayHead(2024, 3, 10)},
       0,
       "",
       3,
       4 + 2 * static_cast<size_t>(block)},
      {"damaged last head",
       {DayHead(2024, 3, 1), broken},
       0,
       "",
       3,
       4 + static_cast<size_t>(block)},
      {"partial last day kept by the reader",
       {DayHead(2024, 3, 1)},
       0,
       std::string(100, '\x05'),
       1,
       4 + static_cast<size_t>(block) + 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t stored = c.points ? c.points : n;
    std::string bytes = Raw(stored);
    for (const auto& d : c.days) bytes += DayBlock(d, c.points ? c.points : n);
    bytes += c.extra;
    ASSERT_TRUE(tree.WriteFile(StorePath(), bytes));
    LogCapture log;
    ReadHistTrendDay(*sh, 0, DateTimeRec(2024, 3, c.searchDay), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tree.ReadFile(StorePath()).size(), c.sizeAfter);
    EXPECT_FALSE(log.Lines().empty());
  }
}

// A head whose date or time fields hold no date-time is damage: the file is of no day and goes,
// and random heads are judged without computing with their fields first.
TEST_F(IntradayFilesTest, DamagedHeadsMakeTheDayFileStale) {
  sh->MarketTime = DateTimeRec(2026, 1, 7, 10, 0, 0);
  sh->MarketState = 2;
  const std::string rel = Rel("trend", code + ".tr4");
  const DateTimeRec damaged[] = {
      DateTimeRec(2026, 1, 7, 99, 0, 0),       DateTimeRec(2026, 1, 7, 10, 75, 0),
      DateTimeRec(2026, 1, 7, 0x7FFFFFFF, 0x7FFFFFFF, 0), DateTimeRec(2026, 1, 7, -3, 0, 0),
      DateTimeRec(2026, 1, 7, 10, 0, -1),
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" + std::to_string(d.second));
    TRENDHEAD h{};
    h.date = d;
    ASSERT_TRUE(tree.WriteFile(rel, Raw(h) + std::string(3 * sizeof(TRENDREC), '\x01')));
    EXPECT_EQ(CheckTrendFile(*sh, 0), 1);
    EXPECT_FALSE(tree.Exists(rel));
  }
  uint64_t seed = 12345;
  for (int round = 0; round < 500; ++round) {
    std::string bytes(sizeof(TRENDHEAD) + sizeof(TRENDREC), '\0');
    for (char& c : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      c = static_cast<char>(seed >> 56);
    }
    ASSERT_TRUE(tree.WriteFile(rel, bytes));
    CheckTrendFile(*sh, 0);
    EXPECT_FALSE(tree.Exists(rel)) << round;
  }
}

// The savers of whole files write beside the file and rename: a failed write, a full disk or a
// failed rename leaves the old file whole and no scratch file behind.
TEST_F(IntradayFilesTest, SaversKeepTheOldFileOnWriteFaults) {
  const std::string scratchDir = "korlan/data/SH/htrend";
  auto scratchLeft = [&] {
    int left = 0;
    for (const auto& e : std::filesystem::directory_iterator(tree.Path(scratchDir)))
      if (e.path().extension() == ".tmp") ++left;
    return left;
  };
  const struct {
    const char* what;
    kwin::testing::FileFaults faults;
  } faults[] = {{"write fails", {1, -1, 0}}, {"disk full", {0, 100, 0}}, {"rename fails", {0, -1, 1}}};
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    WriteStore({DayHead(2024, 3, 1), DayHead(2024, 3, 4)});
    const std::string before = tree.ReadFile(StorePath());
    std::string received = Raw(DayHead(2024, 3, 2));
    for (int i = 0; i < n; ++i) received += Raw(Minute(40, i));
    WriteReceived(DateTimeRec(2024, 3, 2), received);
    {
      kwin::testing::FileFaultScope scope(f.faults);
      EXPECT_EQ(MergeHistTrendFile(*sh, 0, DateTimeRec(2024, 3, 2)), 0);
    }
    EXPECT_EQ(tree.ReadFile(StorePath()), before);
    EXPECT_EQ(scratchLeft(), 0);

  }
  // Without faults the day goes in.
  std::string received = Raw(DayHead(2024, 3, 2));
  for (int i = 0; i < n; ++i) received += Raw(Minute(40, i));
  WriteReceived(DateTimeRec(2024, 3, 2), received);
  EXPECT_EQ(MergeHistTrendFile(*sh, 0, DateTimeRec(2024, 3, 2)), 1);
  EXPECT_EQ(StoredDays(), (std::vector<int>{20240301, 20240302, 20240304}));

  // The market's record files, written when the tables are freed, on a disk that fills up.
  const std::string realRel = "korlan/data/SH/real." + std::string(sh->Info.extension, strnlen(sh->Info.extension, sizeof sh->Info.extension));
  const std::string realBefore = tree.ReadFile(realRel);
  ASSERT_GT(realBefore.size(), 100u);
  sh->RealData[0].last += 1;
  {
    kwin::testing::FileFaultScope scope({0, 100, 0});
    io.reset();
    DestroyMarketTables();
  }
  EXPECT_EQ(tree.ReadFile(realRel), realBefore);
}

TEST_F(IntradayFilesTest, MergeInsertsReplacesAndStartsAgain) {
  const int kB = block;
  struct Case {
    const char* name;
    std::vector<TRENDHEAD> store;
    uint32_t storePoints;  // 0: the type's
    int mergeDay;
    std::vector<int> daysAfter;
  } cases[] = {
      {"insert between",
       {DayHead(2024, 3, 1), DayHead(2024, 3, 4), DayHead(2024, 3, 6)},
       0,
       5,
       {20240301, 20240304, 20240305, 20240306}},
      {"replace",
       {DayHead(2024, 3, 1), DayHead(2024, 3, 4), DayHead(2024, 3, 6)},
       0,
       4,
       {20240301, 20240304, 20240306}},
      {"before the first",
       {DayHead(2024, 3, 4), DayHead(2024, 3, 6)},
       0,
       1,
       {20240301, 20240304, 20240306}},
      {"after the last",
       {DayHead(2024, 3, 4), DayHead(2024, 3, 6)},
       0,
       8,
       {20240304, 20240306, 20240308}},
      {"empty store", {}, 0, 8, {20240308}},
      {"other points per day", {DayHead(2024, 3, 4), DayHead(2024, 3, 6)}, 100, 8, {20240308}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.store.empty()) {
      ASSERT_TRUE(tree.WriteFile(StorePath(), ""));
    } else {
      uint32_t stored = c.storePoints ? c.storePoints : n;
      std::string bytes = Raw(stored);
      for (const auto& d : c.store) bytes += DayBlock(d, c.storePoints ? c.storePoints : n);
      ASSERT_TRUE(tree.WriteFile(StorePath(), bytes));
    }
    const DateTimeRec day(2024, 3, c.mergeDay);
    TRENDHEAD head = DayHead(2024, 3, c.mergeDay, 77, 88);
    head.date.hour = 15;  // kept by its day only
    head.priceSamples = 9;
    std::string received = Raw(head);
    for (int i = 0; i < n; ++i) {
      HTRENDREC r = Minute(40, i);
      received += Raw(r);
    }
    WriteReceived(day, received);
    EXPECT_EQ(MergeHistTrendFile(*sh, 0, day), 1);
    EXPECT_EQ(StoredDays(), c.daysAfter);
    EXPECT_EQ(tree.ReadFile(StorePath()).size(), 4 + c.daysAfter.size() * kB);

    std::vector<HTRENDREC> buf(n);
    int count = n;
    int32_t ref = 0;
    TRENDHEAD got{};
    ASSERT_EQ(ReadHistTrendDay(*sh, 0, day, buf.data(), &count, &ref, &got), 1);
    EXPECT_EQ(ref, 77);
    EXPECT_EQ(got.date, DateTimeRec(2024, 3, c.mergeDay));
    EXPECT_EQ(Val(got.priceSamples), 0);
    EXPECT_EQ(Val(buf[n - 1].price), 40 * 1000 + n);
    // Every other day keeps its own records.
    for (int d : c.daysAfter) {
      if (d % 100 == c.mergeDay) continue;
      count = n;
      ASSERT_EQ(ReadHistTrendDay(*sh, 0, DateTimeRec(2024, 3, d % 100), buf.data(), &count, nullptr,
                                 nullptr),
                1);
      EXPECT_EQ(Val(buf[5].price), d % 100 * 1000 + 6);
    }
  }

  // A received file without one whole minute is refused, the store untouched.
  WriteStore({DayHead(2024, 3, 1)});
  WriteReceived(DateTimeRec(2024, 3, 2), Raw(DayHead(2024, 3, 2)) + std::string(51, '\x01'));
  EXPECT_EQ(MergeHistTrendFile(*sh, 0, DateTimeRec(2024, 3, 2)), 0);
  EXPECT_EQ(StoredDays(), std::vector<int>{20240301});
  EXPECT_EQ(MergeHistTrendFile(*sh, 0, DateTimeRec(2024, 3, 3)), 0) << "no received file";
}

TEST_F(IntradayFilesTest, MergeFillsGaps) {
  struct Case {
    const char* name;
    int received;
    std::vector<int> zeroPrices;  // received minutes without data
    // For each checked minute: the minute whose level fields it must hold (-1:
    // its own record).
    std::vector<std::pair<int, int>> expect;
  } cases[] = {
      {"first three minutes empty", 50, {0, 1, 2}, {{0, 3}, {1, 3}, {2, 3}, {3, -1}, {49, -1}}},
      {"100 of the day's minutes", 100, {}, {{99, -1}, {100, 99}, {170, 99}}},
      {"gaps inside",
       20,
       {5, 6, 12},
       {{4, -1}, {5, 4}, {6, 4}, {7, -1}, {12, 11}, {19, -1}, {20, 19}}},
      {"empty last minute carried to the end", 10, {9}, {{9, 8}, {10, 8}}},
  };
  const DateTimeRec day(2024, 3, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile(StorePath(), ""));
    std::vector<HTRENDREC> sent;
    for (int i = 0; i < c.received; ++i) sent.push_back(Minute(5, i));
    for (int z : c.zeroPrices) sent[z].price = 0;
    std::string bytes = Raw(DayHead(2024, 3, 5));
    for (const auto& r : sent) bytes += Raw(r);
    WriteReceived(day, bytes);
    ASSERT_EQ(MergeHistTrendFile(*sh, 0, day), 1);
    std::vector<HTRENDREC> got(n);
    int count = n;
    ASSERT_EQ(ReadHistTrendDay(*sh, 0, day, got.data(), &count, nullptr, nullptr), 1);
    ASSERT_EQ(count, n);
    for (const auto& [minute, from] : c.expect) {
      SCOPED_TRACE(minute);
      const HTRENDREC& r = got[minute];
      if (from < 0) {
        EXPECT_EQ(memcmp(&r, &sent[minute], sizeof r), 0);
        continue;
      }
      const HTRENDREC& src = sent[from];
      EXPECT_EQ(Val(r.price), Val(src.price));
      EXPECT_EQ(Val(r.level4), Val(src.level4));
      EXPECT_EQ(Val(r.level8), Val(src.level8));
      EXPECT_EQ(Val(r.indexLevel), Val(src.indexLevel));
      EXPECT_EQ(Val(r.count1), Val(src.count1));
      EXPECT_EQ(Val(r.count2), Val(src.count2));
      EXPECT_EQ(Val(r.volume), 0.0);
      EXPECT_EQ(Val(r.flow20), 0);
      EXPECT_EQ(Val(r.flow24), 0);
      EXPECT_EQ(Val(r.minuteVolume), 0.0);
      EXPECT_EQ(Val(r.flow44), 0.0);
    }
  }
}

TEST_F(IntradayFilesTest, LeadingFillOnlyInFuturesMarkets) {
  std::vector<HTRENDREC> base(6);
  for (int i = 0; i < 6; ++i) base[i].level8 = 10 + i;
  base[3].volume = 1.0;  // first minute with trading
  struct Case {
    int market;
    std::vector<int> level8;
  } cases[] = {{kSH, {10, 11, 12, 13, 14, 15}},
               {kQH, {13, 13, 13, 13, 14, 15}},
               {kZJ, {13, 13, 13, 13, 14, 15}},
               {kWP, {10, 11, 12, 13, 14, 15}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.market);
    auto recs = base;
    FillLeadingHistTrend(*MarketTable[c.market], recs.data(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Val(recs[i].level8), c.level8[i]);
  }
  auto quiet = base;
  quiet[3].volume = 0.000001;  // below the threshold: no trading minute at all
  FillLeadingHistTrend(*MarketTable[kQH], quiet.data(), 6);
  EXPECT_EQ(Val(quiet[0].level8), 10);
}

TEST(FindDayBlockTest, PositionsAmongSortedDays) {
  const std::vector<int> days = {2, 5, 9, 12, 20};
  std::vector<TRENDHEAD> heads;
  for (int d : days) heads.push_back(DayHead(2024, 3, d));
  struct Case {
    int day;
    int position;
  } cases[] = {{1, 0},  {2, 0},  {3, 1},  {5, 1},  {6, 2}, {9, 2},
               {10, 3}, {12, 3}, {13, 4}, {20, 4}, {21, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(FindDayBlock(heads.data(), 5, sizeof(TRENDHEAD), DateTimeRec(2024, 3, c.day)),
              c.position);
  }
  EXPECT_EQ(FindDayBlock(heads.data(), 0, sizeof(TRENDHEAD), DateTimeRec(2024, 3, 9)), 0);
  // Years and months order before days.
  EXPECT_EQ(FindDayBlock(heads.data(), 5, sizeof(TRENDHEAD), DateTimeRec(2023, 12, 31)), 0);
  EXPECT_EQ(FindDayBlock(heads.data(), 5, sizeof(TRENDHEAD), DateTimeRec(2024, 4, 1)), 5);
}

}  // namespace
