// The expression compiler's list operations on compiled expressions, calls and references.
// The compiling itself is CQxIndex::CompileExpression, CompileCallArgs and ParseQuotedReference
// (declared with the indicator); destroying an expression releases every agent it holds.
#pragma once

#include "client/formula/formula_types.h"

// Deletes the calls and references (releasing their agents) and sets count to 0; keeps tokens.
void ClearExpression(CQxIndexExpression* expression);
// Appends to the call or reference list.
void AddExpressionFunction(CQxIndexExpression* expression, CQxIndexExpressionFunction* call);
void AddExpressionRefother(CQxIndexExpression* expression, CQxIndexRefother* reference);
// The i-th call or reference, null beyond the end.
CQxIndexExpressionFunction* GetExpressionFunction(const CQxIndexExpression* expression, int i);
CQxIndexRefother* GetExpressionRefother(const CQxIndexExpression* expression, int i);

// Stores the name (at most 31 bytes) and binds the table's entry for it (null when none).
void SetFunctionName(CQxIndexFunction* call, const char* text, int length);
// Unbinds, empties the name and deletes the arguments.
void ClearFunction(CQxIndexFunction* call);
// Appends an argument (ownership passes to the call).
void AddFunctionArg(CQxIndexFunction* call, CQxIndexFunctionParam* arg);
