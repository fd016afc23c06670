/*
 * Runs a modal dialog that edits column tables through a working copy. Setup picks the table set
 * and has it copied into set; XPTabControl1Change then points set.current at one scheme and fills
 * both lists. The list and edit handlers work through that pointer, so Setup has to run before
 * them. The tables change only when OK calls Store. In a scheme, ids and widths are parallel
 * arrays with count used slots, and the rows of ListBox1 and ListBox2 match ids and available by
 * index.
 */
#include "client/board/column_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/block_editor.h"
#include "client/board/quote_fields.h"
#include "client/board/report.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/modal_flags.h"
#include "platform/win32/sound.h"

namespace {

constexpr ConfigFileKind kSettings = 0;  // Setting.ini

// atoi-like: the leading number, or fallback when the text starts with none.
int NumberOr(const char* text, int fallback) {
  // Spaces and one sign may come before the first digit. "7" gives 7, "3x" gives 3, and "ab" or an
  // empty text gives the fallback.
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return fallback;
  return std::atoi(text);
}

// The array is cleared first and at most 15 of its 16 bytes are filled, so a terminator remains.
// The cut keeps whole GBK characters: eight two-byte ones shrink to seven, 14 bytes.
void SetName(ColumnScheme& s, const std::string& text) {
  std::memset(s.name, 0, sizeof s.name);
  const std::string cut = CutGbk(text.c_str(), 15);
  std::memcpy(s.name, cut.data(), cut.size());
}

}  // namespace

// Asked only when the available list is filled; a column already in the scheme stays whatever its
// id. 20 and 87 pass, 13 and 88 do not.
bool OptionModeOffers(int id) {
  return (id >= 0 && id <= 12) || id == 20 || (id >= 24 && id <= 33) || id == 39 || id == 40 || id == 45 ||
         (id >= 59 && id <= 61) || (id >= 74 && id <= 87);
}

// On tab 7, ids outside the six cases fall through to the shared titles. The bounds check also
// covers -1, the mark of an empty slot.
const char* ColumnTitle(int tab, int id) {
  if (tab == 7) {
    switch (id) {
      case 2: return "前均";
      case 6: return "现价";
      case 24: return "现量";
      case 27: return "均价";
      case 30: return "订货差";
      case 59: return "订货量";
      default: break;
    }
  }
  return id >= 0 && id < kQuoteFieldCount ? QuoteFieldTitles[id] : "---";
}

// ---- The working copy ----------------------------------------------------------------------------

const char* ColumnSchemeSet::SectionName(int i, char* buffer, size_t size) const {
  if (mode == 0)
    std::snprintf(buffer, size, "TableDef%d", i + 1);
  else
    std::snprintf(buffer, size, "%s", i == 0 ? "OpCTableDef" : i == 1 ? "OpPTableDef" : "");
  return buffer;
}

// Only the name comes from the settings. Count, ids and widths come from the tables in memory, so
// changes made since those were loaded are kept. Without tables each scheme is empty but still
// named.
void ColumnSchemeSet::Load() {
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  for (int i = 0; i < Count(); ++i) {
    ColumnScheme& s = schemes[i];
    std::fill(std::begin(s.ids), std::end(s.ids), -1);
    std::fill(std::begin(s.widths), std::end(s.widths), -1);
    s.count = tables ? std::clamp(tables->count[i], 0, kColumnTableSlots) : 0;
    s.fixedCol = tables ? tables->fixedCol[i] : 0;
    char section[32];
    SetName(s, cfg->GetString(kSettings, SectionName(i, section, sizeof section), "Name", "未命名"));
    for (int c = 0; c < s.count; ++c) {
      s.ids[c] = tables->ids[i][c];
      s.widths[c] = tables->widths[i][c];
    }
  }
}

void ColumnSchemeSet::RestoreDefaults() {
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  for (int i = 0; i < Count(); ++i) {
    ColumnScheme& s = schemes[i];
    char section[32];
    SectionName(i, section, sizeof section);
    // The fallback counts equal the lengths of the fallback lists below, 16 in mode 0 and 11 in
    // mode 1, so they have to change together.
    s.count = std::min(cfg->GetInt(kSettings, section, "Count", mode == 0 ? 16 : 11, true), kColumnTableSlots);
    s.fixedCol = cfg->GetInt(kSettings, section, "FixedCol", 0, true);
    SetName(s, cfg->GetString(kSettings, section, "Name", "未命名", true));
    // ParseIntList writes just the values it finds, so without this old entries would survive
    // behind a shorter list.
    std::fill(std::begin(s.ids), std::end(s.ids), -1);
    std::fill(std::begin(s.widths), std::end(s.widths), -1);
    if (s.count <= 0) continue;
    const char* ids = mode == 0 ? "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2" : "6,10,11,7,59,30,24,25,28,26,29";
    const char* widths = mode == 0 ? "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8" : "8,8,8,8,8,6,6,6,6,7,8";
    ParseIntList(s.ids, kColumnTableSlots, cfg->GetString(kSettings, section, "Id", ids, true).c_str());
    ParseIntList(s.widths, kColumnTableSlots, cfg->GetString(kSettings, section, "ColWidth", widths, true).c_str());
  }
}

// Names go to the settings, column data only to the tables in memory; for ColumnTables it is
// SaveTableDefs that writes the rest out. Names are stored even without tables.
void ColumnSchemeSet::Store() {
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  for (int i = 0; i < Count(); ++i) {
    const ColumnScheme& s = schemes[i];
    char section[32];
    cfg->SetString(kSettings, SectionName(i, section, sizeof section), "Name",
                   std::string(s.name, strnlen(s.name, sizeof s.name)).c_str());
    if (!tables) continue;
    tables->count[i] = s.count;
    // Removing columns leaves fixedCol as it was, so the limit is applied again here: with
    // fixedCol 2 and one column left the upper bound is 0 and 0 is stored.
    tables->fixedCol[i] = std::clamp(s.fixedCol, 0, std::clamp(s.count - 1, 0, 5));
    // Table slots past count keep their earlier values, so readers have to stop at count.
    for (int c = 0; c < s.count && c < kColumnTableSlots; ++c) {
      tables->ids[i][c] = s.ids[c];
      tables->widths[i][c] = s.widths[c];
    }
  }
}

// ---- The dialog ----------------------------------------------------------------------------------

TAdjTitle::TAdjTitle(TComponent* owner) : TForm(owner) {
  SetCaption("编辑栏目");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(676);
  SetClientHeight(480);
  auto label = [this](const char* text, int x, int y, int w) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetBounds(x, y, w, 14);
    l->SetCaption(text);
    return l;
  };
  auto button = [this](const char* text, int x, int y, int w = 75) {
    auto* b = new TXPButton(this);
    b->SetParent(this);
    b->SetBounds(x, y, w, 25);
    b->SetCaption(text);
    return b;
  };
  auto edit = [this](int x, int y, int w, int max) {
    auto* e = new TXPEdit(this);
    e->SetParent(this);
    e->SetBounds(x, y, w, 21);
    e->SetMaxLength(max);
    return e;
  };
  XPTabControl1 = new TXPTabControl(this);
  XPTabControl1->SetParent(this);
  XPTabControl1->SetBounds(8, 8, 660, 24);
  XPTabControl1->OnChange = [this](TObject* s) { XPTabControl1Change(s); };
  Label9 = label("方案名称:", 16, 46, 64);
  Edit4 = edit(82, 42, 120, 8);
  Edit4->OnChange = [this](TObject* s) { Edit4Change(s); };
  Label11 = label("已选栏目:", 16, 74, 100);
  ListBox1 = new TXPListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetBounds(16, 92, 250, 330);
  ListBox1->SetMultiSelect(true);
  ListBox1->SetItemHeight(16);
  ListBox1->OnClick = [this](TObject* s) { ListBox1Click(s); };
  ListBox1->OnDblClick = [this](TObject* s) { Button4Click(s); };
  Label12 = label("可选栏目:", 360, 74, 100);
  ListBox2 = new TXPListBox(this);
  ListBox2->SetParent(this);
  ListBox2->SetBounds(360, 92, 250, 330);
  ListBox2->SetMultiSelect(true);
  ListBox2->SetItemHeight(16);
  ListBox2->OnDblClick = [this](TObject* s) { Button3Click(s); };
  Button3 = button("添加 <-", 274, 110);
  Button4 = button("删除 ->", 274, 142);
  Button7 = button("上移", 274, 190);
  Button8 = button("下移", 274, 222);
  Label3 = label("所选栏宽度（数字位数）:", 16, 434, 150);
  Edit1 = edit(168, 430, 30, 2);
  Edit1->SetText("1");
  UpDown1 = new TXPUpDown(this);
  UpDown1->SetParent(this);
  UpDown1->SetMin(1);
  UpDown1->SetMax(20);
  UpDown1->SetAssociate(Edit1);
  Label8 = label("固定栏目的数量:", 230, 434, 100);
  Edit2 = edit(334, 430, 30, 1);
  Edit2->SetText("0");
  UpDown2 = new TXPUpDown(this);
  UpDown2->SetParent(this);
  UpDown2->SetMin(0);
  UpDown2->SetMax(5);
  UpDown2->SetAssociate(Edit2);
  // Hooked up after the starting texts are set: Edit2Change reads set.current, which stays null
  // until Setup has run.
  Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
  Edit2->OnChange = [this](TObject* s) { Edit2Change(s); };
  Label36 = label("注：修改栏目请同时修改对应栏目宽度。", 16, 458, 300);
  Label36->Font()->SetColor(clRed);
  XPButton5 = button("恢复为初始值", 420, 448, 90);
  Button5 = button("确定", 516, 448);
  Button5->SetDefault(true);
  Button2 = button("取消", 596, 448);
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  Button4->OnClick = [this](TObject* s) { Button4Click(s); };
  Button7->OnClick = [this](TObject* s) { Button7Click(s); };
  Button8->OnClick = [this](TObject* s) { Button8Click(s); };
  XPButton5->OnClick = [this](TObject* s) { XPButton5Click(s); };
  Button5->OnClick = [this](TObject* s) { Button5Click(s); };
}

void TAdjTitle::Setup(int tab, int mode, ColumnTableSet* optionTables) {
  set.mode = mode;
  // The pointer is kept until Store writes through it, so the table set has to outlive the
  // editing.
  set.tables = mode == 0 ? ColumnTables : optionTables;
  Label9->SetVisible(mode == 0);
  Edit4->SetVisible(mode == 0);
  set.Load();
  XPTabControl1->Tabs()->Clear();
  for (int i = 0; i < set.Count(); ++i)
    XPTabControl1->Tabs()->Add(std::string(set.schemes[i].name, strnlen(set.schemes[i].name, 16)).c_str());
  XPTabControl1->SetTabIndex(std::clamp(tab, 0, set.Count() - 1));
  XPTabControl1Change(nullptr);
}

void TAdjTitle::XPTabControl1Change(TObject*) {
  const int tab = std::clamp(XPTabControl1->TabIndex(), 0, set.Count() - 1);
  ColumnScheme& s = set.schemes[tab];
  set.current = &s;
  // set.current already points at the new scheme while ListBox1 still has the old tab's rows.
  // Without quiet_, Edit1Change would write the first column's width into the new scheme at the
  // old tab's selected row.
  quiet_ = true;
  Edit4->SetText(std::string(s.name, strnlen(s.name, sizeof s.name)).c_str());
  Edit2->SetText(AnsiString(s.fixedCol));
  UpDown2->SetPosition(s.fixedCol);
  Edit1->SetText(AnsiString(s.count > 0 ? s.widths[0] : 1));
  UpDown1->SetPosition(s.count > 0 ? s.widths[0] : 1);
  quiet_ = false;
  ListBox1->Items()->Clear();
  for (int c = 0; c < s.count; ++c) ListBox1->Items()->Add(ColumnTitle(tab, s.ids[c]));
  ListBox2->Items()->Clear();
  available.clear();
  // Rebuilds available in id order. Leaving out ids in use keeps the dialog from adding a column
  // twice.
  for (int id = 0; id < kQuoteFieldCount; ++id) {
    if (std::find(s.ids, s.ids + s.count, id) != s.ids + s.count) continue;
    if (set.mode == 1 && !OptionModeOffers(id)) continue;
    available.push_back(id);
    ListBox2->Items()->Add(ColumnTitle(tab, id));
  }
  if (ListBox1->Count() > 0) ListBox1->SetItemIndex(0);
  if (ListBox2->Count() > 0) ListBox2->SetItemIndex(0);
}

// Appends the selected columns from the top down, each with width 8. After a deletion the index
// stays put, because the next item slides into place i.
void TAdjTitle::Button3Click(TObject*) {
  ColumnScheme& s = *set.current;
  const int tab = XPTabControl1->TabIndex();
  for (int i = 0; i < ListBox2->Count();) {
    if (!ListBox2->Selected(i)) {
      ++i;
      continue;
    }
    if (s.count >= kColumnTableSlots) {
      MessageBeep(0);
      break;
    }
    // available[i] is read before the erase below. The list item and the vector entry go together,
    // or later rows would name the wrong column.
    s.ids[s.count] = available[i];
    s.widths[s.count] = 8;
    ++s.count;
    ListBox1->Items()->Add(ColumnTitle(tab, available[i]));
    ListBox2->Items()->Delete(i);
    available.erase(available.begin() + i);
  }
  if (ListBox1->Count() > 0) ListBox1->SetItemIndex(ListBox1->Count() - 1);
}

// Removed columns join the end of the available list; the next tab change rebuilds it in id order
// and, in mode 1, drops ids that mode does not offer.
void TAdjTitle::Button4Click(TObject*) {
  ColumnScheme& s = *set.current;
  const int tab = XPTabControl1->TabIndex();
  for (int i = 0; i < ListBox1->Count() && i < s.count;) {
    if (!ListBox1->Selected(i)) {
      ++i;
      continue;
    }
    available.push_back(s.ids[i]);
    ListBox2->Items()->Add(ColumnTitle(tab, s.ids[i]));
    std::copy(s.ids + i + 1, s.ids + s.count, s.ids + i);
    std::copy(s.widths + i + 1, s.widths + s.count, s.widths + i);
    --s.count;
    s.ids[s.count] = -1;
    s.widths[s.count] = -1;
    ListBox1->Items()->Delete(i);
  }
}

void TAdjTitle::Move(bool up) {
  ColumnScheme& s = *set.current;
  const int n = std::min(ListBox1->Count(), static_cast<int>(s.count));
  // Ids and widths are swapped together, so a width travels with its column. fixedCol counts
  // positions, so a move can change which columns stay fixed.
  MoveSelectedRows(ListBox1, n, up, [&](int i, int j) {
    std::swap(s.ids[i], s.ids[j]);
    std::swap(s.widths[i], s.widths[j]);
  });
}

void TAdjTitle::Button7Click(TObject*) { Move(true); }
void TAdjTitle::Button8Click(TObject*) { Move(false); }

void TAdjTitle::ListBox1Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  if (i < 0 || i >= set.current->count) return;
  Edit1->SetText(AnsiString(set.current->widths[i]));
  UpDown1->SetPosition(set.current->widths[i]);
}

// Sets the width of the ItemIndex row alone, even when several rows are selected. "25" gives 20,
// "0" gives 1, and text without a number gives 9.
void TAdjTitle::Edit1Change(TObject*) {
  if (quiet_) return;
  const int width = std::clamp(NumberOr(Edit1->Text().c_str(), 9), 1, 20);
  // Rewriting the text raises OnChange again; quiet_ makes that nested call return at once.
  quiet_ = true;
  if (Edit1->Text() != AnsiString(width)) Edit1->SetText(AnsiString(width));
  quiet_ = false;
  const int i = ListBox1->ItemIndex();
  if (i >= 0 && i < kColumnTableSlots && i < set.current->count) set.current->widths[i] = width;
}

// With three columns the upper bound is 2, so "9" becomes 2; with eight it is 5, and with none 0.
void TAdjTitle::Edit2Change(TObject*) {
  if (quiet_) return;
  // Below the column count too: a grid cannot hold all its columns fixed.
  const int fixed = std::clamp(NumberOr(Edit2->Text().c_str(), 0), 0, std::clamp(set.current->count - 1, 0, 5));
  quiet_ = true;
  if (Edit2->Text() != AnsiString(fixed)) Edit2->SetText(AnsiString(fixed));
  quiet_ = false;
  set.current->fixedCol = fixed;
}

void TAdjTitle::Edit4Change(TObject*) {
  if (quiet_) return;
  const AnsiString text = Edit4->Text();
  if (text.Length() == 0) return;
  SetName(*set.current, text.c_str());
  XPTabControl1->Tabs()->SetStrings(XPTabControl1->TabIndex(),
                                    std::string(set.current->name, strnlen(set.current->name, 16)).c_str());
}

// All schemes are reset, so all tab captions are rewritten; the change handler refreshes only the
// tab on show.
void TAdjTitle::XPButton5Click(TObject*) {
  set.RestoreDefaults();
  XPTabControl1Change(nullptr);
  for (int i = 0; i < set.Count() && i < XPTabControl1->Tabs()->Count(); ++i)
    XPTabControl1->Tabs()->SetStrings(i, std::string(set.schemes[i].name, strnlen(set.schemes[i].name, 16)).c_str());
}

void TAdjTitle::Button5Click(TObject*) {
  set.Store();
  SetModalResult(mrOk);
}

void EditBoardColumns(TReport* board) {
  if (!board || !ColumnTables) return;
  TAdjTitle dialog(board);
  dialog.Setup(ColumnTableForBlock(board->CurBlock), 0);
  int result;
  {
    // The inner braces end this object when ShowModal returns, before the board is laid out again.
    ModalDialogScope modal;
    result = dialog.ShowModal();
  }
  if (result != mrOk) return;
  board->LayoutColumns();
  board->DrawGrid1->Invalidate();
}
