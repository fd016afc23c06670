/*
 * Runs the history rules on a small model of a pane, which holds a current view and a history of
 * plain records and calls the real templates. Showing a view first records the one being left and
 * then replaces it. Going back uses the same path, so it also records the view it leaves before
 * the history is trimmed. The tests compare types, or ids where entries share a type.
 */
#include "client/pages/view_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In recording and going back, only the trend and the two boards have rules of their own; K-line
// and news stand for ordinary views.
constexpr uint16_t kTrend = 0x1001, kKLine = 0x1002, kBoard = 0x2001, kOption = 0x2006,
                   kNews = 0x2003;

struct Rec {
  uint16_t type;
  bool tick;
  int id;
};

// One pane: its view and its history, with back driving the real rules.
struct Pane {
  // With these two methods the pane itself can be passed as the Ops of RecordLeftView and
  // TrimAfterBack.
  uint16_t TypeOf(const Rec& r) const { return r.type; }
  bool TickOf(const Rec& r) const { return r.tick; }

  void Show(uint16_t type, bool tick = false) { Show(Rec{type, tick, ++ids}); }
  void Show(const Rec& r) {
    // Must come before the assignment, or the new view would be recorded instead of the one left.
    // During back, r is a copy made by GoBackInHistory, so removing entries here does not touch
    // it.
    RecordLeftView(history, view, *this);
    view = r;
  }
  // The back command's operations.
  void ShowDefaultBoard() { Show(kBoard); }
  void Adjust(Rec&) {}
  // Has its own name because Show with the same parameter already returns void, and overloads
  // cannot differ in return type alone. Back's Ops needs the bool.
  bool Show2(const Rec& r) {
    Show(r);
    return true;
  }
  bool Back() {
    struct Ops {
      Pane* p;
      uint16_t TypeOf(const Rec& r) const { return r.type; }
      bool TickOf(const Rec& r) const { return r.tick; }
      void ShowDefaultBoard() { p->ShowDefaultBoard(); }
      void Adjust(Rec& r) { p->Adjust(r); }
      bool Show(const Rec& r) { return p->Show2(r); }
    } ops{this};
    return GoBackInHistory(history, view.type, ops);
  }
  std::vector<uint16_t> Types() const {
    std::vector<uint16_t> out;
    for (int i = 0; i < history.GetCount(); ++i) out.push_back(history.GetData()[i].type);
    return out;
  }

  // The pane starts on a board, so the first Show puts a board in as the oldest entry, the one
  // that recording never removes as a duplicate.
  Rec view{kBoard, false, 0};
  EArray<Rec> history{kViewHistoryLimit};
  int ids = 0;
};

TEST(ViewHistoryTest, NeverGrowsPastTwentyAndDropsTheOldestFive) {
  Pane p;
  for (int i = 0; i < 30; ++i) {
    // Each type is different, so no entry replaces another and only the limit keeps the history
    // short.
    p.Show(Rec{static_cast<uint16_t>(0x3000 + i), false, i});
    EXPECT_LE(p.history.GetCount(), kViewHistoryLimit);
  }
  Pane q;
  for (int i = 0; i < 20; ++i) q.Show(Rec{static_cast<uint16_t>(0x3000 + i), false, i});
  ASSERT_EQ(q.history.GetCount(), 20);
  EXPECT_EQ(q.history.GetData()[0].type, kBoard);
  // The history holds the board and 0x3000 to 0x3012, 20 entries. Leaving 0x3013 finds it full, so
  // five go and one is added: 20 - 5 + 1 = 16.
  q.Show(Rec{0x4000, false, 99});
  ASSERT_EQ(q.history.GetCount(), 16);
  // The board and the first four views left went; the newest left view is last.
  EXPECT_EQ(q.history.GetData()[0].type, 0x3004);
  EXPECT_EQ(q.history.GetData()[15].type, 0x3013);
}

TEST(ViewHistoryTest, ReplacingRemovesTheOlderEntryOfTheSameKind) {
  struct Case {
    std::string name;
    Rec start;
    std::vector<Rec> shown;
    std::vector<uint16_t> history;
  } cases[] = {
      {"board, K-line, trend, K-line", {kBoard, false, 0},
       {{kKLine, false, 1}, {kTrend, false, 2}, {kKLine, false, 3}}, {kBoard, kKLine, kTrend}},
      {"the oldest board stays", {kBoard, false, 0},
       {{kKLine, false, 1}, {kBoard, false, 2}, {kKLine, false, 3}, {kBoard, false, 4}},
       {kBoard, kBoard, kKLine}},
      {"the oldest option board stays", {kOption, false, 0},
       {{kKLine, false, 1}, {kOption, false, 2}, {kNews, false, 3}},
       {kOption, kKLine, kOption}},
      {"trends of the other mode stay", {kTrend, false, 0},
       {{kTrend, true, 1}, {kTrend, false, 2}}, {kTrend, kTrend}},
  };
  for (const Case& c : cases) {
    Pane p;
    p.view = c.start;
    for (const Rec& r : c.shown) p.Show(r);
    EXPECT_EQ(p.Types(), c.history) << c.name;
  }
  // Same mode: leaving a minute trend removes the older minute trend, a tick trend the older
  // tick trend.
  Pane p;
  p.view = {kTrend, false, 0};
  p.Show(Rec{kTrend, true, 1});
  p.Show(Rec{kTrend, false, 2});
  // Leaves minute trend 2. The search from the newest end passes tick trend 1 and removes minute
  // trend 0, so 1 and 2 remain.
  p.Show(Rec{kTrend, true, 3});
  ASSERT_EQ(p.history.GetCount(), 2);
  EXPECT_EQ(p.history.GetData()[0].id, 1);
  EXPECT_EQ(p.history.GetData()[1].id, 2);
  p.Show(Rec{kKLine, false, 4});
  ASSERT_EQ(p.history.GetCount(), 2);
  EXPECT_EQ(p.history.GetData()[0].id, 2);
  EXPECT_EQ(p.history.GetData()[1].id, 3);
}

TEST(ViewHistoryTest, BackStepsThroughTheHistoryAndEndsOnTheFirstBoard) {
  Pane p;
  p.Show(kKLine);
  p.Show(kTrend);
  p.Show(kKLine);
  // Showing the trend records the K-line being left, which replaces the older K-line and gives
  // board, trend, K-line. The trim then drops the last two, so the first K-line is not visited
  // again.
  EXPECT_TRUE(p.Back());
  EXPECT_EQ(p.view.type, kTrend);
  EXPECT_EQ(p.Types(), std::vector<uint16_t>{kBoard});
  EXPECT_TRUE(p.Back());
  EXPECT_EQ(p.view.type, kBoard);
  EXPECT_EQ(p.Types(), std::vector<uint16_t>{kBoard});
  // A board whose history holds only itself: nothing.
  EXPECT_FALSE(p.Back());
  EXPECT_EQ(p.view.type, kBoard);
  EXPECT_EQ(p.history.GetCount(), 1);
}

TEST(ViewHistoryTest, BackWithAnEmptyHistory) {
  Pane chart;
  chart.view = {kKLine, false, 0};
  // Showing the default board records the K-line in the empty history, and back removes that entry
  // again, so a second back cannot return to the chart.
  EXPECT_TRUE(chart.Back());
  EXPECT_EQ(chart.view.type, kBoard);
  EXPECT_TRUE(chart.history.IsEmpty());

  Pane board;
  EXPECT_FALSE(board.Back());
  EXPECT_EQ(board.view.id, 0);
}

TEST(ViewHistoryTest, BackOverAnEmptyEntry) {
  Pane board;
  board.history.Add(Rec{0, false, 7});
  board.history.Add(Rec{kKLine, false, 8});
  board.history.Add(Rec{0, false, 9});
  // The newest entry has type 0 and the pane shows a board, so back only drops that entry and
  // reports no change. The K-line under it waits for the next back.
  EXPECT_FALSE(board.Back());
  EXPECT_EQ(board.history.GetCount(), 2);
  EXPECT_EQ(board.view.id, 0);
}

TEST(ViewHistoryTest, TrimAfterBackKeepsAnOldestBoard) {
  struct Case {
    std::vector<uint16_t> before, after;
  } cases[] = {
      {{kBoard, kTrend}, {kBoard}},
      {{kBoard}, {kBoard}},
      {{kOption, kKLine}, {kOption}},
      {{kKLine, kTrend}, {}},
      {{kKLine}, {}},
      {{kBoard, kKLine, kTrend}, {kBoard}},
      {{kBoard, kKLine, kTrend, kNews}, {kBoard, kKLine}},
  };
  for (const Case& c : cases) {
    Pane p;
    for (uint16_t t : c.before) p.history.Add(Rec{t, false, 0});
    // The usual drop is two entries. A single K-line limits it to one, and an oldest board in a
    // history of one or two lowers it to none or one.
    TrimAfterBack(p.history, p);
    EXPECT_EQ(p.Types(), c.after) << c.before.size();
  }
}

}  // namespace

namespace {

TEST(ViewHistoryTest, NewViewsTakeBit15FromTheActivePane) {
  struct Case {
    uint16_t activeType;
    uint32_t activeBits, settings, result;
  } cases[] = {
      {0x2001, 0, 0x0001, 0x8001},      {0x2006, 0x8000, 0x8001, 0x0001},
      {0x1002, 0x8000, 0x0002, 0x8002}, {0x1002, 0, 0x8002, 0x0002},
      {0, 0, 0x8000, 0},
  };
  // The second case shows that an option board clears bit 15 even when it has the bit itself:
  // 0x8001 becomes 0x0001. A K-line passes on its own bit, whatever the settings say.
  for (const Case& c : cases)
    EXPECT_EQ(PropertyForNewView(c.settings, c.activeType, c.activeBits), c.result) << c.activeType;
  EXPECT_TRUE(NewViewTakesProperty(0x1002, true));
  EXPECT_FALSE(NewViewTakesProperty(0x1002, false));
  EXPECT_FALSE(NewViewTakesProperty(0x2001, true));
  EXPECT_FALSE(NewViewTakesProperty(0x2006, true));
}

}  // namespace
