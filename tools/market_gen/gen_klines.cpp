#include "tools/market_gen/gen_klines.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "tools/market_gen/market_gen_lib.h"

namespace korlan::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kHeadSize = 10;
constexpr size_t kMktInfoSize = 1743;
constexpr size_t kTypeSize = 53;
constexpr size_t kStkInfoSize = 55;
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
};

// One random-walk bar around price: it moves at most price / stepDivisor (so a day bar moves a
// few per cent and a minute bar a fraction of one, whatever the price has walked to).
Bar MakeBar(Rng& rng, uint32_t time, int& price, int stepDivisor, double volumeScale, bool futures) {
  const int step = std::max(1, price / stepDivisor);
  Bar b{};
  b.time = time;
  b.open = price;
  price = std::max(1, price + rng.Range(-step, step));
  b.close = price;
  b.high = std::max(b.open, b.close) + rng.Range(0, step / 2);
  b.low = std::max(1, std::min(b.open, b.close) - rng.Range(0, step / 2));
  b.volume = static_cast<double>(rng.Range(1, 1000)) * volumeScale;
  b.amount = static_cast<float>(b.volume * price);
  b.openInterest = futures ? rng.Range(10000, 90000) : 0;
  b.settle = futures ? price : 0;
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
    const int types = std::min<int>(U16(info, base + 37), 32);
    for (int t = 0; t < types; ++t) {
      const size_t tb = base + 43 + t * kTypeSize;
      std::vector<std::pair<int, int>> sessions;
      const int n = std::min<int>(static_cast<uint8_t>(info[tb + 31]), 4);
      for (int s = 0; s < n; ++s)
        sessions.push_back({toMinutes(U16(info, tb + 32 + s * 2)), toMinutes(U16(info, tb + 40 + s * 2))});
      m.typeSessions.push_back(sessions);
    }
    const bool futures = m.close > 1440 || m.shortName == "ZJ";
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

    std::vector<char> names, real;
    const fs::path folder = fs::path(root) / "data" / m.shortName;
    if (!ReadFile(folder / "nametbl.qx", names, error)) return false;
    if (!ReadFile(folder / "real.qx", real, error)) return false;
    const int instruments = std::min<int>(static_cast<int>(names.size() / kStkInfoSize), kGenKLineInstruments);
    for (int i = 0; i < instruments; ++i) {
      const size_t rb = i * kStkInfoSize;
      const std::string code = Text(names, rb + 2, 21);
      const int typeIndex = std::min<int>(static_cast<uint8_t>(names[rb]), static_cast<int>(m.typeSessions.size()) - 1);
      uint64_t h = seed;
      for (char c : m.shortName + code) h = h * 131 + static_cast<uint8_t>(c);
      Rng rng(h);
      int price = rng.Range(2000, 60000);
      const bool withMinutes = minutes && typeIndex >= 0;

      // The walk first, in raw prices: day bars before the minute days, minute bars in them.
      std::vector<Bar> dayBars;
      for (size_t k = 0; k < (withMinutes ? firstMinuteDay : days.size()); ++k)
        dayBars.push_back(MakeBar(rng, Pack(days[k]), price, 50, 100.0, futures));
      std::vector<Bar> mins;
      std::vector<int> sessionOf;
      if (withMinutes) {
        for (size_t k = firstMinuteDay; k < days.size(); ++k) {
          const Date day = days[k];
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
              mins.push_back(MakeBar(rng, Pack(cal, minute / 60, minute % 60), price, 1000, 1.0, futures));
              sessionOf.push_back(static_cast<int>(k));
            }
          }
        }
      }
      // Anchored to the real-time record: the last bar closes at the record's previous close.
      const Bar& lastRaw = mins.empty() ? dayBars.back() : mins.back();
      const size_t realAt = static_cast<size_t>(i) * kRealDataSize;
      const int64_t anchor = realAt + 4 <= real.size() ? static_cast<int32_t>(U32(real, realAt)) : 0;
      if (anchor > 0 && lastRaw.close > 0) {
        const int64_t raw = lastRaw.close;
        auto scale = [&](int32_t& p) { p = static_cast<int32_t>(std::max<int64_t>(1, p * anchor / raw)); };
        for (auto* bars : {&dayBars, &mins}) {
          for (Bar& b : *bars) {
            scale(b.open);
            scale(b.close);
            scale(b.high);
            scale(b.low);
            if (b.settle) scale(b.settle);
            b.amount = static_cast<float>(b.volume * b.close);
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
