/*
 * Builds the chart's ex-rights tip, amount text and title decimals from plain data, keeping no
 * state between calls. Two binary searches over records ascending by date find the ends of a date
 * range, and the range check uses the first of them. The tip passes that check before it takes
 * both ends, then collects whole lines and copies them to the caller's buffer.
 */
#include "client/chart/kline_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/formula/formula_types.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"

// Records before lo are earlier than from, those at hi or after are not. With dates 10, 20, 30 and
// from 20 the result is 1; among equal dates it is the first.
int FirstWeightFrom(const WEIGHTREC* weights, int count, uint32_t from) {
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (weights[mid].date < from) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Finds the first record after to and steps back one, so among equal dates it gives the last.
int LastWeightTo(const WEIGHTREC* weights, int count, uint32_t to) {
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (weights[mid].date <= to) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

bool HasWeightInRange(const WEIGHTREC* weights, int count, uint32_t from, uint32_t to) {
  if (!weights || count <= 0) return false;
  if (to < weights[0].date || weights[count - 1].date < from) return false;
  const int first = FirstWeightFrom(weights, count, from);
  // A range may lie in a gap: with dates 10 and 30, 15 to 20 passes the test above, but the first
  // record found is 30.
  return first < count && weights[first].date <= to;
}

bool FormatWeightTip(const WEIGHTREC* weights, int count, const STKINFO* record, char* buffer,
                     int size, uint32_t from, uint32_t to) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  if (!HasWeightInRange(weights, count, from, to)) return false;
  const int first = FirstWeightFrom(weights, count, from);
  const int last = LastWeightTo(weights, count, to);
  const int decimals = record ? record->reserved1 : 2;
  const double divisor = record && record->priceDivisor ? record->priceDivisor : 1.0;

  std::string text;
  bool full = false;
  // A line that does not fit ends the text.
  auto add = [&](const char* chunk) {
    if (full) return;
    // Counts the terminator, which keeps the final copy within size. Dropping whole chunks also
    // avoids cutting a multi-byte character.
    if (text.size() + std::strlen(chunk) + 1 > static_cast<size_t>(size)) {
      full = true;
      return;
    }
    text += chunk;
  };
  char chunk[128];
  char format[64];
  for (int i = first; i <= last && i < first + 3 && !full; ++i) {
    const WEIGHTREC& w = weights[i];
    const double b = w.bonus * 0.0001, r = w.rights * 0.0001, c = w.converted * 0.0001;
    if (i > first) add("\r\n");
    std::snprintf(chunk, sizeof chunk, "除权日 %04d-%02d-%02d\r\n", PackedYear(w.date),
                  PackedMonth(w.date), PackedDay(w.date));
    add(chunk);
    if (w.bonus) {
      std::snprintf(chunk, sizeof chunk, "每10股送%.3f股\r\n", b);
      add(chunk);
    }
    if (w.rights) {
      std::snprintf(chunk, sizeof chunk, "每10股配%.3f股\r\n", r);
      add(chunk);
    }
    if (w.rightsPrice) {
      // Made in two steps: with two decimals the first yields "%-.2f", which then formats the
      // price.
      std::snprintf(format, sizeof format, "配股价%%-.%df元\r\n", decimals);
      std::snprintf(chunk, sizeof chunk, format, w.rightsPrice / divisor);
      add(chunk);
    }
    if (w.dividend) {
      std::snprintf(format, sizeof format, "每10股送红利%%-.%df元\r\n", decimals);
      std::snprintf(chunk, sizeof chunk, format, w.dividend / divisor);
      add(chunk);
    }
    if (w.converted) {
      std::snprintf(chunk, sizeof chunk, "每10股转增%.3f股\r\n", c);
      add(chunk);
    }
    if (!w.bonus && !w.rights && !w.rightsPrice && !w.dividend && !w.converted) {
      if (w.floatCapital) {
        std::snprintf(chunk, sizeof chunk, "上市后流通股本%u万股\r\n", w.floatCapital);
        add(chunk);
      }
      if (w.totalCapital) {
        std::snprintf(chunk, sizeof chunk, "上市后总股本%u万股\r\n", w.totalCapital);
        add(chunk);
      }
    }
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return !text.empty();
}

// The unit is chosen before rounding, so 99999999 gives "10000.00万"; negative amounts take the
// last form.
void FormatAmount(double amount, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  if (amount >= 1e12) std::snprintf(buffer, size, "%.2f万亿", amount / 1e12);
  else if (amount >= 1e8) std::snprintf(buffer, size, "%.2f亿", amount / 1e8);
  else if (amount >= 10000) std::snprintf(buffer, size, "%.2f万", amount / 1e4);
  else std::snprintf(buffer, size, "%8.2f", amount);
}

// An explicit precision of 4 cannot be told from the default.
int TitleOutputDecimals(uint32_t indicatorFlags, int precision, const STKINFO* instrument) {
  constexpr int kFormulaDefaultPrecision = 4;
  if ((indicatorFlags & kIndexSystem) && precision == kFormulaDefaultPrecision && instrument)
    return instrument->reserved1;
  return precision;
}
