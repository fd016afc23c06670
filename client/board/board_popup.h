// The quote board's popup menu (TReport::BuildPopupMenu and its handlers, board_popup.cpp) and
// the hidden-code list it keeps per exchange block in the user's "HideCode.ini" [Hide].
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class TComponent;
class TForm;
struct STKPTR;

// How the board's commands run their modal dialogs: between the main form's modal flags.
// Tests replace it to stand in for the user.
extern std::function<int(TForm& dialog)> BoardRunDialog;

// The alert command of the board's menu: edits a new alert for the instrument in a dialog owned
// by the board and adds it; true when one was added. The alerts live in a room above the
// boards, which fills this when the main form is made; while empty the command does nothing.
extern std::function<bool(TComponent* owner, STKPTR stk)> BoardAlertEditor;

// A block's hide list is read into and must fit a buffer of this size.
constexpr size_t kHideListBytes = 4096;

enum class HideResult { kAdded, kAlready, kFull };
// Appends the code to the ','-separated list unless it is one of its entries already, or the
// list would no longer fit kHideListBytes.
HideResult AppendHiddenCode(std::string& list, const char* code);
// Whether a block name can be a key of the profile file as it stands: not empty, no '=' or
// line break, not starting like a section or a comment.
bool UsableIniKey(const char* name);
// The user's "HideCode.ini".
std::string HideCodeFile();

extern const char* const HideListFullText;
extern const char* const HideKeyRefusedText;
