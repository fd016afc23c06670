// The pricing model of the generated options, shared by the generator (the folder's premiums)
// and the quote simulator (today's option prices and the option figures it pushes): European
// Black-Scholes (Black for options on futures, whose carry is the futures price) with a smile,
// so prices are free of arbitrage between strikes and between calls and puts, and every figure
// can be reproduced from the shown prices.
#pragma once

#include <algorithm>
#include <cmath>
#include <ctime>

namespace korlan::tools::options {

// The riskless rate of the model, a year.
inline constexpr double kRate = 0.02;

// The volatility of a strike: higher away from the money and a little higher for low strikes.
inline double SmileVolatility(double underlying, double strike) {
  const double m = std::log(strike / underlying);
  return std::clamp(0.20 + 1.2 * m * m - 0.15 * m, 0.08, 1.5);
}

inline double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
inline double NormalPdf(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

struct Figures {
  double price = 0;
  double delta = 0;
  double gamma = 0;  // per unit of the underlying
  double vega = 0;   // per volatility point (1 %)
  double theta = 0;  // per calendar day
  double rho = 0;    // per rate point (1 %)
};

// years: time to expiry; futures: the underlying is a futures price (Black), else a spot index
// without dividends.
inline Figures Price(bool call, double underlying, double strike, double years, double volatility,
                     bool futures) {
  Figures f;
  const double t = std::max(years, 1.0 / 3650);
  const double sd = volatility * std::sqrt(t);
  const double disc = std::exp(-kRate * t);
  const double forward = futures ? underlying : underlying / disc;
  const double d1 = (std::log(forward / strike) + 0.5 * sd * sd) / sd, d2 = d1 - sd;
  const double nd1 = NormalCdf(call ? d1 : -d1), nd2 = NormalCdf(call ? d2 : -d2);
  const double sign = call ? 1 : -1;
  f.price = sign * disc * (forward * nd1 - strike * nd2);
  const double carry = futures ? disc : 1;  // d(forward)/d(underlying) x disc
  f.delta = sign * carry * nd1;
  f.gamma = carry * NormalPdf(d1) / (underlying * sd);
  f.vega = carry * underlying * NormalPdf(d1) * std::sqrt(t) / 100;
  const double decay = -carry * underlying * NormalPdf(d1) * volatility / (2 * std::sqrt(t));
  f.theta = (futures ? decay + kRate * f.price : decay - sign * kRate * strike * disc * nd2) / 365;
  f.rho = (futures ? -t * f.price : sign * strike * t * disc * nd2) / 100;
  return f;
}

// The volatility that gives price (bisection; 0 when no volatility does).
inline double ImpliedVolatility(bool call, double price, double underlying, double strike, double years,
                                bool futures) {
  double lo = 0.001, hi = 5;
  if (price <= Price(call, underlying, strike, years, lo, futures).price ||
      price >= Price(call, underlying, strike, years, hi, futures).price)
    return 0;
  for (int i = 0; i < 80; ++i) {
    const double mid = (lo + hi) / 2;
    (Price(call, underlying, strike, years, mid, futures).price < price ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

inline std::time_t DayAt(int ymd) {
  std::tm t{};
  t.tm_year = ymd / 10000 - 1900;
  t.tm_mon = ymd / 100 % 100 - 1;
  t.tm_mday = ymd % 100;
  t.tm_hour = 15;
  return timegm(&t);
}

// Years from a day to an expiry day (both yyyymmdd), calendar days over 365.
inline double YearsBetween(int fromYmd, int expiryYmd) {
  return std::max(0.0, std::difftime(DayAt(expiryYmd), DayAt(fromYmd)) / 86400.0 / 365.0);
}

// The expiry of a contract month (yymm): index options on its third Friday; options on futures
// five weekdays before the month begins.
inline int ExpiryOf(int yymm, bool indexOption) {
  const int year = 2000 + yymm / 100, month = yymm % 100;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = 1;
  t.tm_hour = 12;
  timegm(&t);
  if (indexOption) {
    t.tm_mday = 1 + (5 - t.tm_wday + 7) % 7 + 14;
  } else {
    for (int weekdays = 0; weekdays < 5;) {
      --t.tm_mday;
      timegm(&t);
      if (t.tm_wday != 0 && t.tm_wday != 6) ++weekdays;
    }
  }
  timegm(&t);
  return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

}  // namespace korlan::tools::options
