#include "client/market/kline_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "client/foundation/chart_utils.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/market_clock.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"

namespace {

constexpr int kBar = sizeof(KLINEREC);

KLineRequestHook RequestHook = nullptr;

struct FileKind {
  int type;
  const char* folder;
  const char* suffix;
};
constexpr FileKind kFileKinds[] = {{kFileMin1, "min1", ".m12"},
                                   {kFileMin5, "min5", ".mi2"},
                                   {kFileMin60, "min60", ".hr2"},
                                   {kFileDay, "day", ".da2"}};

const FileKind* FindFileKind(int type) {
  for (const auto& k : kFileKinds)
    if (k.type == type) return &k;
  return nullptr;
}

// Collects built bars into a destination of fixed room, keeping the newest: bars go round the
// buffer and are put back in order at the end.
class BarSink {
 public:
  BarSink(KLINEREC* dest, int capacity) : dest_(dest), cap_(dest ? std::max(capacity, 0) : 0) {}
  void Emit(const KLINEREC& bar) {
    if (cap_ > 0) {
      dest_[pos_] = bar;
      if (++pos_ == cap_) pos_ = 0;
    }
    ++total_;
  }
  // fill(bar) writes the next bar in place.
  template <typename Fill>
  void EmitWith(Fill fill) {
    if (cap_ > 0) {
      fill(dest_[pos_]);
      if (++pos_ == cap_) pos_ = 0;
    }
    ++total_;
  }
  // Counts bars already standing where Emit would have put them (from the start, no wrap).
  void Skip(int count) {
    pos_ = count == cap_ ? 0 : count;
    total_ += count;
  }
  int Finish(int cycle) {
    if (total_ <= cap_) return static_cast<int>(total_);
    if (cap_ > 0) std::rotate(dest_, dest_ + pos_, dest_ + cap_);
    kwin::Log("bars of cycle %d: %lld built, the oldest %lld dropped for room", cycle,
              static_cast<long long>(total_), static_cast<long long>(total_ - cap_));
    return cap_;
  }

 private:
  KLINEREC* dest_;
  int cap_;
  int pos_ = 0;  // where the next bar goes: total_ modulo cap_
  long long total_ = 0;
};

// A destination with room for every bar the build can emit (never more than it reads): the
// bars go one after another, with no place to wrap round.
class LinearSink {
 public:
  explicit LinearSink(KLINEREC* dest) : dest_(dest), next_(dest) {}
  void Emit(const KLINEREC& bar) { *next_++ = bar; }
  template <typename Fill>
  void EmitWith(Fill fill) {
    fill(*next_++);
  }
  int Count() const { return static_cast<int>(next_ - dest_); }

 private:
  KLINEREC* dest_;
  KLINEREC* next_;
};

// The running sums of a group: extremes, volume and amount.
struct GroupSums {
  int32_t high, low;
  double volume;
  float amount;
};

// The built bar of a group from its first and last bars and its sums: the first bar's open and
// server and rest volumes, the last one's time, close, open interest and settlement.
template <typename Sink>
[[gnu::always_inline]] inline void EmitBuilt(Sink& sink, const KLINEREC& first, const KLINEREC& last,
                                             const GroupSums& s) {
  sink.EmitWith([&](KLINEREC& out) {
    // From the last bar, whose fields the built bar shares most of and that was just read.
    const int32_t open = first.open;
    const float serverVolume = first.serverVolume, restVolume = first.restVolume;
    out = last;
    out.open = open;
    out.high = s.high;
    out.low = s.low;
    out.volume = s.volume;
    out.amount = s.amount;
    out.serverVolume = serverVolume;
    out.restVolume = restVolume;
  });
}

// One built bar from the group g[0 .. size - 1], its end known: the first bar's open and server
// and rest volumes, the last one's time, close, open interest and settlement, the extremes, and
// volume and amount added bar by bar in order.
template <typename Sink>
[[gnu::always_inline]] inline void EmitGroup(Sink& sink, const KLINEREC* g, int size) {
  if (size == 1) {
    sink.Emit(g[0]);
    return;
  }
  // Fields of packed records are read as copies: no reference binds to them.
  int32_t high = g[0].high, low = g[0].low;
  double volume = g[0].volume;
  float amount = g[0].amount;
  for (int k = 1; k < size; ++k) {
    const int32_t h = g[k].high, l = g[k].low;
    if (h > high) high = h;
    if (l < low) low = l;
    volume += g[k].volume;
    amount += g[k].amount;
  }
  EmitBuilt(sink, g[0], g[size - 1], {high, low, volume, amount});
}

// Walks the bars, letting each join the current group while sameGroup(previous bar, size, bar)
// says so (the previous bar's time is the group's time so far); sameGroup sees every bar after
// the first once, in order. Each group's end is found before it is summed; every group is
// emitted, the last one included. Returns the size of the last group.
template <typename Sink, typename SameGroup>
int GroupBars(const KLINEREC* src, int count, Sink& out, SameGroup sameGroup) {
  // The sink's place and count stay in registers: the bar stores could alias its members.
  Sink sink = out;
  int size = 0;
  for (int i = 0; i < count;) {
    int j = i + 1;
    while (j < count && sameGroup(src[j - 1], j - i, src[j])) ++j;
    EmitGroup(sink, src + i, j - i);
    size = j - i;
    i = j;
  }
  out = sink;
  return size;
}

// Adds the bars from p on to s while inWindow(time) holds; returns the first bar not added.
template <typename InWindow>
[[gnu::always_inline]] inline const KLINEREC* SumWhile(const KLINEREC* p, const KLINEREC* end,
                                                       InWindow inWindow, GroupSums& s) {
  int32_t high = s.high, low = s.low;
  double volume = s.volume;
  float amount = s.amount;
  for (; p < end && inWindow(p->time); ++p) {
    const int32_t h = p->high, l = p->low;
    if (h > high) high = h;
    if (l < low) low = l;
    volume += p->volume;
    amount += p->amount;
  }
  s = {high, low, volume, amount};
  return p;
}

// Walks the bars once, adding each to its group as it is tested. group.Window() is a cheap test
// of times that surely share the previous bar's group; a bar outside it goes to
// group.Same(previous time, time), the full test, which also moves the window on to that bar.
// Returns the size of the last group.
template <typename Sink, typename Group>
int GroupRuns(const KLINEREC* src, int count, Sink& out, Group group) {
  Sink sink = out;
  const KLINEREC* end = src + count;
  const KLINEREC* g = src;
  int size = 0;
  while (g < end) {
    GroupSums s{g->high, g->low, g->volume, g->amount};
    const KLINEREC* p = g + 1;
    for (;;) {
      p = SumWhile(p, end, group.Window(), s);
      if (p == end || !group.Same(p[-1].time, p->time)) break;
      p = SumWhile(p, p + 1, [](PackedTime) { return true; }, s);
    }
    EmitBuilt(sink, *g, p[-1], s);
    size = static_cast<int>(p - g);
    g = p;
  }
  out = sink;
  return size;
}

// Times whose bits above Shift lie in lo .. lo + span.
template <int Shift>
struct TimeWindow {
  uint32_t lo, span;
  bool operator()(PackedTime t) const { return (t >> Shift) - lo <= span; }
};

// Month and quarter groups: ranges of the year and month bits. A quarter is months 1-3, 4-6, 7-9
// or 10-12; the damaged month 0 stands alone and 13-15 go together, as in the quarter test.
class MonthGroup {
 public:
  MonthGroup(bool quarter, const KLINEREC* src, int count) : quarter_(quarter) {
    if (count > 0) Start(src[0].time);
  }
  TimeWindow<16> Window() const { return {lo_, span_}; }
  // Only a bar of another month or quarter leaves the window.
  bool Same(PackedTime, PackedTime bar) {
    Start(bar);
    return false;
  }

 private:
  void Start(PackedTime t) {
    lo_ = t >> 16;
    span_ = 0;
    if (quarter_) {
      const uint32_t m = lo_ & 15;
      if (m != 0) {
        lo_ -= (m - 1) % 3;
        span_ = 2;
      }
    }
  }
  bool quarter_;
  uint32_t lo_ = 0, span_ = 0;
};

// Groups of at most n bars of one calendar date; N, when not 0, is n known when compiled. A whole
// group of one date, the common case, is summed without a test per bar.
template <int N, typename Sink>
int GroupByDate(const KLINEREC* src, int count, Sink& out, int n = N) {
  if (N > 0) n = N;
  Sink sink = out;
  int size = 0;
  for (int i = 0; i < count;) {
    const KLINEREC* g = src + i;
    const uint32_t date = g[0].time >> 11;
    // Any bit set: some bar of the n is of another date (no branch per bar).
    uint32_t other = 1;
    if (count - i >= n) {
      other = 0;
      for (int k = 1; k < n; ++k) other |= (g[k].time >> 11) ^ date;
    }
    if (!other) {
      EmitGroup(sink, g, n);
      size = n;
    } else {
      size = 1;
      while (i + size < count && size < n && (g[size].time >> 11) == date) ++size;
      EmitGroup(sink, g, size);
    }
    i += size;
  }
  out = sink;
  return size;
}

// Groups of at most n bars within one trading session.
template <typename Sink>
int GroupIntraday(const KLINEREC* src, int count, Sink& sink, int n, const TMarketData* market) {
  BarSessionRule rule(market);
  if (rule.ByCalendarDate() && n == 2) return GroupByDate<2>(src, count, sink);
  if (rule.ByCalendarDate() && n == 3) return GroupByDate<3>(src, count, sink);
  if (rule.ByCalendarDate() && n == 4) return GroupByDate<4>(src, count, sink);
  if (rule.ByCalendarDate() && n == 6) return GroupByDate<6>(src, count, sink);
  if (rule.ByCalendarDate()) return GroupByDate<0>(src, count, sink, std::max(n, 1));
  uint32_t curKey = count > 0 ? rule.Key(src[0].time) : 0;
  return GroupBars(src, count, sink, [&](const KLINEREC&, int size, const KLINEREC& b) {
    const uint32_t key = rule.Key(b.time);
    const bool same = key == curKey && size < n;
    if (!same) curKey = key;
    return same;
  });
}

// Days since 0000-03-01 of a Gregorian date (years 1-4094, so never negative); that day was a
// Wednesday, so a week from Monday to Sunday is the days whose (number + 2) / 7 is equal.
int DayNumber(int y, int m, int d) {
  y -= m <= 2;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}
// DaysInMonth, inline: the week test asks it once per month of bars.
inline int MonthLength(int year, int month) {
  static constexpr int8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  if (month != 2) return kDays[month - 1];
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
}
// Week numbers of calendar dates, (day number + 2) / 7, so equal exactly for the days of one
// week from Monday to Sunday. The month of the date asked last is kept, so a date in it costs a
// subtraction and a table look-up; dates ascending, the next month is one addition away. Dates
// that are no calendar date, and the year 4095 (whose last week would leave the year field), are
// kNoWeek and take the plain pair test.
constexpr uint32_t kNoWeek = ~0u;
struct WeekMonth {
  uint32_t lo = ~0u, span = 0;  // raw dates (time >> 11) of the month: lo .. lo + span
  uint32_t week0 = 0, first = 0;  // its day 0's week, and that day's weekday + 1 (Monday 0)
  uint32_t base = 0;  // its day 0's number
  uint32_t next = ~0u;  // year and month bits of the month after it
};
// i / 7 for a weekday + 1 plus a day of the month less one.
constexpr uint8_t kDiv7[38] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                               2, 2, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5};
// The month of year and month bits ym (a calendar month) of length days, whose day 0 has the day
// number base.
[[gnu::always_inline]] inline WeekMonth MakeWeekMonth(uint32_t ym, uint32_t length, uint32_t base) {
  WeekMonth n;
  n.lo = ym << 5 | 1;
  n.span = length - 1;
  n.week0 = (base + 2) / 7;
  n.first = (base + 2) % 7 + 1;
  n.base = base;
  n.next = (ym & 15) == 12 ? ym + 16 - 11 : ym + 1;
  if ((n.next >> 4) == 0xFFF) n.next = ~0u;  // the year 4095 is no calendar year here
  return n;
}
// The length of the month of a raw date when the date is a day of m's next month, else 0.
[[gnu::always_inline]] inline uint32_t NextMonthLength(const WeekMonth& m, uint32_t date) {
  if ((date >> 5) != m.next) return 0;
  const uint32_t length = static_cast<uint32_t>(MonthLength(date >> 9, (date >> 5) & 15));
  return (date & 31) - 1 < length ? length : 0;
}
// The month of a calendar date, or m unchanged for a date that is none. Kept by value: the
// caller's copy then stays in registers.
[[gnu::noinline]] WeekMonth WeekMonthOf(WeekMonth m, uint32_t date) {
  if (const uint32_t length = NextMonthLength(m, date)) return MakeWeekMonth(m.next, length, m.base + m.span + 1);
  const uint32_t ym = date >> 5, day = date & 31;
  const int year = static_cast<int>(ym >> 4), month = static_cast<int>(ym & 15);
  if (year == 0 || year == 0xFFF || month < 1 || month > 12) return m;
  const int length = MonthLength(year, month);
  if (day < 1 || static_cast<int>(day) > length) return m;
  // Day 0 of the month is the previous month's last day.
  return MakeWeekMonth(ym, static_cast<uint32_t>(length),
                       static_cast<uint32_t>(DayNumber(year, month, 1) - 1));
}
// i % 7 for a weekday + 1 plus a day of the month less one.
constexpr uint8_t kMod7[38] = {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4,
                               5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2};

// The week number of a date, moving the kept month to the date's; kNoWeek for no calendar date.
inline uint32_t WeekNumber(WeekMonth& m, uint32_t date) {
  uint32_t k = date - m.lo;
  if (k > m.span) {
    m = WeekMonthOf(m, date);
    k = date - m.lo;
    if (k > m.span) return kNoWeek;
  }
  return m.week0 + kDiv7[m.first + k];
}

// The days of a week from a day on that lie in the day's month, as raw dates lo .. lo + span, and
// the week's number; none (lo ~0, kNoWeek) for no calendar date.
struct WeekWindow {
  uint32_t lo = ~0u, span = 0, week = kNoWeek;
};
inline WeekWindow WindowFrom(const WeekMonth& m, uint32_t date) {
  const uint32_t k = date - m.lo;
  return {date, std::min(6u - kMod7[m.first + k], m.span - k), m.week0 + kDiv7[m.first + k]};
}
struct WeekStep {
  WeekMonth month;
  WeekWindow window;
  bool same;
};

// Whether bar falls in prev's week, by week numbers or, when either is no calendar date, by the
// pair test; the kept month and the window move on to bar. By value, as for WeekMonthOf.
[[gnu::noinline]] WeekStep WeekStepOf(WeekMonth m, PackedTime prev, PackedTime bar) {
  WeekStep r{m, {}, false};
  const uint32_t pw = WeekNumber(r.month, prev >> 11), bw = WeekNumber(r.month, bar >> 11);
  r.same = pw != kNoWeek && bw != kNoWeek ? pw == bw : SamePackedWeek(prev, bar);
  if (bw != kNoWeek) r.window = WindowFrom(r.month, bar >> 11);
  return r;
}

// Week groups of day bars: a bar joins the previous bar's group when both are calendar dates of
// one week, or, when either is no calendar date, when the pair test says so. A bar inside the
// window of the group's week needs no test; one in a later part of the kept month or in the month
// after it is placed by its week number; anything else goes to WeekStepOf.
template <typename Sink>
int GroupWeeks(const KLINEREC* src, int count, Sink& out) {
  if (count <= 0) return 0;
  Sink sink = out;
  WeekStep step = WeekStepOf(WeekMonth(), src->time, src->time);
  WeekMonth month = step.month;
  WeekWindow w = step.window;
  const KLINEREC* end = src + count;
  const KLINEREC* g = src;
  int size = 0;
  while (g < end) {
    int32_t high = g->high, low = g->low;
    double volume = g->volume;
    float amount = g->amount;
    const KLINEREC* p = g + 1;
    for (;;) {
      for (; p < end && (p->time >> 11) - w.lo <= w.span; ++p) {
        const int32_t h = p->high, l = p->low;
        if (h > high) high = h;
        if (l < low) low = l;
        volume += p->volume;
        amount += p->amount;
      }
      if (p == end) break;
      const uint32_t date = p->time >> 11;
      bool same;
      if (date - month.lo <= month.span && date > w.lo + w.span) [[likely]] {
        // Past the window's Sunday in the same month: a later week.
        w = WindowFrom(month, date);
        break;
      } else if (const uint32_t length = w.week != kNoWeek ? NextMonthLength(month, date) : 0) {
        // The first days of the next month, from a calendar date.
        month = MakeWeekMonth(month.next, length, month.base + month.span + 1);
        const WeekWindow next = WindowFrom(month, date);
        same = next.week == w.week;
        w = next;
      } else {
        step = WeekStepOf(month, p[-1].time, p->time);
        month = step.month;
        w = step.window;
        same = step.same;
      }
      if (!same) break;
      const int32_t h = p->high, l = p->low;
      if (h > high) high = h;
      if (l < low) low = l;
      volume += p->volume;
      amount += p->amount;
      ++p;
    }
    EmitBuilt(sink, *g, p[-1], {high, low, volume, amount});
    size = static_cast<int>(p - g);
    g = p;
  }
  out = sink;
  return size;
}

// Cycles whose bars are those of their file.
bool IsCopyCycle(int cycle, int n) {
  return cycle == kCycleNone || cycle == kCycleMin1 || cycle == kCycleMin5 || cycle == kCycleMin60 ||
         cycle == kCycleDay || (cycle == kCycleDayN && n <= 1) ||
         (cycle == kCycleMinN && (n == 1 || n == 5 || n == 60));
}

template <typename Sink>
void CopyBars(const KLINEREC* src, int count, Sink& sink) {
  for (int i = 0; i < count; ++i) sink.Emit(src[i]);
}

// Source bars per built bar of an N-minute cycle, after the file N is read from.
int MinutesGroupSize(int n) {
  int g = n % 60 == 0 ? n / 60 : n % 5 == 0 ? n / 5 : n;
  return std::max(g, 1);
}

// A read-only view of a whole file.
class MappedFile {
 public:
  explicit MappedFile(const std::string& windowsPath) {
    std::string posix;
    if (!kwin::MapPath(windowsPath.c_str(), posix)) return;
    const int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = p;
        size_ = static_cast<size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_) munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

DateTimeRec BarTradeTime(const TMarketData& market, PackedTime t) {
  DateTimeRec d;
  d.FromPacked(t);
  if (!IsRoundTheClock(market)) return d;
  const int boundary = market.Info.closeMinute;
  // A bar is stamped with the end of its last minute: the bar that ends at the close belongs
  // to the session it closes, so the close minute counts inside the day (boundary + 1). The
  // Friday rule is meant for the Monday morning that ends a Friday session; applied to a Monday
  // evening it would date that evening before its own hours past midnight.
  const bool morning = d.hour * 60 + d.minute + 1440 <= boundary;
  CalendarToTradeTime(d, d, morning ? GetFridayExValue(market) : 0, 1, boundary + 1);
  return d;
}

BarSessionRule::BarSessionRule(const TMarketData* market) : market_(market) {
  if (!market || !IsRoundTheClock(*market)) return;
  night_ = true;
  boundary_ = market->Info.closeMinute;
  fridayEx_ = GetFridayExValue(*market);
}

uint32_t BarSessionRule::SimpleKey(PackedTime t) const {
  if (!market_) return t >> 11;
  const DateTimeRec d = BarTradeTime(*market_, t);
  return static_cast<uint32_t>(d.year * 10000 + d.month * 100 + d.day);
}

uint32_t BarSessionRule::KeyOf(PackedTime t) {
  if (!market_) return t >> 11;
  if (PackedHour(t) > 23) return SimpleKey(t);
  const uint32_t date = t >> 11;
  // Three spans of a calendar date can belong to different sessions: the hours up to the
  // FridayEx minute, those up to the close, and the rest of the day.
  int span = 0;
  if (night_) {
    const int c = PackedHour(t) * 60 + PackedMinute(t) + 1440;
    if (c <= boundary_) span = fridayEx_ > 0 && c > fridayEx_ ? 2 : 1;
  }
  if (date != date_) {
    date_ = date;
    known_ = 0;
  }
  if (!(known_ & 1u << span)) {
    keys_[span] = SimpleKey(t);
    known_ |= 1u << span;
  }
  return keys_[span];
}

int KLineSourceFile(int cycle, int n) {
  switch (cycle) {
    case kCycleMin1:
    case kCycleMin3:
      return kFileMin1;
    case kCycleMinN:
      return n % 60 == 0 ? kFileMin60 : n % 5 == 0 ? kFileMin5 : kFileMin1;
    case kCycleMin5:
    case kCycleMin15:
    case kCycleMin30:
      return kFileMin5;
    case kCycleMin60:
    case kCycleMin120:
    case kCycleMin240:
      return kFileMin60;
    case kCycleDay:
    case kCycleWeek:
    case kCycleMonth:
    case kCycleQuarter:
    case kCycleDayN:
      return kFileDay;
    default:
      return 0;
  }
}

bool MakeKLinePath(const TMarketData& market, const char* code, int fileType, std::string& out) {
  out.clear();
  const FileKind* kind = FindFileKind(fileType);
  if (!kind || !code) return false;
  if (!IsSafePathComponent(code, sizeof(STKINFO::code))) {
    kwin::Log("market %d: bar file of an unusable code refused", market.MarketId);
    return false;
  }
  std::string folder;
  if (!market.MakeFolderPath(kind->folder, folder)) return false;
  out = folder + '\\';
  out.append(code, strnlen(code, sizeof(STKINFO::code)));
  out += kind->suffix;
  return true;
}

void SetKLineRequestHook(KLineRequestHook hook) { RequestHook = hook; }

namespace {

// How many of the file's newest bars a read of wanted bars takes into a buffer of capacity bars
// (p the market's MaxTrendPoints), logging what it leaves out.
long long BarsToRead(const std::string& path, long long fileCount, int wanted, int p, int capacity) {
  long long read = fileCount;
  if (wanted != 0) {
    const long long w = static_cast<long long>(wanted) - p - 16;
    read = w >= fileCount ? fileCount : std::max(w, 0LL);
  }
  if (read > capacity) {
    kwin::Log("bar file %s: newest %d of %lld bars read, buffer full", path.c_str(),
              std::max(capacity, 0), read);
    read = std::max(capacity, 0);
  }
  return read;
}

// The bar count of a file of size bytes, logging a size that cannot be read.
long long BarCountOf(const std::string& path, unsigned long long size) {
  if (size > static_cast<unsigned>(INT_MAX)) {
    kwin::Log("bar file %s: %llu bytes, too large to read", path.c_str(), size);
    return 0;
  }
  if (size % kBar) kwin::Log("bar file %s: %llu trailing bytes ignored", path.c_str(), size % kBar);
  return static_cast<long long>(size / kBar);
}

}  // namespace

int ReadKLineFile(const TMarketData& market, KLINEREC** buffer, int capacity, const char* code,
                  int* outCount, int fileType, int wanted) {
  if (outCount) *outCount = 0;
  if (!buffer || !code || !FindFileKind(fileType)) return 0;
  std::string path;
  if (!MakeKLinePath(market, code, fileType, path)) return 0;
  const int p = market.MaxTrendPoints;

  long long fileCount = 0;
  const int f = FileOpen(path.c_str(), "rb", 0);
  if (f > 0) fileCount = BarCountOf(path, FileGetSize(f));
  long long read = fileCount;
  if (wanted != 0) {
    const long long w = static_cast<long long>(wanted) - p - 16;
    read = w >= fileCount ? fileCount : std::max(w, 0LL);
  }
  if (!*buffer) {
    const long long bytes = (p + read + 16) * kBar;
    *buffer = bytes <= INT_MAX ? static_cast<KLINEREC*>(HeapAllocGuarded(static_cast<int>(bytes)))
                               : nullptr;
    if (!*buffer) {
      FileClose(f);
      return 0;
    }
    capacity = static_cast<int>(p + read + 16);
  }
  read = BarsToRead(path, fileCount, wanted, p, capacity);
  int got = 0;
  if (f > 0 && read > 0 && FileSeek(f, static_cast<int>((fileCount - read) * kBar), 0) >= 0)
    got = FileRead(f, *buffer, kBar, static_cast<int>(read)) / kBar;
  FileClose(f);
  if (outCount) *outCount = got;
  return 1;
}

namespace {

// The bars of a cycle that is not one of its file's own, into sink; *complete as BuildCycleBars.
template <typename Sink>
void GroupCycle(int cycle, int n, const KLINEREC* src, int srcCount, Sink& sink,
                const TMarketData* market, int* complete) {
  if (cycle == kCycleWeek) {
    GroupWeeks(src, srcCount, sink);
  } else if (cycle == kCycleMonth || cycle == kCycleQuarter) {
    GroupRuns(src, srcCount, sink, MonthGroup(cycle == kCycleQuarter, src, srcCount));
  } else if (cycle == kCycleMin3 || cycle == kCycleMinN || cycle == kCycleMin15 ||
             cycle == kCycleMin30 || cycle == kCycleMin120 || cycle == kCycleMin240) {
    int g = 3;
    if (cycle == kCycleMin30) g = 6;
    else if (cycle == kCycleMinN) g = MinutesGroupSize(n);
    else if (cycle == kCycleMin120) g = 2;
    else if (cycle == kCycleMin240) g = 4;
    GroupIntraday(src, srcCount, sink, g, market);
  } else {
    // N days, and any code above the table: plain groups of N, dates aside.
    const int g = std::max(n, 1);
    const int last = GroupBars(src, srcCount, sink,
                               [g](const KLINEREC&, int size, const KLINEREC&) { return size < g; });
    if (complete && last < g) *complete = 0;
  }
}

}  // namespace

void BuildCycleBars(int cycle, int n, const KLINEREC* src, int srcCount, KLINEREC* dest,
                    int destCapacity, int* outCount, const TMarketData* market, int* complete) {
  if (outCount) *outCount = 0;
  if (complete) *complete = 1;
  if (!src || srcCount <= 0 || !dest) return;
  const bool copy = IsCopyCycle(cycle, n);
  // A group takes at least one bar: room for the source bars is room for every built one.
  if (!copy && srcCount <= destCapacity) {
    LinearSink sink(dest);
    GroupCycle(cycle, n, src, srcCount, sink, market, complete);
    if (outCount) *outCount = sink.Count();
    return;
  }
  BarSink sink(dest, destCapacity);
  if (copy && src == dest && srcCount <= destCapacity) {
    sink.Skip(srcCount);  // already in place
  } else if (copy) {
    CopyBars(src, srcCount, sink);
  } else {
    GroupCycle(cycle, n, src, srcCount, sink, market, complete);
  }
  const int built = sink.Finish(cycle);
  if (outCount) *outCount = built;
}

void BuildBarsFromMinutes(int cycle, int n, const KLINEREC* minutes, int count, KLINEREC* dest,
                          int destCapacity, int* outCount, const TMarketData* market) {
  if (outCount) *outCount = 0;
  if (!minutes || count <= 0 || !dest) return;
  BarSink sink(dest, destCapacity);
  if (cycle == kCycleMin1 || (cycle == kCycleMinN && n == 1)) {
    CopyBars(minutes, count, sink);
  } else {
    int g = 1;
    switch (cycle) {
      case kCycleMin3: g = 3; break;
      case kCycleMinN: g = std::max(n, 1); break;
      case kCycleMin5: g = 5; break;
      case kCycleMin15: g = 15; break;
      case kCycleMin30: g = 30; break;
      case kCycleMin60: g = 60; break;
      case kCycleMin120: g = 120; break;
      case kCycleMin240: g = 240; break;
      default: break;
    }
    GroupIntraday(minutes, count, sink, g, market);
  }
  const int built = sink.Finish(cycle);
  if (outCount) *outCount = built;
}

int LoadKLines(KLINEREC** buffer, int capacity, int marketIndex, const char* code, int* outCount,
               int cycle, int n, int wanted, int requestFlag, int requestTag, int* complete,
               int requestOption) {
  if (outCount) *outCount = 0;
  if (complete) *complete = 1;
  if (!buffer || !code || !*code || marketIndex < 0 || marketIndex >= MarketCount ||
      !MarketTable[marketIndex])
    return 0;
  const TMarketData& market = *MarketTable[marketIndex];
  const int p = market.MaxTrendPoints;
  const int fileType = KLineSourceFile(cycle, n);
  int passed = wanted;
  switch (fileType) {
    case kFileDay: passed = wanted - 1; break;
    case kFileMin5: passed = wanted - p / 5 - 1; break;
    case kFileMin60: passed = wanted - p / 60 - 1; break;
    case kFileMin1: passed = wanted - p; break;
    default: break;
  }

  int result = 0;
  std::string path;
  auto* scratch = fileType ? static_cast<KLINEREC*>(GetKLineBuffer()) : nullptr;
  if (scratch && MakeKLinePath(market, code, fileType, path)) {
    result = 1;
    // The read takes what the shared scratch buffer holds. Sized by the allocation itself:
    // MaxDataRecords may have changed since it was made.
    const int scratchCap = static_cast<int>(HeapSizeGuarded(scratch) / kBar);
    const int f = FileOpen(path.c_str(), "rb", 0);
    const long long fileCount = f > 0 ? BarCountOf(path, FileGetSize(f)) : 0;
    const long long read = BarsToRead(path, fileCount, passed, p, scratchCap);
    if (f > 0 && read > 0) {
      const bool allocated = !*buffer;
      if (allocated) {
        *buffer = static_cast<KLINEREC*>(HeapAllocGuarded(MaxDataRecords * kBar + 768));
        capacity = *buffer ? static_cast<int>(HeapSizeGuarded(*buffer) / kBar) : 0;
      }
      int got = 0;
      // A cycle of the file's own bars is read straight into the buffer when it holds them all;
      // the others are built from the scratch buffer (building in place, the stores behind the
      // loads slowed the loads more than the copy costs).
      KLINEREC* src = *buffer && read <= capacity && IsCopyCycle(cycle, n) ? *buffer : scratch;
      // A file just opened stands at its start: reading it whole needs no seek.
      const int offset = static_cast<int>((fileCount - read) * kBar);
      if (*buffer && (offset == 0 || FileSeek(f, offset, 0) >= 0)) {
        got = FileRead(f, src, kBar, static_cast<int>(read)) / kBar;
        if (got > 0) BuildCycleBars(cycle, n, src, got, *buffer, capacity, outCount, &market, complete);
      }
      // A read that brought nothing leaves the caller's pointer as it was.
      if (allocated && got <= 0) {
        HeapFreeGuarded(*buffer);
        *buffer = nullptr;
      }
    }
    FileClose(f);
  }
  if (requestTag != 0 && RequestHook) {
    const KLineRequest request{marketIndex, market.FindCodeIndex(code), requestOption, cycle, n,
                               requestFlag, requestTag};
    RequestHook(request);
  }
  return result;
}

int FindDayBar(const TMarketData& market, const char* code, PackedTime date, KLINEREC out[2]) {
  std::string path;
  if (!out || !MakeKLinePath(market, code, kFileDay, path)) return 0;
  const MappedFile file(path);
  const int count = static_cast<int>(std::min<size_t>(file.size() / kBar, INT_MAX));
  if (count <= 0) return 0;
  const auto* bars = static_cast<const KLINEREC*>(file.data());
  const PackedTime key = MakePackedTime(PackedYear(date), PackedMonth(date), PackedDay(date));
  const int i = FindBarIndex(bars, count, key);
  if (i < 0) return 0;
  out[1] = bars[i];
  if (i > 0) {
    out[0] = bars[i - 1];
  } else {
    out[0] = KLINEREC{};
    out[0].close = bars[i].open;
    out[0].settle = bars[i].open;
  }
  return 1;
}

int ReadDayBarOfDate(int marketIndex, const char* code, const DateTimeRec& date, KLINEREC out[2]) {
  if (marketIndex < 0 || marketIndex >= MarketCount || !MarketTable[marketIndex]) return 0;
  return FindDayBar(*MarketTable[marketIndex], code, MakePackedTime(date.year, date.month, date.day),
                    out);
}
