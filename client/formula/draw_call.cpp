/*
 * Compiles the drawing calls of a formula and fills their per-bar results. The table kForms drives
 * both halves: CompileDrawCall finds a row by name and parses arguments and attributes into a
 * CQxIndexDraw, and the calculation finds the row by kind to learn which arrays the call has.
 * PrepareDrawArrays must run before CalculateDraw, which allocates nothing and leaves the bars it
 * skips at the zeros written there. In an incremental pass both need the same first bar, since
 * results before it are kept.
 */
#include "client/formula/draw_call.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/formula/call_site_state.h"
#include "client/formula/evaluator.h"
#include "client/formula/indicator_def.h"
#include "client/formula/lexer.h"
#include "client/formula/statement_compiler.h"

using namespace kformula;

namespace {

// Array n has bit n - 1 and lives in values[n - 1], so kArray3 (4) stands for values[2].
constexpr uint8_t kArray1 = 1, kArray2 = 2, kArray3 = 4, kArray4 = 8;
constexpr uint8_t kAllArrays = kArray1 | kArray2 | kArray3 | kArray4;

// Attributes a call accepts besides ALIGN, VALIGN and COLOR.
constexpr uint8_t kAllowThickness = 1, kAllowFontSize = 2, kAllowDots = 4;

// Form of a last argument that is not an expression; with kNone the expressions are all the
// arguments.
enum class Extra : uint8_t { kNone, kText, kPicture, kIcon };

// One row describes the syntax and the storage of a call. The argument count is the condition, if
// there is one, plus expressions, plus one for an extra: DRAWTEXT takes 1 + 1 + 1 = 3 and
// STICKLINE 1 + 4 = 5.
struct DrawForm {
  const char* name;
  int32_t kind;
  bool condition;
  int expressions;  // E1 .. En after the condition
  Extra extra;      // the last argument
  bool flags;
  uint8_t arrays;
  uint8_t whereCondition;  // arrays written only at bars whose condition holds
  uint8_t allowed;
};

// An array missing from whereCondition is written at every bar, as PARTLINE's is, except for
// DRAWLINE, which has a loop of its own in CalculateDraw.
constexpr DrawForm kForms[] = {
    {"DRAWTEXT", kDrawText, true, 1, Extra::kText, true, kArray1, kArray1, kAllowFontSize},
    {"DRAWICON", kDrawIcon, true, 1, Extra::kIcon, true, kArray1, kArray1, 0},
    {"DRAWBMP", kDrawBmp, true, 1, Extra::kPicture, true, kArray1, kArray1, 0},
    {"DRAWBKBMP", kDrawBkBmp, true, 0, Extra::kPicture, false, 0, 0, 0},
    {"DRAWGBK", kDrawGbk, true, 3, Extra::kNone, false, 0, 0, 0},
    {"DRAWNUMBER", kDrawNumber, true, 3, Extra::kNone, true, kArray1 | kArray2 | kArray3,
     kArray1 | kArray2 | kArray3, kAllowFontSize},
    {"FILLRGN", kFillRgn, true, 2, Extra::kNone, true, kArray1 | kArray2, 0, 0},
    {"STICKLINE", kStickLine, true, 4, Extra::kNone, true, kAllArrays, kAllArrays, 0},
    {"DRAWKLINE", kDrawKLine, false, 4, Extra::kNone, false, kAllArrays, 0, 0},
    {"PARTLINE", kPartLine, true, 1, Extra::kNone, true, kArray1, 0, kAllowThickness | kAllowDots},
    {"POLYLINE", kPolyLine, true, 1, Extra::kNone, true, kArray1, kArray1, kAllowThickness},
    {"DRAWBARLINE", kDrawBarLine, false, 4, Extra::kNone, false, kAllArrays, 0, 0},
    // Arrays 1, 3 and 4 are filled by the start and end rule of the line.
    {"DRAWLINE", kDrawLine, true, 4, Extra::kNone, true, kArray1 | kArray3 | kArray4, 0,
     kAllowThickness},
    {"DRAWSL", kDrawSl, true, 4, Extra::kNone, true, kAllArrays, kAllArrays, kAllowThickness},
    {"VERTLINE", kVertLine, true, 0, Extra::kNone, true, 0, 0, kAllowThickness},
};

const DrawForm* FormOfKind(int32_t kind) {
  for (const DrawForm& s : kForms) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

const DrawForm* FormOfName(const char* name, int length) {
  for (const DrawForm& s : kForms) {
    // The name is a stretch of the formula text without a terminator. Comparing lengths first
    // keeps memcmp inside it and stops a longer name from matching on its beginning.
    if (static_cast<int>(std::strlen(s.name)) == length && std::memcmp(s.name, name, length) == 0) {
      return &s;
    }
  }
  return nullptr;
}

const char kErrMissingArgument[] = "函数缺少参数。";
const char kErrNeedsString[] = "此处应使用字符串。";
const char kErrUnexpectedEnd[] = "表达式意外结束。";
const char kErrEmptyText[] = "文字不能为空。";
const char kErrEmptyPicture[] = "图片路径不能为空。";
const char kErrTextTooLong[] = "文字长度不能超过256（128个汉字）。";
const char kErrPictureTooLong[] = "图片路径长度不能超过 256。";
const char kErrIconRange[] = "此处需要十进制整数，取值范围 1 - 14 。";
const char kErrIconTooLong[] = "数值太长。此处取值范围为 1 - 14 。";

bool EndsArgument(char c) { return c == 0 || c == ',' || c == ';' || c == ')'; }
bool EndsAttribute(char c) {
  return c == 0 || c == ',' || c == ';' || IsFormulaBlank(static_cast<unsigned char>(c));
}
// Length of an error mark at p: one character, or none at the end of the text, where there is
// nothing to mark.
int PointLength(const char* p) { return *p ? 1 : 0; }
bool StartsWith(const char* p, const char* word) {
  return std::strncmp(p, word, std::strlen(word)) == 0;
}

// An attribute written as a word with its number directly behind it, such as LINETHICK3. The three
// messages are for no digit at all, for a bad character or value, and for too many digits.
struct IntAttribute {
  const char* word;
  uint8_t allowedBy;  // 0: every call
  const char* missing;
  const char* range;
  const char* tooLong;
  int minimum, maximum;
};

constexpr IntAttribute kIntAttributes[] = {
    {"ALIGN", 0, kErrSyntax, "此处需要十进制整数，取值范围 0 - 2 。", "数值太长。此处取值范围为 0 - 2 。", 0, 2},
    {"VALIGN", 0, kErrSyntax, "此处需要十进制整数，取值范围 0 - 3 。", "数值太长。此处取值范围为 0 - 3 。", 0, 3},
    {"LINETHICK", kAllowThickness, kErrThickMissing, kErrThickRange, kErrThickTooLong, 0, 7},
    {"FONTSIZE", kAllowFontSize, "语法错误。此处需要十进制整数，取值范围 8 - 72 。",
     "此处需要十进制整数，取值范围 8 - 72 。", "数值太长。此处取值范围为 8 - 72 。", 8, 72},
};

struct DotAttribute {
  const char* word;
  uint8_t style;
};
constexpr DotAttribute kDotAttributes[] = {
    {"CIRCLEDOT", kDrawDotCircle}, {"CROSSDOT", kDrawDotCross}, {"POINTDOT", kDrawDotPoint}};

}  // namespace

// Gives 0 for a name that is not in the table.
int32_t DrawKindOfName(const char* name, int length) {
  const DrawForm* s = FormOfName(name, length);
  return s == nullptr ? 0 : s->kind;
}

bool DrawKindHasFlags(int32_t kind) {
  const DrawForm* s = FormOfKind(kind);
  return s != nullptr && s->flags;
}

// array counts from 1; the range test comes before the shift, so that array 0 cannot shift by a
// negative amount.
bool DrawKindHasValues(int32_t kind, int array) {
  const DrawForm* s = FormOfKind(kind);
  return s != nullptr && array >= 1 && array <= 4 && (s->arrays & (1u << (array - 1))) != 0;
}

// One attribute at p (after its comma); the position after it, or null with the error set
// relative to base.
static const char* ParseDrawAttribute(CQxIndex* index, const char* base, const char* p,
                                      const DrawForm& form, CQxIndexDraw* draw) {
  // Returns null so that a caller can report and leave in one statement. The position is counted
  // from base, the start of the whole call, not from the attribute.
  auto fail = [&](const char* text, const char* at, int length) -> const char* {
    index->SetError(text, static_cast<int32_t>(at - base), length);
    return nullptr;
  };
  int wordLength = 0;
  while (!EndsAttribute(p[wordLength])) ++wordLength;
  // Marks the whole word, or one character when the word is empty, as after a doubled comma.
  auto unknown = [&] { return fail(kErrUnknownAttribute, p, wordLength ? wordLength : 1); };

  for (const IntAttribute& a : kIntAttributes) {
    if (!StartsWith(p, a.word)) continue;
    // A known word that this call does not accept is reported just like an unknown one: FONTSIZE12
    // fails on STICKLINE but passes on DRAWTEXT.
    if (a.allowedBy != 0 && (form.allowed & a.allowedBy) == 0) return unknown();
    const char* digits = p + std::strlen(a.word);
    if (!IsDigit(*digits)) return fail(a.missing, digits, PointLength(digits));
    int n = 0;
    while (IsDigit(digits[n])) ++n;
    // In LINETHICK3x the digits stop at x, and only the x is marked.
    if (!EndsAttribute(digits[n])) return fail(a.range, digits + n, 1);
    // Counts digits, not size, so eleven digits are too long even when they are mostly leading
    // zeros. Up to ten go on to the range test.
    if (n >= 11) return fail(a.tooLong, digits, n);
    const long value = std::strtol(digits, nullptr, 10);
    if (value < a.minimum || value > a.maximum) return fail(a.range, digits, n);
    // The first letters of the four words differ, so one letter picks the field. A new row in
    // kIntAttributes needs a branch here, or its value lands in fontSize.
    if (a.word[0] == 'A') {
      draw->align = static_cast<uint16_t>(value);
    } else if (a.word[0] == 'V') {
      draw->valign = static_cast<uint16_t>(value);
    } else if (a.word[0] == 'L') {
      draw->thickness = static_cast<uint8_t>(value);
    } else {
      draw->fontSize = static_cast<uint8_t>(value);
    }
    return digits + n;
  }
  if (StartsWith(p, "COLOR")) {
    const char* word = p + 5;
    uint32_t colour = 0;
    bool isSlot = false;
    int errorAt = 0, errorLength = 0;
    const int n = ParseColorWord(word, &colour, &isSlot, &errorAt, &errorLength);
    // errorAt counts from the text behind COLOR, so it is added to word before fail turns it into
    // a position in the call.
    if (n < 0) return fail(kErrBadColor, word + errorAt, errorLength);
    // A drawing call keeps the colour the scheme has now, not the slot.
    draw->colour = isSlot ? ColorTable[colour] : colour;
    return word + n;
  }
  for (const DotAttribute& d : kDotAttributes) {
    const int n = static_cast<int>(std::strlen(d.word));
    // The whole word has to match: POINTDOT2 is nine characters against eight and falls through to
    // unknown.
    if (wordLength != n || std::strncmp(p, d.word, n) != 0) continue;
    const char after = p[n];
    if ((form.allowed & kAllowDots) == 0 || !(after == 0 || after == ',' || after == ';')) {
      return unknown();
    }
    draw->dotStyle = d.style;
    return p + n;
  }
  return unknown();
}

// Parses one call from its name up to the end of the text or its semicolon and appends it to the
// indicator. Returns the number of characters used, counting the semicolon, or 0 with the error
// set. The draw is held by a unique_ptr until the end, so a failed parse appends nothing and frees
// the expressions already attached.
int CQxIndex::CompileDrawCall(const char* text, bool noCheck) {
  const char* bad = nullptr;
  const int nameLength = ScanName(text, &bad);
  const DrawForm* form = FormOfName(text, nameLength);
  auto fail = [&](const char* message, const char* at, int length) {
    SetError(message, static_cast<int32_t>(at - text), length);
    return 0;
  };
  if (form == nullptr) return fail("不支持此函数。", text, nameLength);
  std::unique_ptr<CQxIndexDraw> draw(new (std::nothrow) CQxIndexDraw);
  if (!draw) return fail(kErrNoMemory, text, 0);
  draw->kind = form->kind;

  const char* p = SkipBlanksAndComments(text + nameLength);
  if (*p != '(') return fail(kErrSyntax, p, PointLength(p));
  p = SkipBlanksAndComments(p + 1);
  if (EndsArgument(*p)) return fail(kErrSyntax, p, PointLength(p));

  bool full = false;
  // The condition, when the form has one, is argument 0 and moves the others up by one: argument 1
  // then goes to args[0]. Without a condition, as in DRAWKLINE, argument 0 goes there itself.
  const int expressions = (form->condition ? 1 : 0) + form->expressions;
  const int arguments = expressions + (form->extra != Extra::kNone ? 1 : 0);
  for (int a = 0; a < arguments; ++a) {
    if (a > 0) {
      if (*p == ')') return fail(kErrMissingArgument, p, 1);
      if (*p != ',') return fail(kErrSyntax, p, PointLength(p));
      p = SkipBlanksAndComments(p + 1);
      // Refuses an empty argument, so the branches below start on a real character.
      if (EndsArgument(*p)) return fail(kErrSyntax, p, PointLength(p));
    }
    if (a < expressions) {
      auto* e = new (std::nothrow) CQxIndexExpression;
      if (!e) return fail(kErrNoMemory, p, PointLength(p));
      // Owned by the drawing call from here, so that an error destroys it.
      const bool isCondition = form->condition && a == 0;
      (isCondition ? draw->condition : draw->args[a - (form->condition ? 1 : 0)]) = e;
      // Cleared first so that, after a failure, an empty text shows that the compiler gave no
      // message of its own and a plain syntax error is due.
      errorText[0] = 0;
      const int n = CompileExpression(p, e, noCheck, &full);
      if (n == 0) {
        if (errorText[0] == 0) return fail(kErrSyntax, p, PointLength(p));
        // The expression compiler counted from p. An error at 4 in an argument that begins at 10
        // becomes 14 in the call.
        errorPos += static_cast<int32_t>(p - text);
        return 0;
      }
      p = SkipBlanksAndComments(p + n);
      continue;
    }
    if (form->extra == Extra::kIcon) {
      const char* end = p;
      while (!EndsArgument(*end) && !IsFormulaBlank(static_cast<unsigned char>(*end))) ++end;
      for (const char* q = p; q < end; ++q) {
        if (!IsDigit(*q)) return fail(kErrIconRange, q, 1);
      }
      const int length = static_cast<int>(end - p);
      if (length > 10) return fail(kErrIconTooLong, p, length);
      // Any value is kept; the painter holds it within the icons there are.
      const int32_t icon = static_cast<int32_t>(std::strtoll(p, nullptr, 10));
      // The number goes into the first bytes of text, the buffer that otherwise holds the string
      // or picture path. Readers must look at the kind first and copy it out the same way.
      std::memcpy(draw->text, &icon, sizeof icon);
      p = SkipBlanksAndComments(end);
      continue;
    }
    const bool isText = form->extra == Extra::kText;
    if (*p != '\'') return fail(kErrNeedsString, p, PointLength(p));
    // The next quote ends the string, with no escape for a quote inside it; commas, brackets and
    // semicolons before it are plain text.
    const char* close = std::strchr(p + 1, '\'');
    if (close == nullptr) return fail(kErrUnexpectedEnd, p, static_cast<int>(std::strlen(p)));
    const int length = static_cast<int>(close - p - 1);
    if (length == 0) return fail(isText ? kErrEmptyText : kErrEmptyPicture, p, 2);
    // A length equal to the buffer size is refused too, because the terminating zero needs a byte.
    if (length >= static_cast<int>(sizeof draw->text)) {
      return fail(isText ? kErrTextTooLong : kErrPictureTooLong, p + 1, length);
    }
    std::memcpy(draw->text, p + 1, length);
    draw->text[length] = 0;
    p = SkipBlanksAndComments(close + 1);
  }
  if (*p != ')') return fail(kErrSyntax, p, PointLength(p));
  ++p;

  for (;;) {
    p = SkipBlanksAndComments(p);
    if (*p == 0 || *p == ';') break;
    if (*p != ',') return fail(kErrSyntax, p, 1);
    p = SkipBlanksAndComments(p + 1);
    // On failure the parser has already set the error, so nothing is reported here again.
    p = ParseDrawAttribute(this, text, p, *form, draw.get());
    if (p == nullptr) return 0;
  }
  // The same full variable went through every expression of the call, and the mark is set for the
  // call as a whole.
  draw->flags = full ? kVarFullRecalc : 0;
  // release ends the ownership held here; the draw must not be touched after this.
  AppendDraw(draw.release());
  return static_cast<int>(p - text) + (*p == ';' ? 1 : 0);
}

namespace {

// Grows block to hold need bytes (as a block of grown bytes), keeping its contents when asked.
template <typename T>
bool Grow(T*& block, uint32_t need, uint32_t grown, bool keep) {
  // A block that is large enough is reused with its old contents, even when keep is false, so the
  // caller has to clear what it will not overwrite.
  if (block != nullptr && HeapSizeGuarded(block) >= need) return true;
  auto* fresh = static_cast<T*>(HeapAllocGuarded(static_cast<int>(grown)));
  // The old block is still in place here, so a failed allocation loses no results.
  if (fresh == nullptr) return false;
  if (keep && block != nullptr) {
    const unsigned old = HeapSizeGuarded(block);
    std::memcpy(fresh, block, old < grown ? old : grown);
  }
  HeapFreeGuarded(block);
  block = fresh;
  return true;
}

// Eight bars share a byte: bar 19 is bit 3 of byte 2. Changing one bit at a time leaves the
// neighbours alone, which matters when a pass begins in the middle of a byte.
void SetFlag(CQxIndexDraw* d, uint32_t bar, bool on) {
  const uint8_t bit = static_cast<uint8_t>(1u << (bar % 8));
  if (on) {
    d->flagBits[bar / 8] |= bit;
  } else {
    d->flagBits[bar / 8] &= static_cast<uint8_t>(~bit);
  }
}

}  // namespace

// Gives each draw of the list the blocks its kind needs and clears bars first to barCount - 1. For
// 1000 bars that is at least 125 bytes of flags and 8000 bytes per value array. Capacity above
// barCount lets later passes add bars without a new block. False means a block could not be had;
// draws earlier in the list may have been prepared already.
bool PrepareDrawArrays(CQxIndexDraw* draws, uint32_t barCount, uint32_t capacity,
                       bool incremental, uint32_t first) {
  // A full pass keeps nothing, so all bars are cleared whatever first was passed.
  if (!incremental) first = 0;
  for (CQxIndexDraw* d = draws; d != nullptr; d = d->next) {
    if (DrawKindHasFlags(d->kind)) {
      if (!Grow(d->flagBits, (barCount + 7) / 8, capacity / 8, incremental)) return false;
      // DRAWLINE only ever sets flags, so a bit left from an earlier pass would count as a start
      // or end.
      for (uint32_t bar = first; bar < barCount; ++bar) SetFlag(d, bar, false);
    }
    for (int a = 0; a < 4; ++a) {
      if (!DrawKindHasValues(d->kind, a + 1)) continue;
      if (!Grow(d->values[a], barCount * 8u, capacity * 8u, incremental)) return false;
      for (uint32_t bar = first; bar < barCount; ++bar) d->values[a][bar] = 0;
    }
  }
  return true;
}

// Evaluates one draw for bars first to first + n - 1. DRAWLINE pairs starts with ends in a loop of
// its own; for the others the condition fills the flags before the arrays, because some arrays are
// evaluated only at flagged bars.
void CalculateDraw(CQxIndexDraw* draw, CQxIndex* indicator, const char* code, int seriesKind,
                   int period, const STKINFO* instrument, const KLINEREC* bars, uint32_t first,
                   uint32_t n, uint32_t priceDivisor) {
  const DrawForm* form = FormOfKind(draw->kind);
  // DRAWBKBMP and DRAWGBK have neither flags nor arrays to fill.
  if (form == nullptr || n == 0 || draw->kind == kDrawBkBmp || draw->kind == kDrawGbk) return;
  const uint32_t end = first + n;
  // Every loop evaluates in a context of its own, as an output fill does.
  auto context = [&] {
    CQxIndexCalcContext c;
    std::memset(&c, 0, sizeof c);
    c.seriesKind = static_cast<uint8_t>(seriesKind);
    c.period = period;
    if (code != nullptr) std::memcpy(c.code, code, strnlen(code, sizeof c.code - 1));
    c.instrument = instrument;
    c.bars = bars;
    // The series ends at the last bar of this pass, so IsLastBarOf holds at end - 1.
    c.barCount = end;
    c.priceDivisor = priceDivisor;
    c.indicator = indicator;
    // A new serial for each loop makes the per-call-site lists flush, so no loop continues from
    // the records of the one before.
    c.serial = NextCalcSerial();
    return c;
  };
  auto value = [](const CQxIndexExpression* e, CQxIndexCalcContext* c) {
    return e == nullptr ? 0 : EvaluateExpression(e, c);
  };

  if (draw->kind == kDrawLine) {
    if (draw->flagBits == nullptr || draw->values[0] == nullptr || draw->values[2] == nullptr ||
        draw->values[3] == nullptr) {
      return;
    }
    CQxIndexCalcContext c = context();
    // Starts and ends alternate, one bit each: the bits kept before first tell whether an
    // incremental pass begins inside a line, as the full pass would be there.
    bool started = false;
    // An odd number of set bits means a line is open. With first at 19, bytes 0 and 1 cover bars 0
    // to 15 and the next loop adds bars 16 to 18.
    for (uint32_t byte = 0; byte < first / 8; ++byte) {
      started ^= (std::popcount(draw->flagBits[byte]) & 1) != 0;
    }
    for (uint32_t bar = first & ~7u; bar < first; ++bar) started ^= DrawFlagAt(*draw, bar);
    for (uint32_t bar = first; bar < end; ++bar) {
      c.current = bar;
      // A bar is tested for a start or for an end, not both, so a line ends at the earliest one
      // bar after its start. args[0] is the value at the start, args[1] the end condition, and
      // args[2] and args[3] the values at the end.
      if (!started) {
        if (IsTrueValue(value(draw->condition, &c))) {
          SetFlag(draw, bar, true);
          draw->values[0][bar] = value(draw->args[0], &c);
          started = true;
        }
      } else if (IsTrueValue(value(draw->args[1], &c))) {
        SetFlag(draw, bar, true);
        draw->values[2][bar] = value(draw->args[2], &c);
        draw->values[3][bar] = value(draw->args[3], &c);
        started = false;
      }
    }
    return;
  }

  if (draw->condition != nullptr && draw->flagBits != nullptr) {
    CQxIndexCalcContext c = context();
    for (uint32_t bar = first; bar < end; ++bar) {
      c.current = bar;
      SetFlag(draw, bar, IsTrueValue(value(draw->condition, &c)));
    }
  }
  for (int a = 0; a < 4; ++a) {
    // Passes over arrays the kind does not have and arguments the call does not use.
    if (draw->values[a] == nullptr || draw->args[a] == nullptr) continue;
    const bool whereCondition = (form->whereCondition & (1u << a)) != 0;
    CQxIndexCalcContext c = context();
    for (uint32_t bar = first; bar < end; ++bar) {
      // A skipped bar keeps the 0 from PrepareDrawArrays, so a reader needs the flag to tell it
      // from a calculated 0.
      if (whereCondition && !DrawFlagAt(*draw, bar)) continue;
      c.current = bar;
      draw->values[a][bar] = value(draw->args[a], &c);
    }
  }
}
