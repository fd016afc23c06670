#include "tools/market_gen/gen_klines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "tools/market_gen/contract_rules.h"
#include "tools/market_gen/market_gen_lib.h"

namespace korlan::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kHeadSize = 10;
constexpr size_t kMktInfoSize = 1743;
constexpr size_t kTypeSize = 53;
constexpr size_t kStkInfoSize = 55;
constexpr size_t kStkInfoExSize = 21;
constexpr size_t kRealDataSize = 254;

#pragma pack(push, 1)
struct Bar {
  uint32_t time;
  int32_t close, open, high, low;
  double volume;
  int32_t openInterest;
  float amount;
  int32_t settle;
  float serverVolume, restVolume;
};
#pragma pack(pop)
static_assert(sizeof(Bar) == 48);

uint16_t U16(const std::vector<char>& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t U32(const std::vector<char>& b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

std::string Text(const std::vector<char>& b, size_t at, size_t max) {
  const char* p = b.data() + at;
  return std::string(p, strnlen(p, max));
}

struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

struct Date {
  int y, m, d;
};
Date FromNumber(int ymd) { return {ymd / 10000, ymd / 100 % 100, ymd % 100}; }
int ToNumber(const Date& d) { return d.y * 10000 + d.m * 100 + d.d; }
Date AddDays(Date d, int n) {
  std::tm t{};
  t.tm_year = d.y - 1900;
  t.tm_mon = d.m - 1;
  t.tm_mday = d.d + n;
  t.tm_hour = 12;
  timegm(&t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}
int Weekday(const Date& d) {  // 0 Sunday
  std::tm t{};
  t.tm_year = d.y - 1900;
  t.tm_mon = d.m - 1;
  t.tm_mday = d.d;
  t.tm_hour = 12;
  timegm(&t);
  return t.tm_wday;
}
uint32_t Pack(const Date& d, int hour = 0, int minute = 0) {
  return static_cast<uint32_t>(minute) | static_cast<uint32_t>(hour) << 6 | static_cast<uint32_t>(d.d) << 11 |
         static_cast<uint32_t>(d.m) << 16 | static_cast<uint32_t>(d.y) << 20;
}

struct Market {
  std::string shortName;
  int open, close;  // minutes on the trading clock
  std::vector<std::vector<std::pair<int, int>>> typeSessions;
  std::vector<uint8_t> typeCodes;
};

// Uniform in [0, 1).
double Unit(Rng& rng) { return static_cast<double>(rng.Next() % 1000000) / 1000000.0; }

// One random-walk bar around price: it moves at most move x price either way (so its standard
// deviation is move / sqrt 3 of the price), its high and low a quarter of that beyond, and it
// trades about volume.
Bar MakeBar(Rng& rng, uint32_t time, double& price, double move, double volume, bool futures) {
  Bar b{};
  b.time = time;
  const double open = price;
  price = std::max(1e-6, price * (1 + (2 * Unit(rng) - 1) * move));
  const double high = std::max(open, price) * (1 + Unit(rng) * move / 4);
  const double low = std::min(open, price) * (1 - Unit(rng) * move / 4);
  // Raw prices in millionths until they are scaled to the instrument's.
  b.open = static_cast<int32_t>(std::lround(open));
  b.close = static_cast<int32_t>(std::lround(price));
  b.high = static_cast<int32_t>(std::lround(high));
  b.low = static_cast<int32_t>(std::lround(low));
  b.volume = std::max(1.0, std::round(volume * (0.6 + 0.8 * Unit(rng))));
  b.openInterest = futures ? 1 : 0;
  b.settle = futures ? b.close : 0;
  b.serverVolume = static_cast<float>(b.volume);
  b.restVolume = 0;
  return b;
}

// Groups of size consecutive minutes of each session date, counted from its first minute.
std::vector<Bar> Aggregate(const std::vector<Bar>& minutes, const std::vector<int>& sessionOf, int size) {
  std::vector<Bar> out;
  int inGroup = 0;
  for (size_t i = 0; i < minutes.size(); ++i) {
    const Bar& b = minutes[i];
    if (inGroup > 0 && inGroup < size && sessionOf[i] == sessionOf[i - 1]) {
      Bar& cur = out.back();
      cur.time = b.time;
      cur.close = b.close;
      cur.high = std::max(cur.high, b.high);
      cur.low = std::min(cur.low, b.low);
      cur.volume += b.volume;
      cur.amount += b.amount;
      cur.openInterest = b.openInterest;
      cur.settle = b.settle;
      ++inGroup;
    } else {
      out.push_back(b);
      inGroup = 1;
    }
  }
  return out;
}

bool WriteBars(const fs::path& file, const std::vector<Bar>& bars, std::string* error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bars.data()), static_cast<std::streamsize>(bars.size() * sizeof(Bar)));
  if (!out) {
    if (error) *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

bool ReadFile(const fs::path& file, std::vector<char>& out, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

bool GenerateKLines(uint32_t seed, const std::string& root, std::string* error, int lastDate, int firstDate) {
  std::vector<char> info;
  if (!ReadFile(fs::path(root) / "cfg" / "mkinfo.cfg", info, error)) return false;
  if (info.size() < kHeadSize) {
    if (error) *error = "mkinfo.cfg too short";
    return false;
  }
  const int count = std::min<int>(U16(info, 8), 256);
  if (info.size() < kHeadSize + count * kMktInfoSize) {
    if (error) *error = "mkinfo.cfg too short";
    return false;
  }
  const auto toMinutes = [](int hhmm) { return hhmm / 100 * 60 + hhmm % 100; };
  for (int mi = 0; mi < count; ++mi) {
    const size_t base = kHeadSize + mi * kMktInfoSize;
    Market m;
    m.shortName = Text(info, base + 24, 9);
    m.open = toMinutes(U16(info, base + 39));
    m.close = toMinutes(U16(info, base + 41));
    const int marketId = static_cast<int16_t>(U16(info, base));
    const int types = std::min<int>(U16(info, base + 37), 32);
    for (int t = 0; t < types; ++t) {
      const size_t tb = base + 43 + t * kTypeSize;
      std::vector<std::pair<int, int>> sessions;
      const int n = std::min<int>(static_cast<uint8_t>(info[tb + 31]), 4);
      for (int s = 0; s < n; ++s)
        sessions.push_back({toMinutes(U16(info, tb + 32 + s * 2)), toMinutes(U16(info, tb + 40 + s * 2))});
      m.typeSessions.push_back(sessions);
      m.typeCodes.push_back(static_cast<uint8_t>(info[tb]));
    }
    const bool stockMarket = info[base + 2] == 0;
    const bool futures = !stockMarket;
    const bool foreign = static_cast<int16_t>(U16(info, base + 33)) != 8;
    // A session running from one evening to the next has no midnight split to place its morning
    // on the next weekday; such markets get day bars only.
    const bool minutes = m.close <= 1440 || m.open >= 21 * 60;
    const bool night = m.close > 1440;
    auto tradingDay = [&](const Date& d) {
      return Weekday(d) != 0 && Weekday(d) != 6 && !IsGenHoliday(foreign, ToNumber(d));
    };
    auto prevTradingDay = [&](Date d) {
      do d = AddDays(d, -1);
      while (!tradingDay(d));
      return d;
    };
    // The trading days of the bar files, and the last kGenMinuteDays of them with minute bars.
    std::vector<Date> days;
    for (Date d = FromNumber(firstDate); ToNumber(d) <= lastDate; d = AddDays(d, 1))
      if (tradingDay(d)) days.push_back(d);
    const size_t firstMinuteDay = days.size() > kGenMinuteDays ? days.size() - kGenMinuteDays : 0;

    std::vector<char> names, real, exchange;
    const fs::path folder = fs::path(root) / "data" / m.shortName;
    if (!ReadFile(folder / "nametbl.qx", names, error)) return false;
    if (!ReadFile(folder / "real.qx", real, error)) return false;
    std::ifstream ex(folder / "nametble.qx", std::ios::binary);
    exchange.assign(std::istreambuf_iterator<char>(ex), std::istreambuf_iterator<char>());
    const int instruments = std::min<int>(static_cast<int>(names.size() / kStkInfoSize), kGenKLineInstruments);
    for (int i = 0; i < instruments; ++i) {
      const size_t rb = i * kStkInfoSize;
      const std::string code = Text(names, rb + 2, 21);
      const std::string exchangeCode =
          (i + 1) * kStkInfoExSize <= exchange.size() ? Text(exchange, i * kStkInfoExSize, kStkInfoExSize) : "";
      const int typeIndex = std::min<int>(static_cast<uint8_t>(names[rb]), static_cast<int>(m.typeSessions.size()) - 1);
      const uint8_t typeCode = typeIndex >= 0 ? m.typeCodes[typeIndex] : 0;
      const uint32_t divisor = std::max<uint32_t>(1, U32(names, rb + 44));
      const double multiplier = futures ? std::max<uint16_t>(1, U16(names, rb + 48)) : 1;
      const std::string product = exchangeCode.empty() ? code : exchangeCode;
      const bool option = typeCode >= 110 && typeCode <= 112;
      const int32_t tick = contracts::TickUnits(marketId, product, divisor, option);
      const double sigma = contracts::DailyVolatility(marketId, product, stockMarket, typeCode);
      uint64_t h = seed;
      for (char c : m.shortName + code) h = h * 131 + static_cast<uint8_t>(c);
      Rng rng(h);
      double price = 1e8;
      const bool withMinutes = minutes && typeIndex >= 0;
      // A day's volume of the record's average; its minutes share it.
      const size_t realAt = static_cast<size_t>(i) * kRealDataSize;
      double dayVolume = 1000;
      if (realAt + kRealDataSize <= real.size()) {
        double v;
        std::memcpy(&v, &real[realAt + 246], 8);
        if (v >= 1) dayVolume = v;
      }
      int points = 0;
      if (typeIndex >= 0)
        for (const auto& [open, close] : m.typeSessions[typeIndex]) points += close - open;
      points = std::max(points, 1);
      const double dayMove = sigma * std::sqrt(3.0);
      const double minuteMove = dayMove / std::sqrt(static_cast<double>(points));

      // The walk first, in raw prices: day bars before the minute days, minute bars in them.
      std::vector<Bar> dayBars;
      for (size_t k = 0; k < (withMinutes ? firstMinuteDay : days.size()); ++k)
        dayBars.push_back(MakeBar(rng, Pack(days[k]), price, dayMove, dayVolume, futures));
      std::vector<Bar> mins;
      std::vector<int> sessionOf;
      if (withMinutes) {
        for (size_t k = firstMinuteDay; k < days.size(); ++k) {
          const Date day = days[k];
          // Each day busier or quieter than the average, as the days before the minute days.
          const double dayShare = 0.6 + 0.8 * Unit(rng);
          // A night session begins on the evening of the trading day before; after a holiday
          // (a trading day before it that is not the weekday before) there is none, as on the
          // exchanges, whose last evening before a holiday does not trade.
          Date weekdayBefore = AddDays(day, -1);
          while (Weekday(weekdayBefore) == 0 || Weekday(weekdayBefore) == 6) weekdayBefore = AddDays(weekdayBefore, -1);
          const Date start = night ? prevTradingDay(day) : day;
          const bool nightSession = night && ToNumber(start) == ToNumber(weekdayBefore);
          for (const auto& [open, close] : m.typeSessions[typeIndex]) {
            for (int t = open + 1; t <= close; ++t) {
              if (night && !nightSession && (t <= 1440 || t - 1440 < 9 * 60)) continue;
              // A bar is stamped with its closing minute on the calendar: past midnight before
              // 09:00 is the next morning, the day session after a night one the trading day.
              Date cal = start;
              int minute = t;
              if (t >= 1440) {
                minute = t - 1440;
                cal = minute < 9 * 60 ? AddDays(start, 1) : day;
              }
              // Busier after each open and towards the close, as markets are.
              const double shape = 0.7 + 0.9 * std::exp(-(t - open) / 15.0);
              mins.push_back(MakeBar(rng, Pack(cal, minute / 60, minute % 60), price, minuteMove,
                                     dayVolume * dayShare / points * shape, futures));
              sessionOf.push_back(static_cast<int>(k));
            }
          }
        }
      }
      // The open interest walks with the volume, each bar changing it by at most a tenth of its
      // volume, and ends at the record's previous open interest.
      if (futures) {
        const uint32_t prevInterest = realAt + 12 <= real.size() ? U32(real, realAt + 8) : 0;
        double interest = 0, lowest = 0;
        for (auto* bars : {&dayBars, &mins}) {
          for (Bar& b : *bars) {
            interest += std::round(b.volume * (0.2 * Unit(rng) - 0.1));
            lowest = std::min(lowest, interest);
            b.openInterest = static_cast<int32_t>(interest);
          }
        }
        const double shift = std::max<double>(prevInterest, 1 - lowest) - interest;
        for (auto* bars : {&dayBars, &mins})
          for (Bar& b : *bars) b.openInterest = static_cast<int32_t>(std::max(1.0, b.openInterest + shift));
      }
      // Anchored to the real-time record: the last bar closes at the record's previous close;
      // every price on the tick.
      const Bar& lastRaw = mins.empty() ? dayBars.back() : mins.back();
      const int64_t anchor = realAt + 4 <= real.size() ? static_cast<int32_t>(U32(real, realAt)) : 0;
      if (anchor > 0 && lastRaw.close > 0) {
        const double ratio = static_cast<double>(anchor) / lastRaw.close;
        auto scale = [&](int32_t p) { return std::max(tick, contracts::TickRound(p * ratio, tick)); };
        for (auto* bars : {&dayBars, &mins}) {
          for (Bar& b : *bars) {
            b.open = scale(b.open);
            b.close = scale(b.close);
            b.high = std::max({scale(b.high), b.open, b.close});
            b.low = std::min({scale(b.low), b.open, b.close});
            if (b.settle) b.settle = b.close;
            b.amount = static_cast<float>(b.volume * b.close / divisor * multiplier);
          }
        }
      }
      // The day bars of the minute days are made of their minutes.
      const std::vector<Bar> minuteDays = Aggregate(mins, sessionOf, std::numeric_limits<int>::max());
      for (size_t k = 0; k < minuteDays.size(); ++k) {
        Bar d = minuteDays[k];
        d.time = Pack(days[firstMinuteDay + k]);
        d.serverVolume = static_cast<float>(d.volume);
        dayBars.push_back(d);
      }
      // The last day settled at the record's previous settlement, which its range holds.
      const int32_t prevSettle = futures && realAt + 8 <= real.size() ? static_cast<int32_t>(U32(real, realAt + 4)) : 0;
      if (prevSettle > 0 && !dayBars.empty()) {
        Bar& last = dayBars.back();
        last.settle = prevSettle;
        last.high = std::max(last.high, prevSettle);
        last.low = std::min(last.low, prevSettle);
      }
      if (!WriteBars(folder / "day" / (code + ".da2"), dayBars, error)) return false;
      if (!withMinutes) continue;
      if (!WriteBars(folder / "min1" / (code + ".m12"), mins, error)) return false;
      if (!WriteBars(folder / "min5" / (code + ".mi2"), Aggregate(mins, sessionOf, 5), error)) return false;
      if (!WriteBars(folder / "min60" / (code + ".hr2"), Aggregate(mins, sessionOf, 60), error)) return false;
    }
  }
  return true;
}

}  // namespace korlan::tools
