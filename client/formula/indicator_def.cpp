/*
 * Holds an indicator's definition together with what its formula compiles to, and manages the
 * memory of both. Texts lie in guarded heap blocks that are reused while they are large enough,
 * parameters and reference lines in fixed arrays with counts, and outputs and draws in chains
 * owned by the indicator. Copying clears the target, takes over the definition and then either
 * stores the formula or compiles it. Deleting a chain member also destroys everything behind it,
 * so it must be unlinked first if the rest is to live.
 */
#include "client/formula/indicator_def.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "platform/win32/window.h"

namespace kformula {

// Puts text into *block, reusing the block if it is large enough. Otherwise the old block is freed
// before the new one is allocated, so a failed allocation returns false with *block null and the
// old text gone. The text must not lie inside *block.
bool StoreText(char** block, const char* text) {
  const size_t n = std::strlen(text) + 1;
  const size_t need = std::max<size_t>(n, kIndexTextBlockMin);
  if (*block && HeapSizeGuarded(*block) < need) {
    HeapFreeGuarded(*block);
    *block = nullptr;
  }
  if (!*block) *block = static_cast<char*>(HeapAllocGuarded(static_cast<int>(need)));
  if (!*block) return false;
  std::memcpy(*block, text, n);
  return true;
}

// The span needs no terminator. Comparing the lengths first rules out prefix matches: "MA" does
// not equal the 3-character span "MA5".
bool NameEqualsSpan(const char* name, const char* text, uint32_t length) {
  return std::strlen(name) == length && strncasecmp(name, text, length) == 0;
}

}  // namespace kformula

namespace {

template <typename T>
void DestroyChain(T*& head) {
  // The chain is freed iteratively so long lists cannot exhaust the stack.
  while (head) {
    T* rest = head->next;
    // The node destructors destroy their own next chain; without this cut, deleting head would
    // also free rest, which the loop visits next.
    head->next = nullptr;
    delete head;
    head = rest;
  }
}

// Declared ahead because the two functions call each other: a call's arguments are expressions,
// which can contain further calls.
bool ExpressionReferences(const CQxIndexExpression* e, const STKPTR& instrument);

bool CallsReference(const CQxIndexFunction* call, const STKPTR& instrument) {
  for (const CQxIndexFunctionParam* a = call->args; a; a = a->next)
    if (ExpressionReferences(a, instrument)) return true;
  return false;
}

// Looks at the expression's own references first, then into the arguments of its calls. An absent
// expression references nothing, so callers need not test for null.
bool ExpressionReferences(const CQxIndexExpression* e, const STKPTR& instrument) {
  if (!e) return false;
  for (const CQxIndexRefother* r = e->references; r; r = r->next)
    if (r->instrument.market == instrument.market && r->instrument.code == instrument.code)
      return true;
  for (const CQxIndexExpressionFunction* c = e->calls; c; c = c->next)
    if (CallsReference(c, instrument)) return true;
  return false;
}

}  // namespace

// ---- CQxIndexVariable ----------------------------------------------------------------------

CQxIndexVariable::CQxIndexVariable()
    : name{}, next(nullptr), flags(0), precision(4), kind(0), colour(0), thickness(1),
      expression(nullptr), values(nullptr) {}

CQxIndexVariable::~CQxIndexVariable() { Clear(); }

// Also destroys the outputs behind this one, so clearing the head of a chain leaves a single empty
// variable.
void CQxIndexVariable::Clear() {
  flags = 0;
  kind = 0;
  colour = 0;
  thickness = 1;
  name[0] = 0;
  delete expression;
  expression = nullptr;
  HeapFreeGuarded(values);
  values = nullptr;
  DestroyChain(next);
}

// Yields 0 for kinds that do not hold doubles and before values exist. The bar is not checked
// against the size of the array, so it must lie within it.
double CQxIndexVariable::GetValue(uint32_t bar) const {
  if (!HoldsDoubles(kind) || !values) return 0;
  return static_cast<const double*>(values)[bar];
}

// Drops the write under the same conditions in which GetValue yields 0; the bar must lie within
// the array here too.
void CQxIndexVariable::SetValue(uint32_t bar, double value) {
  if (!HoldsDoubles(kind) || !values) return;
  static_cast<double*>(values)[bar] = value;
}

bool CQxIndexVariable::HasDefaultColor() const { return (flags & kVarColorIsSlot) && colour == 0; }

// The flag decides what colour means: an index into ColorTable or the COLORREF itself. An index
// beyond the table gives 0, which is black.
COLORREF CQxIndexVariable::ResolvedColor() const {
  if (flags & kVarColorIsSlot) return colour < kColorTableSize ? ColorTable[colour] : 0;
  return colour;
}

// ---- CQxIndexDraw --------------------------------------------------------------------------

CQxIndexDraw::CQxIndexDraw()
    : next(nullptr), kind(0), flags(0), condition(nullptr), args{}, flagBits(nullptr), values{},
      align(1), valign(1), colour(0xFFFFFFFF), dotStyle(0), thickness(1), fontSize(0),
      bitmap(nullptr), text{}, lastX(0x7FFFFFFF), lastY(0x7FFFFFFF) {}

// The draw owns its expressions, its per-bar arrays, its bitmap and the draws behind it.
CQxIndexDraw::~CQxIndexDraw() {
  delete condition;
  for (CQxIndexExpression*& a : args) delete a;
  HeapFreeGuarded(flagBits);
  for (double*& v : values) HeapFreeGuarded(v);
  if (bitmap) DeleteObject(bitmap);
  DestroyChain(next);
}

// ---- CQxIndex ------------------------------------------------------------------------------

CQxIndex::CQxIndex()
    : name{}, password{}, description{}, formula(nullptr), usage(nullptr), flags(0), params{},
      paramCount(0), refLines{}, refLineCount(0), outputs(nullptr), current(nullptr),
      draws(nullptr), errorText{}, errorPos(0), errorLen(0), instrument(nullptr),
      computedCount(0), selected(0), titleRect{}, next(nullptr) {}

CQxIndex::~CQxIndex() {
  DestroyChain(next);
  // Must run before the two texts are freed, because Clear writes a terminator into both blocks.
  Clear();
  HeapFreeGuarded(formula);
  HeapFreeGuarded(usage);
}

void CQxIndex::DestroyCompiled() {
  DestroyChain(outputs);
  DestroyChain(draws);
}

// Empties the texts but keeps their blocks, so that StoreText can reuse them. The link to the next
// indicator and the error stay as they are, and old parameters remain in the array beyond the
// zeroed count.
void CQxIndex::Clear() {
  name[0] = 0;
  password[0] = 0;
  description[0] = 0;
  if (formula) formula[0] = 0;
  if (usage) usage[0] = 0;
  flags = 0;
  paramCount = 0;
  refLineCount = 0;
  DestroyCompiled();
  instrument = nullptr;
  computedCount = 0;
  selected = 0;
  titleRect = {};
}

// Clears this indicator and takes the definition of source, all but its formula.
static void TakeDefinition(CQxIndex& to, const CQxIndex& source) {
  // Clearing comes first, so source must be another object; an indicator copied onto itself would
  // lose its definition.
  to.Clear();
  // Clear leaves the error alone, so an old message would otherwise outlive the definition it
  // belonged to.
  to.SetError("", 0, 0);
  std::memcpy(to.name, source.name, sizeof to.name);
  std::memcpy(to.password, source.password, sizeof to.password);
  std::memcpy(to.description, source.description, sizeof to.description);
  to.flags = source.flags;
  std::memcpy(to.params, source.params, sizeof to.params);
  to.paramCount = source.paramCount;
  if (source.usage && source.usage[0]) kformula::StoreText(&to.usage, source.usage);
}

// The formula is stored as text only; outputs and draws remain empty after the Clear.
void CQxIndex::Assign(const CQxIndex& source) {
  TakeDefinition(*this, source);
  if (source.formula && source.formula[0]) kformula::StoreText(&formula, source.formula);
}

// Hands the source's text straight to Compile; with an empty formula nothing is compiled and the
// target keeps no outputs or draws.
void CQxIndex::AssignAndCompile(const CQxIndex& source) {
  TakeDefinition(*this, source);
  if (source.formula && source.formula[0]) Compile(source.formula, true);
}

// Null or empty text is ignored, so this cannot erase an existing usage; Clear does that.
void CQxIndex::SetUsage(const char* text) {
  if (text && text[0]) kformula::StoreText(&usage, text);
}

// Reads the window text straight into the usage block, which follows the same reuse rule as
// StoreText. Unlike SetUsage, an empty window empties the usage.
void CQxIndex::SetUsageFromWindow(HWND window) {
  const int length = GetWindowTextLengthA(window);
  const int size = std::max(length + 1, kIndexTextBlockMin);
  if (usage && HeapSizeGuarded(usage) < static_cast<unsigned>(size)) {
    HeapFreeGuarded(usage);
    usage = nullptr;
  }
  if (!usage) usage = static_cast<char*>(HeapAllocGuarded(size));
  if (!usage) return;
  // The size passed counts the terminator, hence the one added to the length.
  GetWindowTextA(window, usage, length + 1);
}

// Null counts as empty text. Outputs and draws are not touched, so they still reflect the formula
// compiled before.
bool CQxIndex::SetFormulaText(const char* text) {
  return kformula::StoreText(&formula, text ? text : "");
}

void CQxIndex::SetError(const char* text, int32_t position, int32_t length) {
  std::strncpy(errorText, text, sizeof errorText - 1);
  // strncpy writes no terminator when the text fills the buffer, so a long message is ended here.
  errorText[sizeof errorText - 1] = 0;
  errorPos = position;
  errorLen = length;
}

// Each output pointer may be null. No size is passed for the text, so textOut must have room for
// the whole errorText buffer.
void CQxIndex::GetError(char* textOut, int32_t* positionOut, int32_t* lengthOut) const {
  if (textOut) std::strcpy(textOut, errorText);
  if (positionOut) *positionOut = errorPos;
  if (lengthOut) *lengthOut = errorLen;
}

// Refuses a record when the array is full or the name is taken in any case: after "N", a parameter
// "n" returns false.
bool CQxIndex::AddParam(const CQxIndexParam& record) {
  if (paramCount >= kIndexMaxParams || FindParam(record.name) >= 0) return false;
  params[paramCount++] = record;
  return true;
}

CQxIndexParam* CQxIndex::GetParam(uint32_t i) { return i < paramCount ? &params[i] : nullptr; }

// An index outside the count is ignored. The new name is not compared with the other parameters,
// unlike in AddParam.
void CQxIndex::SetParam(uint32_t i, const CQxIndexParam& record) {
  if (i < paramCount) params[i] = record;
}

int CQxIndex::FindParam(const char* text) const {
  for (uint32_t i = 0; i < paramCount; ++i)
    if (strcasecmp(params[i].name, text) == 0) return static_cast<int>(i);
  return -1;
}

int CQxIndex::FindParamSpan(const char* text, uint32_t length) const {
  // Longer spans are turned away before any name is compared.
  if (length > 31) return -1;
  for (uint32_t i = 0; i < paramCount; ++i)
    if (kformula::NameEqualsSpan(params[i].name, text, length)) return static_cast<int>(i);
  return -1;
}

bool CQxIndex::AddRefLine(double value, int32_t decimals) {
  // Looked up before the limit is tested, so a value already present succeeds even with a full
  // array. The first entry keeps its decimals: adding 20 with 2 decimals after 20 with 0 leaves 0.
  for (uint32_t i = 0; i < refLineCount; ++i)
    if (refLines[i].value == value) return true;
  if (refLineCount >= kIndexMaxRefLines) return false;
  refLines[refLineCount++] = {decimals, value};
  return true;
}

CQxIndexRefLine* CQxIndex::GetRefLine(uint32_t i) {
  return i < refLineCount ? &refLines[i] : nullptr;
}

bool CQxIndex::AddRefLineRecord(const CQxIndexRefLine& record) {
  return AddRefLine(record.value, record.decimals);
}

// The position returned fits GetOutput, but the -1 for "not found" does not mean "none" there: it
// selects the current output. Test for it before passing it on.
int CQxIndex::FindOutput(const char* text) const {
  int i = 0;
  for (const CQxIndexVariable* v = outputs; v; v = v->next, ++i)
    if (strcasecmp(v->name, text) == 0) return i;
  return -1;
}

int CQxIndex::FindOutputSpan(const char* text, uint32_t length) const {
  if (length > 15) return -1;
  int i = 0;
  for (const CQxIndexVariable* v = outputs; v; v = v->next, ++i)
    if (kformula::NameEqualsSpan(v->name, text, length)) return i;
  return -1;
}

CQxIndexVariable* CQxIndex::GetOutput(int i) const {
  if (i == -1) return current;
  if (i < 0) return nullptr;
  CQxIndexVariable* v = outputs;
  while (v && i-- > 0) v = v->next;
  // The counter drops below 0 only when the chain was long enough. For i = 1, one step leaves 0
  // and the failing test makes it -1, so the second output is returned; with a single output the
  // loop stops at 0 and the result is null.
  return i < 0 ? v : nullptr;
}

// Ownership passes to the indicator. Walking the links instead of the nodes lets an empty chain
// need no special case.
void CQxIndex::AppendOutput(CQxIndexVariable* output) {
  CQxIndexVariable** tail = &outputs;
  while (*tail) tail = &(*tail)->next;
  *tail = output;
}

void CQxIndex::AppendDraw(CQxIndexDraw* draw) {
  CQxIndexDraw** tail = &draws;
  while (*tail) tail = &(*tail)->next;
  *tail = draw;
}

// Searches compiled expressions only, so an indicator that was not compiled reports false. With
// wholeChain the indicators behind this one are searched too.
bool CQxIndex::ReferencesStock(const STKPTR& stock, bool wholeChain) const {
  for (const CQxIndex* x = this; x; x = wholeChain ? x->next : nullptr) {
    for (const CQxIndexVariable* v = x->outputs; v; v = v->next)
      if (ExpressionReferences(v->expression, stock)) return true;
    for (const CQxIndexDraw* d = x->draws; d; d = d->next) {
      if (ExpressionReferences(d->condition, stock)) return true;
      for (const CQxIndexExpression* a : d->args)
        if (ExpressionReferences(a, stock)) return true;
    }
  }
  return false;
}

// Gives table colours to drawn lines that have none of their own and returns the slot to continue
// with, so a following indicator can carry on from there. Skipped outputs use up no slot.
int CQxIndex::AssignLineColors(int start) {
  for (CQxIndexVariable* v = outputs; v; v = v->next) {
    const bool plain = v->kind == 0 || v->kind == 3 || (v->kind >= 8 && v->kind <= 11);
    if (!(v->flags & kVarDrawn) || !plain || (v->flags & kVarColorGiven)) continue;
    v->colour = ColorTable[start];
    // After slot 10 the cycle returns to 3: three lines from start 9 get slots 9, 10 and 3, and
    // the result is 4. Slots below 3 are used only when start lies there.
    start = start >= 10 ? 3 : start + 1;
  }
  return start;
}
