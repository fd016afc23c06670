#include "client/board/keyboard_wizard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/board/board_hooks.h"
#include "client/board/stock_picker.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/pages/pane_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/page_index.h"
#include "platform/win32/text.h"

TSmartKB* SmartKB = nullptr;
std::function<void(int command)> WizardCommandRunner;

const int kWizardHotkeyOrder[83] = {
    0,  81, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 73, 43, 44, 45, 46, 82, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
    60, 74, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 76, 77, 78, 79, 80, 75};

namespace {

// First level-1 character of each initial A..Z, then the end of Z's range (not included).
constexpr uint16_t kInitialStart[27] = {
    0xB0A1, 0xB0C5, 0xB2C1, 0xB4EE, 0xB6EA, 0xB7A2, 0xB8C1, 0xB9FE, 0xBBF7, 0xBBF7,
    0xBFA6, 0xC0AC, 0xC2E8, 0xC4C3, 0xC5B6, 0xC5BE, 0xC6DA, 0xC8BB, 0xC8F6, 0xCBFA,
    0xCDDA, 0xCDDA, 0xCDDA, 0xCEF4, 0xD1B9, 0xD4D1, 0xD7F9};

constexpr int kNameCells = 21;

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// t (zero-terminated) a case-insensitive prefix of s (at most sMax bytes).
bool IsPrefix(const char* t, size_t tLen, const char* s, size_t sMax) {
  if (tLen == 0 || strnlen(s, sMax) < tLen) return false;
  return strncasecmp(t, s, tLen) == 0;
}

bool EqualsNoCase(const char* t, size_t tLen, const char* s, size_t sMax) {
  return strnlen(s, sMax) == tLen && strncasecmp(t, s, tLen) == 0;
}

bool AllDigits(const char* t, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int YearTensDigit() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) / 10 % 10;
}

}  // namespace

// ---- Pinyin initials ---------------------------------------------------------------------------

int PinyinInitialOf(uint8_t first, uint8_t second) {
  const uint16_t c = static_cast<uint16_t>(first << 8 | second);
  for (int letter = 0; letter < 26; ++letter)
    if (kInitialStart[letter] <= c && c < kInitialStart[letter + 1]) return letter;
  return -1;
}

void PinyinExtraTable::SetLetter(int letter, const char* value) {
  if (letter < 0 || letter >= 26 || !value) return;
  int stored = 0;
  const size_t n = strnlen(value, 511);
  for (size_t i = 0; i + 1 < n && stored < 16; i += 2) {
    const auto a = static_cast<uint8_t>(value[i]), b = static_cast<uint8_t>(value[i + 1]);
    if (a < 0xA0 || b < 0xA0) continue;
    chars[letter][stored++] = static_cast<uint16_t>(a << 8 | b);
    loaded = true;
  }
}

void PinyinExtraTable::Load() {
  *this = PinyinExtraTable{};
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  for (int letter = 0; letter < 26; ++letter) {
    const char key[2] = {static_cast<char>('A' + letter), 0};
    SetLetter(letter, config->GetString(4, "PYLEVEL2", key, "").c_str());
  }
}

bool MatchPinyinInitials(const char* typed, const char* name, int nameMax, const PinyinExtraTable& extra) {
  if (!typed || !name || !*typed || !*name) return false;
  const size_t tLen = std::strlen(typed);
  bool letter = false;
  for (size_t j = 0; j < tLen; ++j) {
    if (static_cast<uint8_t>(typed[j]) >= 0x80) return false;
    letter = letter || IsAsciiLetter(typed[j]);
  }
  if (!letter) return false;

  // A fixed buffer: the match runs for every record on every keystroke.
  uint16_t cells[kNameCells];
  int count = 0;
  const int n = static_cast<int>(strnlen(name, static_cast<size_t>(nameMax)));
  for (int i = 0; i < n && count < kNameCells; ++i) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (b >= 0xA0) {
      if (i + 1 >= n) break;  // a lead byte without its trail byte
      cells[count++] = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(name[++i]));
    } else if (IsAsciiLetter(static_cast<char>(b))) {
      cells[count++] = static_cast<uint8_t>(Upper(static_cast<char>(b)));
    } else if (std::isdigit(b)) {
      cells[count++] = b;
    }
  }
  const int len = static_cast<int>(tLen);
  for (int start = 0; start + len <= count; ++start) {
    bool all = true;
    for (int j = 0; j < len && all; ++j) {
      const char t = typed[j];
      const uint16_t cell = cells[start + j];
      if (t == '.') continue;
      if (IsAsciiLetter(t) && cell > 0xFF) {
        const int place = Upper(t) - 'A';
        const auto hi = static_cast<uint8_t>(cell >> 8), lo = static_cast<uint8_t>(cell);
        bool hit = PinyinInitialOf(hi, lo) == place || (hi == 0xA3 && lo == 0xC1 + place);
        for (int k = 0; !hit && extra.loaded && k < 16 && extra.chars[place][k]; ++k)
          hit = extra.chars[place][k] == cell;
        all = hit;
      } else {
        const uint16_t first = cell > 0xFF ? cell >> 8 : cell;
        all = static_cast<uint8_t>(Upper(t)) == first;
      }
    }
    if (all) return true;
  }
  return false;
}

// ---- Search --------------------------------------------------------------------------------------

WizardSearch::WizardSearch() : entries{}, stkResults{} {}

void WizardSearch::AddEntry(uint16_t kind, uint16_t index) {
  if (entryCount < kMaxEntries) entries[entryCount++] = WizardEntry{kind, index};
}

void WizardSearch::AppendStk(const STKINFO& s) {
  if (stkCount < kMaxInstruments) stkResults[stkCount++] = s;
}

void WizardSearch::InsertStk(int at, const STKINFO& s) {
  if (stkCount >= kMaxInstruments) return;
  std::memmove(&stkResults[at + 1], &stkResults[at], sizeof(STKINFO) * static_cast<size_t>(stkCount - at));
  stkResults[at] = s;
  ++stkCount;
}

bool WizardSearch::Search(const char* text) {
  entryCount = 0;
  stkCount = 0;
  if (!text || !*text) return false;
  SearchHotKeys(text);
  SearchIndicators(text);
  SearchPages(text);
  SearchInstruments(text);
  for (int i = 0; i < stkCount; ++i) AddEntry(kWizardInstrument, static_cast<uint16_t>(i));
  return entryCount > 0;
}

void WizardSearch::SearchHotKeys(const char* text) {
  const size_t len = std::strlen(text);
  for (int i : kWizardHotkeyOrder) {
    const HotKeyEntry& e = HotKeyTable[i];
    if (e.flags != HKF_ENTER || !e.key[0]) continue;
    if (IsPrefix(text, len, e.key, sizeof e.key)) AddEntry(kWizardHotkey, static_cast<uint16_t>(i));
  }
}

void WizardSearch::SearchIndicators(const char* text) {
  const size_t len = std::strlen(text);
  int number = 0;
  for (CQxIndexGroup* g = QxIndexManager.first; g; g = g->next)
    for (CQxIndex* x = g->first; x; x = x->next, ++number)
      if (IsPrefix(text, len, x->name, sizeof x->name)) AddEntry(kWizardIndicator, static_cast<uint16_t>(number));
}

void WizardSearch::SearchPages(const char* text) {
  if (!PageList) return;
  const size_t len = std::strlen(text);
  for (int n = 0; n < PageCount && n < kMaxPages; ++n) {
    char label[16];
    std::snprintf(label, sizeof label, ".%d", n);
    if (PageList[n].path[0] && IsPrefix(text, len, label, sizeof label)) AddEntry(kWizardPage, static_cast<uint16_t>(n));
  }
}

void WizardSearch::SearchInstruments(const char* text) {
  const size_t len = std::strlen(text);
  if (len == 0) return;

  // Shortened stock codes: three digits after 600 or 000, four after 00 or 60.
  if ((len == 3 || len == 4) && AllDigits(text, len)) {
    const char* prefixes[2] = {len == 3 ? "600" : "00", len == 3 ? "000" : "60"};
    const int sh = GetMarketIndex(1000), sz = GetMarketIndex(1001);
    for (const char* prefix : prefixes) {
      char code[16];
      std::snprintf(code, sizeof code, "%s%s", prefix, text);
      STKINFO* s = FindStkInMarket(code, sh);
      if (!s) s = FindStkInMarket(code, sz);
      if (s) AppendStk(*s);
    }
  }

  // Shortened futures code: two letters and one to three digits, the year's tens digit put in.
  char futures[8] = {};
  if (len >= 3 && len <= 5 && IsAsciiLetter(text[0]) && IsAsciiLetter(text[1]) && AllDigits(text + 2, len - 2)) {
    const int tens = yearTensDigit >= 0 ? yearTensDigit : YearTensDigit();
    std::snprintf(futures, sizeof futures, "%c%c%d%s", text[0], text[1], tens % 10, text + 2);
  }
  const size_t futuresLen = std::strlen(futures);

  int exact = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int m = 0; m < MarketCount && stkCount < kMaxInstruments; ++m) {
      const TMarketData* market = MarketTable[m];
      if (!market || !market->NameTable || (market->Info.marketKind == 1) != (pass == 0)) continue;
      for (int row = 0; row < market->InstrumentCount && stkCount < kMaxInstruments; ++row) {
        const STKINFO& s = market->NameTable[row];
        const char* x = market->ExchangeCodes ? market->ExchangeCodes[row].exchangeCode : "";
        const size_t xMax = sizeof(STKINFOEX::exchangeCode);
        const bool hit = IsPrefix(text, len, s.code, sizeof s.code) || IsPrefix(text, len, s.name, sizeof s.name) ||
                         IsPrefix(text, len, x, xMax) || (futuresLen && IsPrefix(futures, futuresLen, x, xMax));
        if (hit) {
          if (EqualsNoCase(text, len, s.code, sizeof s.code) || EqualsNoCase(text, len, x, xMax)) {
            InsertStk(pass == 0 ? 0 : exact, s);
            ++exact;
          } else {
            AppendStk(s);
          }
        } else if (MatchPinyinInitials(text, s.name, sizeof s.name, pinyin)) {
          AppendStk(s);
        }
      }
    }
  }
}

// ---- The window --------------------------------------------------------------------------------

TSmartKB::TSmartKB(TComponent* owner) : TForm(owner) {
  SetCaption("智能键盘");
  SetBorderStyle(bsToolWindow);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(151);
  SetClientHeight(167);
  Edit1 = new TEdit(this);
  Edit1->SetParent(this);
  Edit1->SetBounds(0, 0, 151, 22);
  Edit1->SetColor(clWhite);
  Edit1->SetMaxLength(8);
  Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
  Edit1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { Edit1KeyDown(s, k, sh); };
  DrawGrid1 = new TDrawGrid(this);
  DrawGrid1->SetParent(this);
  DrawGrid1->SetBounds(0, 22, 151, 144);
  DrawGrid1->SetBorderStyle(bsNone);
  DrawGrid1->SetColor(clWhite);
  DrawGrid1->SetColCount(2);
  DrawGrid1->SetRowCount(1);
  DrawGrid1->SetFixedCols(0);
  DrawGrid1->SetFixedRows(0);
  DrawGrid1->SetDefaultRowHeight(18);
  DrawGrid1->SetGridLineWidth(0);
  DrawGrid1->SetOptions(TGridOptions{goRowSelect});
  DrawGrid1->SetScrollBars(ssNone);
  DrawGrid1->SetDefaultDrawing(false);
  DrawGrid1->SetEnabled(false);
  DrawGrid1->SetColWidths(0, 50);
  DrawGrid1->SetColWidths(1, DrawGrid1->ClientWidth() - 50);
  DrawGrid1->OnDrawCell = [this](TObject*, int c, int r, TRect rect, TGridDrawState st) { DrawCell(c, r, rect, st); };
  DrawGrid1->OnTopLeftChanged = [this](TObject*) { FitColumns(); };
  DrawGrid1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { Edit1KeyDown(s, k, sh); };
  DrawGrid1->OnDblClick = [this](TObject*) {
    if (DrawGrid1->Enabled()) ChooseRow();
  };
  // With the keys on the window itself (a click on its frame) Esc still ends it.
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) {
    if (k == VK_ESCAPE) Edit1KeyDown(s, k, sh);
  };
  // The window is made again for each modal run: the first character waits for it.
  OnShow = [this](TObject*) {
    if (Edit1->CanFocus()) Edit1->SetFocus();
    for (char& c : pendingChar) {
      if (c) PostMessageA(Edit1->Handle(), WM_CHAR, static_cast<uint8_t>(c), 0);
      c = 0;
    }
  };
  search.pinyin.Load();
}

TSmartKB::~TSmartKB() {
  if (SmartKB == this) SmartKB = nullptr;
}

AnsiString TSmartKB::CellText(int col, int row) const {
  const int count = search.entryCount;
  if (count == 0) return "    ";  // the row of blanks shown for no result
  if (row < 0 || row >= count) return "";
  const WizardEntry& e = search.entries[row];
  switch (e.kind) {
    case kWizardHotkey: {
      const HotKeyEntry& h = HotKeyTable[e.index];
      return col == 0 ? AnsiString(h.key, static_cast<int>(strnlen(h.key, sizeof h.key)))
                      : AnsiString(h.name, static_cast<int>(strnlen(h.name, sizeof h.name)));
    }
    case kWizardInstrument: {
      const STKINFO& s = search.stkResults[e.index];
      return col == 0 ? AnsiString(s.code, static_cast<int>(strnlen(s.code, sizeof s.code)))
                      : AnsiString(s.name, static_cast<int>(strnlen(s.name, sizeof s.name)));
    }
    case kWizardIndicator: {
      const CQxIndex* x = QxIndexManager.GetByIndex(e.index);
      if (!x) return "";
      return col == 0 ? AnsiString(x->name, static_cast<int>(strnlen(x->name, sizeof x->name)))
                      : AnsiString(x->description, static_cast<int>(strnlen(x->description, sizeof x->description)));
    }
    default: {
      char text[96];
      if (col == 0) {
        std::snprintf(text, sizeof text, ".%d", e.index);
      } else {
        const char* name = PageList && e.index < PageCount ? PageList[e.index].name : "";
        std::snprintf(text, sizeof text, "页面:%.*s", 64, name);
      }
      return text;
    }
  }
}

void TSmartKB::DrawCell(int col, int row, TRect rect, TGridDrawState) {
  TCanvas* c = DrawGrid1->Canvas();
  const bool current = row == DrawGrid1->Row();
  c->Brush()->SetColor(current ? TColor(RGB(128, 128, 128)) : clWhite);
  c->FillRect(rect);
  TColor text = clBlack;
  if (current) {
    text = clYellow;
  } else if (col == 1) {
    const int kind = search.entryCount ? search.entries[row < search.entryCount ? row : 0].kind : int{kWizardInstrument};
    text = kind == kWizardHotkey ? clRed
           : kind == kWizardInstrument ? clBlue
           : kind == kWizardIndicator ? static_cast<TColor>(RGB(0, 128, 0))
                                      : static_cast<TColor>(clPurple);
  }
  c->Font()->SetColor(text);
  c->Brush()->SetStyle(bsClear);
  c->TextOut(rect.left + 1, rect.top + 1, CellText(col, row));
  c->Brush()->SetStyle(bsSolid);
}

void TSmartKB::FitColumns() {
  // Measured in the grid's own font on a screen DC: a canvas has none outside a paint.
  HWND window = DrawGrid1->HandleAllocated() ? DrawGrid1->Handle() : nullptr;
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, DrawGrid1->Font()->Handle());
  const auto width = [dc](const AnsiString& text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), text.Length(), &size);
    return static_cast<int>(size.cx);
  };
  int w0 = 50, w1 = 101;
  const int top = DrawGrid1->TopRow(), rows = DrawGrid1->RowCount();
  const int shown = DrawGrid1->ClientHeight() / 18 + 1;
  for (int r = top; r < rows && r < top + shown; ++r) {
    w0 = std::max(w0, width(CellText(0, r)));
    w1 = std::max(w1, width(CellText(1, r)));
  }
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  if (w0 > 40) w0 += 10;
  if (w1 > 101) w1 += 10;
  if (DrawGrid1->ColWidths(0) == w0 && DrawGrid1->ColWidths(1) == w1) return;
  DrawGrid1->SetColWidths(0, w0);
  DrawGrid1->SetColWidths(1, w1);
  // The right edge stays where it was.
  const int right = Left() + Width();
  DrawGrid1->SetWidth(w0 + w1);
  Edit1->SetWidth(w0 + w1);
  SetClientWidth(w0 + w1);
  SetLeft(right - Width());
}

void TSmartKB::Edit1Change(TObject*) {
  const AnsiString text = Edit1->Text();
  if (search.Search(text.c_str())) {
    DrawGrid1->SetEnabled(true);
    DrawGrid1->SetRowCount(search.entryCount);
  } else {
    DrawGrid1->SetRowCount(1);
    if (Enabled() && Visible() && Edit1->HandleAllocated()) Edit1->SetFocus();
    DrawGrid1->SetEnabled(false);
  }
  DrawGrid1->SetTopRow(0);
  DrawGrid1->SetRow(0);
  FitColumns();
  DrawGrid1->Invalidate();
}

void TSmartKB::ChooseRow() {
  const int row = DrawGrid1->Row();
  if (search.entryCount > 0 && row >= 0 && row < search.entryCount) {
    const WizardEntry& e = search.entries[row];
    switch (e.kind) {
      case kWizardInstrument: {
        const STKINFO& s = search.stkResults[e.index];
        resultKind = 1;
        viewAttr.stk = STKPTR(s.market, s.typeIndex, s.codeIndex);
        break;
      }
      case kWizardIndicator:
        resultKind = 1;
        if (const CQxIndex* x = QxIndexManager.GetByIndex(e.index))
          std::memcpy(viewAttr.indicators[0], x->name, std::min(sizeof x->name, sizeof viewAttr.indicators[0]));
        break;
      case kWizardPage:
        resultKind = 2;
        resultIndex = e.index;
        break;
      default:
        resultKind = 3;
        resultIndex = e.index;
        break;
    }
    entryKind = static_cast<int16_t>(e.kind);
    chosen = true;
    Edit1->Clear();
    SetModalResult(mrOk);
    return;
  }
  Edit1->Clear();
}

void TSmartKB::Edit1KeyDown(TObject*, WORD& key, TShiftState) {
  switch (key) {
    case VK_RETURN:
      key = 0;
      ChooseRow();
      return;
    case VK_ESCAPE:
      key = 0;
      chosen = false;
      SetModalResult(mrCancel);
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      const int rows = DrawGrid1->RowCount();
      const int page = std::max(1, DrawGrid1->ClientHeight() / 18);
      const int step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
      const int to = std::max(0, std::min(rows - 1, DrawGrid1->Row() + step));
      if (search.entryCount > 0) DrawGrid1->SetRow(to);
      if (key == VK_UP || key == VK_DOWN) Edit1->SetSelStart(Edit1->Text().Length());
      DrawGrid1->Invalidate();
      key = 0;
      return;
    }
    default: return;
  }
}

// ---- The main window's use -----------------------------------------------------------------------

void CreateKeyboardWizard(TComponent* owner) {
  if (!SmartKB) SmartKB = new TSmartKB(owner);
}

void DeleteKeyboardWizard() {
  delete SmartKB;
  SmartKB = nullptr;
}

bool WizardTakesChar(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  if (c < 0x20 || ch == ' ' || c == 0x7F) return false;  // Enter, Escape, blank, Ctrl combinations
  if (GetKeyState(VK_CONTROL) < 0) return false;
  // Over a modal dialog only the instrument picker takes the wizard's choice.
  if (!SmartKB || SmartKB->Visible() || (ModalDialogOpen && !ActiveInstrumentPicker)) return false;
  TWinControl* focus = TWinControl::FindControl(GetFocus());
  return !dynamic_cast<TCustomEdit*>(focus);
}

bool ShowKeyboardWizard(char ch) {
  // A two-byte character comes as two characters: the wizard opens on the whole of it.
  static char lead = 0;
  const char first = lead;
  lead = 0;
  if (!WizardTakesChar(ch)) return false;
  if (!first && kwin::IsGbkLeadByte(static_cast<uint8_t>(ch))) {
    lead = ch;
    SmartKB->chosen = false;  // nothing chosen until the whole character has come
    return true;
  }
  TSmartKB* kb = SmartKB;
  if (TForm* frame = MainForm() ? MainForm()->OwnerForm() : nullptr) {
    kb->SetLeft(frame->Left() + frame->Width() - kb->Width() - 3);
    kb->SetTop(frame->Top() + frame->Height() - kb->Height() - 19);
  }
  kb->Edit1->Clear();
  kb->chosen = false;
  kb->resultKind = 0;
  kb->pendingChar[0] = first ? first : ch;
  kb->pendingChar[1] = first ? ch : 0;
  TMultiViewChild* pane = CallHook(PaneHooksOf().activePane);
  kb->viewAttr.viewType = pane ? pane->ViewType : 0;
  {
    ModalDialogScope modal;
    kb->ShowModal();
  }
  return true;
}

bool RunKeyboardWizard(char ch) {
  if (!ShowKeyboardWizard(ch)) return false;
  ApplyWizardChoice();
  return true;
}

void ApplyWizardChoice() {
  TSmartKB* kb = SmartKB;
  if (!kb || !kb->chosen) return;
  PaneHooks& panes = PaneHooksOf();
  switch (kb->resultKind) {
    case 1: {
      if (kb->entryKind != kWizardInstrument) return;  // indicators go to a K-line view, not built
      const STKPTR stk = kb->viewAttr.stk;
      if (TSelStockDlg* picker = ActiveInstrumentPicker) {
        picker->instrument = stk;
        picker->Button1Click(nullptr);
        return;
      }
      TMultiViewChild* pane = CallHook(panes.activePane);
      const int type = pane ? pane->ViewType : 0;
      if (type == kViewIntraday || type == kViewKLine || type == kViewText || type == kViewExchangeInfo) {
        pane->OnNotify(kNotifyShowInstrument, stk, 0, 0);
        if ((type == kViewIntraday || type == kViewKLine) && MainFormWindow())
          SendMessageA(MainFormWindow(), UM_FOLLOW_INSTRUMENT, 0, reinterpret_cast<LPARAM>(pane));
        return;
      }
      if (pane && type == kViewQuoteBoard) CallHook(panes.locateInstrument, pane, stk);
      if (!MainFormWindow()) return;
      // The record the chart is opened from; the main window only reads it.
      static VIEW_ATTR_15 record;
      const bool intraday = MainForm()->TrendChartFirst();
      InitDefaultViewAttr(static_cast<int16_t>(intraday ? kViewIntraday : kViewKLine), &record);
      record.stk = stk;
      SendMessageA(MainFormWindow(), UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&record));
      return;
    }
    case 2: CallHook(BoardHooksOf().openPageClick); return;
    case 3:
      if (WizardCommandRunner && kb->resultIndex >= 0 && kb->resultIndex < kHotKeyTableSize)
        WizardCommandRunner(HotKeyTable[kb->resultIndex].command);
      return;
    default: return;
  }
}
