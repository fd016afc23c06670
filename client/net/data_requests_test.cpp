// The data requests over the generated market set: what each operation leaves in the request
// queue and in the local files. No client is set, so the queue keeps what it is given in flight.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/agent_requests.h"
#include "client/market/kline_files.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/tick_trend_files.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_hooks.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

PackedTime T(int y, int mo, int d, int h = 0, int mi = 0) { return MakePackedTime(y, mo, d, h, mi); }

// A zero time prints as "0", which lets the expected strings tell an open bound from a date.
std::string ShowTime(PackedTime t) {
  if (t == 0) return "0";
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d", PackedYear(t), PackedMonth(t),
                PackedDay(t), PackedHour(t), PackedMinute(t));
  return s;
}

template <class T>
std::string Raw(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// The default close of 1 marks a bar as coming from the old file; the merge tests give server bars
// other values, so the origin of a bar can be read from the result.
KLINEREC Bar(PackedTime t, int close = 1) {
  KLINEREC b{};
  b.time = t;
  b.close = close;
  return b;
}

std::string BarFile(const std::vector<PackedTime>& times) {
  std::string bytes;
  for (PackedTime t : times) bytes += Raw(Bar(t));
  return bytes;
}

// n minutes of one day from 09:31, wrapping within the day.
std::vector<PackedTime> MinutesOf(int y, int mo, int d, int n) {
  std::vector<PackedTime> out;
  for (int i = 0; i < n; ++i) {
    // Counts minutes from midnight, starting at 571 (09:31). With i = 869 the sum reaches 1440 and
    // wraps to 00:00, so 1440 bars hold each minute of the date once, though not in ascending
    // order.
    const int m = (9 * 60 + 31 + i) % 1440;
    out.push_back(T(y, mo, d, m / 60, m % 60));
  }
  return out;
}

// Server bar record: 2 unread bytes, time, then the stored fields from close on.
std::string ServerBar(PackedTime t, int close, double volume = 10, float serverVolume = 4) {
  KLINEREC b{};
  b.time = t;
  b.close = close;
  b.volume = volume;
  b.serverVolume = serverVolume;
  // Keeps the first 44 bytes of the bar, so a server record has 46 bytes with its two leading
  // ones. restVolume is not sent; the merge has to work it out.
  return std::string("\x7\x7", 2) + Raw(b).substr(0, 44);
}

std::vector<KLINEREC> ReadBarFile(const std::string& bytes) {
  // The division drops an incomplete bar at the end of the file. Empty input skips the copy.
  std::vector<KLINEREC> out(bytes.size() / sizeof(KLINEREC));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(KLINEREC));
  return out;
}

// "time/close" of every bar.
std::string Show(const std::vector<KLINEREC>& bars) {
  std::string s;
  for (const KLINEREC& b : bars) {
    if (!s.empty()) s += ", ";
    s += ShowTime(b.time) + "/" + std::to_string(b.close);
  }
  return s;
}

// The fields an operation may set, in one line.
std::string Describe(const RequestItem& r) {
  // A and B are printed by kind: both as times for bars, A alone as a time for history trends,
  // otherwise as plain numbers. The temporary strings behind the c_str() calls live until snprintf
  // has returned.
  char s[256];
  std::snprintf(s, sizeof s, "kind %d market %d code '%s' sub %ld type %d A %s B %s C %u DEFG %u %u %u %u H %d req %ld",
                r.kind, r.market, r.code, static_cast<long>(r.subKind), r.messageType,
                r.kind == kReqBars || r.kind == kReqHistTrend ? ShowTime(r.valueA).c_str()
                                                              : std::to_string(r.valueA).c_str(),
                r.kind == kReqBars ? ShowTime(static_cast<PackedTime>(r.valueB)).c_str()
                                   : std::to_string(r.valueB).c_str(),
                r.valueC, r.valueD, r.valueE, r.valueF, r.valueG, r.valueH,
                static_cast<long>(r.requester));
  return s;
}

// Loads the generated markets under a fixed clock and lets a test call the client's requests
// directly. Since no client is registered, the items stay in the global queue, where Queued and
// TakeQueued read them.
class DataRequestsTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    // The third SYSTEMTIME field is the weekday, so this is Wednesday, 7 January 2026, 02:00 UTC.
    // The offset of 480 minutes makes it 10:00, the market time asserted below and the "today" of
    // all the dates in these tests.
    clock_ = std::make_unique<kwin::testing::TestClock>(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);
    ASSERT_EQ(Load(), 0);
    // Only the files a test writes itself.
    for (const char* sub : {"day", "min1", "min5", "min60", "tick", "trend", "weight"}) {
      std::filesystem::remove_all(tree.Path(std::string("korlan/data/SH/") + sub));
    }
    savedMax_ = MaxDataRecords;
    // A global limit that the range test depends on: it builds files of exactly 15000 and 14999
    // bars. The old value is put back in TearDown, also for tests that change the limit
    // themselves.
    MaxDataRecords = 15000;
    client_ = std::make_unique<TNormalClnt>();
    GrantAll();
    ClearRequestQueue();
    sh = MarketTable[kSH];
    ASSERT_EQ(sh->MarketTime, DateTimeRec(2026, 1, 7, 10, 0, 0));
    code = sh->NameTable[0].code;
  }
  // The hooks and the global client pointer are cleared before client_ is destroyed, so that
  // neither can reach a deleted client. The generated set is taken down last.
  void TearDown() override {
    ClearRequestQueue();
    RemoveDataRequestHooks();
    SetNormalClnt(nullptr);
    client_.reset();
    MaxDataRecords = savedMax_;
    clock_.reset();
    GeneratedSetTest::TearDown();
  }

  void GrantAll() {
    for (int i = 0; i < MarketCount; ++i) {
      // All 32 type bits are set, so no request is held back for lack of rights unless a test
      // clears a bit.
      CurrentUserRights.marketRights[i] = {static_cast<uint16_t>(GetMarketId(i)), 0xFFFFFFFFu};
    }
  }

  std::vector<RequestItem> Queued() const {
    const RequestQueue& q = GetRequestQueue();
    std::vector<RequestItem> out;
    // Starts at inFlight, so items already taken for sending but not yet answered are included.
    // The BYTE index goes from 255 back to 0 by itself, which lets the loop follow the queue round
    // its end. Slots of kind 0 are empty and skipped.
    for (BYTE i = q.inFlight; i != q.end; ++i) {
      if (q.items[i].kind) out.push_back(q.items[i]);
    }
    return out;
  }
  // The one item queued since the last call ("" when none), the queue emptied again.
  std::string TakeQueued() {
    // The items are copied out before the queue is cleared, so the description does not depend on
    // slots that have been reset.
    const std::vector<RequestItem> items = Queued();
    ClearRequestQueue();
    EXPECT_LE(items.size(), 1u);
    return items.empty() ? "" : Describe(items.back());
  }

  std::string Rel(const char* sub, const char* suffix) const {
    return std::string("korlan/data/SH/") + sub + "/" + code + suffix;
  }
  // Sets the file's write time to a Beijing date-time (the SH market's zone).
  void Touch(const std::string& rel, PackedTime beijing) const {
    struct tm tm = {};
    tm.tm_year = PackedYear(beijing) - 1900;
    tm.tm_mon = PackedMonth(beijing) - 1;
    tm.tm_mday = PackedDay(beijing);
    tm.tm_hour = PackedHour(beijing);
    tm.tm_min = PackedMinute(beijing);
    // timegm reads the fields as UTC, and taking off eight hours turns Beijing time into the real
    // instant: 10:00 is stored as 02:00 UTC. UTIME_OMIT leaves the access time as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, {timegm(&tm) - 8 * 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(rel).c_str(), times, 0), 0) << rel;
  }
  std::string WrittenAt(const std::string& rel) const {
    struct stat st;
    if (stat(tree.Path(rel).c_str(), &st) != 0) return "missing";
    // The reverse of Touch: eight hours are added before the time is split as UTC. Seconds are
    // dropped, so two times within the same minute compare equal.
    const time_t t = st.st_mtime + 8 * 3600;
    struct tm tm;
    gmtime_r(&t, &tm);
    return ShowTime(T(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min));
  }
  // Gives the text Describe produces for an item with only kind, sub, A and B varying, so the two
  // formats must change together. Market 0 and requester 7 are fixed: a call checked with it has
  // to use the SH market and pass 7.
  std::string Req(const char* kind, const char* sub, const char* a, const char* b) const {
    return std::string("kind ") + kind + " market 0 code '" + code + "' sub " + sub +
           " type 0 A " + a + " B " + b + " C 0 DEFG 0 0 0 0 H 0 req 7";
  }

  std::unique_ptr<kwin::testing::TestClock> clock_;
  std::unique_ptr<TNormalClnt> client_;
  TMarketData* sh = nullptr;
  std::string code;
  int savedMax_ = 0;
};

struct RangeCase {
  const char* name;
  int fileType;
  std::vector<PackedTime> bars;  // empty: no file
  PackedTime written;
  // force asks even when the file looks current; more asks for bars older than the first one in
  // the file.
  int force, more;
  bool want;
  // The bounds expected from GetKLineRange, where "0" leaves that side open. A normal request sets
  // start one step after the newest bar, and one for more history sets end one step before the
  // oldest. A step is a minute, or a day for day bars.
  const char* start;
  const char* end;
};

// Runs GetKLineRange against a file built for each case. The answer depends on the newest or
// oldest bar and on the write time: a file ending on the 5th is asked for again if written on the
// 6th, but not if written on the 7th.
TEST_F(DataRequestsTest, BarRangeDecisions) {
  const PackedTime today = T(2026, 1, 7, 9, 10), yesterday = T(2026, 1, 6, 16, 0);
  std::vector<PackedTime> full = MinutesOf(2026, 1, 6, 240);
  // The 240 distinct minutes are padded with copies of 15:00 up to the limit of 15000. The repeats
  // do no harm, because the expected range follows from the ends of the file and the number of
  // bars.
  full.resize(15000, T(2026, 1, 6, 15, 0));
  // One bar fewer, 14999, now beginning at 09:32. There is room for more history, so the expected
  // end is the minute before, 09:31.
  std::vector<PackedTime> almost(full.begin() + 1, full.end());
  const std::vector<RangeCase> cases = {
      {"no file", kFileMin1, {}, 0, 0, 0, true, "0", "0"},
      {"newest on the calendar day before", kFileMin1, {T(2026, 1, 6, 14, 59), T(2026, 1, 6, 15, 0)}, today, 0, 0, false, "0", "0"},
      {"the same, forced", kFileMin1, {T(2026, 1, 6, 14, 59), T(2026, 1, 6, 15, 0)}, today, 1, 0, true, "2026-01-06 15:01", "0"},
      {"the same, more history", kFileMin1, {T(2026, 1, 6, 14, 59), T(2026, 1, 6, 15, 0)}, today, 0, 1, true, "0", "2026-01-06 14:58"},
      {"two days behind, written yesterday", kFileMin1, {T(2026, 1, 5, 15, 0)}, yesterday, 0, 0, true, "2026-01-05 15:01", "0"},
      {"two days behind, brought up to date today", kFileMin1, {T(2026, 1, 5, 15, 0)}, today, 0, 0, false, "0", "0"},
      {"23:59 steps into the next day", kFileMin1, {T(2026, 1, 5, 23, 59)}, yesterday, 0, 0, true, "2026-01-06 00:00", "0"},
      {"00:00 steps back into the day before", kFileMin1, {T(2026, 1, 6, 0, 0)}, today, 0, 1, true, "0", "2026-01-05 23:59"},
      {"damaged time stays", kFileMin1, {T(2026, 13, 5, 10, 0)}, yesterday, 1, 0, true, "2026-13-05 10:00", "0"},
      {"day bars start on the next day", kFileDay, {T(2026, 1, 2), T(2026, 1, 5)}, yesterday, 0, 0, true, "2026-01-06 00:00", "0"},
      {"day bars end on the day before", kFileDay, {T(2026, 1, 1), T(2026, 1, 5)}, today, 0, 1, true, "0", "2025-12-31 00:00"},
      {"more history with MaxDataRecords bars", kFileMin1, full, today, 0, 1, false, "0", "0"},
      {"more history one bar short of it", kFileMin1, almost, today, 0, 1, true, "0", "2026-01-06 09:31"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    ASSERT_TRUE(MakeKLinePath(*sh, code.c_str(), c.fileType, path));
    const std::string rel = c.fileType == kFileDay ? Rel("day", ".da2") : Rel("min1", ".m12");
    // A case without bars needs the previous case's file gone.
    std::filesystem::remove(tree.Path(rel));
    if (!c.bars.empty()) {
      ASSERT_TRUE(tree.WriteFile(rel, BarFile(c.bars)));
      Touch(rel, c.written);
    }
    // Both bounds start as 1, so the check also shows that the call sets them to 0 when it answers
    // false.
    PackedTime start = 1, end = 1;
    EXPECT_EQ(client_->GetKLineRange(kSH, path.c_str(), c.fileType, c.force, c.more, &start, &end), c.want);
    EXPECT_EQ(ShowTime(start), c.start);
    EXPECT_EQ(ShowTime(end), c.end);
  }
  // A file shorter than one bar counts as none.
  ASSERT_TRUE(tree.WriteFile(Rel("min1", ".m12"), std::string(47, '\1')));
  std::string path;
  ASSERT_TRUE(MakeKLinePath(*sh, code.c_str(), kFileMin1, path));
  PackedTime start = 1, end = 1;
  EXPECT_TRUE(client_->GetKLineRange(kSH, path.c_str(), kFileMin1, 0, 0, &start, &end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);
}

// RequestWeights goes by the file's write time, not its content, which is why any text will do as
// content here. An outdated file is deleted and then asked for with kind 12; a current one stays
// and nothing is queued.
TEST_F(DataRequestsTest, WeightsFileIsCurrentForItsSessionDate) {
  const struct {
    const char* name;
    PackedTime written;  // 0: no file
    bool want;
  } cases[] = {
      {"no file", 0, true},
      {"written in today's session", T(2026, 1, 7, 9, 40), false},
      {"written before today's open: counts for the day before", T(2026, 1, 7, 8, 0), true},
      {"written yesterday", T(2026, 1, 6, 14, 0), true},
  };
  const std::string rel = Rel("weight", ".wgt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tree.Path(rel));
    if (c.written) {
      ASSERT_TRUE(tree.WriteFile(rel, "weights"));
      Touch(rel, c.written);
    }
    client_->RequestWeights(kSH, 0, 7);
    EXPECT_EQ(TakeQueued(), c.want ? Req("12", "0", "0", "0") : "");
    EXPECT_EQ(tree.Exists(rel), c.written && !c.want) << "an outdated file is deleted";
  }
}

TEST_F(DataRequestsTest, LastDayOfAnOldFileIsCutBeforeTheRequest) {
  // One bar of the 5th followed by 1440 bars of the 6th, as many as a date has minutes. Cutting
  // the last date leaves exactly the first bar, and the request goes on from 15:01.
  std::vector<PackedTime> fullDay = {T(2026, 1, 5, 15, 0)};
  const std::vector<PackedTime> day6 = MinutesOf(2026, 1, 6, 1440);
  fullDay.insert(fullDay.end(), day6.begin(), day6.end());
  std::vector<PackedTime> overfull = fullDay;
  // Makes 1441 bars of the last date, one more than a day can hold. The expected result is then an
  // empty file, although a bar of the 5th still stands at its front.
  overfull.push_back(T(2026, 1, 6, 9, 31));
  const PackedTime yesterday = T(2026, 1, 6, 16, 0);
  const struct {
    const char* name;
    int cycle;
    std::vector<PackedTime> bars;
    PackedTime written;
    // How many bars stay, counted from the front of the file. Day bars lose five at the end
    // whatever their dates: seven become two, the newest being 29 December, so the request starts
    // on the 30th.
    size_t left;
    // An empty string means that nothing is queued; "0" asks for the whole history because the
    // file was emptied.
    std::string request;  // start of the queued request
  } cases[] = {
      {"yesterday's bars go", kCycleMin1, {T(2026, 1, 5, 15, 0), T(2026, 1, 6, 9, 31), T(2026, 1, 6, 15, 0)}, yesterday, 1, "2026-01-05 15:01"},
      {"written today: kept", kCycleMin1, {T(2026, 1, 5, 15, 0), T(2026, 1, 6, 9, 31), T(2026, 1, 6, 15, 0)}, T(2026, 1, 7, 9, 0), 3, ""},
      {"one bar: emptied", kCycleMin1, {T(2026, 1, 5, 15, 0)}, yesterday, 0, "0"},
      {"1440 bars of the last date", kCycleMin1, fullDay, yesterday, 1, "2026-01-05 15:01"},
      {"more than 1440 bars of one date: emptied", kCycleMin1, overfull, yesterday, 0, "0"},
      {"day bars lose five", kCycleDay, {T(2025, 12, 26), T(2025, 12, 29), T(2025, 12, 30), T(2025, 12, 31), T(2026, 1, 2), T(2026, 1, 5), T(2026, 1, 6)}, yesterday, 2, "2025-12-30 00:00"},
      {"five day bars: emptied", kCycleDay, {T(2025, 12, 31), T(2026, 1, 2), T(2026, 1, 5), T(2026, 1, 6), T(2026, 1, 6)}, yesterday, 0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rel = c.cycle == kCycleDay ? Rel("day", ".da2") : Rel("min1", ".m12");
    ASSERT_TRUE(tree.WriteFile(rel, BarFile(c.bars)));
    Touch(rel, c.written);
    // Taken after Touch and before the request, to compare with the time after the cut.
    const std::string before = WrittenAt(rel);
    client_->RequestKLines(kSH, 0, 0, c.cycle, 0, 0, 7);
    const std::vector<KLINEREC> left = ReadBarFile(tree.ReadFile(rel));
    ASSERT_EQ(left.size(), c.left);
    for (size_t i = 0; i < c.left; ++i) EXPECT_EQ(Val(left[i].time), c.bars[i]);
    // The range decision that follows in the same request reads this time. Had the cut set it to
    // now, a file ending on the 5th would count as brought up to date today and the removed bars
    // would not be asked for.
    EXPECT_EQ(WrittenAt(rel), before) << "the write time survives the cut";
    const char* sub = c.cycle == kCycleDay ? "8" : "1";
    EXPECT_EQ(TakeQueued(), c.request.empty() ? "" : Req("8", sub, c.request.c_str(), "0"));
    std::filesystem::remove(tree.Path(rel));
  }
}

TEST_F(DataRequestsTest, NightSessionFileIsDatedByItsSession) {
  TMarketData* qh = MarketTable[kQH];
  // Tuesday 10:00, in the session begun on Monday evening.
  qh->MarketTime = DateTimeRec(2026, 1, 5, 34, 0, 0);
  const std::string rel = std::string("korlan/data/QH/min1/") + qh->NameTable[0].code + ".m12";
  // Friday evening, Monday afternoon and Monday evening. The cut goes by the calendar date of the
  // bars, so an old file loses both Monday bars and keeps the Friday one, even though Monday's two
  // belong to different sessions.
  const std::vector<PackedTime> bars = {T(2026, 1, 2, 22, 0), T(2026, 1, 5, 14, 59), T(2026, 1, 5, 21, 1)};
  const struct {
    const char* name;
    PackedTime written;
    size_t left;
  } cases[] = {
      {"written on Monday evening: today's session", T(2026, 1, 5, 21, 30), 3},
      {"written on Monday afternoon: Friday's session", T(2026, 1, 5, 14, 0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile(rel, BarFile(bars)));
    Touch(rel, c.written);
    client_->RequestKLines(kQH, 0, 0, kCycleMin1, 0, 0, 7);
    EXPECT_EQ(ReadBarFile(tree.ReadFile(rel)).size(), c.left);
    // This test checks the file alone; the queued item is dropped so that the next case starts
    // with an empty queue.
    ClearRequestQueue();
  }
}

TEST_F(DataRequestsTest, CycleChoosesTheBarFile) {
  const struct {
    // Cycle 3 is the one where the table varies minutes: 120 asks for type 7, 15 for type 4, and
    // 7, no multiple of five, for type 1. For the other cycles the type stands beside the cycle
    // number, as with 12, which gives 8.
    int cycle, minutes, barType;
  } cases[] = {
      {0, 0, 1},  {1, 0, 1},  {2, 0, 1},   {200, 0, 1}, {3, 120, 7}, {3, 15, 4}, {3, 7, 1},
      {7, 0, 7},  {13, 0, 7}, {14, 0, 7},  {8, 0, 8},   {11, 0, 8},  {12, 3, 8}, {4, 0, 4},
      {6, 0, 4},  {15, 0, 4}, {127, 0, 4},
  };
  for (const auto& c : cases) {
    // No bar files exist here, so both bounds are 0 and the type in sub is the one value that
    // changes between cases.
    client_->RequestKLines(kSH, 0, 0, c.cycle, c.minutes, 0, 7);
    EXPECT_EQ(TakeQueued(), Req("8", std::to_string(c.barType).c_str(), "0", "0"))
        << "cycle " << c.cycle << " minutes " << c.minutes;
  }
}

struct MergeCase {
  const char* name;
  int barType;
  std::vector<PackedTime> old;              // close 1
  std::vector<std::pair<PackedTime, int>> fresh;  // (time, close)
  const char* result;
  bool written;
};

// Each case writes the old bars, merges a reply in the server's format and reads the file back.
// The expected file is ordered by time with no time twice; a bar from the server wins over an old
// one of equal time, while within a reply the first of two equal times stays.
TEST_F(DataRequestsTest, MergeOrdersAndReplaces) {
  const std::vector<MergeCase> cases = {
      {"into no file", 1, {}, {{T(2026, 1, 7, 9, 31), 2}}, "2026-01-07 09:31/2", true},
      {"before the old bars", 1, {T(2026, 1, 7, 9, 35), T(2026, 1, 7, 9, 36)},
       {{T(2026, 1, 7, 9, 31), 2}, {T(2026, 1, 7, 9, 32), 2}},
       "2026-01-07 09:31/2, 2026-01-07 09:32/2, 2026-01-07 09:35/1, 2026-01-07 09:36/1", true},
      {"after the old bars", 1, {T(2026, 1, 7, 9, 31)}, {{T(2026, 1, 7, 9, 35), 2}},
       "2026-01-07 09:31/1, 2026-01-07 09:35/2", true},
      {"overlapping: equal times replaced", 1, {T(2026, 1, 7, 9, 31), T(2026, 1, 7, 9, 33), T(2026, 1, 7, 9, 35)},
       {{T(2026, 1, 7, 9, 33), 2}, {T(2026, 1, 7, 9, 34), 2}},
       "2026-01-07 09:31/1, 2026-01-07 09:33/2, 2026-01-07 09:34/2, 2026-01-07 09:35/1", true},
      {"duplicate and older bars in the reply dropped", 1, {},
       {{T(2026, 1, 7, 9, 33), 2}, {T(2026, 1, 7, 9, 33), 3}, {T(2026, 1, 7, 9, 32), 4}, {T(2026, 1, 7, 9, 34), 5}},
       "2026-01-07 09:33/2, 2026-01-07 09:34/5", true},
      {"day bars lose their time of day", 8, {T(2026, 1, 5)}, {{T(2026, 1, 5, 15, 0), 2}, {T(2026, 1, 6, 15, 0), 3}},
       "2026-01-05 00:00/2, 2026-01-06 00:00/3", true},
      {"a year 0 bar drops the whole reply", 1, {T(2026, 1, 7, 9, 31)},
       {{T(2026, 1, 7, 9, 32), 2}, {T(0, 1, 7, 9, 33), 2}}, "2026-01-07 09:31/1", false},
  };
  // One minute-bar path serves all cases, the day bars too: the barType argument, not the folder,
  // makes the merge strip the time of day.
  const std::string rel = Rel("min1", ".m12");
  std::string path;
  ASSERT_TRUE(MakeKLinePath(*sh, code.c_str(), kFileMin1, path));
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder goes along with the file, so the case without old bars also requires the merge to
    // create it.
    std::filesystem::remove_all(tree.Path("korlan/data/SH/min1"));
    if (!c.old.empty()) {
      ASSERT_TRUE(tree.WriteFile(rel, BarFile(c.old)));
    }
    std::string reply;
    for (const auto& [t, close] : c.fresh) reply += ServerBar(t, close);
    // The reply is passed as bare bytes with a record count and no length, so the count must match
    // the number of ServerBar records put together above.
    const bool written = MergeKLineFile(path.c_str(), reinterpret_cast<const BYTE*>(reply.data()),
                                        c.barType, static_cast<int>(c.fresh.size()), kSH);
    const std::vector<KLINEREC> bars = ReadBarFile(tree.ReadFile(rel));
    EXPECT_EQ(Show(bars), c.result);
    EXPECT_EQ(written, c.written);
    for (const KLINEREC& b : bars) {
      // A close other than 1 marks a bar taken from the reply. ServerBar gives it volume 10 and
      // serverVolume 4, hence the 6.
      if (b.close != 1) {
        EXPECT_EQ(Val(b.restVolume), 6.0f) << "volume minus the server's part";
      }
    }
    if (written) {
      // The later range and cut decisions go by this stamp, so a merged file has to count as
      // written in the market's present session.
      EXPECT_EQ(WrittenAt(rel), "2026-01-07 10:00") << "the market's time";
    }
  }
}

TEST_F(DataRequestsTest, MergeKeepsTheNewestMaxDataRecordsAndTheResolvedName) {
  // With the limit at 2 the oldest of the three old bars goes and the fresh one is added: the file
  // ends up with 09:32, 09:33 and 09:34, three bars. TearDown restores the limit.
  MaxDataRecords = 2;
  // The folder on disk differs in case from the path the market builds.
  const std::string rel = "korlan/data/SH/MIN1/" + code + ".m12";
  ASSERT_TRUE(tree.WriteFile(rel, BarFile({T(2026, 1, 7, 9, 31), T(2026, 1, 7, 9, 32), T(2026, 1, 7, 9, 33)})));
  std::string path;
  ASSERT_TRUE(MakeKLinePath(*sh, code.c_str(), kFileMin1, path));
  const std::string reply = ServerBar(T(2026, 1, 7, 9, 34), 2);
  ASSERT_TRUE(MergeKLineFile(path.c_str(), reinterpret_cast<const BYTE*>(reply.data()), 1, 1, kSH));
  EXPECT_EQ(Show(ReadBarFile(tree.ReadFile(rel))),
            "2026-01-07 09:32/1, 2026-01-07 09:33/1, 2026-01-07 09:34/2");
  // Lists the names as they are on disk, because opening a path could match a folder whatever its
  // case. A "min1" beside the existing "MIN1" would mean the merge had split the history over two
  // folders.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tree.Path("korlan/data/SH"))) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "min1"), 0) << "no second folder";
}

// A merge that fails while writing, through lack of space or at the rename must return false and
// leave the old file byte for byte, with no second file beside it.
TEST_F(DataRequestsTest, FailedMergeKeepsTheHistory) {
  const std::string rel = Rel("min1", ".m12");
  const std::string old = BarFile({T(2026, 1, 7, 9, 31), T(2026, 1, 7, 9, 32)});
  std::string path;
  ASSERT_TRUE(MakeKLinePath(*sh, code.c_str(), kFileMin1, path));
  const std::string reply = ServerBar(T(2026, 1, 7, 9, 33), 2);
  const struct {
    const char* name;
    // The first number makes writes fail, the second limits the space and the third makes the
    // rename fail; -1 sets no limit. 60 bytes are too few for the merged file of three bars, so
    // that case stops partway.
    kwin::testing::FileFaults faults;
  } cases[] = {
      {"write fails", {1, -1, 0}},
      {"disk full", {0, 60, 0}},
      {"rename fails", {0, -1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile(rel, old));
    {
      // The faults last for this block alone, so the checks after it read the file and the folder
      // normally.
      kwin::testing::FileFaultScope faults(c.faults);
      EXPECT_FALSE(MergeKLineFile(path.c_str(), reinterpret_cast<const BYTE*>(reply.data()), 1, 1, kSH));
    }
    EXPECT_EQ(tree.ReadFile(rel), old);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tree.Path("korlan/data/SH/min1"))) {
      ++files;
      (void)e;
    }
    EXPECT_EQ(files, 1) << "no scratch file left behind";
  }
}

TICKFILEHEAD TickHead(const DateTimeRec& begun, int total) {
  TICKFILEHEAD h{};
  h.begun = begun;
  h.totalTicks = total;
  return h;
}

TEST_F(DataRequestsTest, TickFileDecidesTheFirstTickWanted) {
  // Begun at 09:30:00 counts as today's session; begun at 09:00 the file is outdated when the
  // market is ready, but is kept while it is initialising.
  const DateTimeRec afterOpen(2026, 1, 7, 9, 30, 0), beforeOpen(2026, 1, 7, 9, 0, 0);
  const struct {
    const char* name;
    bool file;
    DateTimeRec begun;
    // The total written into the head. The file itself holds five ticks in every case, so a total
    // of 9 says that four are missing.
    int total;
    // The value put into MarketState: 0 is ready, 1 is initialising.
    uint8_t state;
    bool kept;
    // The number of the first tick wanted, counted from 0: a file with ticks 0 to 4 asks from 5, a
    // missing or deleted one from 0.
    const char* first;  // nullptr: nothing queued
  } cases[] = {
      {"no file", false, {}, 0, 0, false, "0"},
      {"a file from another day", true, DateTimeRec(2026, 1, 6, 9, 30, 0), 5, 0, false, "0"},
      {"begun before the open, market ready", true, beforeOpen, 5, 0, false, "0"},
      {"today's file, market ready", true, afterOpen, 5, 0, true, "5"},
      {"initialising, ticks missing", true, afterOpen, 9, 1, true, "5"},
      {"initialising, all ticks there", true, afterOpen, 5, 1, true, nullptr},
      {"initialising, begun before the open", true, beforeOpen, 5, 1, true, nullptr},
  };
  const std::string rel = Rel("tick", ".tk1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sh->MarketState = c.state;
    std::filesystem::remove(tree.Path(rel));
    if (c.file) {
      // Five zeroed tick records of 21 bytes follow the head, independent of the total it states.
      ASSERT_TRUE(tree.WriteFile(rel, Raw(TickHead(c.begun, c.total)) + std::string(5 * 21, '\0')));
    }
    client_->RequestTicks(kSH, 0, 7);
    EXPECT_EQ(tree.Exists(rel), c.kept);
    EXPECT_EQ(TakeQueued(), c.first ? Req("13", "0", c.first, "0") : "");
  }
}

// RequestTrend also reads the stored minutes: when their volume is beyond that of the real-time
// record, the record takes over the last minute's volume and price. A record that is already ahead
// keeps its own, and a file from another day is deleted without touching it.
TEST_F(DataRequestsTest, TrendFileRepairsTheRealTimeRecord) {
  TRENDHEAD today{};
  today.date = DateTimeRec(2026, 1, 7, 9, 30, 0);
  TRENDHEAD old = today;
  old.date.day = 6;
  const struct {
    const char* name;
    const TRENDHEAD* head;
    uint8_t state;
    double realVolume;
    bool kept;
    // The index, from 0, of the first minute wanted. Three stored minutes give 2, the last one,
    // since it may have been saved before it was over.
    const char* e;  // nullptr: nothing queued
    double volume;
    int last;
  } cases[] = {
      {"no file", nullptr, 0, 100, false, "0", 100, 1},
      {"another day", &old, 0, 100, false, "0", 100, 1},
      {"today, ready: last minute asked again", &today, 0, 100, true, "2", 300, 33},
      {"today, real-time record ahead", &today, 0, 500, true, "2", 500, 1},
      {"today, initialising", &today, 1, 100, true, nullptr, 300, 33},
  };
  const std::string rel = Rel("trend", ".tr4");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sh->MarketState = c.state;
    REALDATA& real = sh->RealData[0];
    // The record is shared by all cases and the request may change it, so volume and last are set
    // anew each time.
    real.volume = c.realVolume;
    real.last = 1;
    std::filesystem::remove(tree.Path(rel));
    if (c.head) {
      std::string bytes = Raw(*c.head);
      // The minutes carry prices 11, 22, 33 and volumes 100, 200, 300. A real-time volume of 100
      // is thus behind and becomes 300 with price 33, while 500 stays as it is.
      for (int i = 1; i <= 3; ++i) {
        TRENDREC r{};
        r.price = 11 * i;
        r.volume = 100.0 * i;
        bytes += Raw(r);
      }
      ASSERT_TRUE(tree.WriteFile(rel, bytes));
    }
    client_->RequestTrend(kSH, 0, 7);
    EXPECT_EQ(tree.Exists(rel), c.kept);
    const std::string e = c.e ? c.e : "";
    EXPECT_EQ(TakeQueued(), c.e ? "kind 9 market 0 code '" + code + "' sub 0 type 0 A 0 B 0 C 0 DEFG 0 " + e + " 0 0 H 0 req 7" : "");
    EXPECT_EQ(Val(real.volume), c.volume);
    EXPECT_EQ(Val(real.last), c.last);
  }
}

// With the setting missing or 0 none of the five calls may queue anything; with 1 each queues one
// item of kind kReqMessages.
TEST_F(DataRequestsTest, MessageRequestsNeedEnableWebMsg) {
  const std::function<void()> calls[] = {
      [&] { client_->RequestMessage(4, 3); },   [&] { client_->RequestSysMessage(); },
      [&] { client_->RequestRtMessages(true); }, [&] { client_->RequestRtMessages(false); },
      [&] { client_->RequestSlowNetNotice(); },
  };
  // Matched to calls by index. The market field is not always a market: for the real-time messages
  // it carries the flag, 1 for true and 2 for false.
  const char* expected[] = {"type 4 market 3", "type 1 market 0", "type 2 market 1",
                            "type 2 market 2", "type 3 market 0"};
  // The first entry leaves the section without the key, which shows that the messages are off by
  // default.
  for (const char* setting : {"", "EnableWebMsg=0\r\n", "EnableWebMsg=1\r\n"}) {
    SCOPED_TRACE(setting);
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", std::string("[Parameter]\r\n") + setting));
    const bool on = std::strstr(setting, "=1") != nullptr;
    for (size_t i = 0; i < std::size(calls); ++i) {
      calls[i]();
      const std::vector<RequestItem> items = Queued();
      ClearRequestQueue();
      ASSERT_EQ(items.size(), on ? 1u : 0u) << i;
      if (!on) continue;
      char got[64];
      std::snprintf(got, sizeof got, "type %d market %d", items[0].messageType, items[0].market);
      EXPECT_EQ(items[0].kind, kReqMessages);
      EXPECT_STREQ(got, expected[i]);
    }
  }
}

TEST_F(DataRequestsTest, NothingIsAskedWithoutTheRight) {
  // The right to every type but the instrument's own.
  const int type = sh->NameTable[0].typeIndex;
  // Type 0 has the highest bit and each next type the one below, so type 2 would clear 0x20000000.
  // All other bits stay set, so the refusal must come from this one type.
  CurrentUserRights.marketRights[kSH].typeMask = ~(0x80000000u >> type);
  const std::string tick = Rel("tick", ".tk1");
  // RequestTicks deletes a file from another day. That this one from 2025 survives shows that the
  // right is checked before the file is opened.
  ASSERT_TRUE(tree.WriteFile(tick, Raw(TickHead(DateTimeRec(2025, 1, 1, 9, 30, 0), 0))));
  client_->RequestKLines(kSH, 0, 1, kCycleDay, 0, 1, 7);
  client_->RequestTicks(kSH, 0, 7);
  client_->RequestTrend(kSH, 0, 7);
  client_->RequestRecentTicks(kSH, 0, 50, 7);
  client_->RequestHistTrend(kSH, 0, T(2026, 1, 5), 7);
  client_->RequestWeights(kSH, 0, 7);
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(tree.Exists(tick)) << "files are not even looked at";
  // Granted again, the same calls ask.
  GrantAll();
  client_->RequestRecentTicks(kSH, 0, 50, 7);
  EXPECT_EQ(TakeQueued(), Req("10", "0", "50", "0"));
}

TEST_F(DataRequestsTest, ItemsOfTheOtherRequests) {
  // The numbers come back in the resumed request: 0x01020304 is C 16909060, 0x0506 is D 1286, 100
  // + 40 gives E 140, the place to go on from, and 300 is G. F is the market's capacity.
  NTBLHEAD head{0x01020304u, 0x0506, static_cast<int16_t>(sh->MarketId), 100, 40, 300};
  // The partly received code table. Asking from the start deletes it; resuming needs it, and the
  // other requests leave it alone.
  const std::string partial = "korlan/data/SH/codetemp.qx";
  const struct {
    const char* name;
    std::function<void()> call;
    std::string item;
    bool partialKept;
  } cases[] = {
      {"history trend: the day at 00:00", [&] { client_->RequestHistTrend(kSH, 0, T(2026, 1, 5, 13, 45), 7); },
       Req("30", "0", "2026-01-05 00:00", "0"), true},
      {"password: 11 characters", [&] { client_->RequestPassword("abcdefghijklmnop"); },
       "kind 25 market 0 code 'abcdefghijk' sub 0 type 0 A 0 B 0 C 0 DEFG 0 0 0 0 H 0 req 0", true},
      {"ranking without a list", [&] { client_->RequestSortData(42, 5, 2, nullptr, 9, 1); },
       "kind 22 market 1 code '' sub 5 type 0 A 0 B 0 C 0 DEFG 0 0 2 0 H 42 req 9", true},
      {"code table from the start", [&] { client_->RequestCodeTable(kSH, nullptr); },
       "kind 5 market 0 code '' sub 0 type 0 A 0 B 0 C 0 DEFG 0 0 " + std::to_string(sh->Capacity) + " 0 H 0 req 0", false},
      {"code table resumed", [&] { client_->RequestCodeTable(kSH, reinterpret_cast<const BYTE*>(&head)); },
       "kind 5 market 0 code '' sub 0 type 0 A 0 B 0 C 16909060 DEFG 1286 140 " + std::to_string(sh->Capacity) + " 300 H 0 req 0", true},
      {"exchange codes", [&] { client_->RequestNameTableEx(kQH); },
       "kind 31 market 2 code '' sub 0 type 0 A 0 B 0 C 0 DEFG 0 0 0 0 H 0 req 0", true},
      {"bond values", [&] { client_->RequestBondValues(kSH); },
       "kind 35 market 0 code '' sub 0 type 2 A 0 B 0 C 0 DEFG 0 0 0 0 H 0 req 0", true},
      // An index that names no loaded market asks for nothing and leaves the first market alone.
      {"code table of no market", [&] { client_->RequestCodeTable(MarketCount, nullptr); }, "",
       true},
      {"exchange codes of no market", [&] { client_->RequestNameTableEx(MarketCount); }, "", true},
      {"bond values of no market", [&] { client_->RequestBondValues(MarketCount); }, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, because the request from the start removes it.
    ASSERT_TRUE(tree.WriteFile(partial, "part"));
    c.call();
    EXPECT_EQ(TakeQueued(), c.item);
    EXPECT_EQ(tree.Exists(partial), c.partialKept);
  }
  // The bond case in the table did queue an item; with this setting the same call has to stay
  // silent.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[Parameter]\r\nEnableBonds=0\r\n"));
  client_->RequestBondValues(kSH);
  EXPECT_EQ(TakeQueued(), "");
}

// Goes through the market model's own loaders rather than the client. Both steps are needed: the
// hooks connect the model with the requests, and the registered client is the one they call.
TEST_F(DataRequestsTest, MarketModelAsksThroughTheInstalledHooks) {
  InstallDataRequestHooks();
  SetNormalClnt(client_.get());
  KLINEREC* bars = nullptr;
  int count = 0, complete = 0;
  // There is no bar file, so the loader has to ask the server. The 15-minute cycle becomes bar
  // type 4, and requester 7 passes through the hook unchanged.
  LoadKLines(&bars, 0, kSH, code.c_str(), &count, kCycleMin15, 0, 100, 0, 7, &complete, 0);
  HeapFreeGuarded(bars);
  EXPECT_EQ(TakeQueued(), Req("8", "4", "0", "0"));
  TICKREC* ticks = nullptr;
  LoadTicks(&ticks, STKPTR(kSH, 0, 0), &count, 7);
  HeapFreeGuarded(ticks);
  EXPECT_EQ(TakeQueued(), Req("13", "0", "0", "0"));
  // Without a client the hooks ask nobody.
  SetNormalClnt(nullptr);
  LoadTicks(&ticks, STKPTR(kSH, 0, 0), &count, 7);
  HeapFreeGuarded(ticks);
  EXPECT_EQ(TakeQueued(), "");
}

// The data agents ask through the requests their room declares: while a client is set, its own
// requests, item for item; with none set nobody is asked.
TEST_F(DataRequestsTest, DataAgentsAskTheClientThatIsSet) {
  EXPECT_EQ(GetAgentRequests(), nullptr);
  SetNormalClnt(client_.get());
  AgentRequests* agents = GetAgentRequests();
  ASSERT_NE(agents, nullptr);
  const struct {
    const char* name;
    // Two calls with the same arguments, one to the client and one through the agents' interface.
    // No data files exist for either, so both should decide alike.
    std::function<void()> direct, asked;
  } cases[] = {
      {"bars", [&] { client_->RequestKLines(kSH, 0, 0, kCycleMin5, 3, 1, 7); },
       [&] { agents->RequestKLines(kSH, 0, 0, kCycleMin5, 3, 1, 7); }},
      {"ticks", [&] { client_->RequestTicks(kSH, 0, 7); }, [&] { agents->RequestTicks(kSH, 0, 7); }},
      {"recent ticks", [&] { client_->RequestRecentTicks(kSH, 0, 20, 7); },
       [&] { agents->RequestRecentTicks(kSH, 0, 20, 7); }},
      {"trend", [&] { client_->RequestTrend(kSH, 0, 7); }, [&] { agents->RequestTrend(kSH, 0, 7); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.direct();
    const std::string item = TakeQueued();
    // Without this check two calls that both queued nothing would count as equal and the
    // comparison would prove nothing.
    EXPECT_NE(item, "");
    c.asked();
    EXPECT_EQ(TakeQueued(), item);
  }
  SetNormalClnt(nullptr);
  EXPECT_EQ(GetAgentRequests(), nullptr);
}

}  // namespace
