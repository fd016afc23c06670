// The statement level of the formula compiler: statement forms, style attributes and REFLINE.
// The entry points are members of CQxIndex (indicator_def.h); this header names the messages
// the statement level reports, shared with the editor's tests.
#pragma once

#include <cstdint>

namespace kformula {
extern const char kErrEmptyFormula[];
extern const char kErrNoMemory[];
extern const char kErrSyntax[];
extern const char kErrNameTooLong[];
extern const char kErrRefLineTwice[];
extern const char kErrNameIsParam[];
extern const char kErrNameIsOutput[];
extern const char kErrEmptyExpression[];
extern const char kErrUnknownAttribute[];
extern const char kErrPrecisRange[];
extern const char kErrPrecisTooLong[];
extern const char kErrThickMissing[];
extern const char kErrThickRange[];
extern const char kErrThickTooLong[];
extern const char kErrBadColor[];
extern const char kErrRefLineNeedsNumber[];
extern const char kErrBadNumber[];

// The colour word after "COLOR" at word: a named colour, SYSCOLORd or SYSCOLORdd (a slot number
// of the colour table, *isSlot set) or six hex digits. The word's length, or -1 with the
// faulty part (relative to word) in *errorAt and *errorLength.
int ParseColorWord(const char* word, uint32_t* colour, bool* isSlot, int* errorAt,
                   int* errorLength);
}  // namespace kformula
