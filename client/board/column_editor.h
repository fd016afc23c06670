// The column-scheme editor "编辑栏目": which quote fields a column table shows, in which order,
// how wide and how many stay fixed at the left. It works on a copy of the tables; OK writes the
// copy back into the tables in memory and the scheme names into the settings, Cancel drops it.
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/board/column_tables.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_up_down.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TReport;

struct ColumnScheme {
  char name[16];
  int32_t ids[kColumnTableSlots];
  int32_t widths[kColumnTableSlots];
  int32_t count;
  int32_t fixedCol;
};

struct ColumnSchemeSet {
  ColumnScheme schemes[kColumnTableCount];
  int32_t mode = 0;  // 0 the quote boards' tables, 1 the option board's call-side table
  ColumnScheme* current = nullptr;
  ColumnTableSet* tables = nullptr;

  int Count() const { return mode == 0 ? kColumnTableCount : 1; }
  // "TableDef%d" (i + 1) in mode 0; "OpCTableDef" / "OpPTableDef" for 0 and 1 in mode 1.
  const char* SectionName(int i, char* buffer, size_t size) const;
  void Load();
  // The default settings layer's schemes, the user's values ignored.
  void RestoreDefaults();
  void Store();
};

// Whether mode 1 offers the column id.
bool OptionModeOffers(int id);
// The title of a column id on a tab (tab 7 has six titles of its own).
const char* ColumnTitle(int tab, int id);

class TAdjTitle : public TForm {
 public:
  explicit TAdjTitle(TComponent* owner);

  // The tables edited: mode 0 ColumnTables, mode 1 the given option table set.
  void Setup(int tab, int mode, ColumnTableSet* optionTables = nullptr);

  void XPTabControl1Change(TObject*);
  void Button3Click(TObject*);  // add
  void Button4Click(TObject*);  // remove
  void Button7Click(TObject*);  // up
  void Button8Click(TObject*);  // down
  void ListBox1Click(TObject*);
  void Edit1Change(TObject*);
  void Edit2Change(TObject*);
  void Edit4Change(TObject*);
  void XPButton5Click(TObject*);
  void Button5Click(TObject*);

  TXPTabControl* XPTabControl1;
  TLabel *Label9, *Label11, *Label12, *Label3, *Label8, *Label36;
  TXPEdit *Edit4, *Edit1, *Edit2;
  TXPUpDown *UpDown1, *UpDown2;
  TXPListBox *ListBox1, *ListBox2;
  TXPButton *Button3, *Button4, *Button7, *Button8, *XPButton5, *Button5, *Button2;

  ColumnSchemeSet set;
  // Column ids of ListBox2's items, in list order.
  std::vector<int> available;

 private:
  void Move(bool up);
  bool quiet_ = false;
};

// The board's "编辑栏目": the editor on the table of the board's block; on OK the board lays
// its columns out again.
void EditBoardColumns(TReport* board);
