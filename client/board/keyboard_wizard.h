// The keyboard wizard "智能键盘": whatever the user types while no edit has the focus goes into
// its edit line, and after every change it lists what the text can mean (typed-command hotkeys,
// indicators, pages, instruments). Enter hands the chosen row to the main window.
//
// WizardSearch is the search alone, over the global market set, the hotkey table, the indicator
// store and the page list, without a window; TSmartKB is the one tool window built on it.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "client/market/market_types.h"
#include "client/pages/view_attr.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"

// Extra characters per initial letter A to Z ([PYLEVEL2] of Setting.ini), 16 two-byte
// characters each, as (first byte << 8 | second byte); zero-filled.
struct PinyinExtraTable {
  uint16_t chars[26][16] = {};
  bool loaded = false;

  // Zeroes the table and reads the 26 keys; a pair of bytes both 0xA0 or above is one character,
  // other pairs are skipped, later ones than the 16th ignored.
  void Load();
  // One letter's value as it stands in the key.
  void SetLetter(int letter, const char* value);
};

// Whether the typed text matches the pinyin initials of the name (at most nameMax bytes):
// letters against the level-1 ranges, full-width capitals and the extra table, '.' any cell,
// other characters their own upper-case byte. No match for a text with a non-ASCII byte or
// without a letter.
bool MatchPinyinInitials(const char* typed, const char* name, int nameMax, const PinyinExtraTable& extra);

// The initial letter (0 for A .. 25 for Z) of a level-1 character, -1 outside the ranges.
int PinyinInitialOf(uint8_t first, uint8_t second);

enum WizardEntryKind : uint16_t { kWizardHotkey = 0, kWizardInstrument = 1, kWizardIndicator = 2, kWizardPage = 3 };

struct WizardEntry {
  uint16_t kind;
  uint16_t index;
};

class WizardSearch {
 public:
  static constexpr int kMaxEntries = 1024;
  static constexpr int kMaxInstruments = 512;

  WizardSearch();
  WizardSearch(const WizardSearch&) = delete;
  WizardSearch& operator=(const WizardSearch&) = delete;

  // Fills the entries for the text; false when nothing was found (entryCount 0).
  bool Search(const char* text);

  void SearchHotKeys(const char* text);
  void SearchIndicators(const char* text);
  void SearchPages(const char* text);
  void SearchInstruments(const char* text);

  // The tens digit of the year used for shortened futures codes; -1 (the default) takes it
  // from the local clock.
  int yearTensDigit = -1;

  int entryCount = 0;
  int stkCount = 0;
  WizardEntry entries[kMaxEntries];
  STKINFO stkResults[kMaxInstruments];
  PinyinExtraTable pinyin;

 private:
  void AddEntry(uint16_t kind, uint16_t index);
  void AppendStk(const STKINFO& s);
  void InsertStk(int at, const STKINFO& s);
};

// The hotkey table's entries in the order the wizard walks them.
extern const int kWizardHotkeyOrder[83];

class TSmartKB : public TForm {
 public:
  explicit TSmartKB(TComponent* owner);
  ~TSmartKB() override;

  bool Search(const char* text) { return search.Search(text); }
  void LoadPinyinTable() { search.pinyin.Load(); }
  void FitColumns();

  // Texts of a row's two cells.
  AnsiString CellText(int col, int row) const;

  void Edit1Change(TObject* Sender);
  void Edit1KeyDown(TObject* Sender, WORD& key, TShiftState shift);

  TEdit* Edit1;
  TDrawGrid* DrawGrid1;

  WizardSearch search;
  bool chosen = false;
  int16_t resultKind = 0;
  int16_t entryKind = 0;
  int32_t resultIndex = 0;
  VIEW_ATTR_15 viewAttr;
  // The character that opened the wizard (one or two bytes), handed to Edit1 once it is shown.
  char pendingChar[2] = {};

 private:
  void DrawCell(int col, int row, TRect rect, TGridDrawState state);
  void ChooseRow();
};

// The one wizard, made by the main window (null before and after).
extern TSmartKB* SmartKB;
void CreateKeyboardWizard(TComponent* owner);
void DeleteKeyboardWizard();

// Whether a typed character opens the wizard: not Enter, Escape or blank, not a Ctrl
// combination, the wizard made and hidden, no modal dialog open (but the instrument picker),
// the focus not in an edit.
bool WizardTakesChar(char ch);
// The entry point of typed characters: places the wizard at the main window's bottom-right
// corner, hands it the character, runs it modally and gives the chosen row to the main window
// (ApplyWizardChoice). False when the character did not open it. The lead byte of a GBK
// character is held (and taken) until its trail byte comes.
bool RunKeyboardWizard(char ch);
// RunKeyboardWizard without acting on the choice, which the caller reads from SmartKB (chosen
// false while a lead byte is held).
bool ShowKeyboardWizard(char ch);
// What the main window does with the last run's chosen row: an instrument goes to the picker
// being shown, else to the active chart or text view, else opens a chart.
void ApplyWizardChoice();
// Runs a hotkey's command; set by the command dispatcher (nothing until then).
extern std::function<void(int command)> WizardCommandRunner;
