#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/board/block_editor.h"
#include "client/board/wizard_test_market.h"
#include "client/market/blocks.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"
#include "platform/testing_qt/window_testing.h"

namespace {

using kwin::testing::Val;

using board_testing::SearchMarkets;

// One market of five instruments; a system block "MYBLK" of all of them and a user group with
// the user block "自选一" (rows 0 and 1), written to a blocks file of the temporary tree.
class BlockDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    markets = std::make_unique<SearchMarkets>(std::vector<board_testing::SearchMarketSpec>{
        {2100, 1, "QH",
         {{"a01", "中国银河", nullptr},
          {"b02", "青岛啤酒", nullptr},
          {"c03", "浦发银行", nullptr},
          {"d04", "建投能源", nullptr},
          {"e05", "沪深三百", nullptr}}}});
    TBlockGroup::Clear(true);
    BLOCKGROUP& system = BlockGroupTable[0];
    system = BLOCKGROUP{};
    system.kind = kGroupSystemIni;
    system.groupId = 0;
    std::strcpy(system.name, "系统");
    BLOCKGROUP& user = BlockGroupTable[1];
    user = BLOCKGROUP{};
    user.kind = kGroupUser;
    user.groupId = 1;
    std::strcpy(user.name, "自选");
    std::snprintf(user.filePath, sizeof user.filePath, "%s", tree.WindowsPath("blocks.ini").c_str());
    BlockGroupCount = 2;
    BLOCKINFO* all = TBlockGroup::NewBlock();
    all->kind = kBlockSystemIni;
    std::strcpy(all->name, "MYBLK");
    for (int r = 0; r < 5; ++r) AppendBlockMember(all, &MarketTable[0]->NameTable[r]);
    system.blockIds[system.blockCount++] = all->blockId;
    BLOCKINFO* mine = TBlockGroup::NewBlock();
    std::strcpy(mine->name, "自选一");
    mine->groupId = 1;
    for (int r = 0; r < 2; ++r) AppendBlockMember(mine, &MarketTable[0]->NameTable[r]);
    user.blockIds[user.blockCount++] = mine->blockId;
    previousBoxes = kwin::SetMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
      boxes.push_back(std::string(caption) + ": " + text);
      return answer;
    });
    previousRunner = RunBlockEditor;
  }
  void TearDown() override {
    RunBlockEditor = previousRunner;
    kwin::SetMessageBoxHandler(previousBoxes);
    TBlockGroup::Clear(true);
    markets.reset();
  }
  static std::vector<std::string> Names(TCustomListBox* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) names.emplace_back(list->Items()->Strings(i).c_str());
    return names;
  }
  static std::vector<int> Codes(const std::vector<BLOCKITEM>& members) {
    std::vector<int> codes;
    for (const BLOCKITEM& m : members) codes.push_back(m.code);
    return codes;
  }

  kwin::testing::TempTree tree;
  std::unique_ptr<SearchMarkets> markets;
  std::vector<std::string> boxes;
  int answer = IDOK;
  kwin::MessageBoxHandler previousBoxes;
  std::function<bool(TModiBk&)> previousRunner;
  static constexpr uint16_t kAll = 0, kMine = 1;
};

TEST(CutGbkTest, CutsOnWholeCharacters) {
  EXPECT_EQ(CutGbk("一二三四五六七八", 15), "一二三四五六七");
  EXPECT_EQ(CutGbk("a一二三四五六七", 15), "a一二三四五六七");
  EXPECT_EQ(CutGbk("abc", 15), "abc");
  const char brokenTail[] = {'a', '\xD6', 0};
  EXPECT_EQ(CutGbk(brokenTail, 15), brokenTail);  // a lone lead byte counts as one byte
}

// The editor's list and member list stay in step: a member whose instrument left the name table
// is dropped at load, so removing and moving by list position act on the member shown there.
TEST_F(BlockDialogsTest, TheEditorDropsMembersWithoutAnInstrumentAndRemovesAndMovesTheShownOnes) {
  BLOCKINFO& mine = BlockTable[kMine];
  BLOCKITEM gone{};
  gone.code = 40;  // beyond the name table
  mine.members[mine.memberCount++] = gone;
  AppendBlockMember(&mine, &MarketTable[0]->NameTable[3]);
  TModiBk editor;
  editor.Show();  // selections live in the list's window
  editor.LoadBlock(kMine);
  EXPECT_EQ(Codes(editor.members), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(Names(editor.ListBox1), (std::vector<std::string>{"中国银河", "青岛啤酒", "建投能源"}));

  editor.ListBox1->SetSelected(2, true);
  editor.Button7Click(nullptr);  // up: the selection moves along
  EXPECT_EQ(Codes(editor.members), (std::vector<int>{0, 3, 1}));
  EXPECT_TRUE(editor.ListBox1->Selected(1));
  editor.Button3Click(nullptr);  // remove the selected
  EXPECT_EQ(Codes(editor.members), (std::vector<int>{0, 1}));
  EXPECT_EQ(Names(editor.ListBox1), (std::vector<std::string>{"中国银河", "青岛啤酒"}));
  // Two selected side by side move together; the first cannot go further up.
  editor.ListBox1->SetSelected(0, true);
  editor.ListBox1->SetSelected(1, true);
  editor.Button7Click(nullptr);
  EXPECT_EQ(Codes(editor.members), (std::vector<int>{0, 1}));
  editor.ListBox1->SetSelected(1, false);
  editor.Button8Click(nullptr);
  EXPECT_EQ(Codes(editor.members), (std::vector<int>{1, 0}));
}

TEST_F(BlockDialogsTest, TheEditorAddsFromTheTreeByCodeAndByInitialsOnce) {
  TModiBk editor;
  editor.Show();
  editor.LoadBlock(-1);
  EXPECT_STREQ(editor.Edit1->Text().c_str(), "新板块");
  // The system group's block under its heading, the user group's after it.
  TTreeNode* heading = editor.XPTreeView1->Items()->GetFirstNode();
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(heading->getFirstChild(), nullptr);
  editor.XPTreeView1->SetSelected(heading->getFirstChild());
  editor.ShowNodeBlock();
  EXPECT_EQ(editor.candidates.size(), 5u);
  editor.Edit2->SetText(".y");  // 国银, 发银, 能源
  EXPECT_EQ(Names(editor.ListBox2), (std::vector<std::string>{"中国银河", "浦发银行", "建投能源"}));
  editor.Edit2->SetText("d0");
  ASSERT_EQ(editor.candidates.size(), 1u);
  WORD enter = VK_RETURN;
  editor.Edit2KeyDown(nullptr, enter, TShiftState{});
  EXPECT_STREQ(editor.Edit2->Text().c_str(), "");
  editor.Button1Click(nullptr);  // all, the one there already kept once
  EXPECT_EQ(Codes(editor.members), (std::vector<int>{3, 0, 1, 2, 4}));
}

// OK refuses an empty block, a name that would break the blocks file and a name another block
// has in any case; the block's own name is taken; members are numbered in list order.
TEST_F(BlockDialogsTest, TheEditorRefusesEmptyBlocksBadNamesAndDuplicates) {
  TModiBk editor;
  editor.LoadBlock(kMine);
  editor.Button4Click(nullptr);
  editor.Button5Click(nullptr);
  EXPECT_FALSE(editor.done);
  editor.AddMember(BlockTable[kAll].members[4]);
  editor.AddMember(BlockTable[kAll].members[2]);
  const struct {
    const char* name;
    const char* box;
  } refused[] = {
      {"a]b", "警告: 板块名称不能含有“]”、“=”、“;”或换行。  "},
      {"a=b", "警告: 板块名称不能含有“]”、“=”、“;”或换行。  "},
      {"a;b", "警告: 板块名称不能含有“]”、“=”、“;”或换行。  "},
      {"a\nb", "警告: 板块名称不能含有“]”、“=”、“;”或换行。  "},
      {"myblk", "警告: 板块“myblk”已存在，请使用其它的板块名称。  "},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    boxes.clear();
    editor.Edit1->SetText(r.name);
    editor.Button5Click(nullptr);
    EXPECT_FALSE(editor.done);
    EXPECT_EQ(boxes, std::vector<std::string>{r.box});
  }
  boxes.clear();
  editor.Edit1->SetText("自选一");
  editor.Button5Click(nullptr);
  EXPECT_TRUE(editor.done);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(editor.members.size(), 2u);
  EXPECT_EQ(Val(editor.members[0].order), 0);
  EXPECT_EQ(Val(editor.members[1].order), 1);
}

// New, modify and delete through the block list, each written to the user blocks file.
TEST_F(BlockDialogsTest, TheListCreatesModifiesAndDeletesUserBlocks) {
  TEdtBlk list(nullptr, 1, 0, 5);
  EXPECT_EQ(Names(list.ListBox1), std::vector<std::string>{"自选一"});  // user blocks only
  std::string name = "myblk";
  RunBlockEditor = [&](TModiBk& e) {
    e.Edit1->SetText(name.c_str());
    e.AddMember(BlockTable[kAll].members[2]);
    e.Button5Click(nullptr);
    if (!e.done) {  // refused: the user takes another name
      name = "自选二";
      e.Edit1->SetText(name.c_str());
      e.Button5Click(nullptr);
    }
    return e.done;
  };
  list.Button3Click(nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{"警告: 板块“myblk”已存在，请使用其它的板块名称。  "});
  EXPECT_EQ(Names(list.ListBox1), (std::vector<std::string>{"自选一", "自选二"}));
  const BLOCKINFO* created = TBlockGroup::FindBlockByName("自选二");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->memberCount, 1);
  EXPECT_EQ(BlockGroupTable[1].blockCount, 2);
  EXPECT_EQ(tree.ReadFile("blocks.ini"), "[FileInfo]\r\nVersion=1\r\n[自选一]\r\nI1=QH a01\r\nI2=QH b02\r\n"
                                          "[自选二]\r\nI1=QH c03\r\n");

  // Renamed to its own name plus a member.
  list.ListBox1->SetItemIndex(1);
  RunBlockEditor = [&](TModiBk& e) {
    e.AddMember(BlockTable[kAll].members[0]);
    e.Edit1->SetText("自选三");
    e.Button5Click(nullptr);
    return e.done;
  };
  list.Button4Click(nullptr);
  EXPECT_EQ(Names(list.ListBox1), (std::vector<std::string>{"自选一", "自选三"}));
  EXPECT_EQ(created->memberCount, 2);

  // Delete asks first; No keeps it.
  boxes.clear();
  answer = IDNO;
  list.Button5Click(nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{"确认: 确实要删除选中的板块吗？  "});
  EXPECT_TRUE(created->inUse);
  answer = IDYES;
  list.Button5Click(nullptr);
  EXPECT_FALSE(created->inUse);
  EXPECT_EQ(Names(list.ListBox1), std::vector<std::string>{"自选一"});
  EXPECT_EQ(BlockGroupTable[1].blockCount, 1);
  EXPECT_EQ(tree.ReadFile("blocks.ini"), "[FileInfo]\r\nVersion=1\r\n[自选一]\r\nI1=QH a01\r\nI2=QH b02\r\n");
}

// Picks the user block in the open block list and presses OK.
void CALLBACK PickFirstBlock(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TEdtBlk*>(Screen->Forms(i));
    if (!d || !d->Modal()) continue;
    KillTimer(hwnd, id);
    d->ListBox1->SetItemIndex(0);
    d->Button1->Click();
    return;
  }
}

// Presses Esc in the open block list, as the user types it; a list still open at the next tick
// is ended as aborted, so that the test fails instead of waiting.
bool g_escapePressed = false;
void CALLBACK PressEscapeInBlockList(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TEdtBlk*>(Screen->Forms(i));
    if (!d || !d->Modal() || !d->Visible()) continue;
    if (g_escapePressed) {
      KillTimer(hwnd, id);
      d->SetModalResult(mrAbort);
      return;
    }
    g_escapePressed = true;
    ktest::PressKey(d->ListBox1->Handle(), VK_ESCAPE);
    return;
  }
}

// Esc closes the block list of either mode, its cancel button hidden or not, picking nothing.
TEST_F(BlockDialogsTest, EscapeClosesTheBlockList) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TEdtBlk list(nullptr, mode, 0, 5);
    g_escapePressed = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, PressEscapeInBlockList);
    EXPECT_EQ(list.ShowModal(), mrCancel);
    KillTimer(nullptr, timer);
    EXPECT_FALSE(list.picked);
  }
}

TEST_F(BlockDialogsTest, AddingAnInstrumentTwiceKeepsOneMember) {
  const STKPTR stk(0, 0, 4);
  for (int run = 0; run < 2; ++run) {
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, PickFirstBlock);
    AddToBlockDialog(nullptr, stk);
    KillTimer(nullptr, timer);
  }
  EXPECT_EQ(BlockTable[kMine].memberCount, 3);
  EXPECT_EQ(Val(BlockTable[kMine].members[2].code), 4);
  EXPECT_EQ(Val(BlockTable[kMine].members[2].order), 2);
  EXPECT_EQ(tree.ReadFile("blocks.ini"),
            "[FileInfo]\r\nVersion=1\r\n[自选一]\r\nI1=QH a01\r\nI2=QH b02\r\nI3=QH e05\r\n");
}

}  // namespace

// ---- The instrument picker, over the same blocks ----

#include "client/board/keyboard_wizard.h"
#include "client/board/stock_picker.h"
#include "client/startup/production_hooks.h"
#include "platform/testing_qt/window_testing.h"

namespace {

using PickerTest = BlockDialogsTest;

TEST_F(PickerTest, LayoutsPlaceTheHintAndButtonsAndGiveAxisDataItemAndKind) {
  const struct {
    int layout;
    bool axis, arbitrage;
  } layouts[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.layout);
    TSelStockDlg picker(nullptr, -1, l.layout);
    EXPECT_EQ(picker.Panel3->Visible(), l.axis);
    EXPECT_EQ(picker.Panel2->Visible(), l.arbitrage);
    EXPECT_EQ(picker.Panel1->Visible(), l.arbitrage);
    const int hint = picker.Label1->Top();
    const int expected = l.layout == 0   ? picker.XPTreeView1->Top() + picker.XPTreeView1->Height() + 14
                         : l.layout == 1 ? picker.Panel3->Top() + picker.Panel3->Height() + 14
                         : l.layout == 2 ? picker.Panel1->Top() + picker.Panel1->Height() + 16
                                         : picker.Panel3->Top() + 14;
    EXPECT_EQ(hint, expected);
    EXPECT_EQ(picker.Button1->Top(), hint - 4);
    EXPECT_EQ(picker.Height(), picker.Button1->Top() + picker.Button1->Height() + 40);
    EXPECT_EQ(picker.Width(), 574);
    if (l.arbitrage) {
      EXPECT_EQ(picker.Panel2->Top(), picker.Panel3->Top());
      EXPECT_EQ(picker.Panel1->Top(), picker.Panel2->Top() + picker.Panel2->Height() + 5);
    }
    // The designer's choices, then the user's.
    EXPECT_TRUE(picker.RelativeAxis());
    EXPECT_EQ(picker.DataItem(), 3);
    EXPECT_EQ(picker.ArbitrageKind(), 1);
    picker.RadioButton1->SetChecked(true);
    picker.RadioButton10->SetChecked(true);
    picker.RadioButton4->SetChecked(true);
    EXPECT_FALSE(picker.RelativeAxis());
    EXPECT_EQ(picker.DataItem(), 2);
    EXPECT_EQ(picker.ArbitrageKind(), 0);
    picker.XPRadioButton1->SetChecked(true);
    EXPECT_EQ(picker.ArbitrageKind(), 2);
  }
}

TEST_F(PickerTest, OpensOnItsBlockAndBringsAnotherBlockOfTheInstrumentIntoView) {
  TSelStockDlg none(nullptr, -1, 0);
  EXPECT_EQ(none.XPTreeView1->Selected(), nullptr);
  EXPECT_EQ(none.ListBox1->Count(), 0);
  EXPECT_FALSE(none.instrument.IsValid());

  TSelStockDlg picker(nullptr, kMine, 0);
  picker.Show();
  EXPECT_EQ(Names(picker.ListBox1), (std::vector<std::string>{"中国银河", "青岛啤酒"}));
  EXPECT_EQ(Val(picker.instrument.code), 0);
  picker.ListBox1->SetItemIndex(1);
  picker.ListBox1Click();
  EXPECT_EQ(Val(picker.instrument.code), 1);
  picker.SelectInstrument(STKPTR(0, 0, 1));  // the shown block holds it: nothing changes
  EXPECT_EQ(Val(picker.instrument.code), 1);
  picker.SelectInstrument(STKPTR(0, 0, 4));  // only "MYBLK" holds it
  EXPECT_EQ(picker.ListBox1->Count(), 5);
  EXPECT_EQ(Val(picker.instrument.code), 0);
}

// The main window's reload of the block table reaches the shown picker through its wiring.
TEST_F(PickerTest, AReloadOfTheBlocksRebuildsTheShownPickersTree) {
  TSelStockDlg picker(nullptr, kMine, 0);
  ASSERT_NE(picker.XPTreeView1->Selected(), nullptr);
  ActiveInstrumentPicker = &picker;
  ProductionHooks().fillPickerTree(-1);
  ActiveInstrumentPicker = nullptr;
  EXPECT_EQ(picker.XPTreeView1->Selected(), nullptr);
  EXPECT_EQ(picker.ListBox1->Count(), 0);
}

TSelStockDlg* ShownPicker() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (auto* p = dynamic_cast<TSelStockDlg*>(Screen->Forms(i)); p && p->Modal()) return p;
  return nullptr;
}

// A code typed on the picker opens the wizard over it; Enter there closes the picker by OK with
// the wizard's instrument. The rest is typed by a timer of its own: the wizard runs inside the
// first one.
void CALLBACK FinishInWizard(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  if (!SmartKB || !SmartKB->Visible() || SmartKB->Edit1->Text() != "d") return;
  KillTimer(hwnd, id);
  ktest::TypeText(SmartKB->Edit1->Handle(), "04");
  ktest::PressKey(SmartKB->Edit1->Handle(), VK_RETURN);
}
void CALLBACK TypeOnPicker(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  TSelStockDlg* picker = ShownPicker();
  if (!picker || !SmartKB) return;
  KillTimer(hwnd, id);
  const UINT_PTR finish = SetTimer(nullptr, 0, 10, FinishInWizard);
  ktest::TypeText(picker->ListBox1->Handle(), "d");  // runs the wizard until it closes
  KillTimer(nullptr, finish);
}

TEST_F(PickerTest, TheKeyboardWizardPicksForTheShownPicker) {
  CreateKeyboardWizard(nullptr);
  TSelStockDlg picker(nullptr, kMine, 0);
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, TypeOnPicker);
  EXPECT_TRUE(RunInstrumentPicker(picker));
  KillTimer(nullptr, timer);
  EXPECT_EQ(ActiveInstrumentPicker, nullptr);
  EXPECT_EQ(Val(picker.instrument.market), 0);
  EXPECT_EQ(Val(picker.instrument.code), 3);
  DeleteKeyboardWizard();
}

}  // namespace
