// Two passes over one expression text: a checking pass that reports the first error and counts
// tokens, then an operator-precedence conversion into RPN tokens.
#include "client/formula/expression_compiler.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "client/formula/agent_seam.h"
#include "client/formula/builtin_table.h"
#include "client/formula/indicator_def.h"
#include "client/formula/lexer.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/market_lookup.h"

using kformula::IsDigit;
using kformula::IsDoubleByteAt;
using kformula::IsNameStartAt;
using kformula::ScanName;

// ClearExpression keeps the token block so that the next compile can reuse it, so the block itself
// is freed here.
CQxIndexExpression::~CQxIndexExpression() {
  ClearExpression(this);
  HeapFreeGuarded(tokens);
}

// An argument is itself an expression, so deleting the arguments recurses into the calls and
// references nested in them.
CQxIndexFunction::~CQxIndexFunction() { ClearFunction(this); }

CQxIndexRefother::~CQxIndexRefother() {
  // A negative agent means none is held. ParseQuotedReference sets -1, so a reference that has
  // only been compiled releases nothing.
  if (agent >= 0) GetDataAgentSeam().Release(agent, window, 0);
}

void ClearExpression(CQxIndexExpression* expression) {
  for (CQxIndexExpressionFunction* c = expression->calls; c;) {
    CQxIndexExpressionFunction* next = c->next;
    delete c;
    c = next;
  }
  for (CQxIndexRefother* r = expression->references; r;) {
    CQxIndexRefother* next = r->next;
    delete r;
    r = next;
  }
  // Resetting the heads lets a second clear, or the destructor after a failed compile, find empty
  // lists instead of deleted nodes.
  expression->calls = nullptr;
  expression->references = nullptr;
  expression->count = 0;
}

void AddExpressionFunction(CQxIndexExpression* expression, CQxIndexExpressionFunction* call) {
  // Walks to the end so that list order equals append order. A call token stores this position as
  // its index, so the order must not change. The node's own next is left as it is and must be null
  // on arrival.
  CQxIndexExpressionFunction** tail = &expression->calls;
  while (*tail) tail = &(*tail)->next;
  *tail = call;
}

void AddExpressionRefother(CQxIndexExpression* expression, CQxIndexRefother* reference) {
  // The same append as for calls; a kTokRefother token's index is the position in this list.
  CQxIndexRefother** tail = &expression->references;
  while (*tail) tail = &(*tail)->next;
  *tail = reference;
}

CQxIndexExpressionFunction* GetExpressionFunction(const CQxIndexExpression* expression, int i) {
  // Without this test a negative index would leave the loop at once and return the head of the
  // list.
  if (i < 0) return nullptr;
  CQxIndexExpressionFunction* c = expression->calls;
  while (c && i-- > 0) c = c->next;
  return c;
}

CQxIndexRefother* GetExpressionRefother(const CQxIndexExpression* expression, int i) {
  if (i < 0) return nullptr;
  CQxIndexRefother* r = expression->references;
  while (r && i-- > 0) r = r->next;
  return r;
}

void SetFunctionName(CQxIndexFunction* call, const char* text, int length) {
  // The clamps keep the copy and its terminator within 32 bytes. The lookup uses the stored name,
  // so a longer name is looked up in its cut form.
  if (length > 31) length = 31;
  if (length < 0) length = 0;
  memcpy(call->name, text, length);
  call->name[length] = 0;
  call->function = GetIndexFunctionAddress(call->name);
}

void ClearFunction(CQxIndexFunction* call) {
  // Leaves an empty call, so clearing twice is harmless: CompileCallArgs clears on failure, and
  // the destructor clears again when the caller deletes the call.
  call->function = nullptr;
  call->name[0] = 0;
  for (CQxIndexFunctionParam* a = call->args; a;) {
    CQxIndexFunctionParam* next = a->next;
    delete a;
    a = next;
  }
  call->args = nullptr;
}

void AddFunctionArg(CQxIndexFunction* call, CQxIndexFunctionParam* arg) {
  CQxIndexFunctionParam** tail = &call->args;
  while (*tail) tail = &(*tail)->next;
  *tail = arg;
}

namespace {

// Pops every stacked operator whose code is at most this before an arriving operator.
uint8_t PopLimit(uint8_t op) {
  // Lower codes bind tighter, and each limit is the highest code of the arriving operator's own
  // group. Operators of equal rank are therefore popped too, which makes them left associative: in
  // "A-B-C" the second "-" has limit 7 and pops the first, giving A B - C -.
  switch (op) {
    case kOpMul:
    case kOpDiv: return 5;
    case kOpAdd:
    case kOpSub: return 7;
    case kOpEqual:
    case kOpNotEqual: return 13;
    case kOpAnd: return 14;
    case kOpOr: return 15;
    default: return 11;  // the four orderings
  }
}

// The operator at p and its length; 0 when none of the comparison, product or quotient signs.
int ScanOperator(const char* p, uint8_t* op) {
  switch (p[0]) {
    case '*': *op = kOpMul; return 1;
    case '/': *op = kOpDiv; return 1;
    case '=': *op = kOpEqual; return 1;
    case '<':
      // The two-character signs are tried first; otherwise "<=" would be read as "<" followed by
      // "=".
      if (p[1] == '=') { *op = kOpLessEqual; return 2; }
      if (p[1] == '>') { *op = kOpNotEqual; return 2; }
      *op = kOpLess;
      return 1;
    case '>':
      if (p[1] == '=') { *op = kOpGreaterEqual; return 2; }
      *op = kOpGreater;
      return 1;
    default: return 0;
  }
}

bool CanStartOperand(const char* p) {
  // Signs are not among these, so in "--A" the first "-" is not unary and the checking pass
  // rejects it for lack of a left operand.
  char c = *p;
  return c == '(' || c == '_' || (c >= 'A' && c <= 'Z') || IsDigit(c) || IsDoubleByteAt(p) ||
         (c == '.' && IsDigit(p[1]));
}

// A sign at p is unary when nothing of this expression precedes it, or "(", a comparison sign,
// AND or OR does, and an operand can follow it.
bool IsUnarySign(const char* text, const char* p) {
  if (!CanStartOperand(SkipBlanksAndComments(p + 1))) return false;
  const char* before = SkipBlanksBackward(p - 1, text);
  // A call argument is compiled with its own start as text, so a sign that opens an argument is
  // unary by this test and a comma need not be listed below.
  if (before < text) return true;
  char word[64];
  WordBefore(text, before, word);
  // "*" and "/" are not in this list, so the "-" in "A*-B" counts as binary and is refused because
  // an operator is already waiting.
  return strcmp(word, "(") == 0 || strcmp(word, "=") == 0 || strcmp(word, ">") == 0 ||
         strcmp(word, "<") == 0 || strcmp(word, "AND") == 0 || strcmp(word, "OR") == 0;
}

// Blanks, and the comments after them; a brace that no blank precedes stays.
const char* SkipGap(const char* p) { return IsFormulaBlank(*p) ? SkipBlanksAndComments(p) : p; }

// Length of a number from p: digits and "." (a second "." stops it and is reported by index).
int ScanNumber(const char* p, const char** secondDot) {
  int n = 0, dots = 0;
  *secondDot = nullptr;
  while (IsDigit(p[n]) || p[n] == '.') {
    // In "1.2.3" the scan stops at the second ".", with n at 3 and secondDot three bytes after p.
    if (p[n] == '.' && ++dots == 2) {
      *secondDot = p + n;
      break;
    }
    ++n;
  }
  return n;
}

double NumberValue(const char* p, int n) {
  char buf[40];
  int k = 0;
  // The copy makes strtod stop after n bytes whatever follows in the formula. The checking pass
  // admits at most 31 characters, so with the added "0" and the terminator 33 of the 40 bytes are
  // used; raising that limit requires a larger buffer.
  if (p[0] == '.') buf[k++] = '0';
  memcpy(buf + k, p, n);
  buf[k + n] = 0;
  return strtod(buf, nullptr);
}

bool IsHzCode(const char* code, int n) {
  if (n != 8 || (code[0] != 'S' && code[0] != 's')) return false;
  char m = code[1];
  if (m != 'H' && m != 'h' && m != 'Z' && m != 'z') return false;
  for (int i = 2; i < 8; ++i)
    if (!IsDigit(code[i])) return false;
  return true;
}

}  // namespace

// Returns the number of bytes consumed up to the stop character, or 0 on failure with the error
// fields set relative to text. An empty expression also returns 0 but sets no error, which
// CompileCallArgs has to tell apart. With a null expression only the checking pass runs.
int CQxIndex::CompileExpression(const char* text, CQxIndexExpression* expression, bool noCheck,
                                bool* usesFullRecalc) {
  // operandSeen stays true after the first operand; operatorPending is true from an operator until
  // its right operand. An operand may come only when nothing has been seen yet or an operator is
  // waiting.
  bool operandSeen = false, operatorPending = false;
  int depth = 0, count = 0;
  const char* p = text;
  auto fail = [&](const char* message, const char* at, int length) {
    SetError(message, static_cast<int32_t>(at - text), length);
    return 0;
  };
  // An error at the end of the text gets length 0, since there is no character to mark.
  auto atOrEnd = [](const char* at) { return *at ? 1 : 0; };
  auto operandAllowed = [&] { return !operandSeen || operatorPending; };
  auto accept = [&] {
    operandSeen = true;
    operatorPending = false;
    ++count;
  };

  // ---- first pass: check and count ----
  for (;;) {
    p = SkipGap(p);
    char c = *p;
    // A ")" at depth 0 belongs to an enclosing call, so it ends the expression unconsumed: "(A)) "
    // consumes 3. Blanks skipped before the stop do count: "A ; B" consumes 2.
    if (c == 0 || c == ',' || c == ';' || (c == ')' && depth == 0)) break;
    if (IsNameStartAt(p) || (static_cast<unsigned char>(c) > 128)) {
      const char* bad = nullptr;
      // A high byte that cannot start a name gets length 0 and is reported as a wrong character.
      int len = IsNameStartAt(p) ? ScanName(p, &bad) : 0;
      if (bad || len == 0) return fail("错误字符。", bad ? bad : p, 1);
      const char* after = SkipBlanksAndComments(p + len);
      bool call = *after == '(';
      if (len > 15) return fail(call ? "不支持此函数。" : "变量未定义。", p, len);
      // AND and OR are recognised before the call branch, so the "(" in "A AND (B)" does not turn
      // AND into a function name.
      bool isAnd = len == 3 && memcmp(p, "AND", 3) == 0;
      bool isOr = len == 2 && memcmp(p, "OR", 2) == 0;
      if (isAnd || isOr) {
        if (!operandSeen || operatorPending) return fail("语法错误。", p, len);
        operatorPending = true;
        ++count;
        p += len;
        continue;
      }
      if (call) {
        IndexFunctionInfo info;
        // An unknown function is reported before a name clash, and a clash before a misplaced
        // operand. An output or parameter of the same name makes the function uncallable.
        if (!FindIndexFunctionSpan(p, len, &info))
          return fail(IsDrawFunctionName(p, len) ? "绘图函数应单独使用，且不能有名称。"
                                                 : "不支持此函数。",
                      p, len);
        if (FindOutputSpan(p, len) >= 0)
          return fail("由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。", p, len);
        if (FindParamSpan(p, len) >= 0)
          return fail("由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。", p, len);
        if (!operandAllowed()) return fail("语法错误。", p, 1);
        // The null call makes this a dry run that checks the arguments without allocating
        // anything.
        int n = CompileCallArgs(p, nullptr, noCheck, usesFullRecalc);
        if (n == 0) {
          // The nested position is relative to the call's name, so each level adds its own offset.
          // In "1+MA(C,B+)" the argument reports 2, CompileCallArgs adds 5 and this adds 2, giving
          // 9.
          errorPos += static_cast<int32_t>(p - text);
          return 0;
        }
        accept();
        p += n;
        continue;
      }
      IndexFunctionInfo info;
      // A bare name may be a parameter, an output, a function that needs no arguments, or the name
      // of current. "MA" alone fails because it requires arguments.
      bool known = FindParamSpan(p, len) >= 0 || FindOutputSpan(p, len) >= 0 ||
                   (FindIndexFunctionSpan(p, len, &info) && info.minArgs == 0) ||
                   (current && kformula::NameEqualsSpan(current->name, p, len));
      if (!known) return fail("变量未定义。", p, len);
      if (!operandAllowed()) return fail("语法错误。", p, 1);
      accept();
      p += len;
      continue;
    }
    if (c == '\'') {
      const char* close = strchr(p + 1, '\'');
      if (!close) return fail("缺少对应的 ' 。", p, 1);
      // A string is accepted only as the first operand, so even "A+'AB'" fails although an
      // operator is waiting.
      if (operandSeen) return fail("语法错误。", p, 1);
      accept();
      p = close + 1;
      continue;
    }
    if (IsDigit(c)) {
      const char* dot;
      int len = ScanNumber(p, &dot);
      if (dot) return fail("语法错误，数值格式不正确。", dot, 1);
      // This limit also protects the fixed buffer in NumberValue.
      if (len >= 32) return fail("数值太长。", p, len);
      if (!operandAllowed()) return fail("语法错误。", p, 1);
      accept();
      p += len;
      continue;
    }
    if (c == '.') {
      if (!IsDigit(p[1])) {
        // A blank after the dot puts the error on the dot, as in ". 5"; otherwise it goes on the
        // character after it, as in ".X".
        const char* at = IsFormulaBlank(p[1]) ? p : p + 1;
        return fail("语法错误。", at, atOrEnd(at));
      }
      int len = 1;
      while (IsDigit(p[len])) ++len;
      if (len >= 32) return fail("数值太长。", p, len);
      if (operandSeen) return fail(operatorPending ? "运算符使用有误。" : "语法错误。", p, 1);
      accept();
      p += len;
      continue;
    }
    uint8_t op;
    if (int len = ScanOperator(p, &op)) {
      if (!operandSeen || operatorPending) return fail("语法错误。", p, len);
      operatorPending = true;
      ++count;
      p += len;
      continue;
    }
    if (c == '+' || c == '-') {
      if (IsUnarySign(text, p)) {
        if (operandSeen && !operatorPending) return fail("语法错误。", p, 1);
        // A unary minus later emits a zero and a subtraction, hence two tokens; a unary plus emits
        // nothing. operatorPending is left alone, because the operand is still to come.
        if (c == '-') count += 2;
      } else {
        if (!operandSeen || operatorPending) return fail("语法错误。", p, 1);
        operatorPending = true;
        ++count;
      }
      ++p;
      continue;
    }
    if (c == '(') {
      ++depth;
      // A parenthesis never reaches the output but takes a stack slot, so it must be counted; ")"
      // takes none.
      ++count;
      ++p;
      continue;
    }
    if (c == ')') {
      // depth cannot go negative, since a ")" at depth 0 has already ended the loop.
      --depth;
      ++p;
      continue;
    }
    if (c == '"') {
      int n = ParseQuotedReference(p, nullptr, noCheck);
      if (n == 0) {
        errorPos += static_cast<int32_t>(p - text);
        return 0;
      }
      if (!operandAllowed()) return fail("语法错误。", p, 1);
      accept();
      p += n;
      continue;
    }
    return fail("错误字符。", p, 1);
  }
  const char* stop = p;
  // Tested before the parentheses, so "(A+" is reported as an unexpected end and not as a
  // mismatch.
  if (operatorPending) return fail("表达式意外结束。", stop, atOrEnd(stop));
  if (depth > 0) return fail("括号不匹配。", stop, atOrEnd(stop));
  int consumed = static_cast<int>(stop - text);
  if (!expression) return consumed;

  // ---- second pass: conversion; the operator stack lives in the block's second half ----
  ClearExpression(expression);
  // Both the output and the stack hold at most count tokens, and 32 bytes per counted token covers
  // the two halves. A token must therefore not grow beyond 16 bytes.
  unsigned need = static_cast<unsigned>(count) * 32;
  // A block that is large enough is kept, so recompiling into the same expression need not
  // allocate again.
  if (!expression->tokens || HeapSizeGuarded(expression->tokens) < need) {
    HeapFreeGuarded(expression->tokens);
    expression->tokens = static_cast<CQxIndexToken*>(HeapAllocGuarded(static_cast<int>(need)));
    if (!expression->tokens) return fail("内存不足。", stop, atOrEnd(stop));
  }
  CQxIndexToken* out = expression->tokens;
  CQxIndexToken* stack = expression->tokens + count;
  int written = 0, sp = 0, calls = 0, refs = 0;
  auto emit = [&](uint8_t type) -> CQxIndexToken& {
    CQxIndexToken& t = out[written++];
    // Zeroing matters because the block may hold an earlier compile's tokens, and string tokens
    // rely on it for their terminator.
    memset(&t, 0, sizeof t);
    t.type = type;
    return t;
  };
  auto pushOperator = [&](uint8_t op) {
    uint8_t limit = PopLimit(op);
    // Popping stops at an open parenthesis, whatever the limit. In "A<B=C<D" the "=" (limit 13)
    // pops the first "<", while the second "<" (limit 11) leaves "=" (12) stacked, giving A B < C
    // D < =.
    while (sp > 0 && stack[sp - 1].op != kOpParen && stack[sp - 1].op <= limit)
      emit(kTokOperator).op = stack[--sp].op;
    memset(&stack[sp], 0, sizeof stack[sp]);
    stack[sp++].op = op;
  };
  auto outOfMemory = [&](const char* at) {
    ClearExpression(expression);
    return fail("内存不足。", at, atOrEnd(at));
  };
  depth = 0;
  p = text;
  // The checking pass has already accepted this text up to stop, so syntax is not tested again
  // here. The branches must still split the text exactly as that pass did, or count no longer
  // bounds the two halves.
  while (p < stop) {
    p = SkipGap(p);
    if (p >= stop) break;
    char c = *p;
    if (IsNameStartAt(p)) {
      const char* bad;
      int len = ScanName(p, &bad);
      const char* after = SkipBlanksAndComments(p + len);
      if (len == 3 && memcmp(p, "AND", 3) == 0) {
        pushOperator(kOpAnd);
        p += len;
      } else if (len == 2 && memcmp(p, "OR", 2) == 0) {
        pushOperator(kOpOr);
        p += len;
      } else if (*after == '(') {
        auto* call = new (std::nothrow) CQxIndexExpressionFunction;
        if (!call) return outOfMemory(p);
        // The arguments are now compiled a second time, to build them into call. Until
        // AddExpressionFunction takes it, call belongs to this function and must be deleted on
        // failure.
        int n = CompileCallArgs(p, call, noCheck, usesFullRecalc);
        if (n == 0) {
          delete call;
          errorPos += static_cast<int32_t>(p - text);
          ClearExpression(expression);
          return 0;
        }
        AddExpressionFunction(expression, call);
        // calls is advanced once per appended call, so the index fits GetExpressionFunction.
        emit(kTokCall).index = calls++;
        p += n;
      } else {
        int index;
        IndexFunctionInfo info;
        // The search order decides what a shared name means: parameter, then output, then
        // function. A bare function name becomes a call without arguments.
        if ((index = FindParamSpan(p, len)) >= 0) {
          emit(kTokParam).index = index;
        } else if ((index = FindOutputSpan(p, len)) >= 0) {
          emit(kTokOutput).index = index;
        } else if (FindIndexFunctionSpan(p, len, &info) && info.minArgs == 0) {
          auto* call = new (std::nothrow) CQxIndexExpressionFunction;
          if (!call) return outOfMemory(p);
          SetFunctionName(call, p, len);
          AddExpressionFunction(expression, call);
          emit(kTokCall).index = calls++;
        } else {
          // Only the name of current is left after the checking pass, and -1 marks it.
          emit(kTokOutput).index = -1;
        }
        p += len;
      }
    } else if (c == '\'') {
      const char* close = strchr(p + 1, '\'');
      CQxIndexToken& t = emit(kTokString);
      size_t n = static_cast<size_t>(close - p - 1);
      // At most 7 bytes are kept and the zeroed token terminates them: 'ABCDEFGHI' is stored as
      // ABCDEFG.
      memcpy(t.text, p + 1, n < 7 ? n : 7);
      p = close + 1;
    } else if (IsDigit(c) || c == '.') {
      const char* dot;
      int len = ScanNumber(p, &dot);
      emit(kTokNumber).number = NumberValue(p, len);
      p += len;
    } else if (c == '"') {
      auto* ref = new (std::nothrow) CQxIndexRefother;
      if (!ref) return outOfMemory(p);
      int n = ParseQuotedReference(p, ref, noCheck);
      if (n == 0) {
        delete ref;
        errorPos += static_cast<int32_t>(p - text);
        ClearExpression(expression);
        return 0;
      }
      AddExpressionRefother(expression, ref);
      emit(kTokRefother).index = refs++;
      p += n;
    } else if (c == '(') {
      memset(&stack[sp], 0, sizeof stack[sp]);
      stack[sp++].op = kOpParen;
      ++depth;
      ++p;
    } else if (c == ')') {
      while (sp > 0 && stack[sp - 1].op != kOpParen) emit(kTokOperator).op = stack[--sp].op;
      // Drops the "(" itself, which must not appear in the output.
      if (sp > 0) --sp;
      --depth;
      ++p;
    } else if (c == '+' || c == '-') {
      if (IsUnarySign(text, p)) {
        if (c == '-') {
          // Negation is written as 0 minus the operand at the rank of a binary "-", so "-A*B"
          // becomes 0 A B * -.
          emit(kTokNumber).number = 0;
          pushOperator(kOpSub);
        }
      } else {
        pushOperator(c == '+' ? kOpAdd : kOpSub);
      }
      ++p;
    } else {
      uint8_t op;
      int len = ScanOperator(p, &op);
      pushOperator(op);
      p += len ? len : 1;
    }
  }
  while (sp > 0) emit(kTokOperator).op = stack[--sp].op;
  // Set only on success; until here ClearExpression has left it at 0, so a failed conversion shows
  // no tokens.
  expression->count = written;
  return consumed;
}

// text points at the function name, and a "(" must follow it. Returns the length through the
// closing ")", or 0 with the error set relative to the name. With a null call the arguments are
// only checked.
int CQxIndex::CompileCallArgs(const char* text, CQxIndexFunction* call, bool noCheck,
                              bool* usesFullRecalc) {
  const char* bad;
  int nameLen = ScanName(text, &bad);
  IndexFunctionInfo info;
  if (!FindIndexFunctionSpan(text, nameLen, &info)) {
    SetError("不支持此函数。", 0, nameLen);
    return 0;
  }
  // The flag is only ever raised here, and the same pointer goes down into the arguments, so the
  // caller must clear it first.
  if ((info.flags & IFF_FULLRECALC) && usesFullRecalc) *usesFullRecalc = true;
  if (call) SetFunctionName(call, text, nameLen);
  auto fail = [&](const char* message, const char* at, int length) {
    SetError(message, static_cast<int32_t>(at - text), length);
    if (call) ClearFunction(call);
    return 0;
  };
  const char* p = ExpectChar(text + nameLen, '(');
  p = SkipBlanksAndComments(p + 1);
  uint32_t read = 0;
  for (;;) {
    // Reached for an empty list or right after an argument; a ")" after a comma has already been
    // refused below.
    if (*p == ')') {
      if (read >= info.minArgs) return static_cast<int>(p + 1 - text);
      return fail("函数缺少参数。", text, nameLen);
    }
    CQxIndexFunctionParam* arg = nullptr;
    if (call) {
      arg = new (std::nothrow) CQxIndexFunctionParam;
      if (!arg) return fail("内存不足。", p, *p ? 1 : 0);
    }
    // Cleared so that a 0 result can be told apart: with text the argument reported its own error,
    // without text it was empty, as in "MA(,5)".
    errorText[0] = 0;
    int n = CompileExpression(p, arg, noCheck, usesFullRecalc);
    if (n == 0) {
      delete arg;
      if (errorText[0]) {
        errorPos += static_cast<int32_t>(p - text);
        if (call) ClearFunction(call);
        return 0;
      }
      return fail("语法错误。", p, *p ? 1 : 0);
    }
    // Checked after compiling the argument, because its length is needed to mark it.
    // "MA(CLOSE,5,6)" reports position 11, length 1, with trailing blanks left out.
    if (read >= info.maxArgs) {
      delete arg;
      const char* last = SkipBlanksBackward(p + n - 1, p);
      return fail("函数参数过多。", p, static_cast<int>(last + 1 - p));
    }
    if (arg) AddFunctionArg(call, arg);
    ++read;
    p += n;
    if (*p == ',') {
      const char* q = SkipBlanksAndComments(p + 1);
      char c = *q;
      // What follows a comma must begin an operand or a sign. Quotes are not accepted, so
      // "MA(C,'X')" fails at position 5.
      bool ok = (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '+' || c == '-' ||
                c == '(' || c == '.' || IsDoubleByteAt(q);
      if (!ok) return fail("语法错误。", q, 1);
      p = q;
    } else if (*p != ')') {
      return fail("语法错误。", p, 1);
    }
  }
}

// text points at the opening quote, and the returned length covers both quotes. A null reference
// means check only.
int CQxIndex::ParseQuotedReference(const char* text, CQxIndexRefother* reference,
                                   bool noCheck) {
  auto fail = [&](const char* message, const char* at, int length) {
    SetError(message, static_cast<int32_t>(at - text), length);
    return 0;
  };
  const char* p = SkipGap(text + 1);
  const char* close = strchr(p, '"');
  if (!close) return fail("语法错误，无与之匹配的 \" 。", text, 1);
  // The search ends at the closing quote, so a "$" later in the formula is not taken for this
  // reference.
  const char* dollar = static_cast<const char*>(memchr(p, '$', close - p));
  if (!dollar) return fail("语法错误，目前仅支持跨品种数据调用。", text, 1);
  const char* codeEnd = dollar;
  while (codeEnd > p && IsFormulaBlank(codeEnd[-1])) --codeEnd;
  int codeLen = static_cast<int>(codeEnd - p);
  if (codeLen == 0) return fail("语法错误，请指定需要引用数据的品种代码。", dollar, 1);
  bool hz = IsHzCode(p, codeLen);
  // Only a prefixed code may have 8 characters, and its prefix is removed before storing, so the
  // stored code never exceeds 6 characters.
  if (codeLen > 6 && !hz) return fail("语法错误，品种代码太长。", p, codeLen);
  char code[32];
  memcpy(code, p, codeLen);
  code[codeLen] = 0;
  // Must come before the market test below, which compares with a capital "H" only, although
  // IsHzCode accepts either case.
  kformula::UpperCaseText(code);
  // 255 stands for a code without a market prefix.
  int market = hz ? (code[1] == 'H' ? 0 : 1) : 255;
  const char* lookup = hz ? code + 2 : code;
  if (!noCheck) {
    const STKINFO* found;
    // A prefixed code is looked up in its own market only, so the right digits under the wrong
    // prefix are refused.
    if (hz) {
      found = FindStkInMarket(lookup, market);
    } else {
      int index = 0;
      found = FindStkInfoByCode(lookup, index, 1);
    }
    if (!found) return fail("错误，指定的品种不存在。", p, codeLen);
  }
  const char* type = SkipBlanks(dollar + 1);
  if (type > close) type = close;
  const char* typeEnd = close;
  while (typeEnd > type && IsFormulaBlank(typeEnd[-1])) --typeEnd;
  int typeLen = static_cast<int>(typeEnd - type);
  if (typeLen == 0) return fail("语法错误，请指定需要引用的数据类型。", dollar, 1);
  IndexFunctionInfo info;
  if (!FindIndexFunctionSpan(type, typeLen, &info))
    return fail("语法错误，指定的数据类型不存在。", type, typeLen);
  // Only data types that take no arguments can be referenced, which rules out MA.
  if (info.maxArgs != 0) return fail("语法错误，数据类型不可引用。", type, typeLen);
  if (reference) {
    reference->market = static_cast<uint8_t>(market);
    strcpy(reference->code, lookup);
    // No agent is held yet, so the destructor has nothing to release.
    reference->agent = -1;
    reference->dataFunction = GetIndexFunctionAddressSpan(type, typeLen);
  }
  return static_cast<int>(close + 1 - text);
}
