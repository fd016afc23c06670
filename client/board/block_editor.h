// The user's own blocks: TEdtBlk, the block list "编辑板块", picks a block or manages the user
// blocks ("新建", "修改", "删除"); TModiBk, the block editor "编辑板块股", edits one block's name
// and instruments, picked from a tree of markets and blocks, by code or by pinyin initials.
// After every change the user blocks file is written again, the main window's user-block menu
// rebuilt and the panes told. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/board/keyboard_wizard.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_tree_view.h"
#include "client/market/blocks.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// The text cut to at most maxBytes bytes, never inside a GBK character.
std::string CutGbk(const char* text, size_t maxBytes);

// Why a block name cannot be taken: 0 it can; 1 it holds ']', '=', ';' or a line break, which
// would corrupt the user blocks file; 2 another block in use (other than exceptId) has it,
// case ignored.
int CheckBlockName(const char* name, int exceptId);

// Fills a tree with the user market tree and the block groups of kinds 2, 1 and 4, each node
// carrying its BLOCKINFO (headings none); shared by the block editor and the instrument picker.
void FillBlockTree(TTreeView* tree);
// Moves each selected row among the first n of a list one place up or down past an unselected
// neighbour, keeping the selection on it; swapData(i, j) exchanges the rows' own data.
void MoveSelectedRows(TXPListBox* list, int n, bool up, const std::function<void(int, int)>& swapData);

class TModiBk : public TForm {
 public:
  TModiBk();

  // n < 0: a new block ("新板块"); else a copy of block n's name, kind and members. Members
  // whose instrument is gone from its name table are dropped, so that the list and the members
  // stay in step.
  void LoadBlock(int n);
  void BuildTree();
  // Appends the instrument unless the block is full, holds it already or it has no record.
  bool AddMember(const BLOCKITEM& item);
  void SearchCandidates(const char* text);
  void ShowNodeBlock();

  void Button2Click(TObject*);  // add the selected candidates
  void Button1Click(TObject*);  // add all candidates
  void Button3Click(TObject*);  // remove the selected members
  void Button4Click(TObject*);  // remove all
  void Button7Click(TObject*);  // up
  void Button8Click(TObject*);  // down
  void Button5Click(TObject*);  // OK
  void Edit2Change(TObject*);
  void Edit2KeyDown(TObject*, WORD& key, TShiftState);

  TXPEdit* Edit1;
  TXPEdit* Edit2;
  TXPTreeView* XPTreeView1;
  TXPListBox* ListBox2;
  TXPListBox* ListBox1;
  TXPButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8;

  // The working copy: name, id and kind; its members are below.
  BLOCKINFO block{};
  std::vector<BLOCKITEM> members;
  struct Candidate {
    BLOCKITEM item;
    STKINFO info;
  };
  std::vector<Candidate> candidates;
  PinyinExtraTable pinyin;
  bool done = false;

 private:
  void Move(bool up);
  const BLOCKINFO* NodeBlock();
};

class TEdtBlk : public TForm {
 public:
  TEdtBlk(TComponent* owner, int mode, int lowestKind, int highestKind);

  void Button1Click(TObject*);  // OK
  void Button3Click(TObject*);  // new
  void Button4Click(TObject*);  // modify
  void Button5Click(TObject*);  // delete
  void ListBox1DblClick(TObject*);

  TXPListBox* ListBox1;
  TXPButton *Button1, *Button2, *Button3, *Button4, *Button5;

  int mode;
  int lowestKind, highestKind;
  std::vector<uint16_t> blockIds;
  int count = 0;
  bool picked = false;
  uint16_t pickedId = 0;

 private:
  const BLOCKINFO* CurrentUserBlock();
};

// Runs the editor modally on block n (-1 new); true when it ended by an accepted OK. Tests
// replace it to stand in for the user.
extern std::function<bool(TModiBk& editor)> RunBlockEditor;

// The block list as a picker of user blocks; the instrument is added to the picked block once.
void AddToBlockDialog(TComponent* owner, STKPTR stk);
