#include "tools/quote_sim/day_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <set>
#include <sstream>

#include "tools/market_gen/contract_rules.h"
#include "tools/market_gen/option_model.h"
#include "tools/quote_sim/sim_io.h"

namespace quote_sim {
namespace {

namespace rules = korlan::tools::contracts;
namespace om = korlan::tools::options;
using Bytes = std::vector<uint8_t>;

constexpr size_t kTrendHead = 49;
constexpr size_t kTrendRecord = 56;
constexpr size_t kBar = 48;
constexpr size_t kExchangeRecord = 21;
// Made days whose minutes are kept for the minute bars; their day bars are all kept.
constexpr size_t kKeptDays = 10;
// Made days at most between the folder's last and the clock's: beyond, the clock's day starts
// from the folder's closes.
constexpr int kMostMadeDays = 40;

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
void PutI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void PutF64(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
void PutF32(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
double F64(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

int Minutes(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

uint64_t Mix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
double Uniform(uint64_t& state) { return static_cast<double>(Mix(state) >> 11) / 9007199254740992.0; }
// Near-normal with unit variance: the sum of three uniforms.
double Gauss(uint64_t& state) { return (Uniform(state) + Uniform(state) + Uniform(state) - 1.5) * 2.0; }

// Calendar days as yyyymmdd.
std::tm TmOf(int ymd) {
  std::tm t{};
  t.tm_year = ymd / 10000 - 1900;
  t.tm_mon = ymd / 100 % 100 - 1;
  t.tm_mday = ymd % 100;
  t.tm_hour = 12;
  return t;
}
int YmdOf(const std::tm& t) { return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday; }
int AddDays(int ymd, int n) {
  std::tm t = TmOf(ymd);
  t.tm_mday += n;
  timegm(&t);
  return YmdOf(t);
}
int Weekday(int ymd) {
  std::tm t = TmOf(ymd);
  timegm(&t);
  return t.tm_wday;
}
int64_t MidnightUtc(int ymd) {
  std::tm t = TmOf(ymd);
  t.tm_hour = 0;
  return timegm(&t);
}
uint32_t PackedDay(int ymd) {
  return static_cast<uint32_t>(ymd % 100) << 11 | static_cast<uint32_t>(ymd / 100 % 100) << 16 |
         static_cast<uint32_t>(ymd / 10000) << 20;
}

// The last four digits of a contract code: its yymm.
int MonthOfCode(const std::string& code) {
  const size_t digits = code.find_last_not_of("0123456789");
  const std::string tail = code.substr(digits == std::string::npos ? 0 : digits + 1);
  return tail.size() >= 4 ? std::atoi(tail.substr(tail.size() - 4).c_str()) : 0;
}

// The terms of an option from its code in the generated forms: dashed (AU2602-C-570, index
// options IO2612-C-4000), letter first (C2750SM2603) and letter inside (SR603C5400).
struct OptionCode {
  std::string underlying;
  bool call = true;
  int strike = 0;
  int yymm = 0;
};
bool ParseOptionCode(const std::string& code, OptionCode* out) {
  auto digitsAt = [&](size_t at) {
    size_t end = at;
    while (end < code.size() && code[end] >= '0' && code[end] <= '9') ++end;
    return end;
  };
  const size_t dash = code.find('-');
  if (dash != std::string::npos && dash + 3 < code.size() && code[dash + 2] == '-') {
    out->underlying = code.substr(0, dash);
    out->call = code[dash + 1] == 'C';
    out->strike = std::atoi(code.c_str() + dash + 3);
  } else if (code.size() > 2 && (code[0] == 'C' || code[0] == 'P') && code[1] >= '0' && code[1] <= '9') {
    const size_t end = digitsAt(1);
    out->call = code[0] == 'C';
    out->strike = std::atoi(code.substr(1, end - 1).c_str());
    out->underlying = code.substr(end);
  } else {
    size_t letters = 0;
    while (letters < code.size() && !(code[letters] >= '0' && code[letters] <= '9')) ++letters;
    const size_t month = digitsAt(letters);
    if (month != letters + 3 || month + 1 >= code.size()) return false;
    out->call = code[month] == 'C';
    out->strike = std::atoi(code.c_str() + month + 1);
    // The exchange drops the year's tens digit from its codes.
    out->underlying = code.substr(0, letters) + "2" + code.substr(letters, 3);
  }
  out->yymm = MonthOfCode(out->underlying);
  return out->strike > 0 && out->yymm > 0 && !out->underlying.empty();
}

// A stored bar: time, close, open, high, low, volume, open interest, amount, settlement.
Bytes StoredBar(uint32_t time, int32_t close, int32_t open, int32_t high, int32_t low, double volume,
                int32_t openInterest, double amount, int32_t settlement = 0) {
  Bytes b(kBar, 0);
  std::memcpy(&b[0], &time, 4);
  PutI32(&b[4], close);
  PutI32(&b[8], open);
  PutI32(&b[12], high);
  PutI32(&b[16], low);
  PutF64(&b[20], volume);
  PutI32(&b[28], openInterest);
  PutF32(&b[32], static_cast<float>(amount));
  PutI32(&b[36], settlement);
  PutF32(&b[40], static_cast<float>(volume));
  return b;
}

// holiday.ini: sections "<short name>-<year>", a key per month listing its days.
std::map<std::string, std::set<int>> ReadHolidays(const std::string& path) {
  std::map<std::string, std::set<int>> out;
  std::ifstream in(path);
  std::string line, market;
  int year = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      const std::string section = line.substr(1, line.size() - 2);
      const size_t dash = section.rfind('-');
      market = dash == std::string::npos ? "" : section.substr(0, dash);
      year = dash == std::string::npos ? 0 : std::atoi(section.c_str() + dash + 1);
      continue;
    }
    const size_t eq = line.find('=');
    if (market.empty() || year == 0 || eq == std::string::npos) continue;
    const int month = std::atoi(line.substr(0, eq).c_str());
    std::stringstream days(line.substr(eq + 1));
    for (std::string d; std::getline(days, d, ',');)
      if (const int day = std::atoi(d.c_str()); day > 0 && month > 0) out[market].insert(year * 10000 + month * 100 + day);
  }
  return out;
}

}  // namespace

struct DayModel::Market {
  uint16_t id = 0;
  uint8_t kind = 0;
  int zone = 8;
  int open = 0, close = 0;  // minutes of the trading clock
  std::vector<std::vector<std::pair<int, int>>> sessions;  // per type entry, minutes
  std::string folder;              // data/<short name>/
  std::vector<uint8_t> typeCodes;  // of the type entries
  std::vector<std::string> codes, exchangeCodes;
  std::vector<uint8_t> rowTypes;
  std::vector<uint32_t> divisors;
  std::vector<uint16_t> multipliers, lots;
  Bytes real;
  std::set<int> holidays;
  int firstDay = 0;  // the trading day after the folder's newest day bar; 0 when it has none
  int64_t cachedAt = INT64_MIN;
  int cachedDay = 0;

  bool RoundTheClock() const { return close >= 1440; }
  bool Foreign() const { return zone != 8; }
  bool IsTradingDay(int ymd) const {
    const int w = Weekday(ymd);
    return w != 0 && w != 6 && !holidays.count(ymd);
  }
  int NextTradingDay(int ymd) const {
    do ymd = AddDays(ymd, 1);
    while (!IsTradingDay(ymd));
    return ymd;
  }
  int PrevTradingDay(int ymd) const {
    do ymd = AddDays(ymd, -1);
    while (!IsTradingDay(ymd));
    return ymd;
  }
  // The calendar day a trading day's session begins on: for a market trading past midnight the
  // evening of the trading day before (the calendar day before, for one trading round the week).
  int SessionStart(int td) const {
    if (!RoundTheClock()) return td;
    return Foreign() ? AddDays(td, -1) : PrevTradingDay(td);
  }
  // The exchanges hold no night session on the eve of a holiday.
  bool NightRuns(int td) const {
    if (!RoundTheClock() || Foreign()) return true;
    const int start = SessionStart(td);
    return AddDays(start, Weekday(start) == 5 ? 3 : 1) == td;
  }
  int64_t LocalMidnight(int ymd) const { return MidnightUtc(ymd) - (zone == -24 ? 0 : zone * 3600); }
  // The UTC second at which a minute of the trading clock begins on trading day td: a session
  // opening before midnight counts from the day its session begins, the day sessions of a
  // market trading past midnight from the trading day itself.
  int64_t MinuteAt(int td, int sessionOpen, int minute) const {
    if (!RoundTheClock()) return LocalMidnight(td) + minute * 60;
    if (sessionOpen < 1440) return LocalMidnight(SessionStart(td)) + minute * 60;
    return LocalMidnight(td) + (minute - 1440) * 60;
  }
  // A trading day begins half an hour before the market opens, as the server clears for it.
  int64_t Begins(int td) const { return MinuteAt(td, open, open) - 1800; }
  int TradingDayAt(int64_t now) {
    if (now == cachedAt) return cachedDay;
    const std::time_t local = static_cast<std::time_t>(now + (zone == -24 ? 0 : zone * 3600));
    std::tm tm{};
    gmtime_r(&local, &tm);
    int td = AddDays(YmdOf(tm), 4);
    while (!IsTradingDay(td)) td = AddDays(td, 1);
    for (int guard = 0; guard < 60 && Begins(td) > now; ++guard) td = PrevTradingDay(td);
    cachedAt = now;
    cachedDay = td;
    return td;
  }
};

struct DayModel::Day {
  struct Point {
    int32_t price = 0, open = 0, high = 0, low = 0;
    double volume = 0, amount = 0, minuteVolume = 0;  // volume and amount cumulative
    int32_t interest = 0;
  };
  // A trading day the model made whole before the clock's.
  struct Past {
    int td = 0;
    size_t from = 0;  // its first minute that traded (a night that did not run has none)
    std::vector<Point> points;
    std::vector<int64_t> at;
    Bytes bar;
    int32_t close = 0, settlement = 0;
  };
  Market* market = nullptr;
  uint16_t row = 0;
  uint8_t typeCode = 0;
  Bytes image = Bytes(kReal, 0);
  std::vector<std::pair<int, int>> sessions;
  bool stock = false, index = false, futures = false;
  int32_t tick = 1;
  int spread = 1;  // the book's width in ticks
  double limitPercent = 0;
  double dailyVolatility = 0.01, sigma = 0.001;  // a day's and a minute's move, fractions
  double dayVolume = 1, minuteLots = 1;
  uint32_t lot = 1;
  double divisor = 1, multiplier = 1;
  uint64_t rng = 0;
  double fair = 0;   // the walk's price in price units
  double basis = 0;  // index futures: the noise over the forward, in ticks
  int firstTd = 0;   // the first trading day the model made, and the previous close before it
  int32_t firstPrevious = 0, firstInterest = 0, firstSettle = 0;
  // The trading day: its date, whether its night session runs, how many of its minutes are the
  // night's, the UTC second each minute begins, and its minutes so far.
  int td = 0;
  bool nightRuns = true;
  size_t nightPoints = 0;
  std::vector<int64_t> at;
  std::vector<Point> points;
  std::vector<Past> past;
  int64_t extendedAt = INT64_MIN;
  // The day's open, high and low over its first `summarized` minutes, which no longer change.
  size_t summarized = 0;
  int32_t summaryOpen = 0, summaryHigh = 0, summaryLow = 0;
  // The minute in progress (the last point while the clock is in it): what the model trades in
  // it, whether the push link traded in it, and the link's steps in it and in the last minute.
  bool inProgress = false, traded = false;
  Point target;
  int steps = 0, lastSteps = 0;
  // Derivatives: index futures follow their index's forward, options the model's price on their
  // underlying (a futures contract, or an index's forward).
  Day* underlying = nullptr;
  const rules::Product* product = nullptr;
  bool indexFutures = false, option = false, onIndex = false, call = true;
  double strike = 0, volatility = 0.2;
  int expiry = 0;  // yyyymmdd

  int32_t Previous() const { return I32(image.data()); }
  int32_t Upper() const { return I32(image.data() + 24); }
  int32_t Lower() const { return I32(image.data() + 28); }
  bool Runs(size_t k) const { return nightRuns || k >= nightPoints; }
  int32_t Within(int64_t p) const {
    if (Upper() > 0) p = std::min<int64_t>(p, Upper());
    if (Lower() > 0) p = std::max<int64_t>(p, Lower());
    return static_cast<int32_t>(std::max<int64_t>(p, tick));
  }
  int32_t OnTick(double p) const { return Within(rules::TickRound(p, tick)); }
  // On the tick whatever today's limits (a price of another day).
  int32_t OnAnyTick(double p) const { return std::max(tick, rules::TickRound(p, tick)); }
};

namespace {

using Day = DayModel::Day;
using Point = DayModel::Day::Point;

// The minutes of a trading day: when each begins, and whether its night runs.
void Schedule(Day& d, int td) {
  const DayModel::Market& m = *d.market;
  d.td = td;
  d.nightRuns = m.NightRuns(td);
  d.nightPoints = 0;
  d.at.clear();
  for (const auto& [open, close] : d.sessions) {
    for (int minute = open; minute < close; ++minute) d.at.push_back(m.MinuteAt(td, open, minute));
    if (m.RoundTheClock() && !m.Foreign() && open < 1440) d.nightPoints += static_cast<size_t>(close - open);
  }
  d.points.clear();
  d.summarized = 0;
  d.summaryOpen = d.summaryHigh = d.summaryLow = 0;
  d.inProgress = d.traded = false;
}

// The underlying's price at a second of a trading day: its minute's (the one in progress
// included), else its last.
int32_t UnderlyingAt(const Day& d, int td, int64_t when) {
  const Day& u = *d.underlying;
  const std::vector<Point>* points = nullptr;
  const std::vector<int64_t>* at = nullptr;
  if (u.td == td) {
    points = &u.points, at = &u.at;
  } else {
    for (const auto& p : u.past)
      if (p.td == td) points = &p.points, at = &p.at;
  }
  if (!points || points->empty()) return I32(u.image.data() + 46);
  const auto j = std::upper_bound(at->begin(), at->end(), when) - at->begin() - 1;
  return (*points)[static_cast<size_t>(std::clamp<ptrdiff_t>(j, 0, static_cast<ptrdiff_t>(points->size()) - 1))].price;
}

// A derivative's price, on its tick, at its underlying's price (raw units) on trading day td.
int32_t DerivedPrice(const Day& d, int td, int32_t underlying) {
  const double u = underlying / d.underlying->divisor;
  const double years = om::YearsBetween(td, d.expiry);
  if (d.indexFutures)
    return d.OnTick(rules::IndexForward(*d.product, u, years) * d.divisor + d.basis * d.tick);
  const double s = d.onIndex ? rules::IndexForward(*d.product, u, years) : u;
  const double price = om::Price(d.call, s, d.strike, years, d.volatility, true).price;
  return d.OnTick(price * d.divisor);
}

// The model's minute k of the trading day after the minute before (none at the day's first).
Point ModelMinute(Day& d, size_t k, const Point* before) {
  Point p;
  const int32_t last = before ? before->price : d.Previous();
  p.volume = before ? before->volume : 0;
  p.amount = before ? before->amount : 0;
  p.interest = before ? before->interest : I32(d.image.data() + 8);
  if (!d.Runs(k)) {
    p.price = p.open = p.high = p.low = last;
    return p;
  }
  const bool first = !before || before->volume <= 0;
  if (d.underlying) {
    if (d.indexFutures) d.basis = 0.9 * d.basis + 0.6 * Gauss(d.rng);
    p.price = DerivedPrice(d, d.td, UnderlyingAt(d, d.td, d.at[k]));
    p.open = first ? p.price : last;
  } else {
    // The day opens a little away from the previous close; every minute moves by a random walk.
    if (first) d.fair = d.Previous() * std::exp(0.25 * d.dailyVolatility * Gauss(d.rng));
    p.open = first ? d.OnTick(d.fair) : last;
    d.fair = std::clamp(d.fair * std::exp(d.sigma * Gauss(d.rng)), static_cast<double>(d.Within(0)),
                        d.Upper() > 0 ? static_cast<double>(d.Upper()) : 1e15);
    p.price = d.OnTick(d.fair);
  }
  const int32_t above = Uniform(d.rng) < 0.35 ? d.tick : 0, below = Uniform(d.rng) < 0.35 ? d.tick : 0;
  p.high = d.Within(static_cast<int64_t>(std::max(p.open, p.price)) + above);
  p.low = d.Within(static_cast<int64_t>(std::min(p.open, p.price)) - below);
  // Busier after the open, as markets are.
  const double shape = (0.6 + 0.8 * Uniform(d.rng)) * (0.8 + 1.2 * std::exp(-static_cast<double>(k) / 20));
  p.minuteVolume = std::max(1.0, std::round(d.minuteLots * shape)) * d.lot;
  p.volume += p.minuteVolume;
  p.amount += p.minuteVolume * (p.open + p.price) / 2 / d.divisor * d.multiplier;
  if (d.futures) {
    const double change = p.minuteVolume * 0.2 * (Uniform(d.rng) - 0.5);
    p.interest = std::max<int32_t>(1, p.interest + static_cast<int32_t>(std::lround(change)));
  }
  return p;
}

const Point* Before(const Day& d) { return d.points.empty() ? nullptr : &d.points.back(); }

// Puts the minute in progress where the model has it after fraction of its minute, unless the
// push link trades it.
void Progress(Day& d, double fraction) {
  if (!d.inProgress || d.traded) return;
  const size_t k = d.points.size() - 1;
  const Point* before = k > 0 ? &d.points[k - 1] : nullptr;
  Point& p = d.points.back();
  const Point& t = d.target;
  const double lots = t.minuteVolume / d.lot;
  const double done = lots >= 1 ? std::max(1.0, std::round(lots * fraction)) : 0;
  p.minuteVolume = done * d.lot;
  p.price = d.underlying ? DerivedPrice(d, d.td, UnderlyingAt(d, d.td, d.at[k] + 59))
                         : d.OnTick(t.open + (t.price - t.open) * fraction);
  p.open = t.open;
  p.high = std::max({p.open, p.price, fraction >= 0.5 ? t.high : p.price});
  p.low = std::min({p.open, p.price, fraction >= 0.5 ? t.low : p.price});
  p.volume = (before ? before->volume : 0) + p.minuteVolume;
  p.amount = (before ? before->amount : 0) + p.minuteVolume * (p.open + p.price) / 2 / d.divisor * d.multiplier;
  const int32_t interest = before ? before->interest : I32(d.image.data() + 8);
  p.interest = interest + static_cast<int32_t>(std::lround((t.interest - interest) * fraction));
}

// The minute in progress ends: as the model has it, unless the push link traded it.
void Finish(Day& d) {
  if (!d.inProgress) return;
  if (!d.traded) {
    const size_t k = d.points.size() - 1;
    Point t = d.target;
    if (d.underlying) {
      t.price = DerivedPrice(d, d.td, UnderlyingAt(d, d.td, d.at[k] + 59));
      t.high = std::max(t.high, t.price), t.low = std::min(t.low, t.price);
    }
    d.points.back() = t;
  }
  if (d.steps > 0) d.lastSteps = d.steps;
  d.steps = 0;
  d.inProgress = d.traded = false;
}

// The next minute: whole, or in progress with the model's minute as its target.
void Append(Day& d, bool current) {
  const size_t k = d.points.size();
  const Point* before = Before(d);
  const Point t = ModelMinute(d, k, before);
  if (!current) {
    d.points.push_back(t);
    return;
  }
  Point p;
  p.price = p.open = p.high = p.low = t.open;
  p.volume = before ? before->volume : 0;
  p.amount = before ? before->amount : 0;
  p.interest = before ? before->interest : I32(d.image.data() + 8);
  d.points.push_back(p);
  d.target = t;
  d.inProgress = true;
}

int32_t VolumeWeighted(const Day& d, double volume, double amount, int32_t last) {
  if (volume <= 0) return last;
  return static_cast<int32_t>(std::lround(amount * d.divisor / d.multiplier / volume));
}

// Bid and ask levels from the best bid and ask (0 none), inside the limits.
void PutBook(Day& d, int32_t bid, int32_t ask) {
  uint8_t* r = d.image.data();
  for (int lv = 0; lv < 10; ++lv) {
    int32_t b = bid > 0 ? bid - lv * d.tick : 0, a = ask > 0 ? ask + lv * d.tick : 0;
    if (d.index || b < d.tick || (d.Lower() > 0 && b < d.Lower())) b = 0;
    if (d.index || (d.Upper() > 0 && a > d.Upper())) a = 0;
    const uint64_t v = Mix(d.rng);
    PutI32(r + 82 + lv * 8, b);
    PutI32(r + 86 + lv * 8, b ? static_cast<int32_t>(1 + v % 900) : 0);
    PutI32(r + 162 + lv * 8, a);
    PutI32(r + 166 + lv * 8, a ? static_cast<int32_t>(1 + (v >> 20) % 900) : 0);
  }
}

// The best bid and ask around a price: the book spread ticks wide, the price its bid.
std::pair<int32_t, int32_t> BookAt(const Day& d, double price) {
  int32_t bid = rules::TickFloor(static_cast<int64_t>(std::floor(price)), d.tick);
  bid = std::max(bid, d.tick);
  int32_t ask = bid + d.spread * d.tick;
  if (d.Upper() > 0 && bid >= d.Upper()) bid = d.Upper(), ask = 0;
  if (d.Lower() > 0 && ask <= d.Lower()) ask = d.Lower(), bid = 0;
  if (d.Lower() > 0 && bid > 0 && bid < d.Lower()) bid = d.Lower();
  if (d.Upper() > 0 && ask > d.Upper()) ask = d.Upper();
  return {bid, ask};
}

// The image from the minutes: the day's open (at its first trade), range, last, volume and
// amount, open interest and average; the book unless the push link keeps it.
void WriteImage(Day& d, int64_t now) {
  uint8_t* r = d.image.data();
  auto add = [](const Point& p, int32_t& open, int32_t& high, int32_t& low) {
    if (p.minuteVolume <= 0) return;
    if (open == 0) open = p.open, high = p.high, low = p.low;
    high = std::max(high, p.high), low = std::min(low, p.low);
  };
  // The minutes before the one in progress are final: summed once.
  for (const size_t settled = d.points.size() - (d.inProgress ? 1 : 0); d.summarized < settled; ++d.summarized)
    add(d.points[d.summarized], d.summaryOpen, d.summaryHigh, d.summaryLow);
  int32_t open = d.summaryOpen, high = d.summaryHigh, low = d.summaryLow;
  if (d.inProgress) add(d.points.back(), open, high, low);
  const Point* last = Before(d);
  const int32_t price = last && open ? last->price : d.Previous();
  PutI32(r + 12, open);
  PutI32(r + 38, high);
  PutI32(r + 42, low);
  PutI32(r + 46, price);
  PutF64(r + 50, last ? last->volume : 0);
  PutF64(r + 62, last ? last->amount : 0);
  if (d.futures) PutI32(r + 58, last ? last->interest : I32(r + 8));
  const int32_t average = VolumeWeighted(d, last ? last->volume : 0, last ? last->amount : 0, price);
  PutI32(r + 242, average);
  // Futures carry the day's settlement so far: the volume-weighted price on the tick.
  if (d.futures) PutI32(r + 20, open ? d.OnTick(average) : 0);
  if (!d.traded) {
    PutF32(r + 70, static_cast<float>(last ? std::min(last->minuteVolume, 50.0 * d.lot) : 0));
    const auto [bid, ask] = BookAt(d, price);
    PutBook(d, bid, ask);
  }
  // The time of the last update on the market's calendar.
  const int64_t when = d.at.empty() ? now : std::min(now, d.at[std::max<size_t>(d.points.size(), 1) - 1] + 59);
  const std::time_t local = static_cast<std::time_t>(when + (d.market->zone == -24 ? 0 : d.market->zone * 3600));
  std::tm tm{};
  gmtime_r(&local, &tm);
  PutI32(r + 78, static_cast<int32_t>(static_cast<uint32_t>(tm.tm_sec) | static_cast<uint32_t>(tm.tm_min) << 6 |
                                      static_cast<uint32_t>(tm.tm_hour) << 12 | static_cast<uint32_t>(tm.tm_mday) << 18 |
                                      static_cast<uint32_t>(tm.tm_mon + 1) << 23));
}

// The bar of the trading day so far.
Bytes DayBar(const Day& d) {
  const uint8_t* r = d.image.data();
  const int32_t settlement = d.futures ? I32(r + 20) : 0;
  return StoredBar(PackedDay(d.td), I32(r + 46), I32(r + 12), I32(r + 38), I32(r + 42), F64(r + 50),
                   d.futures ? I32(r + 58) : 0, F64(r + 62), settlement);
}

// An option's limit: its underlying's limit amount, in the option's price units, from the
// underlying's reference of the day before td.
double UnderlyingLimit(const Day& d, int td) {
  const Day& u = *d.underlying;
  int32_t reference = 0;
  for (const auto& p : u.past)
    if (p.td < td) reference = u.futures ? p.settlement : p.close;
  if (reference <= 0) reference = u.futures && I32(u.image.data() + 4) > 0 ? I32(u.image.data() + 4) : u.Previous();
  // CFFEX's index options: 10 % of the index's previous close.
  const double percent = u.futures ? u.limitPercent : 10;
  return reference / u.divisor * percent / 100 * d.divisor;
}

// The trading day is over: its close, settlement and open interest become the next day's
// previous values, the limits follow them, and the next day starts with nothing traded.
void Roll(Day& d, int next) {
  uint8_t* r = d.image.data();
  Day::Past past;
  past.td = d.td;
  past.from = d.nightRuns ? 0 : d.nightPoints;
  past.bar = DayBar(d);
  const int32_t close = I32(r + 46);
  int32_t settlement = d.futures ? VolumeWeighted(d, F64(r + 50), F64(r + 62), close) : 0;
  if (d.futures) settlement = d.OnTick(settlement);
  past.close = close;
  past.settlement = settlement;
  past.points = std::move(d.points);
  past.at = std::move(d.at);
  PutI32(&past.bar[36], settlement);
  d.past.push_back(std::move(past));
  if (d.past.size() > kKeptDays) {
    Day::Past& old = d.past[d.past.size() - kKeptDays - 1];
    old.points.clear(), old.points.shrink_to_fit();
    old.at.clear(), old.at.shrink_to_fit();
  }
  PutI32(r, close);
  if (d.futures) {
    PutI32(r + 4, settlement);
    PutI32(r + 8, I32(r + 58));
  }
  rules::Limits limits;
  if (d.option && d.underlying)
    limits = rules::OptionLimits(settlement > 0 ? settlement : close, UnderlyingLimit(d, next), d.tick);
  else if (d.stock) limits = rules::StockLimits(close, d.limitPercent);
  else limits = rules::FuturesLimits(settlement, d.limitPercent, d.tick);
  PutI32(r + 24, limits.upper);
  PutI32(r + 28, limits.lower);
  for (size_t at : {size_t{12}, size_t{20}, size_t{38}, size_t{42}}) PutI32(r + at, 0);
  PutF64(r + 50, 0);
  PutF64(r + 62, 0);
  PutF32(r + 70, 0);
  d.fair = close;
  Schedule(d, next);
}

}  // namespace

DayModel::DayModel(std::string dataRoot, uint32_t seed, std::function<int64_t()> clockUtc)
    : root_(std::move(dataRoot)), seed_(seed), clock_(std::move(clockUtc)) {}
DayModel::~DayModel() = default;

bool DayModel::Load(std::string* error) {
  Bytes info;
  if (!ReadAll(root_ + "/cfg/mkinfo.cfg", info) || info.size() < kMkInfoHead) {
    if (error) *error = "no market information in " + root_;
    return false;
  }
  const auto holidays = ReadHolidays(root_ + "/cfg/holiday.ini");
  const size_t count = GetU16(&info[8]);
  for (size_t j = 0; j < count && kMkInfoHead + (j + 1) * kMkInfoRecord <= info.size(); ++j) {
    const uint8_t* r = &info[kMkInfoHead + j * kMkInfoRecord];
    auto m = std::make_unique<Market>();
    m->id = GetU16(r);
    m->kind = r[2];
    m->zone = static_cast<int16_t>(GetU16(r + 33));
    m->open = Minutes(GetU16(r + 39));
    m->close = Minutes(GetU16(r + 41));
    const size_t types = std::min<size_t>(GetU16(r + 37), 32);
    for (size_t t = 0; t < types; ++t) {
      const uint8_t* ty = r + 43 + t * kMkTypeRecord;
      m->typeCodes.push_back(ty[0]);
      std::vector<std::pair<int, int>> s;
      for (size_t k = 0; k < std::min<size_t>(ty[31], 4); ++k)
        s.emplace_back(Minutes(GetU16(ty + 32 + k * 2)), Minutes(GetU16(ty + 40 + k * 2)));
      m->sessions.push_back(std::move(s));
    }
    const std::string shortName = GetText(r + 24, 9);
    if (auto found = holidays.find(shortName); found != holidays.end()) m->holidays = found->second;
    m->folder = root_ + "/data/" + shortName + "/";
    const std::string ext = GetText(r + 1739, 4);
    Bytes table, exchange;
    ReadAll(m->folder + "nametbl." + ext, table);
    ReadAll(m->folder + "nametble." + ext, exchange);
    for (size_t at = 0; at + kNameRecord <= table.size(); at += kNameRecord) {
      const size_t row = at / kNameRecord;
      m->rowTypes.push_back(table[at]);
      m->codes.push_back(GetText(&table[at + 2], 21));
      m->exchangeCodes.push_back((row + 1) * kExchangeRecord <= exchange.size()
                                     ? GetText(&exchange[row * kExchangeRecord], kExchangeRecord)
                                     : std::string());
      m->divisors.push_back(std::max<uint32_t>(GetU32(&table[at + 44]), 1));
      m->multipliers.push_back(std::max<uint16_t>(GetU16(&table[at + 48]), 1));
      m->lots.push_back(std::max<uint16_t>(GetU16(&table[at + 50]), 1));
    }
    ReadAll(m->folder + "real." + ext, m->real);
    // The folder's day bars end on its last trading day: the model's days follow it.
    for (const std::string& code : m->codes) {
      Bytes bars;
      if (!ReadAll(m->folder + "day/" + code + ".da2", bars) || bars.size() < kBar) continue;
      const uint32_t t = GetU32(&bars[bars.size() - kBar]);
      const int last = static_cast<int>((t >> 20) * 10000 + (t >> 16 & 0xF) * 100 + (t >> 11 & 0x1F));
      m->firstDay = m->NextTradingDay(last);
      break;
    }
    markets_.push_back(std::move(m));
  }
  return true;
}

DayModel::Day* DayModel::Find(uint16_t marketId, uint16_t row) {
  const uint32_t key = uint32_t{marketId} << 16 | row;
  if (auto found = days_.find(key); found != days_.end()) return found->second.get();
  Market* m = nullptr;
  for (const auto& candidate : markets_)
    if (candidate->id == marketId) m = candidate.get();
  if (!m || row >= m->rowTypes.size()) return nullptr;
  auto day = std::make_unique<Day>();
  Day& d = *day;
  d.market = m;
  d.row = row;
  if ((row + 1u) * kReal <= m->real.size()) std::copy_n(&m->real[row * kReal], kReal, d.image.begin());
  uint8_t* r = d.image.data();
  if (I32(r) <= 0) PutI32(r, I32(r + 46) > 0 ? I32(r + 46) : 1000);
  const uint8_t type = m->rowTypes[row];
  d.typeCode = type < m->typeCodes.size() ? m->typeCodes[type] : 0;
  if (!m->sessions.empty()) d.sessions = m->sessions[std::min<size_t>(type, m->sessions.size() - 1)];
  const std::string& code = m->codes[row];
  const std::string& productCode = m->exchangeCodes[row].empty() ? code : m->exchangeCodes[row];
  d.stock = m->kind == 0;
  d.index = d.stock && d.typeCode == 0;
  d.futures = !d.stock;
  d.option = d.typeCode >= 110 && d.typeCode <= 112;
  d.product = d.stock ? nullptr : rules::ProductOf(m->id, productCode);
  d.tick = d.stock ? 1 : rules::TickUnits(m->id, productCode, m->divisors[row], d.option);
  d.limitPercent = d.stock ? rules::StockLimitPercent(code, d.index) : d.product && !d.option ? d.product->limitPercent : 0;
  d.lot = m->lots[row];
  d.divisor = m->divisors[row];
  d.multiplier = d.futures ? m->multipliers[row] : 1;
  // The folder's book says how wide the instrument trades.
  const int32_t bid = I32(r + 82), ask = I32(r + 162);
  d.spread = bid > 0 && ask > bid ? std::clamp((ask - bid + d.tick / 2) / d.tick, 1, 2) : 1;
  int points = 0;
  for (const auto& [open, close] : d.sessions) points += close - open;
  points = std::max(points, 1);
  d.dailyVolatility = rules::DailyVolatility(m->id, productCode, d.stock, d.typeCode);
  d.sigma = d.dailyVolatility / std::sqrt(static_cast<double>(points));
  // A day's volume of the size the instrument's recent day bars have (the folder's five-day
  // average without them), spread over the day's minutes; the average is the quote's too, so
  // the volume ratio starts near 1.
  double dayVolume = F64(r + 246) > 0 ? F64(r + 246) : F64(r + 50);
  Bytes bars;
  ReadAll(m->folder + "day/" + code + ".da2", bars);
  const size_t count = bars.size() / kBar;
  if (count >= 5) {
    double sum = 0;
    const size_t from = count > 20 ? count - 20 : 0;
    for (size_t k = from; k < count; ++k) sum += F64(&bars[k * kBar + 20]);
    dayVolume = sum / static_cast<double>(count - from);
  }
  PutF64(r + 246, dayVolume);
  d.dayVolume = std::max<double>(dayVolume, d.lot);
  // The minutes' shape averages 0.9 of the mean lots.
  d.minuteLots = std::max(1.0, d.dayVolume / d.lot / points / 0.9);
  d.rng = (uint64_t{seed_} << 32 ^ uint64_t{marketId} << 16 ^ row) * 0xD1B54A32D192ED03ull + 0x5DA7;
  d.fair = d.Previous();
  d.firstPrevious = d.Previous();
  d.firstInterest = I32(r + 8);
  d.firstSettle = d.futures ? I32(r + 4) : 0;
  // Nothing traded yet: the record's day fields are the previous day's.
  for (size_t at : {size_t{12}, size_t{20}, size_t{38}, size_t{42}}) PutI32(r + at, 0);
  PutI32(r + 46, d.Previous());
  PutF64(r + 50, 0);
  PutF64(r + 62, 0);
  PutF32(r + 70, 0);
  if (d.futures) PutI32(r + 58, I32(r + 8));
  Day* out = day.get();
  days_.emplace(key, std::move(day));

  OptionCode terms;
  if (d.product && d.product->index && !d.option) {
    // Index futures: on their index of the first stock market.
    for (const auto& candidate : markets_) {
      if (candidate->id != 1000) continue;
      const auto found = std::find(candidate->codes.begin(), candidate->codes.end(), d.product->index);
      if (found == candidate->codes.end()) break;
      Day* under = Find(candidate->id, static_cast<uint16_t>(found - candidate->codes.begin()));
      if (under && !under->underlying) {
        out->underlying = under;
        out->indexFutures = true;
        out->expiry = om::ExpiryOf(MonthOfCode(productCode), true);
      }
    }
  } else if (d.option && ParseOptionCode(code, &terms)) {
    // Index options are written on the indexes of the first stock market, the others on the
    // futures contract of their own market.
    const bool onIndex = d.typeCode == 112 && d.product && d.product->index;
    const std::string underCode = onIndex ? d.product->index : terms.underlying;
    for (const auto& candidate : markets_) {
      if (candidate->id != (onIndex ? 1000 : m->id)) continue;
      const auto found = std::find(candidate->codes.begin(), candidate->codes.end(), underCode);
      if (found == candidate->codes.end()) break;
      Day* under = Find(candidate->id, static_cast<uint16_t>(found - candidate->codes.begin()));
      if (!under || (under->underlying && !under->indexFutures)) break;
      out->underlying = under;
      out->onIndex = onIndex;
      out->call = terms.call;
      out->strike = terms.strike;
      out->expiry = om::ExpiryOf(terms.yymm, onIndex);
      const double u = under->Previous() / under->divisor;
      const double s = onIndex ? rules::IndexForward(*d.product, u, 0) : u;
      out->volatility = om::SmileVolatility(s, terms.strike);
    }
  }
  return out;
}

void DayModel::Extend(Day& day) {
  if (day.underlying) Extend(*day.underlying);
  const int64_t now = clock_();
  if (now == day.extendedAt) return;
  day.extendedAt = now;
  Market& m = *day.market;
  const int td = m.TradingDayAt(now);
  if (day.td == 0) {
    day.firstTd = m.firstDay > 0 && m.firstDay < td ? m.firstDay : td;
    // Too far behind the clock: the clock's day starts from the folder's closes.
    int made = 0;
    for (int d = day.firstTd; d < td && made <= kMostMadeDays; d = m.NextTradingDay(d)) ++made;
    if (made > kMostMadeDays) day.firstTd = td;
    Schedule(day, day.firstTd);
  }
  while (day.td < td) {
    // A day the clock passed: made whole, then the next begins.
    Finish(day);
    while (day.points.size() < day.at.size()) Append(day, false);
    WriteImage(day, now);
    Roll(day, m.NextTradingDay(day.td));
  }
  const size_t begun = static_cast<size_t>(std::upper_bound(day.at.begin(), day.at.end(), now) - day.at.begin());
  if (day.inProgress && now >= day.at[day.points.size() - 1] + 60) Finish(day);
  while (day.points.size() < begun) {
    const size_t k = day.points.size();
    Append(day, k + 1 == begun && now < day.at[k] + 60 && day.Runs(k));
  }
  if (day.inProgress) Progress(day, static_cast<double>(now - day.at[day.points.size() - 1] + 1) / 60);
  WriteImage(day, now);
}

bool DayModel::Trading(uint16_t marketId, uint16_t row) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return true;
  Extend(*day);
  return day->inProgress;
}

bool DayModel::Image(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  *image = day->image;
  return true;
}

bool DayModel::Trade(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* found = Find(marketId, row);
  if (!found) return false;
  Day& d = *found;
  Extend(d);
  if (!d.inProgress) {
    *image = d.image;
    return true;
  }
  uint8_t* r = d.image.data();
  const size_t k = d.points.size() - 1;
  const Point* before = k > 0 ? &d.points[k - 1] : nullptr;
  Point& p = d.points.back();
  const int64_t s = std::clamp<int64_t>(clock_() - d.at[k], 0, 59);
  // The push link takes the minute over from where the model had it.
  ++d.steps;
  d.traded = true;
  // The lots left to the model's minute over the steps left in it: at the last minute's pace, or
  // at this minute's so far, with a prior of a step a second.
  const double pace = d.lastSteps > 0 ? d.lastSteps / 60.0 : (d.steps + 10.0) / (static_cast<double>(s) + 10.0);
  const double left = std::max(1.0, pace * static_cast<double>(60 - s));
  const double remaining = std::max(0.0, (d.target.minuteVolume - p.minuteVolume) / d.lot);
  const double share = remaining / left;
  double lots = std::floor(share) + (Uniform(d.rng) < share - std::floor(share) ? 1 : 0);
  lots = std::min(lots, std::ceil(remaining));
  // Where the minute's price stands: the model's path by the volume done, or the derivative's
  // price on its underlying now.
  double fair;
  if (d.underlying) {
    fair = DerivedPrice(d, d.td, I32(d.underlying->image.data() + 46));
  } else {
    const double done =
        d.target.minuteVolume > 0 ? std::min(1.0, (p.minuteVolume + lots * d.lot) / d.target.minuteVolume) : 1;
    fair = d.target.open + (d.target.price - d.target.open) * done;
  }
  auto [bid, ask] = BookAt(d, fair);
  if (lots > 0) {
    const bool buyer = Uniform(d.rng) < 0.5;
    int32_t price = d.index ? d.OnTick(fair) : buyer ? (ask > 0 ? ask : bid) : (bid > 0 ? bid : ask);
    price = d.Within(price);
    const double qty = lots * d.lot;
    if (p.minuteVolume <= 0) p.open = p.high = p.low = price;
    p.price = price;
    p.high = std::max(p.high, price);
    p.low = std::min(p.low, price);
    p.minuteVolume += qty;
    p.volume = (before ? before->volume : 0) + p.minuteVolume;
    p.amount += qty * price / d.divisor * d.multiplier;
    if (d.futures)
      p.interest = std::max<int32_t>(1, p.interest + static_cast<int32_t>(std::lround(qty * 0.2 * (Uniform(d.rng) - 0.5))));
    PutF32(r + 70, static_cast<float>(qty));
  }
  PutBook(d, bid, ask);
  WriteImage(d, clock_());
  *image = d.image;
  return true;
}

bool DayModel::OptionFigures(uint16_t marketId, uint16_t row, std::vector<uint8_t>* body) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day || !day->option || !day->underlying) return false;
  Extend(*day);
  const Day& d = *day;
  const double years = om::YearsBetween(d.td, d.expiry);
  const double u = I32(d.underlying->image.data() + 46) / d.underlying->divisor;
  const double s = d.onIndex ? rules::IndexForward(*d.product, u, years) : u;
  const double price = I32(d.image.data() + 46) / d.divisor;
  const double iv = om::ImpliedVolatility(d.call, price, s, d.strike, years, true);
  const auto f = om::Price(d.call, s, d.strike, years, iv > 0 ? iv : d.volatility, true);
  const std::pair<uint16_t, double> items[] = {
      {3005, d.expiry}, {3003, 0},          {6, d.volatility * 100}, {3008, iv * 100},
      {3009, f.delta},  {3010, f.gamma},    {3011, f.rho},           {3012, f.theta},
      {3013, f.vega}};
  Bytes b(23 + 10 * std::size(items), 0);
  b[0] = static_cast<uint8_t>(marketId);
  b[1] = static_cast<uint8_t>(marketId >> 8);
  const std::string& code = d.market->codes[row];
  std::memcpy(&b[2], code.data(), std::min<size_t>(code.size(), 20));
  for (size_t k = 0; k < std::size(items); ++k) {
    uint8_t* item = &b[23 + 10 * k];
    item[0] = static_cast<uint8_t>(items[k].first);
    item[1] = static_cast<uint8_t>(items[k].first >> 8);
    PutF64(item + 2, items[k].second);
  }
  *body = std::move(b);
  return true;
}

bool DayModel::RecentDayBars(uint16_t marketId, uint16_t row, std::vector<Bytes>* bars) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  bars->clear();
  for (const auto& p : day->past) bars->push_back(p.bar);
  if (I32(day->image.data() + 12) != 0) bars->push_back(DayBar(*day));
  return true;
}

bool DayModel::PastDayBars(uint16_t marketId, uint16_t row, int count, std::vector<Bytes>* bars) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* found = Find(marketId, row);
  if (!found) return false;
  Extend(*found);
  const Day& d = *found;
  uint64_t rng = d.rng ^ 0xBA55u;
  double close = d.firstPrevious;
  double interest = d.firstInterest;
  std::vector<Bytes> out;
  for (int td = d.market->PrevTradingDay(d.firstTd); static_cast<int>(out.size()) < count;
       td = d.market->PrevTradingDay(td)) {
    // Walking back: the day's open is where the day before closed, a move of its kind.
    const double open = std::max<double>(d.tick, close / (1 + Gauss(rng) * d.dailyVolatility));
    const double high = std::max(open, close) * (1 + Uniform(rng) * d.dailyVolatility / 2);
    const double low = std::min(open, close) * (1 - Uniform(rng) * d.dailyVolatility / 2);
    const double v = std::max(1.0, std::round(d.dayVolume * (0.6 + 0.8 * Uniform(rng)) / d.lot)) * d.lot;
    const int32_t c = d.OnAnyTick(close), o = d.OnAnyTick(open);
    // The newest settled at the record's previous settlement, the older ones at their close.
    const int32_t settle = !d.futures ? 0 : out.empty() && d.firstSettle > 0 ? d.firstSettle : c;
    const int32_t h = std::max({d.OnAnyTick(high), c, o, settle}), l = std::min({d.OnAnyTick(low), c, o});
    out.push_back(StoredBar(PackedDay(td), c, o, h, settle > 0 ? std::min(l, settle) : l, v,
                            d.futures ? static_cast<int32_t>(interest) : 0, v * c / d.divisor * d.multiplier, settle));
    if (d.futures) interest = std::max(1.0, interest - std::round(v * 0.2 * (Uniform(rng) - 0.5)));
    close = open;
  }
  bars->assign(out.rbegin(), out.rend());
  return true;
}

bool DayModel::TodayMinuteBars(uint16_t marketId, uint16_t row, int minutes, std::vector<Bytes>* bars) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* found = Find(marketId, row);
  if (!found) return false;
  Extend(*found);
  const Day& d = *found;
  bars->clear();
  // The calendar stamp of a minute's end.
  auto stamp = [&](int64_t at) {
    const std::time_t local = static_cast<std::time_t>(at + 60 + (d.market->zone == -24 ? 0 : d.market->zone * 3600));
    std::tm t{};
    gmtime_r(&local, &t);
    return static_cast<uint32_t>(t.tm_min) | static_cast<uint32_t>(t.tm_hour) << 6 |
           static_cast<uint32_t>(t.tm_mday) << 11 | static_cast<uint32_t>(t.tm_mon + 1) << 16 |
           static_cast<uint32_t>(t.tm_year + 1900) << 20;
  };
  auto group = [&](const std::vector<Point>& points, const std::vector<int64_t>& at, size_t from) {
    size_t i = 0;
    for (const auto& [open, close] : d.sessions) {
      for (int minute = open; minute < close && i < points.size();) {
        if (i < from) {
          ++i, ++minute;
          continue;
        }
        const int32_t first = points[i].open;
        int32_t high = points[i].high, low = points[i].low, last = points[i].price;
        const double before = i > 0 ? points[i - 1].volume : 0, amountBefore = i > 0 ? points[i - 1].amount : 0;
        for (int n = 0; n < minutes && minute < close && i < points.size(); ++n, ++minute, ++i) {
          high = std::max(high, points[i].high);
          low = std::min(low, points[i].low);
          last = points[i].price;
        }
        const Point& end = points[i - 1];
        bars->push_back(StoredBar(stamp(at[i - 1]), last, first, high, low, end.volume - before, end.interest,
                                  end.amount - amountBefore));
      }
    }
  };
  for (const auto& p : d.past)
    if (!p.points.empty()) group(p.points, p.at, p.from);
  group(d.points, d.at, d.nightRuns ? 0 : d.nightPoints);
  return true;
}

bool DayModel::Ticks(uint16_t marketId, uint16_t row, std::vector<Bytes>* ticks) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* found = Find(marketId, row);
  if (!found) return false;
  Extend(*found);
  const Day& d = *found;
  ticks->clear();
  for (size_t i = d.nightRuns ? 0 : d.nightPoints; i < d.points.size(); ++i) {
    const Point& p = d.points[i];
    const std::time_t local = static_cast<std::time_t>(d.at[i] + (d.market->zone == -24 ? 0 : d.market->zone * 3600));
    std::tm t{};
    gmtime_r(&local, &t);
    const uint32_t time = 59u | static_cast<uint32_t>(t.tm_min) << 6 | static_cast<uint32_t>(t.tm_hour) << 12 |
                          static_cast<uint32_t>(t.tm_mday) << 18 | static_cast<uint32_t>(t.tm_mon + 1) << 23;
    Bytes tick(21, 0);
    std::memcpy(&tick[0], &time, 4);
    const int32_t before = i > 0 ? d.points[i - 1].price : p.open;
    tick[4] = p.price > before ? 1 : p.price < before ? 2 : 0;
    PutI32(&tick[5], p.price);
    PutF64(&tick[9], p.volume);
    PutI32(&tick[17], p.interest);
    ticks->push_back(std::move(tick));
  }
  return true;
}

bool DayModel::PriceMinutesBefore(uint16_t marketId, uint16_t row, int minutes, int32_t* price) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* found = Find(marketId, row);
  if (!found) return false;
  Extend(*found);
  const Day& d = *found;
  // The last point is the clock's minute.
  const size_t back = static_cast<size_t>(std::max(0, minutes)) + 1;
  const int32_t reference = I32(d.image.data() + 4) != 0 ? I32(d.image.data() + 4) : d.Previous();
  *price = d.points.size() >= back ? d.points[d.points.size() - back].price : reference;
  return true;
}

bool DayModel::TrendFile(uint16_t marketId, uint16_t row, std::vector<uint8_t>* file) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* found = Find(marketId, row);
  if (!found) return false;
  Extend(*found);
  const Day& d = *found;
  const uint8_t* r = d.image.data();
  Bytes f(kTrendHead + d.points.size() * kTrendRecord, 0);
  const int open = d.sessions.empty() ? d.market->open : d.sessions.front().first;
  // Dated as the market's clock dates the session: the day it began.
  const int date = d.market->RoundTheClock() ? d.market->SessionStart(d.td) : d.td;
  const int32_t head[6] = {0, open % 60, open / 60, date % 100, date / 100 % 100, date / 10000};
  for (int k = 0; k < 6; ++k) PutI32(&f[k * 4], head[k]);
  f[24] = 1;
  PutI32(&f[25], I32(r));
  PutI32(&f[29], I32(r + 4) != 0 ? I32(r + 4) : I32(r));
  PutI32(&f[45], static_cast<int32_t>(d.points.size()));
  for (size_t i = 0; i < d.points.size(); ++i) {
    const Point& p = d.points[i];
    uint8_t* w = &f[kTrendHead + i * kTrendRecord];
    PutI32(w, p.price);
    PutF64(w + 4, p.volume);
    PutI32(w + 12, p.interest);
    PutF64(w + 16, p.amount);
    PutI32(w + 24, p.open);
    PutI32(w + 28, p.high);
    PutI32(w + 32, p.low);
    PutF32(w + 36, static_cast<float>(p.volume - p.minuteVolume));
    PutF32(w + 40, static_cast<float>(p.minuteVolume));
    PutI32(w + 52, VolumeWeighted(d, p.volume, p.amount, p.price));
  }
  *file = std::move(f);
  return true;
}

}  // namespace quote_sim
