// The indicator manager "指标管理": the store's groups and indicators on three tabs, new and
// deleted groups, new, modified and deleted indicators (through the formula editor), and the
// export and import of indicator files. It works on the live store, which its caller has locked
// for the whole time the dialog is shown; the store is saved in the background when the dialog
// goes after any change, and the charts hear of changed and deleted indicators through the main
// window (UM_INDEX_CHANGED). GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "client/formula/index_store.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tabs.h"
#include "platform/vcl/treeview.h"

// The formula editor, run modally: source null for a new indicator, else the editor is loaded
// with it; on OK the edited definition is in *working and the result is true. Empty until the
// editor is bound: the new and modify commands then end without a word.
extern std::function<bool(HWND owner, const CQxIndex* source, CQxIndex* working)> IndexEditorRun;
// The default: the formula editor (EditIndicator) over the terminal's store.
bool RunIndexEditor(HWND owner, const CQxIndex* source, CQxIndex* working);

// One question of the one-line input dialog. mode 0 plain text, 1 password characters.
struct IndexTextRequest {
  const char* caption;
  const char* prompt;
  const char* checkBox;  // null: no check box
  int mode;
  int maxLength;
};
// Shows the input dialog with *text in its box (and *checked in its check box); true on OK. The
// box's text and tick come back in *text and *checked also after Cancel. Empty until the dialog
// is bound: the question counts as cancelled.
extern std::function<bool(HWND owner, const IndexTextRequest& request, std::string* text,
                          bool* checked)>
    IndexAskText;
// The default: TInputTextDlg, shown modally.
bool AskTextWithDialog(HWND owner, const IndexTextRequest& request, std::string* text, bool* checked);

// The window that hears UM_INDEX_CHANGED: by default the main form's.
extern std::function<HWND()> IndexChangeWindow;

// Administrator mode ([Parameter] IndexAdmin of Setting.ini is 1).
bool IndexAdminMode();
// Feature right 20 of the quote login, which the indicators "JZBD", "JZGZ" and "JZSP" need.
bool MayUseRestrictedIndex();
bool IsRestrictedIndex(const char* name);

// What the main window's and the chart's "指标管理" command does: with the store locked and both
// modal-dialog flags set, the manager is shown modally and destroyed (starting the save).
void ShowIndexManager(TComponent* owner);

class TIndexManagerDlg : public TForm {
 public:
  explicit TIndexManagerDlg(TComponent* owner, CQxIndexManager& store = QxIndexManager);
  // Starts the background save when anything changed.
  ~TIndexManagerDlg() override;

  void FillLists();
  // userChange: the user picked the tab, which then takes the focus.
  void TabControl1Change(bool userChange);
  void UpdateUsage();
  void C1Click(TObject* Sender);       // new group
  void D1Click(TObject* Sender);       // delete group
  void Button3Click(TObject* Sender);  // new indicator
  void Button4Click(TObject* Sender);  // modify indicator
  void Button5Click(TObject* Sender);  // delete indicators
  void O1Click(TObject* Sender);       // export
  void I1Click(TObject* Sender);       // import
  // One indicator: false when it may not be deleted (reported).
  bool DeleteIndex(CQxIndex* indicator);

  // The indicator an action takes, null when none.
  CQxIndex* SelectedIndex();

  bool Modified = false;

  TTabControl* TabControl1;
  TTreeView* TreeView1;
  TListBox* ListBox1;  // "全部"
  TListBox* ListBox2;  // "自编"
  TMemo* Memo1;
  TButton* Button3;
  TButton* Button4;
  TButton* Button5;
  TButton* Button8;
  TButton* Button9;
  TMainMenu* MainMenu1;
  TMenuItem* G1;
  TMenuItem* C1;
  TMenuItem* D1;
  TMenuItem* P1;
  TMenuItem* I1;
  TMenuItem* O1;
  // The menu bar's two captions; a click drops the item's submenu.
  TLabel* MenuLabel1;
  TLabel* MenuLabel2;

 private:
  TListBox* VisibleList();
  TTreeNode* GroupNode(CQxIndexGroup* group);
  // The group "其它", created at the end of the store and the tree when missing.
  CQxIndexGroup* OtherGroup(TTreeNode** node);
  void DropMenu(TLabel* label, TMenuItem* item);
  void NotifyChanged(const char* name, bool send);
  int Box(const char* text, const char* caption, UINT type);

  CQxIndexManager& store_;
};
