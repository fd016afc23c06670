#include "client/market/bonds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "client/foundation/file_access.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "platform/win32/log.h"
#include "platform/win32/time.h"

namespace {

// Month lengths of the 365-day year all day counts use.
constexpr int kDays365[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kDaysBefore365[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

struct Ymd {
  int year = 0, month = 0, day = 0;
};

Ymd SplitYmd(uint32_t v) { return {static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100), static_cast<int>(v % 100)}; }
uint32_t JoinYmd(int year, int month, int day) {
  return static_cast<uint32_t>(year) * 10000u + static_cast<uint32_t>(month) * 100u + static_cast<uint32_t>(day);
}
uint32_t PackedToYmd(PackedTime t) { return JoinYmd(PackedYear(t), PackedMonth(t), PackedDay(t)); }
PackedTime YmdToPacked(uint32_t v) {
  const Ymd d = SplitYmd(v);
  return MakePackedTime(d.year, d.month, d.day);
}

// Day number in 365-day years; the day is taken at most as the month's 365-day length.
int Ordinal365(int year, int month, int day) {
  return year * 365 + kDaysBefore365[month] + std::min(day, kDays365[month]);
}

bool CalendarValid(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// The date `months` after the base date's month, on refDay reduced to the month's length.
uint32_t AddMonthsYmd(uint32_t base, int months, int refDay) {
  const Ymd b = SplitYmd(base);
  const int index = b.year * 12 + (b.month - 1) + months;
  const int year = index / 12, month = index % 12 + 1;
  return JoinYmd(year, month, std::min(refDay, DaysInMonth(year, month)));
}

bool YmdValid(uint32_t v) {
  const Ymd d = SplitYmd(v);
  return CalendarValid(d.year, d.month, d.day);
}

// Trading-clock hours of 24 and more belong to the next calendar day; the time is cleared.
PackedTime DateOnly(PackedTime t) {
  DateTimeRec r;
  r.FromPacked(t);
  if (r.hour >= 24) {
    r.hour = 0;
    r.NextDay();
  }
  r.ClearTime();
  return r.ToPacked();
}

PackedTime LocalToday() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return MakePackedTime(st.wYear, st.wMonth, st.wDay);
}

int StepMonths(int couponsPerYear) {
  // More than twelve coupons a year would make a zero step and never reach the maturity.
  return couponsPerYear > 0 ? std::max(1, 12 / couponsPerYear) : 12;
}

// Coupon steps from the last coupon date to the maturity (one less when the last step passed
// it), at most cap.
int CouponSteps(const BondInfo& bond, int cap) {
  const uint32_t last = bond.lastCouponDate, maturity = bond.maturityDate;
  if (!YmdValid(last)) return 0;
  const int step = StepMonths(bond.couponsPerYear);
  const int refDay = SplitYmd(last).day;
  uint32_t date = last;
  int n = 0;
  while (date < maturity && n < cap) {
    ++n;
    date = AddMonthsYmd(last, n * step, refDay);
  }
  if (n > 1 && date > maturity) --n;
  return n;
}

uint32_t NonNegative(int v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

// ---- Trading days for the contract calendar ----

struct TradingCalendar {
  uint8_t market;
  bool IsTrading(const DateTimeRec& d) const {
    if (const CWorkdayMgr* calendar = CWorkdayMgr::Instance()) return calendar->IsTradingDay(market, d);
    return !d.IsWeekend();
  }
  // Every search is bounded: a calendar that lists a whole year of holidays must not hang.
  static constexpr int kMaxDays = 400;

  DateTimeRec OnOrAfter(DateTimeRec d) const {
    for (int i = 0; i < kMaxDays && !IsTrading(d); ++i) d.NextDay();
    return d;
  }
  DateTimeRec LastBefore(DateTimeRec d) const {
    for (int i = 0; i < kMaxDays; ++i) {
      d.PrevDay();
      if (IsTrading(d)) break;
    }
    return d;
  }
  // The n-th trading day counted back from d, d itself not counted.
  DateTimeRec CountBack(DateTimeRec d, int n) const {
    for (int i = 0, count = 0; i < kMaxDays && count < n; ++i) {
      d.PrevDay();
      if (IsTrading(d)) ++count;
    }
    return d;
  }
  // The n-th trading day from the first of d's month.
  DateTimeRec NthOfMonth(DateTimeRec d, int n) const {
    for (int i = 0, count = 0; i < kMaxDays; ++i, d.NextDay()) {
      if (IsTrading(d) && ++count == n) break;
    }
    return d;
  }
  // The n-th Friday of first's month (n 0: the day before the first), or the next trading day.
  DateTimeRec NthFriday(DateTimeRec first, int n) const {
    DateTimeRec d = first;
    if (n <= 0) {
      d.PrevDay();
    } else {
      while (d.DayOfWeek() != 5) d.NextDay();
      for (int i = 1; i < n * 7 - 6; ++i) d.NextDay();
    }
    return OnOrAfter(d);
  }
};

DateTimeRec MonthBefore(const DateTimeRec& first) {
  return first.month == 1 ? DateTimeRec(first.year - 1, 12, 1) : DateTimeRec(first.year, first.month - 1, 1);
}

bool HasPrefix(const char* code, const char* prefix) {
  return std::tolower(static_cast<unsigned char>(code[0])) == std::tolower(static_cast<unsigned char>(prefix[0])) &&
         std::tolower(static_cast<unsigned char>(code[1])) == std::tolower(static_cast<unsigned char>(prefix[1]));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads whole records of size bytes from path and hands each to use; the trailing part of a
// record is logged and dropped. False when the file cannot be opened.
template <typename Use>
bool ReadRecords(const char* path, int size, Use use) {
  const int file = FileOpen(path, "rb", 0x40);
  if (file <= 0) return false;
  uint8_t record[kBondFileRecordSize > kBondValueRecordSize ? kBondFileRecordSize : kBondValueRecordSize];
  for (;;) {
    const int got = FileRead(file, record, 1, size);
    if (got < size) {
      if (got > 0) kwin::Log("%s: %d bytes after the last whole record dropped", path, got);
      break;
    }
    use(record);
  }
  FileClose(file);
  return true;
}

// The market and row of a record's market id and code; false when either is unknown.
bool FindRecordInstrument(const uint8_t* record, TMarketData*& market, int& row) {
  int16_t id;
  std::memcpy(&id, record, sizeof id);
  char code[22] = {};
  std::memcpy(code, record + 2, 21);  // kept terminated whatever the file holds
  market = FindMarketById(id);
  if (!market || !code[0]) return false;
  row = market->FindCodeIndex(code);
  return row >= 0 && row < market->InstrumentCount;
}

}  // namespace

BondInfo* GetBondInfo(TMarketData* market, int row) {
  if (!market || !market->Bonds || row < 0 || row >= market->InstrumentCount) return nullptr;
  return reinterpret_cast<BondInfo*>(&market->Bonds[row]);
}

// ---- Loading ---------------------------------------------------------------------------------

void LoadBondsInfo(const char* path) {
  if (!path) path = "..\\cfg\\BondsInfo.dat";
  const PackedTime today = LocalToday();
  int skipped = 0;
  const bool opened = ReadRecords(path, kBondFileRecordSize, [&](const uint8_t* record) {
    TMarketData* market = nullptr;
    int row = -1;
    BondInfo* bond = FindRecordInstrument(record, market, row) ? GetBondInfo(market, row) : nullptr;
    if (!bond) {
      ++skipped;
      return;
    }
    std::memcpy(bond, record, kBondFileRecordSize);
    DeriveBondFigures(*bond, today, 1);
  });
  if (!opened) return;
  if (skipped) kwin::Log("%s: %d records of unknown markets or codes skipped", path, skipped);
  for (int i = 0; i < 4; ++i) BuildNotionalBond(2300, GetFlexibilityCode(i), today);
}

void LoadBondValues(const char* path) {
  if (!path) path = "..\\cfg\\BondValue.dat";
  int skipped = 0;
  const bool opened = ReadRecords(path, kBondValueRecordSize, [&](const uint8_t* record) {
    TMarketData* market = nullptr;
    int row = -1;
    if (!FindRecordInstrument(record, market, row) || !market->BondValues) {
      ++skipped;
      return;
    }
    std::memcpy(&market->BondValues[row], record, kBondValueRecordSize);
  });
  if (opened && skipped) kwin::Log("%s: %d records of unknown markets or codes skipped", path, skipped);
}

void BuildNotionalBond(int marketId, const char* code, PackedTime today) {
  TMarketData* market = FindMarketById(marketId);
  if (!market || !market->ExchangeCodes || !market->Bonds || !code || !code[0]) return;
  const int row = market->FindCodeIndex(code);
  BondInfo* bond = GetBondInfo(market, row);
  if (!bond) return;
  char exchangeCode[sizeof(STKINFOEX) + 1] = {};
  std::memcpy(exchangeCode, market->ExchangeCodes[row].exchangeCode, sizeof(STKINFOEX));
  const PackedTime expiry = GetContractExpiry(marketId, exchangeCode, 0);

  std::memset(bond, 0, sizeof *bond);
  bond->marketId = static_cast<int16_t>(marketId);
  std::strncpy(bond->code, code, sizeof bond->code - 1);
  bond->maturityDate = PackedToYmd(expiry);
  bond->term = 5.0f;
  bond->faceValue = 100.0f;
  bond->couponRate = 3.0f;
  bond->interestKind = 2;
  bond->couponsPerYear = 1;
  DeriveBondFigures(*bond, today, 0);
  bond->maturityDate = 0;
  bond->daysToMaturity += 1;
}

void DeriveBondFigures(BondInfo& bond, PackedTime today, int full) {
  const uint32_t T = PackedToYmd(DateOnly(today));
  const uint32_t M = bond.maturityDate;
  const double face = bond.faceValue, coupon = bond.couponRate;
  bond.lastCouponDate = bond.nextCouponDate = 0;
  bond.daysToMaturity = 0;
  bond.daysAccrued = bond.daysToNextCoupon = bond.couponCount = 0;
  bond.accruedInterest = bond.valueAtCoupon = 0;
  std::memset(bond.reserved, 0, sizeof bond.reserved);

  if (full && bond.interestKind == 2) {
    if (bond.couponsPerYear == 0) bond.couponsPerYear = 1;
    const uint32_t last = NonNegative(LastCouponDate(bond, today, 1));
    const uint32_t next = NonNegative(NextCouponDate(last, bond, today, 1));
    bond.daysToMaturity = DaysBetweenYmd(T, M);
    if (last >= bond.valueDate) {
      bond.lastCouponDate = last;
      bond.daysAccrued = NonNegative(DaysBetweenYmd(last, std::min(T, M)));
      if (coupon != 0) bond.accruedInterest = coupon * face * 0.01 * bond.daysAccrued / 365;
    }
    if (M >= next) {
      bond.nextCouponDate = next;
      bond.daysToNextCoupon = NonNegative(DaysBetweenYmd(T, next));
      bond.valueAtCoupon = BondPresentValue(face, coupon, coupon * 0.01, static_cast<int>(bond.daysToNextCoupon),
                                            bond.couponsPerYear, static_cast<int>(bond.couponCount));
    }
  } else if (full && bond.interestKind == 1) {
    if (bond.valueDate) {
      bond.lastCouponDate = bond.valueDate;
      bond.daysAccrued = NonNegative(DaysBetweenYmd(bond.valueDate, T));
    }
    if (M) {
      bond.nextCouponDate = M;
      bond.daysToMaturity = DaysBetweenYmd(T, M);
      bond.daysToNextCoupon = NonNegative(bond.daysToMaturity);
    }
    bond.couponCount = 1;
    if (coupon != 0) bond.accruedInterest = coupon * face * bond.daysAccrued / 365 * 0.01;
  } else if (M) {
    bond.daysToMaturity = DaysBetweenYmd(T, M);
  }
}

// ---- Coupon dates and day counts -------------------------------------------------------------

int32_t LastCouponDate(const BondInfo& bond, PackedTime today, int asDate) {
  if (!bond.code[0]) return 0;
  const PackedTime day = DateOnly(today);
  const uint32_t value = bond.valueDate;
  if (bond.couponsPerYear == 0) return asDate ? static_cast<int32_t>(value) : DaysBetween(YmdToPacked(value), day);
  const uint32_t T = PackedToYmd(day);
  if (T < value || !YmdValid(value)) return 0;
  // Each date is a whole number of steps from the value date, on its day where the month has it.
  const int step = StepMonths(bond.couponsPerYear);
  const int refDay = SplitYmd(value).day;
  uint32_t kept = value;
  for (int k = 1; k < 12 * 1000; ++k) {
    const uint32_t date = AddMonthsYmd(value, k * step, refDay);
    if (date >= T) break;
    kept = date;
  }
  return asDate ? static_cast<int32_t>(kept) : DaysBetweenYmd(kept, T);
}

int32_t NextCouponDate(uint32_t lastCoupon, const BondInfo& bond, PackedTime today, int asDate) {
  if (!bond.code[0]) return 0;
  const PackedTime day = DateOnly(today);
  if (bond.couponsPerYear == 0) {
    return asDate ? static_cast<int32_t>(bond.maturityDate) : DaysBetween(day, YmdToPacked(bond.maturityDate));
  }
  if (!YmdValid(lastCoupon)) return 0;
  const uint32_t next = AddMonthsYmd(lastCoupon, StepMonths(bond.couponsPerYear), SplitYmd(lastCoupon).day);
  return asDate ? static_cast<int32_t>(next) : DaysBetweenYmd(PackedToYmd(day), next);
}

int DaysBetween(PackedTime a, PackedTime b) {
  if (ComparePackedDate(a, b) >= 0) return 0;
  const int ma = PackedMonth(a), mb = PackedMonth(b);
  if (ma < 1 || ma > 12 || mb < 1 || mb > 12) return 0;
  return std::max(0, Ordinal365(PackedYear(b), mb, PackedDay(b)) - Ordinal365(PackedYear(a), ma, PackedDay(a)));
}

int16_t DaysBetweenYmdPacked(uint32_t a, uint32_t b) {
  Ymd x = SplitYmd(a), y = SplitYmd(b);
  for (Ymd* d : {&x, &y}) {
    if (d->month < 1 || d->month > 12) return -1;
    if (d->month == 2 && d->day == 29) d->day = 28;
    if (d->day < 1 || d->day > kDays365[d->month]) return -1;
  }
  if (a > b) return -1;
  return static_cast<int16_t>(Ordinal365(y.year, y.month, y.day) - Ordinal365(x.year, x.month, x.day));
}

int DaysBetweenYmd(uint32_t a, uint32_t b) { return a < b ? DaysBetweenYmdPacked(a, b) : 0; }

void NextPackedMonth(PackedTime& t) {
  int month = PackedMonth(t), year = PackedYear(t);
  const int day = PackedDay(t);
  if (month < 1 || month > 12 || day == 0 || PackedHour(t) > 23 || PackedMinute(t) > 59) return;
  if (++month > 12) {
    month = 1;
    ++year;
  }
  t = MakePackedTime(year, month, std::min(day, DaysInMonth(year, month)), PackedHour(t), PackedMinute(t));
}

// ---- Calculations ----------------------------------------------------------------------------

double BondPresentValue(double face, double coupon, double yield, int daysToNext, int couponsPerYear,
                        int couponCount) {
  if (coupon < 0.0001) return 0;
  const int f = couponsPerYear > 0 ? couponsPerYear : 1;
  const double b = yield / f + 1;
  const double t0 = daysToNext / 365.0;
  double value = coupon * t0 / std::pow(b, f * t0);
  double tLast = t0;
  float days = static_cast<float>(daysToNext);
  for (int i = 1; i <= couponCount - 2; ++i) {
    days += 365.0f / static_cast<float>(f);
    tLast = days / 365.0;
    value += (coupon / f) / std::pow(b, f * tLast);
  }
  return value + (coupon / f + face) / std::pow(b, f * (tLast + 1.0 / f));
}

double BondYieldAt(const BondInfo& bond, double price, PackedTime today) {
  if (price < 0.00001) return 0;
  const double face = bond.faceValue, coupon = bond.couponRate;
  const double D = bond.daysToMaturity;
  switch (bond.interestKind) {
    case 0:
      return D == 0 ? std::pow(face / price, 365) - 1 : std::pow(face / price, 365 / D) - 1;
    case 1:
      if (coupon == 0) return 0;
      return D == 0 ? std::pow(face / price, 365) - 1 : std::pow((D / 365 * coupon + face) / price, 365 / D) - 1;
    case 2: {
      if (coupon == 0 || bond.lastCouponDate == 0) return 0;
      const int n = CouponSteps(bond, 12 * 1000);
      const int d = NonNegative(DaysBetweenYmd(PackedToYmd(DateOnly(today)), bond.nextCouponDate));
      if (n == 1) {
        return d == 0 ? std::pow(face / price, 365) - 1 : std::pow((d / 365.0 * coupon + face) / price, 365.0 / d) - 1;
      }
      if (n < 1) return 0;
      const int f = bond.couponsPerYear;
      auto value = [&](double y) { return BondPresentValue(face, coupon, y, d, f, n); };
      double lo = coupon * 0.01, hi = lo;
      for (int i = 0; i < 64 && value(hi) > price; ++i) hi *= 2;
      while (value(lo) < price && lo >= 0.000001) lo /= 2;
      double y = (lo + hi) / 2, previous = y;
      for (int i = 0; i < 100; ++i) {
        const double v = value(y);
        if (i > 0 && std::fabs(y - previous) < 0.000001) break;
        previous = y;
        (v >= price ? lo : hi) = y;
        y = (lo + hi) / 2;
      }
      return y;
    }
    default:
      return 0;
  }
}

double CalcBondYield(const BondInfo& bond, double price) { return BondYieldAt(bond, price, LocalToday()); }

double NotionalBondPrice(double face, double coupon, double yield) {
  const double b = 1 + yield;
  return coupon / b + coupon / std::pow(b, 2) + coupon / std::pow(b, 3) + coupon / std::pow(b, 4) +
         (face + coupon) / std::pow(b, 5);
}

double NotionalBondYield(double price) {
  if (price < 0.00001) return 0;
  auto value = [](double y) { return NotionalBondPrice(100, 3, y); };
  double lo = 0.03, hi = 0.03;
  for (int i = 0; i < 64 && value(hi) > price; ++i) hi *= 2;
  while (value(lo) < price && lo >= 0.0001) lo /= 2;
  double y = 0.03;
  for (int i = 0; i < 100; ++i) {
    (value(y) >= price ? lo : hi) = y;
    const double next = (lo + hi) / 2;
    const bool settled = std::fabs(next - y) < 0.000001;
    y = next;
    if (settled) break;
  }
  return y;
}

double CalcNotionalBondYield(const BondInfo&, double price) { return NotionalBondYield(price); }

int CalcBondFigures(const BondInfo& bond, double price, int notional, double* duration, double* convexity) {
  double d = 0, c = 0;
  int result = 0;
  struct Flow {
    double t, w;
  };
  Flow flows[122];
  int count = 0;
  double y = 0;
  if (price >= 0.00001 && bond.couponRate != 0) {
    if (notional) {
      y = NotionalBondYield(price);
      if (y >= 0.00001) {
        for (int k = 1; k <= 5; ++k) flows[count++] = {double(k), (k < 5 ? 3.0 : 103.0) / std::pow(1 + y, k)};
      }
    } else {
      y = BondYieldAt(bond, price, LocalToday());
      if (y >= 0.00001 && bond.lastCouponDate != 0) {
        const int n = CouponSteps(bond, 120);
        const int f = bond.couponsPerYear;
        const double face = bond.faceValue, coupon = bond.couponRate;
        const int d0 = NonNegative(DaysBetweenYmd(PackedToYmd(LocalToday()), bond.nextCouponDate));
        float days = static_cast<float>(d0);
        double t = d0 / 365.0;
        flows[count++] = {t, t * coupon / std::pow(1 + y, t)};
        if (f > 0) {
          for (int i = 1; i <= n - 2; ++i) {
            days += 365.0f / static_cast<float>(f);
            t = days / 365.0;
            flows[count++] = {t, (coupon / f) / std::pow(1 + y, t)};
          }
          t += 1.0 / f;
          flows[count++] = {t, (coupon / f + face) / std::pow(1 + y, t)};
        }
      }
    }
  }
  double sumW = 0, sumWT = 0, sumConv = 0;
  for (int i = 0; i < count; ++i) {
    sumW += flows[i].w;
    sumWT += flows[i].w * flows[i].t;
    sumConv += (flows[i].t + 1) * flows[i].w * flows[i].t;
  }
  if (count && sumW != 0) {
    d = sumWT / (1 + y) / sumW;
    c = sumConv / std::pow(1 + y, 2) / sumW;
    result = 1;
  }
  if (duration) *duration = d;
  if (convexity) *convexity = c;
  return result;
}

PackedTime GetContractExpiry(int marketId, const char* code, int option) {
  if (!code) return 0;
  int p = -1;
  for (int i = 0; i < 3 && code[i]; ++i) {
    if (IsDigit(code[i])) {
      p = i;
      break;
    }
  }
  if (p < 0 || !IsDigit(code[p + 1])) return 0;
  const int year = 2000 + (code[p] - '0') * 10 + (code[p + 1] - '0');
  const char m1 = code[p + 2], m2 = m1 ? code[p + 3] : 0;
  const int month = IsDigit(m1) && IsDigit(m2) ? (m1 - '0') * 10 + (m2 - '0') : 0;
  const DateTimeRec first(year, month, 1);
  if (!first.IsValid()) return MakePackedTime(year, month, 1);

  const int index = GetMarketIndex(marketId);
  const TradingCalendar calendar{static_cast<uint8_t>(index)};
  DateTimeRec d = first;
  switch (marketId) {
    case 2000:
    case 2001:
      if (option) d = calendar.CountBack(first, 5);
      else if (HasPrefix(code, "FU")) d = calendar.LastBefore(first);
      else d = calendar.OnOrAfter(DateTimeRec(year, month, 15));
      break;
    case 2100:
    case 2101:
      d = option ? calendar.NthOfMonth(MonthBefore(first), 15) : calendar.NthOfMonth(first, 10);
      break;
    case 2200:
    case 2201:
      if (option) d = calendar.LastBefore(MonthBefore(first));
      else d = calendar.NthOfMonth(first, HasPrefix(code, "TC") ? 5 : 10);
      break;
    case 2300:
    case 2301: {
      int n = 0;
      if (option) n = HasPrefix(code, "IO") || HasPrefix(code, "HO") ? 3 : 0;
      else if (HasPrefix(code, "IF") || HasPrefix(code, "IH")) n = 3;
      else if (HasPrefix(code, "TF")) n = 2;
      d = calendar.NthFriday(first, n);
      break;
    }
    default:
      break;
  }
  return MakePackedTime(d.year, d.month, d.day);
}
