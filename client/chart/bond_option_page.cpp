/*
 * Turns a bond or option record and its computed figures into label and value lines, and orders
 * the list of related options. The line builders keep a line whose value is missing and show it
 * empty or as "-", so the rows stay in place from one instrument to the next. The sort state is
 * global, but the comparison takes column and direction as arguments, so it depends on nothing
 * else.
 */
#include "client/chart/bond_option_page.h"

#include <cstdio>
#include <cstring>

#include "client/market/bonds.h"
#include "client/market/options_data_center.h"

int RelatedSortColumn = 0;
bool RelatedSortAscending = true;

namespace {

// The format must consume exactly one double; output beyond 63 characters is cut off.
std::string Format(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Splits a decimal yyyymmdd number: 20240315 gives 2024, then 315 / 100 = 3, then 15, so
// "2024-03-15". Zero means no date.
std::string Ymd(uint32_t v) {
  if (v == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", v / 10000, v % 10000 / 100, v % 100);
  return text;
}

// Zero, negative and NaN values all give an empty string, since none of them passes v > 0.
std::string Above0(double v, const char* format = "%.2f") { return v > 0 ? Format(format, v) : ""; }

// Unlike Above0 this prints zero and negative numbers; "-" stands for a missing value alone.
std::string Value(const std::optional<double>& v, const char* format) {
  return v ? Format(format, *v) : "-";
}

}  // namespace

std::vector<PageLine> BondPageLines(const BondInfo* bond, int typeCode, const BondFigures& f) {
  std::vector<PageLine> lines;
  // The record's code marks a bond the tables know.
  if (!bond || bond->code[0] == '\0') return lines;
  const double k = f.factor;
  lines.push_back({"修正久期", Above0(f.duration)});
  lines.push_back({"凸性", Above0(f.convexity)});
  // The bond table carries neither issue date nor issue price: their lines stay empty.
  lines.push_back({"发行日", ""});
  lines.push_back({"起息日", Ymd(bond->valueDate)});
  lines.push_back({"到期日", Ymd(bond->maturityDate)});
  lines.push_back({"期限", Above0(bond->term, "%.0f年"), false});
  lines.push_back({"发行价", ""});
  lines.push_back({"面额", Above0(bond->faceValue * k)});
  lines.push_back({"票面利率", Above0(bond->couponRate * k)});
  // Stays empty for an interest kind other than 0, 1 or 2.
  std::string payment;
  if (bond->interestKind == 0) payment = "贴现";
  else if (bond->interestKind == 1) payment = "到期还本付息";
  else if (bond->interestKind == 2) {
    char text[32];
    std::snprintf(text, sizeof text, "每年付息 %i 次", bond->couponsPerYear);
    payment = text;
  }
  lines.push_back({"付息方式", payment, false});
  lines.push_back({"利息", Above0(bond->accruedInterest * k)});
  char days[16] = {};
  // Zero days is a real value and prints "0"; a negative count leaves the buffer empty.
  if (bond->daysToMaturity >= 0) std::snprintf(days, sizeof days, "%d", bond->daysToMaturity);
  lines.push_back({"到期天数", days});
  if (typeCode != 102) {
    for (int i = 0; i < 4; ++i) {
      char label[32];
      std::snprintf(label, sizeof label, "TF%02d转换因子", 3 * (i + 1));
      // A non-null pointer must lead to at least four entries, for the labels TF03, TF06, TF09 and
      // TF12. A stored 1023400 shows as 1.023400.
      const int32_t v = f.conversionFactors ? f.conversionFactors[i] : 0;
      lines.push_back({label, v > 0 ? Format("%f", v * 1e-6) : ""});
    }
  }
  return lines;
}

// The strike is multiplied by the factor and divided by the divisor in floating point: 35000 with
// factor 1 and divisor 10000 shows 3.50.
std::vector<PageLine> OptionPageLines(const OptionsData* d, uint32_t divisor, double factor,
                                      PackedTime today, const OptionValues& v) {
  std::vector<PageLine> lines;
  if (!d) return lines;
  const char* kind = d->typeCode == 110 ? "期货期权" : d->typeCode == 111 ? "股票期权"
                     : d->typeCode == 112 ? "股指期权" : "";
  lines.push_back({"类型", kind, false});
  const char* style = d->exerciseStyle == 0 ? "欧式" : d->exerciseStyle == 1 ? "美式"
                      : d->exerciseStyle == 2 ? "百慕大式" : "";
  lines.push_back({"行权方式", style, false});
  // The sign alone decides: negative is a call, positive a put, and zero leaves the value empty.
  lines.push_back({"期权种类", d->callPut < 0 ? "认购" : d->callPut > 0 ? "认沽" : "", false});
  // A divisor of 0 from the server is no value.
  lines.push_back({"行权价格", d->strikePrice >= 1 && divisor != 0
                                   ? Format("%.2f", d->strikePrice * factor / divisor) : ""});
  const PackedTime expiry = d->expiryDate;
  // An invalid expiry empties both the date and the days left.
  const bool valid = IsPackedTimeValid(expiry);
  char text[32] = {};
  if (valid)
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", PackedYear(expiry), PackedMonth(expiry), PackedDay(expiry));
  lines.push_back({"到期日", text});
  std::string left;
  if (valid) {
    auto ymd = [](PackedTime t) {
      return static_cast<uint32_t>(PackedYear(t) * 10000 + PackedMonth(t) * 100 + PackedDay(t));
    };
    const int days = DaysBetweenYmdPacked(ymd(today), ymd(expiry));
    // An option that expires today shows 0; a negative count shows nothing.
    if (days >= 0) left = Format("%.0f", days);
  }
  lines.push_back({"剩余天数", left});
  lines.push_back({"内在价值", Value(v.intrinsic, "%.2f")});
  lines.push_back({"时间价值", Value(v.timeValue, "%.2f")});
  lines.push_back({"溢价率", Value(v.premium, "%.2f")});
  lines.push_back({"杠杆比率", Value(v.leverage, "%.2f")});
  lines.push_back({"行权比例", v.exerciseRatio ? Format("%.0f", *v.exerciseRatio) : "-"});
  lines.push_back({"历史波动率", Value(v.historicalVolatility, "%.2f")});
  lines.push_back({"Delta", Value(v.delta, "%.2f")});
  // Eight decimals keep small values visible: 0.00012345 would read 0.00 with two.
  lines.push_back({"Gamma", Value(v.gamma, "%.8f")});
  lines.push_back({"Rho", Value(v.rho, "%.2f")});
  lines.push_back({"Theta", Value(v.theta, "%.2f")});
  lines.push_back({"Vega", Value(v.vega, "%.2f")});
  return lines;
}

// Uses strict comparisons, so equal rows give false both ways, as a sort needs. A row with a value
// goes before one without in both directions, and two rows without one count as equal.
bool RelatedRowBefore(const RelatedRow& a, const RelatedRow& b, int column, bool ascending) {
  auto ordered = [ascending](double x, double y) { return ascending ? x < y : x > y; };
  switch (column) {
    case 0:
      return ascending ? a.label < b.label : a.label > b.label;
    case 1:
      if (a.last == 0 || b.last == 0) return a.last != 0 && b.last == 0;
      return ordered(a.last, b.last);
    case 2:
    case 3: {
      // A change needs both prices, and the test also keeps the division for column 3 away from a
      // zero reference.
      const bool aHas = a.last != 0 && a.reference != 0, bHas = b.last != 0 && b.reference != 0;
      if (!aHas || !bHas) return aHas && !bHas;
      // Converting first avoids integer overflow in the subtraction. Ascending, 110 against 100
      // goes before 1020 against 1000 by difference (10 and 20) but after it by ratio (0.1 and
      // 0.02).
      const double ca = static_cast<double>(a.last) - a.reference, cb = static_cast<double>(b.last) - b.reference;
      return column == 2 ? ordered(ca, cb) : ordered(ca / a.reference, cb / b.reference);
    }
    default:
      return false;
  }
}

// From the initial column 0 ascending, calls with 2, 2 and 0 give 2 ascending, 2 descending and 0
// ascending.
void ToggleRelatedSort(int column) {
  if (column == RelatedSortColumn) {
    RelatedSortAscending = !RelatedSortAscending;
  } else {
    RelatedSortColumn = column;
    RelatedSortAscending = true;
  }
}

std::string ContractShortCode(int marketId, const char* code) {
  // The null test must come before strlen. With six characters, "IF2403" becomes "IF" + "403" =
  // "IF403".
  if ((marketId != 2200 && marketId != 2201) || !code || std::strlen(code) != 6) return "";
  return std::string(code, 2) + std::string(code + 3);
}
