// The market list's rows and choice, and the block-tree menu built from a user market tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/board/board_test_market.h"
#include "client/board/market_list.h"
#include "client/market/user_market.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"

namespace {

TEST(MarketListTest, KindAndStateTexts) {
  const struct {
    int value;
    const char *kind, *state;
  } cases[] = {{0, "国内股票", "休眠"}, {1, "国内期货", "初始化"}, {2, "外汇", "转码"},
               {3, "全球指数", "未知"}, {8, "债券", "未知"},       {9, "未知", "未知"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(MarketKindText(c.value), c.kind) << c.value;
    EXPECT_STREQ(MarketStateText(c.value), c.state) << c.value;
  }
}

TEST(MarketListTest, RowsPerMarketAndOkOnlyWithARowChosen) {
  {
    TMarketSelectDlg empty(nullptr);
    EXPECT_EQ(empty.XPListView1->Items()->Count(), 0);
    empty.XPButton1Click(nullptr);
    EXPECT_EQ(empty.ModalResult(), mrNone);
  }
  board_testing::BoardMarket market{4};
  MarketTable[0]->MarketState = 2;
  TMarketSelectDlg dialog(nullptr);
  ASSERT_EQ(dialog.XPListView1->Items()->Count(), 1);
  TListItem* row = dialog.XPListView1->Items()->Item(0);
  EXPECT_EQ(row->Caption(), "0");
  std::vector<std::string> cells;
  for (int i = 0; i < row->SubItems()->Count(); ++i) cells.emplace_back(row->SubItems()->Strings(i).c_str());
  EXPECT_EQ(cells, (std::vector<std::string>{"QH", "国内期货", "转码"}));
  dialog.XPButton1Click(nullptr);
  EXPECT_EQ(dialog.ModalResult(), mrNone);
  dialog.XPListView1->SetSelected(row);
  dialog.XPButton1Click(nullptr);
  EXPECT_EQ(dialog.ModalResult(), mrOk);
  EXPECT_EQ(dialog.Result, 0);
}

// One node of the tree file: branches name their expand flag, groups their code text.
USERMKTNODE Node(int id, int parent, const char* name, uint8_t kind, const char* payload = "", bool expand = false) {
  USERMKTNODE n{};
  n.nodeId = static_cast<int16_t>(id);
  n.parentId = static_cast<int16_t>(parent);
  std::snprintf(n.name, sizeof n.name, "%s", name);
  n.kind = kind;
  n.marketId = 2100;
  if (kind == kNodeBranch) n.payload[0] = expand ? 1 : 0;
  else std::snprintf(n.payload, sizeof n.payload, "%s", payload);
  return n;
}

std::string Dump(TMenuItem* item, int depth = 0) {
  std::string out;
  for (int i = 0; i < item->Count(); ++i) {
    out += std::string(depth * 2, ' ') + item->Items(i)->Caption().c_str() + "\n";
    out += Dump(item->Items(i), depth + 1);
  }
  return out;
}

TEST(BlockTreeMenuTest, BranchesGroupsAndSeparatorsFollowTheTree) {
  kwin::testing::TempTree tree;
  const USERMKTNODE nodes[] = {
      Node(1, -1, "期货", kNodeBranch, "", true),
      Node(2, 1, "全部期货", kNodeGroup, "allgrp"),
      Node(3, 1, "铜", kNodeGroup, "CU"),
      Node(4, 1, "上海", kNodeBranch),
      Node(5, 4, "沪铜", kNodeStock, "cu01"),
      Node(6, -1, "深圳", kNodeBranch),
      Node(7, 6, "深成指", kNodeStock, "399001"),
      Node(8, -1, "债券", kNodeBranch, "", true),
      Node(9, 8, "外盘", kNodeBranch),
      Node(10, 8, "全部债券", kNodeGroup, "ALLGRP"),
      Node(11, -1, "期权", kNodeBranch, "", true),
      Node(12, 11, "全部期权", kNodeGroup, "ALLGRP"),
      Node(13, 11, "五十", kNodeStock, "510050"),
      Node(14, -1, "单品", kNodeBranch, "", true),
      Node(15, 14, "全部单品", kNodeGroup, "ALLGRP"),
  };
  std::string file(kUserMarketHeadSize, '\0');
  file.append(reinterpret_cast<const char*>(nodes), sizeof nodes);
  ASSERT_TRUE(tree.WriteFile("usrmkt.dat", file));
  ASSERT_EQ(CUserMarketMgr::Instance()->Load(tree.WindowsPath("usrmkt.dat").c_str()), 1);

  TMenuItem parent(nullptr), templ(nullptr);
  std::vector<intptr_t> clicked;
  templ.OnClick = [&clicked](TObject* sender) { clicked.push_back(static_cast<TMenuItem*>(sender)->Tag); };
  CBlockTreeMgr::Instance()->BuildMenu(&parent, &templ);
  EXPECT_EQ(Dump(&parent),
            "期货\n  所有品种\n  -\n  铜\n  上海\n"
            "深圳\n"
            "债券\n  外盘\n  -\n  所有品种\n  -\n"
            "期权\n  所有品种\n  -\n  五十\n"
            "单品\n  所有品种\n");
  TMenuItem* copper = parent.Items(0)->Items(2);
  CUserMarketBaseNode* node = CUserMarketMgr::Instance()->FindNode(3);
  EXPECT_EQ(node->MenuItem, copper);
  copper->Click();
  EXPECT_EQ(clicked, std::vector<intptr_t>{reinterpret_cast<intptr_t>(node)});
  CBlockTreeMgr::Release();
  parent.Clear();
  CUserMarketMgr::Instance()->Clear();
}

}  // namespace
