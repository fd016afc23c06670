#include "tools/quote_sim/day_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>

#include "tools/market_gen/option_model.h"
#include "tools/quote_sim/push_link.h"
#include "tools/quote_sim/sim_io.h"

namespace quote_sim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kTrendHead = 49;
constexpr size_t kTrendRecord = 56;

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

}  // namespace

struct DayModel::Market {
  uint16_t id = 0;
  int zone = 8;
  int open = 0, close = 0;  // hhmm of the trading clock
  std::vector<std::vector<std::pair<int, int>>> sessions;  // per type entry, minutes
  std::string folder;              // data/<short name>/
  std::vector<uint8_t> typeCodes;  // of the type entries
  std::vector<std::string> codes;
  std::vector<uint8_t> rowTypes;
  std::vector<uint32_t> divisors;
  std::vector<uint16_t> lots;
  Bytes real;
};

struct DayModel::Day {
  struct Point {
    int32_t price, open, high, low;
    double volume, amount, minuteVolume;
  };
  const Market* market = nullptr;
  uint16_t row = 0;
  Bytes image = Bytes(kReal, 0);
  std::vector<std::pair<int, int>> sessions;
  std::vector<Point> points;
  bool live = false;  // the push link moves it; minutes without trades stand still
  uint64_t rng = 0;
  int32_t tick = 1, upper = 0, lower = 0;
  double minuteLots = 1;  // the mean lots of a minute
  uint32_t lot = 1;
  double divisor = 1;
  uint32_t date = 0;  // the trading clock's date of the points
  // Options: the terms the model prices them by.
  Day* underlying = nullptr;
  bool call = true, futures = true;
  double strike = 0, volatility = 0.2;
  int expiry = 0;  // yyyymmdd
};

namespace {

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
  const size_t end = out->underlying.find_last_not_of("0123456789");
  const std::string tail = out->underlying.substr(end == std::string::npos ? 0 : end + 1);
  out->yymm = tail.size() >= 4 ? std::atoi(tail.substr(tail.size() - 4).c_str()) : 0;
  return out->strike > 0 && out->yymm > 0 && !out->underlying.empty();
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
  const size_t count = GetU16(&info[8]);
  for (size_t j = 0; j < count && kMkInfoHead + (j + 1) * kMkInfoRecord <= info.size(); ++j) {
    const uint8_t* r = &info[kMkInfoHead + j * kMkInfoRecord];
    auto m = std::make_unique<Market>();
    m->id = GetU16(r);
    m->zone = static_cast<int16_t>(GetU16(r + 33));
    m->open = GetU16(r + 39);
    m->close = GetU16(r + 41);
    const size_t types = std::min<size_t>(GetU16(r + 37), 32);
    for (size_t t = 0; t < types; ++t) {
      const uint8_t* ty = r + 43 + t * kMkTypeRecord;
      m->typeCodes.push_back(ty[0]);
      std::vector<std::pair<int, int>> s;
      for (size_t k = 0; k < std::min<size_t>(ty[31], 4); ++k)
        s.emplace_back(Minutes(GetU16(ty + 32 + k * 2)), Minutes(GetU16(ty + 40 + k * 2)));
      m->sessions.push_back(std::move(s));
    }
    const std::string folder = root_ + "/data/" + GetText(r + 24, 9) + "/";
    m->folder = folder;
    const std::string ext = GetText(r + 1739, 4);
    Bytes table;
    ReadAll(folder + "nametbl." + ext, table);
    for (size_t at = 0; at + kNameRecord <= table.size(); at += kNameRecord) {
      m->rowTypes.push_back(table[at]);
      m->codes.push_back(GetText(&table[at + 2], 21));
      m->divisors.push_back(std::max<uint32_t>(GetU32(&table[at + 44]), 1));
      m->lots.push_back(std::max<uint16_t>(GetU16(&table[at + 50]), 1));
    }
    ReadAll(folder + "real." + ext, m->real);
    markets_.push_back(std::move(m));
  }
  return true;
}

int DayModel::PointCount(const std::vector<std::pair<int, int>>& sessions) {
  int points = 0;
  for (const auto& [open, close] : sessions) points += close - open;
  return points;
}

int DayModel::IndexOfMinute(const std::vector<std::pair<int, int>>& sessions, int minute) {
  if (sessions.empty() || minute < sessions.front().first) return -1;
  int index = 0;
  for (size_t i = 0; i < sessions.size(); ++i) {
    const auto [open, close] = sessions[i];
    if (open >= minute) break;
    if (minute < close) {
      index += minute - open;
      break;
    }
    // Past the middle of a break the clock already counts the next session's first minute.
    if (i + 1 < sessions.size() && minute < (close + sessions[i + 1].first) / 2) {
      index += close - 1 - open;
      break;
    }
    index += close - open;
  }
  return std::clamp(index, 0, std::max(0, PointCount(sessions) - 1));
}

DayModel::Day* DayModel::Find(uint16_t marketId, uint16_t row) {
  const uint32_t key = uint32_t{marketId} << 16 | row;
  if (auto found = days_.find(key); found != days_.end()) return found->second.get();
  const Market* m = nullptr;
  for (const auto& candidate : markets_)
    if (candidate->id == marketId) m = candidate.get();
  if (!m || row >= m->rowTypes.size()) return nullptr;
  auto day = std::make_unique<Day>();
  day->market = m;
  day->row = row;
  if ((row + 1u) * kReal <= m->real.size()) std::copy_n(&m->real[row * kReal], kReal, day->image.begin());
  uint8_t* r = day->image.data();
  if (I32(r) <= 0) PutI32(r, I32(r + 46) > 0 ? I32(r + 46) : 1000);
  const int32_t prev = I32(r);
  day->tick = std::max(1, prev / 2000);
  day->upper = I32(r + 24);
  day->lower = I32(r + 28);
  day->lot = m->lots[row];
  day->divisor = m->divisors[row];
  const uint8_t type = m->rowTypes[row];
  if (!m->sessions.empty()) day->sessions = m->sessions[std::min<size_t>(type, m->sessions.size() - 1)];
  const int points = std::max(1, PointCount(day->sessions));
  // A day's volume of the size the instrument's recent day bars have (the folder's record's
  // without them), spread over the day's minutes; the average is the quote's too, so the volume
  // ratio starts near 1.
  double dayVolume = F64(r + 50);
  Bytes bars;
  ReadAll(m->folder + "day/" + m->codes[row] + ".da2", bars);
  const size_t count = bars.size() / 48;
  if (count >= 5) {
    double sum = 0;
    const size_t from = count > 20 ? count - 20 : 0;
    for (size_t k = from; k < count; ++k) sum += F64(&bars[k * 48 + 20]);
    dayVolume = sum / static_cast<double>(count - from);
    PutF64(r + 246, dayVolume);
  }
  day->minuteLots = std::max(1.0, dayVolume / day->lot / points);
  day->rng = (uint64_t{seed_} << 32 ^ uint64_t{marketId} << 16 ^ row) * 0xD1B54A32D192ED03ull + 0x5DA7;
  // Nothing traded yet today: the record's day fields are yesterday's.
  PutI32(r + 12, 0);
  PutI32(r + 38, 0);
  PutI32(r + 42, 0);
  PutI32(r + 46, prev);
  PutF64(r + 50, 0);
  PutF64(r + 62, 0);
  PutF32(r + 70, 0);
  Day* out = day.get();
  days_.emplace(key, std::move(day));
  const uint8_t typeCode = type < m->typeCodes.size() ? m->typeCodes[type] : 0;
  OptionCode terms;
  if (typeCode >= 110 && typeCode <= 112 && ParseOptionCode(m->codes[row], &terms)) {
    // Index options are written on the indexes of the first stock market; the others on the
    // futures contract of their own market.
    const bool index = typeCode == 112;
    const std::string underCode = !index ? terms.underlying : terms.underlying.rfind("HO", 0) == 0 ? "000016" : "000300";
    const Market* um = index ? nullptr : m;
    if (index)
      for (const auto& candidate : markets_)
        if (candidate->id == 1000) um = candidate.get();
    if (um) {
      const auto found = std::find(um->codes.begin(), um->codes.end(), underCode);
      if (found != um->codes.end()) {
        Day* under = Find(um->id, static_cast<uint16_t>(found - um->codes.begin()));
        if (under && !under->underlying) {
          out->underlying = under;
          out->call = terms.call;
          out->futures = !index;
          out->strike = terms.strike;
          out->expiry = korlan::tools::options::ExpiryOf(terms.yymm, index);
          const double s0 = I32(under->image.data()) / under->divisor;
          out->volatility = korlan::tools::options::SmileVolatility(s0, terms.strike);
        }
      }
    }
  }
  return out;
}

void DayModel::Extend(Day& day) {
  const Market& m = *day.market;
  const std::time_t local = static_cast<std::time_t>(clock_() + (m.zone == -24 ? 0 : m.zone * 3600));
  std::tm tm{};
  gmtime_r(&local, &tm);
  const TradingTime now = ToTradingClock(tm, m.open, m.close);
  if (day.date != now.date) {
    // A new trading day (a run across midnight or days): its minutes start afresh.
    if (day.date != 0 && !day.points.empty()) {
      uint8_t* r = day.image.data();
      PutI32(r, I32(r + 46));
      PutI32(r + 12, 0), PutI32(r + 38, 0), PutI32(r + 42, 0);
      PutF64(r + 50, 0), PutF64(r + 62, 0);
    }
    day.points.clear();
    day.date = now.date;
  }
  const int index = IndexOfMinute(day.sessions, static_cast<int>(now.time / 10000 * 60 + now.time / 100 % 100));
  uint8_t* r = day.image.data();
  const int32_t prev = I32(r);
  const int points = std::max(1, PointCount(day.sessions));
  // About 1.5 % a day: the minutes' steps in ticks (a tick is 1/2000 of the close).
  const double sigma = std::max(0.5, 30.0 / std::sqrt(static_cast<double>(points)));
  auto within = [&](int32_t p) {
    if (day.upper > 0) p = std::min(p, day.upper);
    if (day.lower > 0) p = std::max(p, day.lower);
    return std::max(p, day.tick);
  };
  if (day.underlying) Extend(*day.underlying);
  while (static_cast<int>(day.points.size()) <= index) {
    const int i = static_cast<int>(day.points.size());
    Day::Point pt{};
    const Day::Point* before = i > 0 ? &day.points.back() : nullptr;
    if (day.live) {
      // Nothing traded in a minute the push link did not move.
      const int32_t last = before ? before->price : I32(r + 46);
      pt = {last, last, last, last, before ? before->volume : 0, before ? before->amount : 0, 0};
    } else if (day.underlying) {
      // Priced by the model against the underlying at the same minute.
      const auto& up = day.underlying->points;
      const int32_t underPrice = up.empty() ? I32(day.underlying->image.data() + 46)
                                            : up[std::min<size_t>(i, up.size() - 1)].price;
      const int32_t from = before ? before->price : OptionPrice(day, I32(day.underlying->image.data()));
      const int32_t to = OptionPrice(day, underPrice);
      pt.open = from;
      pt.price = to;
      pt.high = std::max(from, to);
      pt.low = std::min(from, to);
      const double lots = std::max(1.0, std::round(day.minuteLots * (0.6 + 1.2 * Uniform(day.rng))));
      pt.minuteVolume = lots * day.lot;
      pt.volume = (before ? before->volume : 0) + pt.minuteVolume;
      pt.amount = (before ? before->amount : 0) + pt.minuteVolume * to / day.divisor;
    } else {
      const int32_t from = before ? before->price
                                  : within(prev + static_cast<int32_t>(std::lround(Gauss(day.rng) * 8)) * day.tick);
      const int32_t to = within(from + static_cast<int32_t>(std::lround(Gauss(day.rng) * sigma)) * day.tick);
      pt.open = from;
      pt.price = to;
      pt.high = within(std::max(from, to) + static_cast<int32_t>(Uniform(day.rng) * 2) * day.tick);
      pt.low = within(std::min(from, to) - static_cast<int32_t>(Uniform(day.rng) * 2) * day.tick);
      // Busier at the open, as markets are.
      const double shape = 0.6 + 1.2 * Uniform(day.rng) + 1.5 * std::exp(-i / 15.0);
      const double lots = std::max(1.0, std::round(day.minuteLots * shape));
      pt.minuteVolume = lots * day.lot;
      pt.volume = (before ? before->volume : 0) + pt.minuteVolume;
      pt.amount = (before ? before->amount : 0) + pt.minuteVolume * to / day.divisor;
    }
    day.points.push_back(pt);
  }
  if (day.live || day.points.empty()) return;
  // The image ends the minutes.
  const Day::Point& last = day.points.back();
  int32_t high = last.high, low = last.low;
  for (const auto& p : day.points) high = std::max(high, p.high), low = std::min(low, p.low);
  PutI32(r + 12, day.points.front().open);
  PutI32(r + 38, high);
  PutI32(r + 42, low);
  PutI32(r + 46, last.price);
  PutF64(r + 50, last.volume);
  PutF64(r + 62, last.amount);
  PutF32(r + 70, static_cast<float>(std::min(last.minuteVolume, 50.0 * day.lot)));
  for (int lv = 0; lv < 10; ++lv) {
    PutI32(r + 82 + lv * 8, std::max(1, last.price - (lv + 1) * day.tick));
    PutI32(r + 162 + lv * 8, last.price + (lv + 1) * day.tick);
  }
  PutI32(r + 242, (high + low) / 2);
}

bool DayModel::Trading(uint16_t marketId, uint16_t row) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return true;
  const Market& m = *day->market;
  const std::time_t local = static_cast<std::time_t>(clock_() + (m.zone == -24 ? 0 : m.zone * 3600));
  std::tm tm{};
  gmtime_r(&local, &tm);
  const TradingTime now = ToTradingClock(tm, m.open, m.close);
  const int minute = static_cast<int>(now.time / 10000 * 60 + now.time / 100 % 100);
  for (const auto& [open, close] : day->sessions)
    if (minute >= open && minute < close) return true;
  return false;
}

bool DayModel::Image(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  *image = day->image;
  return true;
}

void DayModel::Record(uint16_t marketId, uint16_t row, std::vector<uint8_t>* image) {
  if (image->size() < kReal) return;
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return;
  Extend(*day);
  day->live = true;
  day->image = *image;
  if (day->underlying) {
    // An option trades at the model's price of its underlying's price now.
    uint8_t* r = day->image.data();
    const int32_t price = OptionPrice(*day, I32(day->underlying->image.data() + 46));
    PutI32(r + 46, price);
    if (I32(r + 38) < price) PutI32(r + 38, price);
    if (I32(r + 42) == 0 || I32(r + 42) > price) PutI32(r + 42, price);
    PutI32(r + 82, std::max(1, price - day->tick));
    PutI32(r + 162, price + day->tick);
    *image = day->image;
  }
  if (day->points.empty()) return;  // before the open
  Day::Point& pt = day->points.back();
  const double before = day->points.size() > 1 ? day->points[day->points.size() - 2].volume : 0;
  const int32_t price = I32(&day->image[46]);
  pt.price = price;
  pt.high = std::max(pt.high, price);
  pt.low = std::min(pt.low, price);
  pt.volume = F64(&day->image[50]);
  pt.amount = F64(&day->image[62]);
  pt.minuteVolume = pt.volume - before;
}

int32_t DayModel::OptionPrice(const Day& option, int32_t underlying) const {
  namespace om = korlan::tools::options;
  const double s = underlying / option.underlying->divisor;
  const double years = om::YearsBetween(static_cast<int>(option.date), option.expiry);
  const auto f = om::Price(option.call, s, option.strike, years, option.volatility, option.futures);
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(f.price * option.divisor)));
}

bool DayModel::OptionFigures(uint16_t marketId, uint16_t row, std::vector<uint8_t>* body) {
  namespace om = korlan::tools::options;
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day || !day->underlying) return false;
  Extend(*day);
  const double s = I32(day->underlying->image.data() + 46) / day->underlying->divisor;
  const double price = I32(day->image.data() + 46) / day->divisor;
  const double years = om::YearsBetween(static_cast<int>(day->date), day->expiry);
  const double iv = om::ImpliedVolatility(day->call, price, s, day->strike, years, day->futures);
  const auto f = om::Price(day->call, s, day->strike, years, iv > 0 ? iv : day->volatility, day->futures);
  const std::pair<uint16_t, double> items[] = {
      {3005, day->expiry}, {3003, 0},          {6, day->volatility * 100}, {3008, iv * 100},
      {3009, f.delta},     {3010, f.gamma},    {3011, f.rho},              {3012, f.theta},
      {3013, f.vega}};
  Bytes b(23 + 10 * std::size(items), 0);
  b[0] = static_cast<uint8_t>(marketId);
  b[1] = static_cast<uint8_t>(marketId >> 8);
  const std::string& code = day->market->codes[row];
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

namespace {

uint32_t PackedDay(int ymd) {
  return static_cast<uint32_t>(ymd % 100) << 11 | static_cast<uint32_t>(ymd / 100 % 100) << 16 |
         static_cast<uint32_t>(ymd / 10000) << 20;
}

// A stored bar: time, close, open, high, low, volume, open interest, amount, settlement.
Bytes StoredBar(uint32_t time, int32_t close, int32_t open, int32_t high, int32_t low, double volume,
                int32_t openInterest, double amount) {
  Bytes b(48, 0);
  std::memcpy(&b[0], &time, 4);
  PutI32(&b[4], close);
  PutI32(&b[8], open);
  PutI32(&b[12], high);
  PutI32(&b[16], low);
  PutF64(&b[20], volume);
  PutI32(&b[28], openInterest);
  PutF32(&b[32], static_cast<float>(amount));
  PutF32(&b[40], static_cast<float>(volume));
  return b;
}

}  // namespace

bool DayModel::TodayBar(uint16_t marketId, uint16_t row, std::vector<uint8_t>* bar) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  if (day->points.empty()) return false;
  const uint8_t* r = day->image.data();
  *bar = StoredBar(PackedDay(static_cast<int>(day->date)), I32(r + 46), I32(r + 12), I32(r + 38), I32(r + 42),
                   F64(r + 50), I32(r + 58), F64(r + 62));
  return true;
}

bool DayModel::TodayMinuteBars(uint16_t marketId, uint16_t row, int minutes, std::vector<Bytes>* bars) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  bars->clear();
  std::tm base{};
  base.tm_year = static_cast<int>(day->date / 10000) - 1900;
  base.tm_mon = static_cast<int>(day->date / 100 % 100) - 1;
  base.tm_mday = static_cast<int>(day->date % 100);
  // The calendar stamp of a trading-clock minute: past 24:00 it is a later calendar day.
  auto stamp = [&](int minute) {
    std::tm t = base;
    t.tm_mday += minute / 1440;
    t.tm_hour = 12;
    timegm(&t);
    const int m = minute % 1440;
    return static_cast<uint32_t>(m % 60) | static_cast<uint32_t>(m / 60) << 6 |
           static_cast<uint32_t>(t.tm_mday) << 11 | static_cast<uint32_t>(t.tm_mon + 1) << 16 |
           static_cast<uint32_t>(t.tm_year + 1900) << 20;
  };
  const int32_t openInterest = I32(day->image.data() + 58);
  size_t i = 0;
  for (const auto& [open, close] : day->sessions) {
    for (int minute = open; minute < close && i < day->points.size();) {
      const int32_t first = day->points[i].open;
      int32_t high = day->points[i].high, low = day->points[i].low, last = day->points[i].price;
      const double before = i > 0 ? day->points[i - 1].volume : 0, amountBefore = i > 0 ? day->points[i - 1].amount : 0;
      int n = 0;
      for (; n < minutes && minute < close && i < day->points.size(); ++n, ++minute, ++i) {
        high = std::max(high, day->points[i].high);
        low = std::min(low, day->points[i].low);
        last = day->points[i].price;
      }
      const Day::Point& end = day->points[i - 1];
      bars->push_back(StoredBar(stamp(minute), last, first, high, low, end.volume - before, openInterest,
                                end.amount - amountBefore));
    }
  }
  return true;
}

bool DayModel::PastDayBars(uint16_t marketId, uint16_t row, int count, std::vector<Bytes>* bars) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  const uint8_t* r = day->image.data();
  uint64_t rng = day->rng ^ 0xBA55u;
  std::tm t{};
  t.tm_year = static_cast<int>(day->date / 10000) - 1900;
  t.tm_mon = static_cast<int>(day->date / 100 % 100) - 1;
  t.tm_mday = static_cast<int>(day->date % 100);
  t.tm_hour = 12;
  double close = I32(r);
  const double volume = std::max(1.0, day->minuteLots * day->lot * std::max(1, PointCount(day->sessions)));
  std::vector<Bytes> out;
  while (static_cast<int>(out.size()) < count) {
    --t.tm_mday;
    timegm(&t);
    if (t.tm_wday == 0 || t.tm_wday == 6) continue;
    // Walking back: the day's open is where the day before closed, a move of about 1.5 %.
    const double open = std::max(1.0, close / (1 + Gauss(rng) * 0.015));
    const double high = std::max(open, close) * (1 + Uniform(rng) * 0.008);
    const double low = std::min(open, close) * (1 - Uniform(rng) * 0.008);
    const double v = std::round(volume * (0.6 + 0.8 * Uniform(rng)) / day->lot) * day->lot;
    const int ymd = (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
    out.push_back(StoredBar(PackedDay(ymd), static_cast<int32_t>(std::lround(close)), static_cast<int32_t>(std::lround(open)),
                            static_cast<int32_t>(std::lround(high)), static_cast<int32_t>(std::lround(low)), v,
                            I32(r + 8), v * close / day->divisor));
    close = open;
  }
  bars->assign(out.rbegin(), out.rend());
  return true;
}

bool DayModel::Ticks(uint16_t marketId, uint16_t row, std::vector<Bytes>* ticks) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  ticks->clear();
  size_t i = 0;
  for (const auto& [open, close] : day->sessions) {
    for (int minute = open; minute < close && i < day->points.size(); ++minute, ++i) {
      const Day::Point& p = day->points[i];
      // The clock of the day's own hours (a night session's past midnight ones wrap).
      const uint32_t time = 59u | static_cast<uint32_t>(minute % 60) << 6 |
                            static_cast<uint32_t>(minute / 60 % 24) << 12 | (day->date % 100) << 18 |
                            (day->date / 100 % 100) << 23;
      Bytes t(21, 0);
      std::memcpy(&t[0], &time, 4);
      const int32_t before = i > 0 ? day->points[i - 1].price : p.open;
      t[4] = p.price > before ? 1 : p.price < before ? 2 : 0;
      PutI32(&t[5], p.price);
      PutF64(&t[9], p.volume);
      PutI32(&t[17], I32(day->image.data() + 58));
      ticks->push_back(std::move(t));
    }
  }
  return true;
}

bool DayModel::TrendFile(uint16_t marketId, uint16_t row, std::vector<uint8_t>* file) {
  std::lock_guard<std::mutex> lock(mu_);
  Day* day = Find(marketId, row);
  if (!day) return false;
  Extend(*day);
  const uint8_t* r = day->image.data();
  Bytes f(kTrendHead + day->points.size() * kTrendRecord, 0);
  const int open = day->sessions.empty() ? Minutes(day->market->open) : day->sessions.front().first;
  const int32_t head[6] = {0, open % 60, open / 60, static_cast<int32_t>(day->date % 100),
                           static_cast<int32_t>(day->date / 100 % 100), static_cast<int32_t>(day->date / 10000)};
  for (int k = 0; k < 6; ++k) PutI32(&f[k * 4], head[k]);
  f[24] = 1;
  PutI32(&f[25], I32(r));
  PutI32(&f[29], I32(r + 4) != 0 ? I32(r + 4) : I32(r));
  PutI32(&f[45], static_cast<int32_t>(day->points.size()));
  for (size_t i = 0; i < day->points.size(); ++i) {
    const Day::Point& p = day->points[i];
    uint8_t* w = &f[kTrendHead + i * kTrendRecord];
    PutI32(w, p.price);
    PutF64(w + 4, p.volume);
    PutI32(w + 12, I32(r + 58));
    PutF64(w + 16, p.amount);
    PutI32(w + 24, p.open);
    PutI32(w + 28, p.high);
    PutI32(w + 32, p.low);
    PutF32(w + 36, static_cast<float>(p.volume - p.minuteVolume));
    PutF32(w + 40, static_cast<float>(p.minuteVolume));
    PutI32(w + 52, p.volume > 0 ? static_cast<int32_t>(std::lround(p.amount * day->divisor / p.volume)) : p.price);
  }
  *file = std::move(f);
  return true;
}

}  // namespace quote_sim
