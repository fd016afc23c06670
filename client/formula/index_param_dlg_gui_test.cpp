// The chart's parameter and reference-line dialogs: the checks, what the chart stores per cycle
// in iparam.dat and tells the main window, and the reference lines read from the cells.
#include "client/formula/index_param_dlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/formula/index_dialog_test_support.h"
#include "client/formula/index_params.h"
#include "client/formula/index_test_support.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/packed_value.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"

using kwin::testing::Val;

namespace {

using index_testing::MakeGroup;
using index_testing::MakeIndicator;
using index_testing::MainStandIn;
using index_testing::Param;
using kwin::testing::Gbk;

// The terminal's store: "趋势" {MA (N 1..100, 5)}, "其它" {K}.
class IndexParamDlgTest : public index_testing::IndexFilesTest {
 protected:
  // QxIndexManager is global, so what is added here stays until TearDown clears it.
  void SetUp() override {
    IndexFilesTest::SetUp();
    CQxIndex* ma = MakeIndicator("MA", "MA1:MA(CLOSE,N);");
    ma->AddParam(Param("N", 1, 100, 5));
    MakeGroup(&QxIndexManager, "趋势")->Add(ma);
    MakeGroup(&QxIndexManager, "其它")->Add(MakeIndicator("K", "K:CLOSE;", kIndexSystem));
  }
  void TearDown() override {
    QxIndexManager.Clear();
    IndexFilesTest::TearDown();
  }
  static std::vector<Gbk> Texts(const kwin::testing::MessageBoxRecorder& boxes) {
    std::vector<Gbk> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(Gbk(b.text));
    return texts;
  }

  MainStandIn main;
};

// Follows one chart copy of MA from the typed text through the OK checks to the file, the posted
// message and a second chart.
TEST_F(IndexParamDlgTest, ParameterDialogChecksAndTheChartStoresPerCycle) {
  kwin::testing::MessageBoxRecorder boxes;
  auto chart = std::make_unique<CQxIndex>();
  ASSERT_TRUE(QxIndexManager.CopyByName("MA", chart.get()));
  // 7 differs from the stored and default 5, so the box shows which of them it was filled from.
  chart->params[0].value = 7;
  {
    TIndexParamDlg d(chart.get(), nullptr, 8);
    EXPECT_EQ(Gbk(d.Caption().c_str()), Gbk("MA 指标参数（日线）"));
    EXPECT_EQ(Gbk(d.Labels[0]->Caption().c_str()), "N:");
    EXPECT_EQ(Gbk(d.Edits[0]->Text().c_str()), "7");
    EXPECT_FALSE(d.Edits[1]->Visible());
    // An answer of 0 means no reply is queued because no question is expected; after is the box
    // text once OK has run.
    struct Case {
      const char* typed;
      int answer;
      const char* box;  // null: none
      TModalResult result;
      const char* after;
    } cases[] = {
        {"100", 0, nullptr, mrOk, "100"},  // the maximum itself passes
        {"", 0, "参数值不能留空。  ", mrNone, ""},
        {"150", IDYES, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", mrNone, "150"},
        {"150", IDNO, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", mrOk, "100"},
        {"abc", IDNO, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", mrOk, "1"},
        // Only plain decimals: these read as 0, not as NaN or 32.
        {"nan", IDNO, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", mrOk, "1"},
        {"0x20", IDNO, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", mrOk, "1"},
        {" 12日", 0, nullptr, mrOk, " 12日"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      boxes.Clear();
      if (c.answer) boxes.QueueAnswer(c.answer);
      // One dialog serves all the cases, so the result of the previous one must be cleared or an
      // old mrOk would hide a refusal.
      d.SetModalResult(mrNone);
      d.Edits[0]->SetText(c.typed);
      d.Button1Click(nullptr);
      EXPECT_EQ(Texts(boxes), c.box ? std::vector<Gbk>{Gbk(c.box)} : std::vector<Gbk>{});
      EXPECT_EQ(d.ModalResult(), c.result);
      EXPECT_EQ(Gbk(d.Edits[0]->Text().c_str()), c.after);
    }
    // The default 5 comes back, not the chart's current 7.
    d.Button3Click(nullptr);
    EXPECT_EQ(Gbk(d.Edits[0]->Text().c_str()), "5");

    // What the chart reads from a box is what the check judged.
    d.Edits[0]->SetText("nan");
    // "nan" reads as 0, below the minimum of 1, so the value is skipped; with the box unticked
    // nothing is left to store.
    EXPECT_FALSE(ApplyIndexParamDialog(d, chart.get(), 8, main.hwnd));
    EXPECT_EQ(Val(chart->params[0].value), 7);

    // OK with 12 on the daily chart: slot 8 holds it, the others the stored value.
    d.Edits[0]->SetText("12");
    EXPECT_TRUE(ApplyIndexParamDialog(d, chart.get(), 8, main.hwnd));
    EXPECT_EQ(Val(chart->params[0].value), 12);
  }
  // The notice is posted, not sent, so it arrives only when messages are pumped. A single note
  // also shows that the refused call above posted none.
  ktest::Pump(20);
  ASSERT_EQ(MainStandIn::Notes().size(), 1u);
  EXPECT_EQ(MainStandIn::Notes()[0].message, UM_INDEX_PARAM_CHANGED);
  auto readSlots = [this] {
    const std::string file = tree.ReadFile("KorlanUser/iparam.dat");
    // Four bytes of version and one record. The size must hold after the second save as well,
    // which replaces the record found by name instead of appending another.
    EXPECT_EQ(file.size(), 4 + sizeof(IndexParamRecord));
    IndexParamRecord r{};
    // The expectation above does not stop the test, so the size is checked again before copying.
    if (file.size() >= 4 + sizeof r) std::memcpy(&r, file.data() + 4, sizeof r);
    return std::vector<double>(r.values[0], r.values[0] + kParamSlots);
  };
  std::vector<double> slots = readSlots();
  EXPECT_EQ(slots[8], 12);
  // The other slots take the 5 of the stored MA, not the 7 this chart had before.
  EXPECT_EQ(slots[9], 5);
  // Ticked: every cycle; a value out of range is not applied.
  {
    TIndexParamDlg d(chart.get(), nullptr, 9);
    d.Edits[0]->SetText("30");
    d.CheckBox1->SetChecked(true);
    // The chart's cycle is 9, yet slots 1 and 14 change too, because the ticked box selects slot
    // 0.
    EXPECT_TRUE(ApplyIndexParamDialog(d, chart.get(), 9, main.hwnd));
    slots = readSlots();
    EXPECT_EQ(slots[1], 30);
    EXPECT_EQ(slots[14], 30);
    d.Edits[0]->SetText("300");
    d.CheckBox1->SetChecked(false);
    // 300 exceeds the maximum of 100 and the box is no longer ticked, so neither reason to store
    // remains.
    EXPECT_FALSE(ApplyIndexParamDialog(d, chart.get(), 9, main.hwnd));
    EXPECT_EQ(Val(chart->params[0].value), 30);
  }
  // The loaded value of another chart follows the file.
  auto other = std::make_unique<CQxIndex>();
  // The fresh copy starts with the stored 5; loading slot 8 then gives 30, as the ticked save
  // replaced the 12 held there.
  ASSERT_TRUE(QxIndexManager.CopyByName("MA", other.get()));
  CQxIndex::LoadParamOverrides(other.get(), 8);
  EXPECT_EQ(Val(other->params[0].value), 30);
}

// K has no parameters and cycle 20 lies past the name table, so the caption loses its bracketed
// part and only OK stays visible.
TEST_F(IndexParamDlgTest, ParameterDialogWithoutParametersAndUnknownCycle) {
  auto chart = std::make_unique<CQxIndex>();
  ASSERT_TRUE(QxIndexManager.CopyByName("K", chart.get()));
  TIndexParamDlg d(chart.get(), nullptr, 20);
  EXPECT_EQ(Gbk(d.Caption().c_str()), Gbk("K 指标参数"));
  EXPECT_EQ(Gbk(d.Labels[0]->Caption().c_str()), Gbk("此指标无需设置参数。"));
  EXPECT_FALSE(d.CheckBox1->Visible());
  EXPECT_FALSE(d.Memo1->Visible());
  EXPECT_FALSE(d.Button2->Visible());
  EXPECT_FALSE(d.Button3->Visible());
  // There is no box to check, so OK goes straight to mrOk.
  d.Button1Click(nullptr);
  EXPECT_EQ(d.ModalResult(), mrOk);
}

// Covers text before and after the number, a second point, a second sign, and cells without any
// number.
TEST(RefLineCell, ReadsTheFirstNumberRun) {
  struct Case {
    const char* cell;
    bool found;
    double value;
    int32_t decimals;
  } cases[] = {
      {"ab-2.50cd", true, -2.5, 2}, {"1.2.3", true, 1.2, 1}, {"+-3", true, 0, 0},
      {"80", true, 80, 0},          {"x", false, 0, 0},      {"", false, 0, 0},
      {" .5", true, 0.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    double value = -1;
    int32_t decimals = -1;
    EXPECT_EQ(ParseRefLineCell(c.cell, &value, &decimals), c.found);
    // The outputs are compared only on success, since a failed parse does not write them.
    if (c.found) {
      EXPECT_DOUBLE_EQ(value, c.value);
      EXPECT_EQ(decimals, c.decimals);
    }
  }
}

TEST_F(IndexParamDlgTest, RefLineDialogRebuildsLinesAndEnterConfirmsWhileEditing) {
  CQxIndex x;
  x.AddRefLine(20, 0);
  x.AddRefLine(80, 0);
  TIndexRefLineDlg d(&x, nullptr);
  EXPECT_EQ(Gbk(d.StringGrid1->Cells(1, 2).c_str()), "80");
  // The last row of the second grid is 1 * 8 + 8 = 16, padded to four characters.
  EXPECT_EQ(Gbk(d.StringGrid2->Cells(0, 8).c_str()), "  16");
  d.StringGrid1->SetCells(1, 1, "50");
  d.StringGrid1->SetCells(1, 2, "50.0");  // the same value: one line
  // Rows 1 and 2 of this grid stay empty, so the value must move up to become the second line.
  d.StringGrid2->SetCells(1, 3, "-2.50");
  // The window has to be shown before a grid can take the focus and typed keys.
  d.Show();
  d.StringGrid2->SetFocus();
  d.StringGrid2->SetCol(1);
  d.StringGrid2->SetRow(4);
  ktest::TypeText(d.StringGrid2->Handle(), "7");
  // The 7 is still in the open editor at this point, so the Enter below must bring it into the
  // cell before the lines are read.
  ASSERT_TRUE(d.StringGrid2->EditorMode());
  ktest::PressKey(d.StringGrid2->InplaceEditor()->Handle(), VK_RETURN);
  EXPECT_EQ(d.ModalResult(), mrOk);
  // 50, -2.5 and 7 remain; the 20 and 80 from before are gone.
  ASSERT_EQ(x.refLineCount, 3u);
  EXPECT_EQ(x.refLines[0].value, 50);
  EXPECT_EQ(x.refLines[1].value, -2.5);
  // Taken from the typed "-2.50", whose final zero counts.
  EXPECT_EQ(x.refLines[1].decimals, 2);
  EXPECT_EQ(x.refLines[2].value, 7);

  // Every cell cleared: no lines.
  for (TStringGrid* g : {d.StringGrid1, d.StringGrid2})
    for (int r = 1; r <= 8; ++r) g->SetCells(1, r, "");
  // With no numbers left the reset count stays at 0, and OK accepts that.
  d.Button1Click(nullptr);
  EXPECT_EQ(x.refLineCount, 0u);
}

}  // namespace
