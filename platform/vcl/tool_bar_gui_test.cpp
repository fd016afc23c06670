// Tool bars: where the buttons go, the custom-draw events with their stages and states, and the
// mouse on the buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/tool_bar.h"
#include "platform/win32/gdi.h"

namespace {

// Letters are added in the fixed order h, s, c, d, so a state compares as plain text: hot and
// pressed is "hs", and a state with none of the four is "".
std::string StateText(TCustomDrawState s) {
  std::string out;
  if (s.Contains(cdsHot)) out += "h";
  if (s.Contains(cdsSelected)) out += "s";
  if (s.Contains(cdsChecked)) out += "c";
  if (s.Contains(cdsDisabled)) out += "d";
  return out;
}

const char* StageText(TCustomDrawStage s) {
  switch (s) {
    case cdPrePaint: return "pre";
    case cdPostPaint: return "post";
    case cdPreErase: return "preErase";
    case cdPostErase: return "postErase";
  }
  // Reached only for a value that is none of the four enumerators.
  return "?";
}

// Four buttons of 30 by 20 stand in one row on a bar of 200 by 60, so button i covers x from 30 *
// i up to 30 * i + 30. The mouse and pixel tests count on this: x = 45 is in button 1, x = 75 in
// button 2, and x = 150 on the bar past the last button.
class ToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 120);
    bar = new TToolBar(form);
    bar->SetParent(form);
    bar->SetBounds(0, 0, 200, 60);
    bar->SetButtonWidth(30);
    bar->SetButtonHeight(20);
    for (int i = 0; i < 4; ++i) {
      auto* b = new TToolButton(form);
      // Joining the bar appends the button, so the order of this loop is the order on the bar and
      // i is the button's first Index().
      b->SetParent(bar);
      b->Name = ("B" + std::to_string(i)).c_str();
      // i is captured by value, since the loop variable is gone when a click arrives.
      b->OnClick = [this, i](TObject*) { clicks.push_back(i); };
      buttons.push_back(b);
    }
  }
  // The bar and the buttons were made with the form as owner, so this one delete takes them along.
  void TearDown() override { delete form; }

  // Every event of one paint, as "stage[:button state]".
  std::vector<std::string> RecordPaint(bool barDefault, int skipButton = -1) {
    std::vector<std::string> log;
    // Both handlers hold references to locals of this function, so they are taken off again before
    // it returns; a later paint would otherwise write to a dead log.
    bar->OnAdvancedCustomDraw = [&](TToolBar*, const TRect& r, TCustomDrawStage stage, bool& def) {
      log.push_back(std::string("bar ") + StageText(stage));
      EXPECT_EQ(r, bar->ClientRect());
      // Only the stage before painting gets the caller's choice; the erase stages keep the flag as
      // the bar passed it.
      if (stage == cdPrePaint) def = barDefault;
    };
    bar->OnAdvancedCustomDrawButton = [&](TToolBar*, TToolButton* b, TCustomDrawState s,
                                          TCustomDrawStage stage, TTBCustomDrawFlags&, bool& def) {
      log.push_back(std::string(b->Name.c_str()) + " " + StageText(stage) + ":" + StateText(s));
      // With skipButton at its default of -1 this matches no button, as those on a bar count from
      // 0.
      if (b->Index() == skipButton) def = false;
    };
    bar->Invalidate();
    ktest::Grab(bar->Handle());
    bar->OnAdvancedCustomDraw = nullptr;
    bar->OnAdvancedCustomDrawButton = nullptr;
    return log;
  }

  TForm* form = nullptr;
  TToolBar* bar = nullptr;
  // In order of creation, and not updated when a test deletes a button: buttons[3] still points to
  // B3 after its Index() has become 2, and a deleted entry must not be used again.
  std::vector<TToolButton*> buttons;
  std::vector<int> clicks;
};

// The separator is written before an entry, not after it, so the last one has no comma. A search
// for "B1 pre:hs," therefore finds the state only when it is exactly "hs" and another event
// follows.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// A button sized to its caption is as wide as the bar's font writes the caption, with room on
// both sides, never narrower than the bar's buttons, and takes a new caption's width.
TEST_F(ToolBarTest, AutoSizedButtonsFitTheirCaptions) {
  // The captions are measured with the bar's own font in a memory DC, apart from the bar's code,
  // so the expected widths follow whatever font the machine has.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bar->Font()->Handle());
  auto width = [&](const char* text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    return static_cast<int>(size.cx);
  };
  buttons[1]->SetCaption("120\xb7\xd6\xd6\xd3");  // 120分钟
  buttons[1]->SetAutoSize(true);
  buttons[2]->SetCaption("a");
  buttons[2]->SetAutoSize(true);
  buttons[3]->SetCaption("not sized");
  // At least 4 pixels beyond the text are asked for, not an exact width, so the padding may change
  // without breaking the test.
  EXPECT_GE(buttons[1]->Width(), width("120\xb7\xd6\xd6\xd3") + 4);
  EXPECT_EQ(buttons[2]->Width(), 30);  // the bar's width is the least
  EXPECT_EQ(buttons[3]->Width(), 30);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(buttons[i]->Left(), buttons[i - 1]->Left() + buttons[i - 1]->Width());
  // AutoSize is already on here, so the new caption alone must widen the button and push button 3
  // along.
  buttons[2]->SetCaption("\xc8\xce\xd2\xe2\xb7\xd6\xd6\xd3");  // 任意分钟
  EXPECT_GE(buttons[2]->Width(), width("\xc8\xce\xd2\xe2\xb7\xd6\xd6\xd3") + 4);
  EXPECT_EQ(buttons[3]->Left(), buttons[2]->Left() + buttons[2]->Width());
  // The font is still the bar's: the DC gets its first object back before it is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(ToolBarTest, ButtonsGoInRowsByWrapAndSkipHiddenOnes) {
  struct Case {
    const char* name;
    std::vector<bool> wrap, visible;
    TToolButtonStyle style1;
    std::vector<TRect> expected;  // of the visible buttons, in order
  };
  // In the third case the hidden button's wrap flag does not count either, so button 2 goes on at
  // x = 30 in the same row. In the last case the separator takes 8 pixels, so button 2 starts at
  // 30 + 8 = 38, and as it wraps, button 3 begins the row at y = 20.
  const std::vector<Case> cases = {
      {"one row", {false, false, false, false}, {true, true, true, true}, tbsButton,
       {TRect(0, 0, 30, 20), TRect(30, 0, 60, 20), TRect(60, 0, 90, 20), TRect(90, 0, 120, 20)}},
      {"each wraps", {true, true, true, true}, {true, true, true, true}, tbsButton,
       {TRect(0, 0, 30, 20), TRect(0, 20, 30, 40), TRect(0, 40, 30, 60), TRect(0, 60, 30, 80)}},
      {"a hidden wrapping button takes no room", {false, true, false, false}, {true, false, true, true},
       tbsButton, {TRect(0, 0, 30, 20), TRect(30, 0, 60, 20), TRect(60, 0, 90, 20)}},
      {"a separator is its own width", {false, false, true, false}, {true, true, true, true},
       tbsSeparator, {TRect(0, 0, 30, 20), TRect(30, 0, 38, 20), TRect(38, 0, 68, 20), TRect(0, 20, 30, 40)}},
  };
  // The cases share the same buttons, so each sets every style, wrap and visible flag it depends
  // on. What the last case sets stays in force for the checks after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buttons[1]->SetStyle(c.style1);
    for (size_t i = 0; i < buttons.size(); ++i) {
      buttons[i]->SetWrap(c.wrap[i]);
      buttons[i]->SetVisible(c.visible[i]);
    }
    std::vector<TRect> got;
    for (TToolButton* b : buttons)
      if (b->Visible()) got.push_back(b->BoundsRect());
    EXPECT_EQ(got, c.expected);
  }
  // Set bounds do not move a button; a new button size moves them all.
  buttons[0]->SetBounds(50, 50, 5, 5);
  EXPECT_EQ(buttons[0]->BoundsRect(), TRect(0, 0, 30, 20));
  bar->SetButtonWidth(40);
  // Button 1 is still the separator of the last case: 40 + 8 = 48.
  EXPECT_EQ(buttons[2]->BoundsRect(), TRect(48, 0, 88, 20));
  EXPECT_EQ(buttons[3]->Index(), 3);
  delete buttons[1];
  EXPECT_EQ(bar->ButtonCount(), 3);
  EXPECT_EQ(buttons[3]->Index(), 2);
  // With the separator gone, button 2 follows button 0 directly at x = 40.
  EXPECT_EQ(buttons[2]->BoundsRect(), TRect(40, 0, 80, 20));
  // Fitted to its rows across, to its widest row when aligned at a side.
  buttons[2]->SetWrap(true);
  bar->SetAutoSize(true);
  // Button 2 wraps, so buttons 0 and 2 fill the first row and button 3 the second: 2 * 20 = 40
  // high, and the widest row is 2 * 40 = 80.
  EXPECT_EQ(bar->Height(), 40);
  EXPECT_EQ(bar->Width(), 200);
  bar->SetAlign(alLeft);
  bar->SetAutoSize(true);
  EXPECT_EQ(bar->Width(), 80);
}

TEST_F(ToolBarTest, CustomDrawStagesAndTheDefaultDrawingFlag) {
  form->Show();
  ktest::Pump(10);
  // One button per condition: B2 must be missing from the log, B3 must show "c" and B1 "d", while
  // B0 has no state at all.
  buttons[2]->SetVisible(false);
  buttons[3]->SetDown(true);
  buttons[1]->SetEnabled(false);
  EXPECT_EQ(Join(RecordPaint(true)),
            "bar preErase, bar postErase, bar pre, B0 pre:, B0 post:, B1 pre:d, B1 post:d, "
            "B3 pre:c, B3 post:c, bar post");
  // No default drawing of a button: no post stage for it. None of the bar: no buttons at all.
  EXPECT_EQ(Join(RecordPaint(true, 0)),
            "bar preErase, bar postErase, bar pre, B0 pre:, B1 pre:d, B1 post:d, B3 pre:c, "
            "B3 post:c, bar post");
  EXPECT_EQ(Join(RecordPaint(false)), "bar preErase, bar postErase, bar pre");
}

TEST_F(ToolBarTest, MouseMakesButtonsHotPressedAndClicked) {
  form->Show();
  ktest::Pump(10);
  HWND h = bar->Handle();
  buttons[2]->SetStyle(tbsCheck);
  ktest::MoveMouse(h, 45, 10);
  EXPECT_TRUE(buttons[1]->Hot());
  EXPECT_FALSE(buttons[0]->Hot());
  // The message goes to the bar's window with the bar's own coordinates, as the buttons have none;
  // the bar must find button 1 from x = 45.
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(45, 10));
  EXPECT_TRUE(buttons[1]->Pressed());
  EXPECT_NE(Join(RecordPaint(true)).find("B1 pre:hs,"), std::string::npos);
  // Released outside the button: no click.
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(150, 10));
  EXPECT_FALSE(buttons[1]->Pressed());
  EXPECT_TRUE(clicks.empty());
  ktest::Click(h, 75, 10);
  ktest::Click(h, 15, 10);
  // Button 1 is not in the list, so its abandoned press did not turn into a click later on.
  EXPECT_EQ(clicks, (std::vector<int>{2, 0}));
  EXPECT_TRUE(buttons[2]->Down()) << "a check button toggles";
  EXPECT_FALSE(buttons[0]->Down()) << "a plain button does not";
  ktest::Click(h, 75, 10);
  EXPECT_FALSE(buttons[2]->Down());
  // Leaving the bar leaves no button hot.
  ktest::MoveMouse(h, 15, 10);
  EXPECT_TRUE(buttons[0]->Hot());
  SendMessageA(h, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(buttons[0]->Hot());
}

// The default drawing: the bar's colour, the image of each button, a frame under the mouse.
TEST_F(ToolBarTest, DefaultDrawingShowsImagesAndTheHotFrame) {
  TImageList images(nullptr);
  images.SetWidth(8);
  images.SetHeight(8);
  TBitmap strip;
  strip.SetSize(16, 8);
  // The strip is filled red and its right half then painted blue, so at 8 pixels per image it
  // gives image 0 in red and image 1 in blue.
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(TRect(0, 0, 16, 8));
  strip.Canvas()->Brush()->SetColor(clBlue);
  strip.Canvas()->FillRect(TRect(8, 0, 16, 8));
  images.Add(&strip, nullptr);
  bar->SetImages(&images);
  bar->SetColor(clWhite);
  buttons[0]->SetImageIndex(0);
  buttons[1]->SetImageIndex(1);
  form->Show();
  ktest::Pump(10);
  ktest::MoveMouse(bar->Handle(), 45, 10);
  ktest::Image img = ktest::Grab(bar->Handle());
  // 8 * 8 = 64: the image is drawn whole, at its own size, and nothing else in the button has its
  // colour.
  EXPECT_EQ(img.Count(0, 0, 30, 20, RGB(255, 0, 0)), 64);
  EXPECT_EQ(img.At(15, 10), RGB(255, 0, 0));
  EXPECT_EQ(img.At(45, 10), RGB(0, 0, 255));
  EXPECT_EQ(img.At(0, 0), RGB(255, 255, 255)) << "no frame on a button the mouse is not over";
  // Button 1 covers x 30 to 59 and y 0 to 19, so this is its bottom right pixel.
  EXPECT_EQ(img.At(59, 19), GetSysColor(COLOR_BTNSHADOW)) << "the hot button's frame";
  EXPECT_EQ(img.At(150, 40), RGB(255, 255, 255));
  // The list is a local and goes before TearDown deletes the bar, so the bar must let go of it
  // here.
  bar->SetImages(nullptr);
}

}  // namespace
