#include "tools/market_gen/gen_rng.h"
#include "tools/market_gen/gen_intraday.h"

#include "tools/market_gen/contract_rules.h"
#include "tools/market_gen/market_gen_lib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korlan::tools {
namespace {

namespace fs = std::filesystem;

// Same generator as the rest of the set: byte-identical output for a seed
// everywhere.
class Rng : public GenRng {
 public:
  explicit Rng(uint64_t seed) : GenRng(seed * 0x9E3779B97F4A7C15ull + 0x1D8E4E27C47D124Full) {}
};

// Little-endian bytes appended field by field.
class Bytes {
 public:
  Bytes& U8(unsigned v) {
    b_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(u);
  }
  Bytes& F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return U32(static_cast<uint32_t>(u)).U32(static_cast<uint32_t>(u >> 32));
  }
  Bytes& Text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i)
      U8(i + 1 < width && i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
  }
  Bytes& Append(const Bytes& o) {
    b_.insert(b_.end(), o.b_.begin(), o.b_.end());
    return *this;
  }
  const std::vector<uint8_t>& data() const { return b_; }
  size_t size() const { return b_.size(); }

 private:
  std::vector<uint8_t> b_;
};

unsigned Le16(const std::vector<uint8_t>& b, size_t off) { return b[off] | b[off + 1] << 8; }

struct Market {
  std::string shortName;
  int id = 0;
  bool stock = false;
  bool foreign = false;
  int openHhmm = 0;
  std::vector<int> pointsPerDay;  // per type entry: trend minutes + 1
  std::vector<uint8_t> typeCodes;
};

struct Inst {
  int typeIndex;
  std::string code;
  std::string exchangeCode = std::string();
  uint32_t divisor = 1;
  double multiplier = 1;  // of the amounts: the contract's, 1 for stock markets
};

int Minutes(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

// date-time record: second, minute, hour, day, month, year as i32.
Bytes DateTime(int yyyymmdd, int hour, int minute, int second) {
  Bytes b;
  b.I32(second)
      .I32(minute)
      .I32(hour)
      .I32(yyyymmdd % 100)
      .I32(yyyymmdd / 100 % 100)
      .I32(yyyymmdd / 10000);
  return b;
}

uint32_t TickTimeOf(int yyyymmdd, int hour, int minute, int second) {
  return static_cast<uint32_t>(second & 0x3F) | static_cast<uint32_t>(minute & 0x3F) << 6 |
         static_cast<uint32_t>(hour & 0x3F) << 12 |
         static_cast<uint32_t>(yyyymmdd % 100 & 0x1F) << 18 |
         static_cast<uint32_t>(yyyymmdd / 100 % 100 & 0x0F) << 23;
}

// Trading days before the date, oldest first: weekdays that are no holiday of the calendar.
std::vector<int> PastWeekdays(int yyyymmdd, int count, bool foreign) {
  std::vector<int> out;
  int y = yyyymmdd / 10000, m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
  auto dow = [](int yy, int mm, int dd) {  // 0 Sunday (Sakamoto)
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (mm < 3) yy -= 1;
    return (yy + yy / 4 - yy / 100 + yy / 400 + t[mm - 1] + dd) % 7;
  };
  auto daysIn = [](int yy, int mm) {
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0;
    return mm == 2 && leap ? 29 : n[mm - 1];
  };
  while (static_cast<int>(out.size()) < count) {
    if (--d == 0) {
      if (--m == 0) m = 12, --y;
      d = daysIn(y, m);
    }
    const int w = dow(y, m, d);
    if (w == 0 || w == 6 || IsGenHoliday(foreign, y * 10000 + m * 100 + d)) continue;
    out.insert(out.begin(), y * 10000 + m * 100 + d);
  }
  return out;
}

class Writer {
 public:
  explicit Writer(std::string* error) : error_(error) {}
  bool Write(const fs::path& p, const Bytes& bytes) {
    if (!ok_) return false;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data().data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + p.string());
    return ok_;
  }
  bool Read(const fs::path& p, std::vector<uint8_t>& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return Fail("cannot read " + p.string());
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }
  bool Fail(const std::string& message) {
    if (ok_ && error_) *error_ = message;
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }

 private:
  std::string* error_;
  bool ok_ = true;
};

// The instrument's quote of the current day, from its real-time record.
struct Quote {
  int prevClose = 0, prevSettle = 0, open = 0, high = 0, low = 0;
};

// A day bar of the instrument's bar file.
struct DayBar {
  uint32_t day;  // packed date >> 11
  int close, open, high, low;
};

int Le32(const std::vector<uint8_t>& b, size_t off) {
  return static_cast<int>(static_cast<uint32_t>(Le16(b, off)) | static_cast<uint32_t>(Le16(b, off + 2)) << 16);
}

uint32_t PackedDay(int yyyymmdd) {
  return static_cast<uint32_t>(yyyymmdd % 100) | static_cast<uint32_t>(yyyymmdd / 100 % 100) << 5 |
         static_cast<uint32_t>(yyyymmdd / 10000) << 9;
}

// Folded back into [lo, hi] at its edges, so a walk stays in the day's range without sticking
// to it.
int Within(int p, int lo, int hi) {
  if (p > hi) p = 2 * hi - p;
  if (p < lo) p = 2 * lo - p;
  return std::clamp(p, lo, hi);
}

void WriteInstrument(Writer& w, Rng& rng, const fs::path& folder, const Market& m, const Inst& inst,
                     const Quote& q, const std::vector<DayBar>& dayBars, int today, bool dayFiles) {
  const int n = inst.typeIndex < static_cast<int>(m.pointsPerDay.size())
                    ? m.pointsPerDay[inst.typeIndex]
                    : m.pointsPerDay.back();
  const int openH = m.openHhmm / 100, openM = m.openHhmm % 100;
  // Still drawn, so every later number of the stream stays what it was.
  rng.Range(1000, 50000);
  // The instrument's price tick.
  const uint8_t typeCode = inst.typeIndex < static_cast<int>(m.typeCodes.size()) ? m.typeCodes[inst.typeIndex] : 0;
  const int tick = korlan::tools::contracts::TickUnits(m.id, inst.exchangeCode.empty() ? inst.code : inst.exchangeCode,
                                                       inst.divisor, typeCode >= 110 && typeCode <= 112);
  const double money = inst.multiplier / inst.divisor;  // an amount's yuan per lot and price unit

  // Day ticks and the latest of them: from the record's open, inside its high and low.
  Bytes ticks;
  std::vector<Bytes> tickRecs;
  double volume = 0;
  int price = q.open;
  for (int i = 0; i < kGenTicks; ++i) {
    const int sec = openH * 3600 + openM * 60 + i * 20;
    const int step = rng.Range(-5, 5);
    if (i > 0) price = Within(price + step * tick, q.low, q.high);
    volume += rng.Range(1, 50);
    Bytes r;
    r.U32(TickTimeOf(today, sec / 3600, sec / 60 % 60, sec % 60))
        .U8(rng.Range(0, 2))
        .I32(price)
        .F64(volume)
        .I32(rng.Range(0, 9000));
    tickRecs.push_back(r);
  }
  Bytes tk1 = DateTime(today, openH, openM, 0);
  tk1.I32(kGenTicks);
  for (const auto& r : tickRecs) tk1.Append(r);
  Bytes nt2 = DateTime(today, openH, openM, 0);
  nt2.I32(0);
  for (int i = kGenTicks - kGenRecentTicks; i < kGenTicks; ++i) nt2.Append(tickRecs[i]);
  if (dayFiles) {
    w.Write(folder / "tick" / (inst.code + ".tk1"), tk1);
    w.Write(folder / "tick" / (inst.code + ".nt2"), nt2);
  }

  // The day trend so far, on the same terms.
  auto dayHead = [&](int date, int hour, int minute, int samples, int prevClose, int prevSettle) {
    Bytes h = DateTime(date, hour, minute, 0);
    h.U8(1).I32(prevClose).I32(prevSettle).I32(rng.Range(0, 9000)).F32(0).F32(0).I32(samples);
    return h;
  };
  Bytes tr4 = dayHead(today, openH, openM, kGenTrendMinutes, q.prevClose,
                      q.prevSettle ? q.prevSettle : q.prevClose);
  volume = 0;
  double amount = 0;
  price = q.open;
  for (int i = 0; i < kGenTrendMinutes && i < n; ++i) {
    const int open = price;
    price = Within(price + rng.Range(-8, 8) * tick, q.low, q.high);
    const int minuteVolume = rng.Range(10, 500);
    volume += minuteVolume;
    amount += static_cast<double>(minuteVolume) * price * money;
    tr4.I32(price)
        .F64(volume)
        .I32(0)
        .F64(amount)
        .I32(open)
        .I32(std::min(q.high, std::max(open, price) + 2 * tick))
        .I32(std::max(q.low, std::min(open, price) - 2 * tick))
        .F32(static_cast<float>(volume - minuteVolume))
        .F32(static_cast<float>(minuteVolume))
        .U16(0)
        .U16(0)
        .I32(0)
        .I32(price);
  }
  if (dayFiles) w.Write(folder / "trend" / (inst.code + ".tr4"), tr4);

  // Past days, merged form: every minute present. A day with a day bar runs from its open to
  // its close inside its high and low; a weekday without one (a holiday) stays near the last
  // close before it.
  Bytes ot4;
  ot4.U32(static_cast<uint32_t>(n));
  const std::vector<int> past = PastWeekdays(today, kGenHistTrendDays, m.foreign);
  int lastClose = 0;
  {
    const uint32_t first = PackedDay(past.front());
    for (const DayBar& b : dayBars)
      if (b.day < first) lastClose = b.close;
    if (lastClose == 0) lastClose = dayBars.empty() ? q.prevClose : dayBars.front().open;
  }
  std::vector<int> steps(n), volumes(n), values(n);
  for (int date : past) {
    const auto bar = std::find_if(dayBars.begin(), dayBars.end(),
                                  [&](const DayBar& b) { return b.day == PackedDay(date); });
    const int start = bar != dayBars.end() ? bar->open : lastClose;
    const int end = bar != dayBars.end() ? bar->close : lastClose;
    const int lo = bar != dayBars.end() ? bar->low : lastClose - 20 * tick;
    const int hi = bar != dayBars.end() ? bar->high : lastClose + 20 * tick;
    ot4.Append(dayHead(date, 0, 0, 0, lastClose, lastClose));
    for (int i = 0; i < n; ++i) {
      steps[i] = rng.Range(-8, 8);
      volumes[i] = rng.Range(10, 500);
      values[i] = rng.Range(0, 9000);
    }
    // A walk in steps of a hundredth of the day's range, tilted to end at the close.
    const int unit = std::max(1, (hi - lo) / 100);
    int64_t walk = 0;
    const int64_t total = [&] {
      int64_t t = 0;
      for (int i = 1; i < n; ++i) t += static_cast<int64_t>(steps[i]) * unit;
      return t;
    }();
    volume = 0;
    for (int i = 0; i < n; ++i) {
      if (i > 0) walk += static_cast<int64_t>(steps[i]) * unit;
      const int64_t tilt = n > 1 ? (end - start - total) * i / (n - 1) : 0;
      price = Within(static_cast<int>(start + walk + tilt), std::max(1, lo), std::max(1, hi));
      volume += volumes[i];
      ot4.I32(price)
          .I32(price)
          .I32(values[i])
          .F64(volume)
          .I32(0)
          .I32(0)
          .I32(0)
          .U16(0)
          .U16(0)
          .F64(volumes[i])
          .F64(static_cast<double>(volumes[i]) * price * money);
    }
    lastClose = end;
  }
  w.Write(folder / "htrend" / (inst.code + ".ot4"), ot4);
}

}  // namespace

bool GenerateIntraday(uint32_t seed, const std::string& root, std::string* error, int today, bool dayFiles) {
  Writer w(error);
  const fs::path base(root);
  std::vector<uint8_t> cfg;
  if (!w.Read(base / "cfg" / "mkinfo.cfg", cfg)) return false;
  if (cfg.size() < 10) return w.Fail("mkinfo.cfg too short");
  const unsigned count = Le16(cfg, 8);
  Rng rng(seed);
  for (unsigned i = 0; i < count; ++i) {
    const size_t rec = 10 + i * 1743;
    if (rec + 1743 > cfg.size()) return w.Fail("mkinfo.cfg too short");
    Market m;
    m.shortName.assign(reinterpret_cast<const char*>(&cfg[rec + 24]),
                       strnlen(reinterpret_cast<const char*>(&cfg[rec + 24]), 9));
    m.openHhmm = static_cast<int>(Le16(cfg, rec + 39));
    m.id = static_cast<int16_t>(Le16(cfg, rec));
    m.stock = cfg[rec + 2] == 0;
    m.foreign = static_cast<int16_t>(Le16(cfg, rec + 33)) != 8;
    const unsigned types = std::min(Le16(cfg, rec + 37), 32u);
    for (unsigned t = 0; t < types; ++t) {
      const size_t ty = rec + 43 + t * 53;
      int points = 0;
      for (unsigned s = 0; s < std::min<unsigned>(cfg[ty + 31], 4); ++s) {
        points += Minutes(static_cast<int>(Le16(cfg, ty + 40 + s * 2))) -
                  Minutes(static_cast<int>(Le16(cfg, ty + 32 + s * 2)));
      }
      m.pointsPerDay.push_back(points + 1);
      m.typeCodes.push_back(cfg[ty]);
    }
    if (m.pointsPerDay.empty()) continue;
    const fs::path folder = base / "data" / m.shortName;
    std::vector<uint8_t> names;
    if (!w.Read(folder / "nametbl.qx", names)) return false;
    std::vector<uint8_t> real;
    if (!w.Read(folder / "real.qx", real)) return false;
    std::vector<uint8_t> exchange;
    {
      std::ifstream ex(folder / "nametble.qx", std::ios::binary);
      exchange.assign(std::istreambuf_iterator<char>(ex), std::istreambuf_iterator<char>());
    }
    const size_t rows = names.size() / 55;
    for (size_t r = 0; r < rows && r < static_cast<size_t>(kGenIntradayInstruments); ++r) {
      const char* code = reinterpret_cast<const char*>(&names[r * 55 + 2]);
      Inst inst{names[r * 55], std::string(code, strnlen(code, 21))};
      if ((r + 1) * 21 <= exchange.size()) {
        const char* e = reinterpret_cast<const char*>(&exchange[r * 21]);
        inst.exchangeCode.assign(e, strnlen(e, 21));
      }
      inst.divisor = std::max(1, Le32(names, r * 55 + 44));
      if (!m.stock) inst.multiplier = std::max(1u, Le16(names, r * 55 + 48));
      const size_t at = r * 254;
      if (at + 254 > real.size()) return w.Fail("real.qx too short");
      const Quote q{Le32(real, at), Le32(real, at + 4), Le32(real, at + 12), Le32(real, at + 38),
                    Le32(real, at + 42)};
      // The day bars, when the instrument has a bar file.
      std::vector<DayBar> dayBars;
      std::vector<uint8_t> da2;
      std::ifstream in(folder / "day" / (inst.code + ".da2"), std::ios::binary);
      da2.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      for (size_t b = 0; b + 48 <= da2.size(); b += 48)
        dayBars.push_back({static_cast<uint32_t>(Le32(da2, b)) >> 11, Le32(da2, b + 4), Le32(da2, b + 8),
                           Le32(da2, b + 12), Le32(da2, b + 16)});
      WriteInstrument(w, rng, folder, m, inst, q, dayBars, today, dayFiles);
    }
  }

  // Headlines: GBK text (the build's execution character set).
  Bytes ntl;
  for (char c : std::string("qxni01")) ntl.U8(static_cast<uint8_t>(c));
  for (int i = 0; i < kGenHeadlines; ++i) {
    char key[80];
    std::snprintf(key, sizeof key, "公告%03d 第%d类要闻", i, i % 4 + 1);
    // The weekday before the day, from 08:00 on, seven minutes apart.
    const int day = PastWeekdays(today, 1, false).front();
    const uint32_t minute = static_cast<uint32_t>(i * 7);
    const uint32_t time = minute % 60 | (8 + minute / 60) << 6 | static_cast<uint32_t>(day % 100) << 11 |
                          static_cast<uint32_t>(day / 100 % 100) << 16 | static_cast<uint32_t>(day / 10000) << 20;
    ntl.U32(static_cast<uint32_t>(i % 4 + 1) << 1)
        .U32(time)
        .U32(static_cast<uint32_t>(i))
        .Text(key, 80);
  }
  w.Write(base / "data" / "info" / "news.ntl", ntl);
  return w.ok();
}

}  // namespace korlan::tools
