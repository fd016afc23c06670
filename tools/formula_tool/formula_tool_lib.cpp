/*
 * Compiles formula text into an indicator, lists its tokens, marks errors in the source, reads
 * bars from CSV text and prints the calculated outputs as CSV. Listing and printing both walk the
 * indicator's outputs, so the text has to be compiled first. Prices are scaled by kCsvPriceDivisor
 * when read, and Calculate hands the same divisor to the evaluator; the two must change together.
 * Evaluation runs either once over all bars or as a replay in which they arrive one by one.
 */
#include "tools/formula_tool/formula_tool_lib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/formula/evaluator.h"
#include "client/foundation/packed_time.h"

namespace kformula_tool {
namespace {

const char* OperatorText(uint8_t op) {
  switch (op) {
    case kOpMul: return "*";
    case kOpDiv: return "/";
    case kOpAdd: return "+";
    case kOpSub: return "-";
    case kOpLess: return "<";
    case kOpGreater: return ">";
    case kOpLessEqual: return "<=";
    case kOpGreaterEqual: return ">=";
    case kOpEqual: return "=";
    case kOpNotEqual: return "<>";
    case kOpAnd: return "AND";
    case kOpOr: return "OR";
    default: return "?";
  }
}

std::string Number(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Counts from 0. A negative index or one past the end gives null, which the callers print as "?".
template <typename T>
T* Nth(T* list, int32_t i) {
  for (; list && i > 0; --i) list = list->next;
  return i == 0 ? list : nullptr;
}

// Tokens come out in stored order, two blanks per depth. The arguments of a call are expressions
// too: their ARG lines stand one level deeper and their tokens two, hence the call with depth + 2.
void AppendTokens(const CQxIndex& ind, const CQxIndexExpression* e, int depth, std::string* out) {
  std::string pad(static_cast<size_t>(depth) * 2, ' ');
  for (int32_t i = 0; i < e->count; ++i) {
    const CQxIndexToken& t = e->tokens[i];
    *out += pad;
    switch (t.type) {
      case kTokOperator: *out += "OP "; *out += OperatorText(t.op); break;
      case kTokNumber: *out += "NUM " + Number(t.number); break;
      case kTokParam:
        *out += "PARAM ";
        if (t.index >= 0 && static_cast<uint32_t>(t.index) < ind.paramCount)
          *out += ind.params[t.index].name;
        else
          *out += "#" + std::to_string(t.index);
        break;
      case kTokOutput: {
        *out += "OUT ";
        const CQxIndexVariable* v = t.index < 0 ? nullptr : ind.GetOutput(t.index);
        *out += v ? std::string(v->name) : t.index < 0 ? "(self)" : "#" + std::to_string(t.index);
        break;
      }
      // The length is capped at 8, so a text that fills its bytes needs no closing zero.
      case kTokString: *out += "STR \"" + std::string(t.text, strnlen(t.text, 8)) + "\""; break;
      case kTokRefother: {
        const CQxIndexRefother* r = Nth(e->references, t.index);
        *out += "REF ";
        *out += r ? r->code : "?";
        break;
      }
      case kTokCall: {
        const CQxIndexExpressionFunction* c = Nth(e->calls, t.index);
        // Calls write their own line ends, so both ways out of this case skip the newline after
        // the switch.
        if (!c) { *out += "CALL ?\n"; continue; }
        int n = 0;
        for (const CQxIndexFunctionParam* a = c->args; a; a = a->next) ++n;
        *out += "CALL " + std::string(c->name) + "/" + std::to_string(n);
        if (!c->function) *out += " (unbound)";
        *out += "\n";
        int k = 0;
        for (const CQxIndexFunctionParam* a = c->args; a; a = a->next, ++k) {
          *out += pad + "  ARG " + std::to_string(k) + "\n";
          AppendTokens(ind, a, depth + 2, out);
        }
        continue;
      }
      default: *out += "? type " + std::to_string(t.type); break;
    }
    *out += "\n";
  }
}

bool ParseNumber(const std::string& field, double* v) {
  // strtod would turn an empty field into 0 and leave end at the closing zero, so it is refused
  // first. The test for a finite value drops "inf", "nan" and numbers too large for a double.
  if (field.empty()) return false;
  char* end = nullptr;
  *v = strtod(field.c_str(), &end);
  return end && *end == '\0' && std::isfinite(*v);
}

// Separators are skipped wherever they stand, so only the digits count: "2024-01-05 09:30" becomes
// 202401050930, and 8 digits mean midnight. "2024-1-5" has 6 and is refused, as is a time with
// seconds, which makes 14.
bool ParseDate(const std::string& field, PackedTime* t) {
  std::string digits;
  for (char ch : field) {
    if (ch >= '0' && ch <= '9') digits += ch;
    else if (ch != '-' && ch != '/' && ch != ':' && ch != ' ' && ch != 'T') return false;
  }
  if (digits.size() != 8 && digits.size() != 12) return false;
  int y = std::stoi(digits.substr(0, 4)), m = std::stoi(digits.substr(4, 2));
  int d = std::stoi(digits.substr(6, 2)), hh = 0, mm = 0;
  if (digits.size() == 12) {
    hh = std::stoi(digits.substr(8, 2));
    mm = std::stoi(digits.substr(10, 2));
  }
  *t = MakePackedTime(y, m, d, hh, mm);
  return IsPackedTimeValid(*t);
}

// Starts with one field, so the result is never empty and the caller may read f[0]. Quotes are
// dropped without grouping: a comma between them still splits.
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char ch : line) {
    if (ch == ',') fields.emplace_back();
    else if (ch != '\r' && ch != '"') fields.back() += ch;
  }
  for (std::string& f : fields) {
    size_t a = f.find_first_not_of(" \t"), b = f.find_last_not_of(" \t");
    f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
  }
  return fields;
}

// Rounds, since the product can fall just below the whole number: with a divisor of 100, for
// example, 0.29 gives 28.999999999999996, which truncation would make 28.
int32_t RawPrice(double v) { return static_cast<int32_t>(std::llround(v * kCsvPriceDivisor)); }

}  // namespace

bool CompileText(CQxIndex* indicator, const std::string& text) {
  return indicator->Compile(text.c_str(), true);
}

std::string FormatProgram(const CQxIndex& indicator) {
  std::string out;
  int i = 0;
  for (const CQxIndexVariable* v = indicator.outputs; v; v = v->next, ++i) {
    out += "output " + std::to_string(i) + " " + v->name + " kind " + std::to_string(v->kind);
    if (v->flags & kVarDrawn) out += " drawn";
    if (v->flags & kVarFullRecalc) out += " full-recalc";
    out += "\n";
    if (v->expression) AppendTokens(indicator, v->expression, 1, &out);
  }
  return out;
}

std::string FormatError(const std::string& text, const char* message, int32_t position,
                        int32_t length) {
  size_t pos = position < 0 ? 0 : std::min(static_cast<size_t>(position), text.size());
  size_t begin = 0;
  // At 0, pos - 1 would wrap round. Searching back from pos - 1 keeps an error at a newline on the
  // line that the newline ends.
  if (pos > 0) {
    size_t nl = text.rfind('\n', pos - 1);
    if (nl != std::string::npos) begin = nl + 1;
  }
  size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  std::string line = text.substr(begin, end - begin);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t lineNo = 1;
  for (size_t k = 0; k < begin; ++k) lineNo += text[k] == '\n';
  size_t column = pos - begin;
  std::string out = "line " + std::to_string(lineNo) + ", column " + std::to_string(column + 1) +
                    ": " + (message ? message : "") + "\n" + line + "\n" +
                    std::string(column, ' ') + "^";
  // The marker stays on the shown line.
  size_t rest = length > 1 ? static_cast<size_t>(length - 1) : 0;
  // With "cdef", column 1 and length 9, rest falls from 8 to 2. A caret on or past the last
  // character gets 0, which also keeps the subtraction from wrapping.
  if (column + 1 + rest > line.size()) rest = line.size() > column + 1 ? line.size() - column - 1 : 0;
  out += std::string(rest, '~') + "\n";
  return out;
}

// Stops at the first bad line; bars then holds those read before it. The bars keep the order of
// the text, without sorting.
bool ParseBarsCsv(const std::string& csv, std::vector<KLINEREC>* bars, std::string* error) {
  bars->clear();
  size_t start = 0;
  int lineNo = 0;
  while (start < csv.size()) {
    size_t end = csv.find('\n', start);
    if (end == std::string::npos) end = csv.size();
    std::string line = csv.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    // Blank lines are skipped but counted, so the number in an error fits the text.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::vector<std::string> f = SplitCsv(line);
    // Only the very first line may be a heading, known by a first field that does not begin with a
    // digit.
    if (bars->empty() && lineNo == 1 && !(f[0].size() && f[0][0] >= '0' && f[0][0] <= '9'))
      continue;
    double o, h, l, c, vol, amount = 0;
    KLINEREC b{};
    if ((f.size() != 6 && f.size() != 7) || !ParseDate(f[0], &b.time) || !ParseNumber(f[1], &o) ||
        !ParseNumber(f[2], &h) || !ParseNumber(f[3], &l) || !ParseNumber(f[4], &c) ||
        !ParseNumber(f[5], &vol) || (f.size() == 7 && !ParseNumber(f[6], &amount))) {
      *error = "line " + std::to_string(lineNo) + ": expected date,open,high,low,close,volume[,amount]";
      return false;
    }
    b.open = RawPrice(o);
    b.high = RawPrice(h);
    b.low = RawPrice(l);
    b.close = RawPrice(c);
    b.volume = vol;
    b.amount = static_cast<float>(amount);
    bars->push_back(b);
  }
  return true;
}

void Calculate(CQxIndex* indicator, const KLINEREC* bars, uint32_t count, bool incremental) {
  static STKINFO info = [] {
    STKINFO s{};
    s.priceDivisor = kCsvPriceDivisor;
    strcpy(s.code, "CSV");
    return s;
  }();
  CalculateIndicator(indicator, nullptr, info.code, kBarsSeriesKind, kBarsPeriod, &info, bars,
                     count, false, incremental);
}

std::string FormatValue(double v) {
  // Differences of nearly equal values (MACD's bars, a line minus itself) leave rounding noise.
  if (std::fabs(v) < 1e-10) return "0";
  char buf[64];
  snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string EvaluateAndFormat(CQxIndex* indicator, const std::vector<KLINEREC>& bars,
                              bool incremental) {
  if (!incremental) {
    Calculate(indicator, bars.data(), static_cast<uint32_t>(bars.size()), false);
  } else {
    // As on a chart: an indicator that needs every bar again (SAR, ZIG, FILTER, BACKSET...)
    // gets a full pass for each change, which incremental passes skip.
    const bool full = (indicator->flags & kIndexFullRecalc) != 0;
    std::vector<KLINEREC> seen;
    seen.reserve(bars.size());
    for (const KLINEREC& bar : bars) {
      // Each bar comes twice, first with only its opening price and no volume, then complete, so
      // three bars make six passes.
      KLINEREC opening = bar;
      opening.close = opening.high = opening.low = bar.open;
      opening.volume = 0;
      opening.amount = 0;
      seen.push_back(opening);
      const uint32_t n = static_cast<uint32_t>(seen.size());
      // The first pass has no earlier bar to go on from, so it is full even where the indicator
      // allows incremental ones.
      Calculate(indicator, seen.data(), n, !full && n > 1);
      seen.back() = bar;
      Calculate(indicator, seen.data(), n, !full);
    }
  }
  std::string out = "date";
  for (const CQxIndexVariable* v = indicator->outputs; v; v = v->next) out += std::string(",") + v->name;
  out += "\n";
  char buf[32];
  for (uint32_t i = 0; i < bars.size(); ++i) {
    PackedTime t = bars[i].time;
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", PackedYear(t), PackedMonth(t), PackedDay(t));
    out += buf;
    // A time of 00:00 is left out, so daily bars show the date alone.
    if (PackedHour(t) || PackedMinute(t)) {
      snprintf(buf, sizeof buf, " %02d:%02d", PackedHour(t), PackedMinute(t));
      out += buf;
    }
    // Outputs that hold no doubles print "-", so each row has as many columns as the heading.
    for (const CQxIndexVariable* v = indicator->outputs; v; v = v->next)
      out += "," + (CQxIndexVariable::HoldsDoubles(v->kind) ? FormatValue(v->GetValue(i)) : "-");
    out += "\n";
  }
  return out;
}

}  // namespace kformula_tool
