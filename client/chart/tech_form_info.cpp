// The floating data window's values for one bar.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/chart/kline_layout.h"
#include "client/chart/kline_text.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/market/kline_files.h"

namespace {

// Turns one bar into rows of text, each with its colour. All rows start as dashes, so a row that
// does not apply, or a bar that does not exist, still shows something. The reference price is
// settled before any price is written, because the colours and both change rows are measured
// against it. Prices are compared as stored integers and scaled only when printed.
void PutField(InfoPanelText& t, int colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
void PutField(InfoPanelText& t, int colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(t.text, sizeof t.text, format, args);
  va_end(args);
  t.colour = colour;
}

}  // namespace

// An index outside the bars, or no bars at all, leaves the dashes in every row.
void BuildInfoPanelTexts(const KLINEREC* bars, int count, int index, const InfoPanelContext& c,
                         InfoPanelText out[kInfoPanelRows]) {
  const int plain = 30;  // COLOR31
  for (int i = 0; i < kInfoPanelRows; ++i) PutField(out[i], plain, "------");
  if (!bars || index < 0 || index >= count) return;
  const KLINEREC& b = bars[index];
  // A missing divisor becomes 1 so that nothing is divided by zero. With divisor 100, factor 1 and
  // two decimals a stored 12345 prints as 123.45.
  const double divisor = c.divisor > 0 ? c.divisor : 1.0;
  const int n = c.decimals;
  if (IsMinutePeriod(c.cycle))
    PutField(out[0], plain, "%02d%02d%02d%02d", PackedMonth(b.time), PackedDay(b.time),
        PackedHour(b.time), PackedMinute(b.time));
  else
    PutField(out[0], plain, "%04d%02d%02d", PackedYear(b.time), PackedMonth(b.time), PackedDay(b.time));

  // The reference: the previous bar's close, on the day period its settlement for futures-like
  // instruments (the other one when the chosen one is 0); today's day bar takes the live quote.
  int ref = 0;
  // The first bar has no predecessor, so ref stays 0 unless the live quote supplies one.
  if (index > 0) {
    const KLINEREC& p = bars[index - 1];
    ref = p.close;
    if (c.cycle == kCycleDay) {
      ref = c.futuresLike ? p.settle : p.close;
      if (ref == 0) ref = c.futuresLike ? p.close : p.settle;
    }
  }
  int close = b.close;
  if (c.cycle == kCycleDay && c.today && c.liveRef != 0) {
    ref = c.liveRef;
    // A live last price of 0 means there is none to use, and the bar's own close stays.
    if (c.liveLast != 0) close = c.liveLast;
  }
  const auto price = [&](InfoPanelText& t, int v) {
    PutField(t, ComparePriceColor(v, ref), "%.*f", n, v / divisor * c.factor);
  };
  price(out[1], b.open);
  price(out[2], b.high);
  price(out[3], b.low);
  PutField(out[4], ComparePriceColor(close, ref), "%.*f", n, b.close / divisor * c.factor);
  PutField(out[5], 32, "%.0f", b.volume);
  // For these market kinds the row shows the open interest, for the others the traded amount.
  if (c.marketKind == 1 || c.marketKind == 4 || c.marketKind == 5) {
    PutField(out[6], 32, "%u", static_cast<unsigned>(b.openInterest));
  } else {
    FormatAmount(b.amount, out[6].text, sizeof out[6].text);
    out[6].colour = 32;
  }
  const int colour = ComparePriceColor(close, ref);
  // Without a reference there is nothing to measure against; zeros are shown and the division by
  // ref is avoided.
  if (ref == 0) {
    PutField(out[7], colour, "%+.*f", n, 0.0);
    PutField(out[8], colour, "%+.2f%%", 0.0);
  } else {
    PutField(out[7], colour, "%+.*f", n, (close - ref) / divisor * c.factor);
    // A close of 1025 over a reference of 1000 gives +2.50%. The percentage needs no divisor, as
    // it cancels out.
    PutField(out[8], colour, "%+.2f%%", (close - ref) * 100.0 / ref);
  }
  // Other instruments keep the dashes in this row.
  if (c.futuresLike) price(out[9], b.settle);
}
