// The drawing tool palette through the terminal's wiring, and the two line dialogs.
#include "client/chart/line_toolbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "client/chart/drawn_line.h"
#include "client/chart/line_dialogs.h"
#include "client/chart/line_factory.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/view_attr.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/messagebox.h"

namespace {

class LineToolBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    savedHooks = Hooks();
    Hooks() = ProductionHooks();
    form = new TMFrame(nullptr);
    MFrame = form;
    form->HandleNeeded();
  }
  void TearDown() override {
    CallHook(Hooks().closeLineToolBox);
    form->LineToolBox = nullptr;
    delete form;
    MFrame = nullptr;
    Hooks() = savedHooks;
  }
  TLineToolBox* Palette() {
    EXPECT_TRUE(Hooks().makeLineToolBox());
    Hooks().showLineToolBox(true);
    return MainLineToolBox();
  }
  void ClickButton(TLineToolBox* palette, int n) {
    TSpeedButton* b = palette->Button(n);
    ktest::Click(palette->Handle(), b->Left() + 5, b->Top() + 5);
  }

  kwin::testing::TempTree tree;
  MFrameHooks savedHooks;
  TMFrame* form = nullptr;
};

TEST_F(LineToolBoxTest, ToolButtonsChooseTheToolAndHidingDropsIt) {
  const MFrameHooks& h = Hooks();
  EXPECT_EQ(h.lineToolButtonDown(1), -1);  // no palette yet
  EXPECT_TRUE(LineSnapOption == nullptr);
  TLineToolBox* palette = Palette();
  ASSERT_TRUE(palette);
  EXPECT_EQ(form->LineToolBox, palette);
  EXPECT_EQ(palette->Left(), form->Left() + form->Width() - 204);
  EXPECT_EQ(palette->Top(), form->Top() + 52);
  EXPECT_EQ(palette->Width(), 83);
  EXPECT_TRUE(h.lineToolBoxVisible());

  ClickButton(palette, 3);
  EXPECT_EQ(form->LineToolIndex, 3);
  EXPECT_EQ(h.lineToolButtonDown(3), 1);
  ClickButton(palette, 3);  // a second click releases it
  EXPECT_EQ(form->LineToolIndex, -1);
  EXPECT_EQ(h.lineToolButtonDown(3), 0);

  // The spiral calendar switches on its own; B19 without a K-line chart asks nothing.
  kwin::testing::MessageBoxRecorder boxes;
  ClickButton(palette, 28);
  ClickButton(palette, 1);
  EXPECT_EQ(h.lineToolButtonDown(28), 1);
  EXPECT_EQ(h.lineToolButtonDown(1), 1);
  ClickButton(palette, 5);
  EXPECT_EQ(h.lineToolButtonDown(1), 0);
  EXPECT_EQ(form->LineToolIndex, 5);
  ClickButton(palette, 19);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(h.lineToolButtonDown(5), 0);

  // A hidden palette places nothing: its tool is gone, not only its button.
  ClickButton(palette, 24);
  ASSERT_EQ(form->LineToolIndex, 24);
  h.showLineTools(false);
  EXPECT_FALSE(h.lineToolBoxVisible());
  EXPECT_EQ(form->LineToolIndex, -1);
  EXPECT_EQ(h.lineToolButtonDown(24), 0);

  // The close box hides it the same way and raises the main form's button.
  h.showLineToolBox(true);
  ClickButton(palette, 8);
  form->LineBtn->SetDown(true);
  palette->Close();
  EXPECT_FALSE(h.lineToolBoxVisible());
  EXPECT_EQ(form->LineToolIndex, -1);
  EXPECT_FALSE(form->LineBtn->Down());
  EXPECT_EQ(MainLineToolBox(), palette);  // it survives its close
}

TEST_F(LineToolBoxTest, DeleteAllAsksOnAKLineChartAndDeletesOnlyOnYes) {
  TLineToolBox* palette = Palette();
  ASSERT_TRUE(palette);
  auto* page = new TMultiViewMain(nullptr, 1, nullptr);
  SetMainViewContainer(page);
  VIEW_ATTR_15 a;
  InitDefaultViewAttr(kViewKLine, &a);
  a.viewType = 0;  // a bare pane, then marked as the K-line chart the palette looks for
  TMultiViewChild* pane = page->SplitPane(page->tree.Root(), &a, 2, 1.0f);
  ASSERT_TRUE(pane);
  pane->ViewType = kViewKLine;
  page->SetActiveChild(pane);
  std::vector<int> commands;
  Hooks().chartCommand = [&](TMultiViewChild* p, ChartCommand c, int) {
    if (p == pane) commands.push_back(static_cast<int>(c));
  };
  kwin::testing::MessageBoxRecorder boxes;
  ClickButton(palette, 7);
  boxes.QueueAnswer(IDNO);
  ClickButton(palette, 19);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "删除所有的自画线吗？  ");
  EXPECT_EQ(boxes.Boxes()[0].caption, "确认");
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(form->LineToolIndex, -1);
  EXPECT_EQ(Hooks().lineToolButtonDown(7), 0);
  boxes.QueueAnswer(IDYES);
  ClickButton(palette, 19);
  EXPECT_EQ(commands, std::vector<int>{static_cast<int>(ChartCommand::kDeleteAllLines)});
  SetMainViewContainer(nullptr);
  delete page;
}

TEST_F(LineToolBoxTest, TheSnapOptionIsStoredAndReadByTheLines) {
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  store->SetInt(6, "UI", "LineSnap", 0);
  TLineToolBox* palette = Palette();
  ASSERT_TRUE(palette && LineSnapOption);
  EXPECT_FALSE(palette->XPCheckBox1->Checked());
  EXPECT_FALSE(LineSnapOption());
  TXPCheckBox* box = palette->XPCheckBox1;
  ktest::Click(box->Handle(), 5, 5);
  EXPECT_TRUE(LineSnapOption());
  EXPECT_EQ(store->GetInt(6, "UI", "LineSnap", 0), 1);
  ktest::Click(box->Handle(), 5, 5);
  EXPECT_EQ(store->GetInt(6, "UI", "LineSnap", 1), 0);
  Hooks().closeLineToolBox();
  form->LineToolBox = nullptr;
  EXPECT_TRUE(LineSnapOption == nullptr);  // snapping on again without a palette
}

// ---- The text dialog ----

TEST(TextLineDialogTest, StartsInAColourThatShowsAndMeasuresItalicWider) {
  Hooks() = ProductionHooks();
  EXPECT_TRUE(TextLineDialog == RunTextLineDialog);
  const COLORREF saved = ColorTable[0];
  std::unique_ptr<TLine> line(CreateDrawObject(kLineText));
  ASSERT_TRUE(line);
  ColorTable[0] = RGB(0, 0, 0);
  {
    TTextLineDlg dialog(nullptr, *line);
    EXPECT_EQ(line->color, RGB(255, 255, 255));
    EXPECT_STREQ(line->fontName, "Tahoma");
    EXPECT_EQ(line->fontHeight, 15);
    dialog.Edit1->SetText("");
    dialog.Button1Click(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrCancel);  // an empty text makes no line
    dialog.Edit1->SetText("突破");
    dialog.Button1Click(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_STREQ(line->text, "突破");
    EXPECT_GT(line->textWidth, 0);
    EXPECT_GT(line->textHeight, 0);
  }
  ColorTable[0] = RGB(255, 255, 255);
  {
    TTextLineDlg dialog(nullptr, *line);
    EXPECT_EQ(line->color, RGB(0, 0, 0));
  }
  ColorTable[0] = saved;
  const SIZE upright = MeasureLineText("ABC", "Tahoma", -12, 0);
  const SIZE italic = MeasureLineText("ABC", "Tahoma", -12, 2);
  EXPECT_EQ(italic.cx - upright.cx, 6);
}

// ---- The property dialog ----

LINEPOINT At(int year, int month, int day, int hour, int minute, float price) {
  LINEPOINT p{};
  p.time = MakePackedTime(year, month, day, hour, minute);
  p.price = price;
  return p;
}

TEST(TextLineDialogTest, TheFontButtonTakesTheChosenFontStyleAndColour) {
  std::unique_ptr<TLine> line(CreateDrawObject(kLineText));
  ASSERT_TRUE(line);
  TTextLineDlg dialog(nullptr, *line);
  EXPECT_TRUE(dialog.Button3->Enabled());
  const COLORREF before = line->color;
  kwin::testing::DialogRecorder dialogs;
  kwin::FontChoice chosen;
  chosen.face = "宋体";
  chosen.height = 20;
  chosen.weight = 700;
  chosen.strikeOut = true;
  dialogs.QueueFont(chosen, RGB(200, 0, 0));
  dialogs.QueueCancel();
  dialog.Button3Click(nullptr);
  EXPECT_STREQ(line->fontName, "宋体");
  EXPECT_EQ(line->fontHeight, -20);
  EXPECT_EQ(line->fontStyle, 1u | 8u);
  EXPECT_EQ(line->color, RGB(200, 0, 0));
  dialog.Button3Click(nullptr);  // cancelled: nothing changes
  EXPECT_STREQ(line->fontName, "宋体");
  EXPECT_EQ(line->color, RGB(200, 0, 0));
  const auto seen = dialogs.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].font.face, "Tahoma");
  EXPECT_EQ(seen[0].font.height, 12);
  EXPECT_EQ(seen[0].color, before);  // opened with the line's colour
  EXPECT_EQ(seen[1].color, RGB(200, 0, 0));
}

TEST(LinePropertyDialogTest, EndPointsGoAndComeBackAndAPriceMustBeANumber) {
  std::unique_ptr<TLine> line(CreateDrawObject(kLineSegment));
  ASSERT_TRUE(line && line->anchorCount == 2);
  line->anchors[0] = At(2026, 3, 2, 9, 30, 12.5f);
  line->anchors[1] = At(2026, 3, 5, 14, 15, 13.25f);
  line->color = RGB(1, 2, 3);
  TLinePropertyDlg dialog(nullptr, 2, *line);
  EXPECT_EQ(dialog.pointCount, 2);
  EXPECT_STREQ(dialog.Edit1->Text().c_str(), "12.50");
  EXPECT_STREQ(dialog.Edit2->Text().c_str(), "13.25");

  dialog.Edit1->SetText("12.75");
  dialog.DateTimePicker3->SetDateTime(EncodeDate(2026, 3, 6));
  dialog.DateTimePicker4->SetDateTime(EncodeDate(2026, 3, 6) + EncodeTime(10, 5, 0, 0));
  ASSERT_TRUE(dialog.XPButton2Click(nullptr));
  EXPECT_EQ(dialog.point[0].time, MakePackedTime(2026, 3, 2, 9, 30));
  EXPECT_FLOAT_EQ(dialog.point[0].price, 12.75f);
  EXPECT_EQ(dialog.point[1].time, MakePackedTime(2026, 3, 6, 10, 5));
  EXPECT_EQ(dialog.color, RGB(1, 2, 3));

  // Not a number: refused with a word, and neither end point changes.
  kwin::testing::MessageBoxRecorder boxes;
  for (const char* text : {"abc", "", "12.5x", "1e999"}) {
    dialog.Edit1->SetText("11");
    dialog.Edit2->SetText(text);
    EXPECT_FALSE(dialog.XPButton2Click(nullptr)) << text;
    EXPECT_FLOAT_EQ(dialog.point[0].price, 12.75f) << text;
  }
  EXPECT_EQ(boxes.Boxes().size(), 4u);
}

TEST(LinePropertyDialogTest, OneEndPointShowsOneRow) {
  std::unique_ptr<TLine> line(CreateDrawObject(kLineHorizontal));
  ASSERT_TRUE(line && line->anchorCount == 1);
  line->anchors[0] = At(2026, 3, 2, 0, 0, 3.5f);
  TLinePropertyDlg dialog(nullptr, 4, *line);
  EXPECT_EQ(dialog.pointCount, 1);
  EXPECT_EQ(dialog.Height(), 158);
  EXPECT_FALSE(dialog.Edit2->Visible());
  EXPECT_EQ(dialog.XPButton2->Top(), 92);
  EXPECT_STREQ(dialog.Edit1->Text().c_str(), "3.5000");
}

}  // namespace
