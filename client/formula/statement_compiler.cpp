/*
 * Compiles formula text into an index's outputs, drawing calls and reference lines. Compile stores
 * an upper-cased copy of the text and hands it on one statement at a time; CompileStatement
 * returns the bytes consumed, or 0 once an error is set. Each helper records its error position
 * relative to the text it was given, and the callers add their own offset on the way out, so the
 * final position counts from the start of the formula. An output joins the index only after its
 * expression and attributes have parsed.
 */
#include "client/formula/statement_compiler.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "client/formula/indicator_def.h"
#include "client/formula/lexer.h"
#include "platform/win32/window.h"

namespace kformula {
const char kErrEmptyFormula[] = "指标公式不能为空。";
const char kErrNoMemory[] = "内存不足。";
const char kErrSyntax[] = "语法错误。";
// The limits quoted in these messages are repeated in code: 15 in CompileStatement, 6 and 7 in
// kIntAttributes. Change both sides together.
const char kErrNameTooLong[] = "变量名太长，名称最长为 15 个字符。";
const char kErrRefLineTwice[] = "参考线重复定义。";
const char kErrNameIsParam[] = "变量名称与参数名称重复，请使用其它名称。";
const char kErrNameIsOutput[] = "变量名称与已有变量相同，请使用其它名称。";
const char kErrEmptyExpression[] = "变量的表达式不能为空。";
const char kErrUnknownAttribute[] = "控制符不可识别或不可在此使用。";
const char kErrPrecisRange[] = "此处需要十进制整数，取值范围 0 - 6 。";
const char kErrPrecisTooLong[] = "数值太长。此处取值范围为 0 - 6 。";
const char kErrThickMissing[] = "语法错误。此处需要十进制整数，取值范围 0 - 7 。";
const char kErrThickRange[] = "此处需要十进制整数，取值范围 0 - 7 。";
const char kErrThickTooLong[] = "数值太长。此处取值范围为 0 - 7 。";
const char kErrBadColor[] = "颜色值格式不正确。";
const char kErrRefLineNeedsNumber[] = "设置参考线时必须使用数值。";
const char kErrBadNumber[] = "语法错误，数值格式不正确。";
}  // namespace kformula

using namespace kformula;

namespace {

bool EndsWord(char c) { return c == 0 || c == ',' || c == ';' || IsFormulaBlank(static_cast<unsigned char>(c)); }

int WordLength(const char* p) {
  int n = 0;
  while (!EndsWord(p[n])) ++n;
  return n;
}

int Offset(const char* p, const char* base) { return static_cast<int>(p - base); }

// Length 1 for a single position, 0 when it is the end of the text.
int PointLength(const char* p) { return *p ? 1 : 0; }

struct KindKeyword {
  const char* word;
  uint8_t kind;
};
// Tried in this order, each over its own length.
constexpr KindKeyword kKindKeywords[] = {
    {"KSTICK", kPlotKStick},         {"BARSTICK", kPlotBarStick},
    {"TOWERSTICK", kPlotTowerStick}, {"VOLSTICK", kPlotVolStick},
    {"COLORSTICK", kPlotColorStick}, {"CIRCLEDOT", kPlotCircleDot},
    {"CROSSDOT", kPlotCrossDot},     {"POINTDOT", kPlotPointDot},
    {"STICK", kPlotStick},           {"POINTFIGURE", kPlotPointFigure},
    {"SSL_KORLANINTERNAL", kPlotInternal},
};

struct NamedColor {
  const char* word;
  uint32_t colour;
};
// Values are laid out as 0xBBGGRR, the Win32 COLORREF order, so RED is 0x0000FF. Hex colours are
// read the same way: COLORFF0000 gives blue.
constexpr NamedColor kNamedColors[] = {
    {"RED", 0x0000FF},     {"BLUE", 0xFF0000},    {"GRAY", 0x808080},    {"LIME", 0x00FF00},
    {"NAVY", 0x800000},    {"TEAL", 0x808000},    {"CYAN", 0xFFFF00},    {"AQUA", 0xFFFF00},
    {"GREEN", 0x00FF00},   {"WHITE", 0xFFFFFF},   {"OLIVE", 0x008080},   {"BROWN", 0x000084},
    {"YELLOW", 0x00FFFF},  {"SILVER", 0xC0C0C0},  {"MAROON", 0x000080},  {"PURPLE", 0x800080},
    {"MAGENTA", 0xFF00FF}, {"FUCHSIA", 0xFF00FF}, {"LIRED", 0x8484FF},   {"LIGREEN", 0x00FF84},
    {"LIBLUE", 0xFFFF00},
};

bool StartsWith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// Upper case only, which suffices because Compile upper-cases the statements before parsing them.
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

}  // namespace

// Reads the word after COLOR as a named colour, a SYSCOLOR slot or six hex digits, in that order.
// Returns the word's length, or -1 with errorAt and errorLength relative to word. When isSlot is
// true, colour holds a slot number from 0 to 63 and not a colour value.
int kformula::ParseColorWord(const char* word, uint32_t* colour, bool* isSlot, int* errorAt,
                             int* errorLength) {
  const int n = WordLength(word);
  *isSlot = false;
  for (const NamedColor& c : kNamedColors) {
    // The lengths must match as well as the letters, so REDX is not taken for RED and the order of
    // the table does not matter.
    if (static_cast<int>(std::strlen(c.word)) == n && std::strncmp(word, c.word, n) == 0) {
      *colour = c.colour;
      return n;
    }
  }
  if (n >= 8 && std::strncmp(word, "SYSCOLOR", 8) == 0) {
    const bool ok = (n == 9 && IsDigit(word[8])) || (n == 10 && IsDigit(word[8]) && IsDigit(word[9]));
    // 64 stands for a malformed slot, so one test rejects both bad syntax and range: SYSCOLOR7
    // gives 7, while SYSCOLOR64, SYSCOLOR123 and a bare SYSCOLOR all end up above 63.
    const int slot = ok ? std::atoi(word + 8) : 64;
    if (slot > 63) {
      *errorAt = 0;
      *errorLength = n;
      return -1;
    }
    *isSlot = true;
    *colour = static_cast<uint32_t>(slot);
    return n;
  }
  if (n != 6) {
    *errorAt = 0;
    *errorLength = n ? n : 1;
    return -1;
  }
  for (int i = 0; i < 6; ++i) {
    if (!IsHexDigit(word[i])) {
      *errorAt = i;
      *errorLength = 1;
      return -1;
    }
  }
  *colour = static_cast<uint32_t>(std::strtoul(std::string(word, 6).c_str(), nullptr, 16));
  return n;
}

// Reads one style attribute at p into output; the position after it, or null with the error set
// relative to base.
static const char* ParseAttribute(CQxIndex* index, const char* base, const char* p,
                                  CQxIndexVariable* output) {
  auto fail = [&](const char* text, const char* at, int length) -> const char* {
    index->SetError(text, Offset(at, base), length);
    return nullptr;
  };
  // The plot kinds must be tried before the COLOR prefix below; otherwise COLORSTICK would be read
  // as a colour named STICK and rejected.
  for (const KindKeyword& k : kKindKeywords) {
    if (!StartsWith(p, k.word)) continue;
    const char* after = p + std::strlen(k.word);
    if (*after != 0 && *after != ',' && *after != ';') return fail(kErrSyntax, after, 1);
    output->kind = k.kind;
    return after;
  }
  // PRECIS and LINETHICK: a decimal integer directly after the keyword.
  struct IntAttribute {
    const char* word;
    const char* missing;
    const char* range;
    const char* tooLong;
    int maximum;
  };
  static const IntAttribute kIntAttributes[] = {
      {"PRECIS", kErrSyntax, kErrPrecisRange, kErrPrecisTooLong, 6},
      {"LINETHICK", kErrThickMissing, kErrThickRange, kErrThickTooLong, 7},
  };
  for (const IntAttribute& a : kIntAttributes) {
    if (!StartsWith(p, a.word)) continue;
    const char* digits = p + std::strlen(a.word);
    // A missing number is reported with the attribute's own message; the mark has length 0 when
    // the text ends here, as there is no character to highlight.
    if (!IsDigit(*digits)) return fail(a.missing, digits, PointLength(digits));
    int n = 0;
    while (IsDigit(digits[n])) ++n;
    if (!EndsWord(digits[n])) return fail(a.range, digits + n, 1);
    // Eleven or more digits are refused by length alone. Ten digits may still exceed a 32-bit
    // long, but strtol then returns the largest long, which the range test below rejects.
    if (n >= 11) return fail(a.tooLong, digits, n);
    const long value = std::strtol(digits, nullptr, 10);
    if (value > a.maximum) return fail(a.range, digits, n);
    // The maximum also tells the two attributes apart: 6 means PRECIS, anything else LINETHICK.
    // Changing PRECIS's limit in the table without this test would send its value to thickness.
    if (a.maximum == 6) {
      output->precision = static_cast<int32_t>(value);
    } else {
      output->thickness = static_cast<int32_t>(value);
    }
    return digits + n;
  }
  if (StartsWith(p, "COLOR")) {
    const char* word = p + 5;
    uint32_t colour = 0;
    bool isSlot = false;
    int errorAt = 0, errorLength = 0;
    const int n = kformula::ParseColorWord(word, &colour, &isSlot, &errorAt, &errorLength);
    // ParseColorWord counts from the word after COLOR, so its position is moved there before fail
    // makes it relative to base.
    if (n < 0) return fail(kErrBadColor, word + errorAt, errorLength);
    output->flags |= kVarColorGiven | (isSlot ? kVarColorIsSlot : 0);
    output->colour = colour;
    return word + n;
  }
  const int n = WordLength(p);
  return fail(kErrUnknownAttribute, p, n ? n : 1);
}

// One REFLINE value: bytes consumed (a following "," included), -1 on error.
static int RefLineValue(CQxIndex* index, const char* text) {
  const char* p = SkipBlanksAndComments(text);
  // End of text or ";" adds no line and is left unconsumed for RefLines to see. This is also what
  // lets a list end in a comma.
  if (*p == 0 || *p == ';') return Offset(p, text);
  if (*p != '+' && *p != '-' && *p != '.' && !IsDigit(*p)) {
    index->SetError(kErrRefLineNeedsNumber, Offset(p, text), 1);
    return -1;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    // Blanks and comments may stand between the sign and the digits.
    p = SkipBlanksAndComments(p + 1);
  }
  const char* number = p;
  while (IsDigit(*p) || *p == '.') ++p;
  const char* numberEnd = p;
  if (*p != 0 && *p != ',' && *p != ';') {
    // A comment after the number is skipped only when a blank comes first; directly after a digit
    // it is a bad number.
    const char* q = IsFormulaBlank(static_cast<unsigned char>(*p)) ? SkipBlanksAndComments(p) : p;
    if (*q != 0 && *q != ',' && *q != ';') {
      index->SetError(kErrBadNumber, Offset(p, text), 1);
      return -1;
    }
    p = q;
  }
  const int length = Offset(numberEnd, number);
  if (!IsNumberText(number, length)) {
    index->SetError(kErrBadNumber, Offset(number, text), length);
    return -1;
  }
  const char* dot = static_cast<const char*>(std::memchr(number, '.', length));
  // The digits written after the point become the line's decimals. For "-12.50," the number text
  // is "12.50", the point leaves 3 characters to the end, so decimals is 2 and the stored value is
  // -12.5.
  const int decimals = dot ? Offset(numberEnd, dot) - 1 : 0;
  const double value = NumberTextValue(number, length);
  index->AddRefLine(negative ? -value : value, decimals);
  if (*p == ',') ++p;
  return Offset(p, text);
}

// REFLINE values up to and including ";": bytes consumed, -1 on error.
static int RefLines(CQxIndex* index, const char* text) {
  const char* p = text;
  for (;;) {
    // Each round consumes at least one byte unless it stands at ";" or the end, and both of those
    // leave the loop, so it terminates.
    const int n = RefLineValue(index, p);
    if (n < 0) {
      index->errorPos += Offset(p, text);
      return -1;
    }
    p += n;
    if (*p == ';') return Offset(p, text) + 1;
    if (*p == 0) return Offset(p, text);
  }
}

// Folds failure into 0, which is also the result for text that begins at its end or at ";", so 0
// alone does not prove an error.
int CQxIndex::ParseRefLineValue(const char* text) {
  const int n = RefLineValue(this, text);
  return n < 0 ? 0 : n;
}

int CQxIndex::ParseRefLines(const char* text) {
  const int n = RefLines(this, text);
  return n < 0 ? 0 : n;
}

// Compiles one statement and returns its length including the closing ";". Text that is already at
// its end also yields 0, the failure value, so the caller must test for the end first, as
// Compile's loop does.
int CQxIndex::CompileStatement(const char* text, bool noCheck) {
  const char* p = SkipBlanksAndComments(text);
  if (*p == 0) return Offset(p, text);
  if (*p == ';') return Offset(p, text) + 1;
  if (*p == ',') {
    SetError(kErrSyntax, Offset(p, text), 1);
    return 0;
  }

  std::unique_ptr<CQxIndexVariable> output(new (std::nothrow) CQxIndexVariable);
  if (!output) {
    SetError(kErrNoMemory, 0, 0);
    return 0;
  }
  current = output.get();
  // Declared after output and therefore destroyed before it, so current is cleared on each return
  // path before the variable can be freed.
  struct ResetCurrent {
    CQxIndex* index;
    ~ResetCurrent() { index->current = nullptr; }
  } resetCurrent{this};

  // Without a "name:" prefix the whole statement is the expression and the output keeps an
  // empty-handed start: drawn, with no name copied in.
  const char* expressionText = p;
  output->flags = kVarDrawn;
  if (IsNameStartAt(p)) {
    const char* bad = nullptr;
    const int nameLength = ScanName(p, &bad);
    const char* afterName = SkipBlanksAndComments(p + nameLength);
    const int at = Offset(p, text);
    if (*afterName == ':') {
      // This limit also protects the copy into output->name further down: 15 characters plus the
      // terminator write at most 16 bytes.
      if (nameLength > 15) {
        SetError(kErrNameTooLong, at, nameLength);
        return 0;
      }
      if (nameLength == 7 && std::strncmp(p, "REFLINE", 7) == 0) {
        if (refLineCount != 0) {
          SetError(kErrRefLineTwice, at, nameLength);
          return 0;
        }
        // Reference lines are added to the index directly; the variable allocated above is not
        // needed and is freed on return.
        const int n = RefLines(this, afterName + 1);
        if (n < 0) {
          errorPos += Offset(afterName + 1, text);
          return 0;
        }
        return Offset(afterName + 1, text) + n;
      }
      if (FindParamSpan(p, nameLength) >= 0) {
        SetError(kErrNameIsParam, at, nameLength);
        return 0;
      }
      if (FindOutputSpan(p, nameLength) >= 0) {
        SetError(kErrNameIsOutput, at, nameLength);
        return 0;
      }
      expressionText = afterName + 1;
      if (*expressionText == '=') {
        // ":=" defines a variable that is calculated but not drawn, so the kVarDrawn flag set
        // above is dropped.
        output->flags = 0;
        ++expressionText;
      }
      const char* first = SkipBlanksAndComments(expressionText);
      if (*first == 0 || *first == ',' || *first == ';') {
        SetError(kErrEmptyExpression, at, nameLength);
        return 0;
      }
      // The gap after ":" or ":=" belongs to the statement, so a comment may open it; inside
      // the expression a brace must follow a blank.
      expressionText = first;
      std::memcpy(output->name, p, nameLength);
      output->name[nameLength] = 0;
    } else if (IsDrawFunctionName(p, nameLength)) {
      const int n = CompileDrawCall(p, noCheck);
      if (n == 0) {
        errorPos += at;
        return 0;
      }
      return at + n;
    }
  }

  const int expressionAt = Offset(expressionText, text);
  output->expression = new (std::nothrow) CQxIndexExpression;
  if (!output->expression) {
    SetError(kErrNoMemory, expressionAt, PointLength(expressionText));
    return 0;
  }
  bool usesFullRecalc = false;
  const int consumed =
      CompileExpression(expressionText, output->expression, noCheck, &usesFullRecalc);
  if (consumed == 0) {
    errorPos += expressionAt;
    return 0;
  }

  const char* q = expressionText + consumed;
  for (;;) {
    q = SkipBlanksAndComments(q);
    if (*q == 0 || *q == ';') break;
    if (*q != ',') {
      SetError(kErrSyntax, Offset(q, text), 1);
      return 0;
    }
    // After a comma an attribute is required: in "A:C,;" ParseAttribute meets ";" and reports an
    // unknown attribute. A repeated PRECIS, LINETHICK or plot kind overwrites the earlier one.
    q = SkipBlanksAndComments(q + 1);
    q = ParseAttribute(this, text, q, output.get());
    if (!q) return 0;
  }
  if (usesFullRecalc) {
    output->flags |= kVarFullRecalc;
  } else {
    output->flags &= ~kVarFullRecalc;
  }
  // Ownership passes to the index only here; the error returns above leave it with the unique_ptr,
  // which frees the variable and its place in the list is never taken.
  AppendOutput(output.release());
  return Offset(q, text) + (*q == ';' ? 1 : 0);
}

bool CQxIndex::Compile(const char* text, bool noCheck) {
  refLineCount = 0;
  // The text is still read after this call and may be the index's own formula, so DestroyCompiled
  // must leave that block alone.
  DestroyCompiled();
  SetError("", 0, 0);
  const char* first = SkipBlanksAndComments(text);
  if (*first == 0) {
    SetError(kErrEmptyFormula, 0, 0);
    return false;
  }
  // The text may be this indicator's own formula block: copy it before storing.
  const std::string copy(text);
  if (!kformula::StoreText(&formula, copy.c_str())) {
    SetError(kErrNoMemory, 0, 0);
    return false;
  }
  int offset = Offset(first, text);
  // Keywords, colour names and hex digits are matched in upper case only, so this must precede the
  // first CompileStatement. Leading blanks and comments keep their case.
  UpperCaseText(formula + offset);
  while (formula[offset]) {
    const int n = CompileStatement(formula + offset, noCheck);
    if (n == 0) {
      // Moves the position from the statement to the formula. In "A:C;B:C,FOO;" the second
      // statement starts at 4 and FOO lies 4 bytes into it, so the error is at 8.
      errorPos += offset;
      Clear();
      return false;
    }
    offset += n;
  }
  // A single output or drawing call that needs full recalculation marks the whole index.
  bool full = false;
  for (const CQxIndexVariable* v = outputs; v; v = v->next) full |= (v->flags & kVarFullRecalc) != 0;
  for (const CQxIndexDraw* d = draws; d; d = d->next) full |= (d->flags & kVarFullRecalc) != 0;
  if (full) flags |= kIndexFullRecalc;
  return true;
}

bool CQxIndex::CompileFromWindow(HWND window, bool noCheck) {
  const int length = GetWindowTextLengthA(window);
  // An empty or unreadable window still goes through Compile, which discards the previous result
  // and reports the empty formula.
  if (length <= 0) return Compile("", noCheck);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  GetWindowTextA(window, text.data(), length + 1);
  // The reported length can exceed the text actually copied; c_str() ends at the first zero byte,
  // so the surplus is not compiled.
  return Compile(text.c_str(), noCheck);
}
