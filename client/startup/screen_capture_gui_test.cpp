// The screen capture: its rectangle gestures and the saved files.
#include "client/chart/screen_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/startup/production_hooks.h"
#include "platform/testing/temp_tree.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/picture_encode.h"

namespace {

// A 40 x 30 picture whose pixel (x, y) is blue x, green y, red 7.
CapturePicture Sample() {
  CapturePicture p;
  p.width = 40;
  p.height = 30;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.pixels.insert(p.pixels.end(), {uint8_t(x), uint8_t(y), 7, 0});
  return p;
}

uint32_t Le32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST(ScreenCaptureTest, TheBitmapIs24BitsBottomUpWithPaddedRows) {
  const CapturePicture part = Sample().Cut(3, 4, 5, 2);
  ASSERT_EQ(part.width, 5);
  const std::string bmp = BmpFileBytes(part);
  const uint32_t row = 16;  // 5 x 3 bytes padded to 4
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), 54 + 2 * row);
  EXPECT_EQ(bmp.size(), 54 + 2 * row);
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 18), 5u);
  EXPECT_EQ(Le32(bmp, 22), 2u);
  EXPECT_EQ(uint8_t(bmp[28]), 24);
  // The first row stored is the lower one: y 5; its first pixel x 3.
  EXPECT_EQ(uint8_t(bmp[54]), 3);
  EXPECT_EQ(uint8_t(bmp[55]), 5);
  EXPECT_EQ(uint8_t(bmp[56]), 7);
  EXPECT_EQ(uint8_t(bmp[54 + row + 1]), 4);
}

class CaptureFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TCaptureDlg(nullptr);
    form->Shot = Sample();
    form->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override { delete form; }
  void Drag(int x0, int y0, int x1, int y1) {
    form->FormMouseDown(mbLeft, x0, y0);
    form->FormMouseMove(true, (x0 + x1) / 2, (y0 + y1) / 2);
    form->FormMouseMove(true, x1, y1);
    form->FormMouseUp(x1, y1);
  }
  TCaptureDlg* form = nullptr;
  kwin::testing::TempTree tree;
};

TEST_F(CaptureFormTest, TheRectangleComesFromAnyDragAndItsEdgesMove) {
  form->FormMouseDown(mbLeft, 10, 10);
  form->FormMouseUp(10, 10);
  EXPECT_FALSE(form->HasRect);  // a click alone
  Drag(30, 20, 5, 2);
  ASSERT_TRUE(form->HasRect);
  EXPECT_EQ((std::vector<int>{form->X0, form->Y0, form->X1, form->Y1}), (std::vector<int>{5, 2, 30, 20}));
  // The bottom edge is grabbed when the mouse passes over it; a drag inside then moves it.
  form->FormMouseMove(false, 15, 21);
  EXPECT_EQ(form->Edge, 1);
  form->FormMouseMove(false, 15, 10);
  Drag(15, 10, 15, 25);
  EXPECT_EQ((std::vector<int>{form->X0, form->Y0, form->X1, form->Y1}), (std::vector<int>{5, 2, 30, 25}));
  // The status panel keeps out of the mouse's way.
  form->FormMouseMove(false, 10, 10);
  EXPECT_EQ(form->Corner, 1);
  EXPECT_EQ(form->statPanel->Left(), 400 - form->statPanel->Width());
  form->FormMouseMove(false, 390, 290);
  EXPECT_EQ(form->Corner, 0);
  EXPECT_EQ(form->statPanel->Left(), 0);
}

TEST_F(CaptureFormTest, SavingWritesTheChosenFormatAndReplacesOnlyAfterYes) {
  kwin::testing::DialogRecorder dialogs;
  kwin::testing::MessageBoxRecorder boxes;
  ASSERT_TRUE(kwin::CanEncodePicture("png"));
  Drag(2, 3, 13, 9);  // 10 x 5 inside the frame
  dialogs.QueueFile(tree.Path("shot"), 1);
  form->FormDblClick();
  EXPECT_EQ(form->ModalResult(), mrOk);
  const std::vector<kwin::DialogRequest> requests = dialogs.Requests();  // a copy: hold it
  ASSERT_EQ(requests.size(), 1u);
  const kwin::DialogRequest& asked = requests[0];
  EXPECT_EQ(asked.title, "保存图片");
  std::vector<std::string> patterns;
  for (const auto& f : asked.filters) patterns.push_back(f.second);
  EXPECT_EQ(patterns, (std::vector<std::string>{"*.png", "*.jpg", "*.bmp", "*.gif"}));
  EXPECT_EQ(asked.filters[3].first, "GIF(*.GIF)");
  EXPECT_EQ(tree.ReadFile("shot.png").substr(1, 3), "PNG");
  EXPECT_EQ(tree.Names(), (std::vector<std::string>{"shot.png"}));  // no stray bitmap

  // GIF: the cut's size in its screen descriptor, the name given its extension.
  form->SetModalResult(mrNone);
  Drag(2, 3, 13, 9);
  dialogs.Clear();
  dialogs.QueueFile(tree.Path("shot"), 4);
  form->FormDblClick();
  const std::string gif = tree.ReadFile("shot.gif");
  ASSERT_GE(gif.size(), 13u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(uint8_t(gif[6]) | uint8_t(gif[7]) << 8, 10);
  EXPECT_EQ(uint8_t(gif[8]) | uint8_t(gif[9]) << 8, 5);
  EXPECT_EQ(gif.back(), ';');
  EXPECT_EQ(tree.Names(), (std::vector<std::string>{"shot.gif", "shot.png"}));

  // An existing name: no asks again and leaves the file; yes replaces it whole.
  const int bmpFilter = 3;
  ASSERT_TRUE(tree.WriteFile("old.BMP", "keep"));
  form->SetModalResult(mrNone);
  Drag(2, 3, 13, 9);
  dialogs.Clear();
  dialogs.QueueFile(tree.Path("old.BMP"), bmpFilter);
  dialogs.QueueCancel();
  boxes.QueueAnswer(IDNO);
  form->FormDblClick();
  EXPECT_EQ(dialogs.Requests().size(), 2u);
  EXPECT_EQ(form->ModalResult(), mrNone);  // a cancelled dialog leaves the capture open
  EXPECT_EQ(tree.ReadFile("old.BMP"), "keep");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("已存在，覆盖吗"), std::string::npos);

  dialogs.QueueFile(tree.Path("old.BMP"), bmpFilter);
  boxes.QueueAnswer(IDYES);
  form->FormDblClick();
  const std::string bmp = tree.ReadFile("old.BMP");
  ASSERT_EQ(bmp.size(), 54u + 5 * 32);
  EXPECT_EQ(Le32(bmp, 18), 10u);
  EXPECT_EQ(uint8_t(bmp[54]), 3);  // the frame's inside starts at x 3
  EXPECT_EQ(uint8_t(bmp[55]), 8);  // the lowest row inside is y 8
  EXPECT_EQ(tree.Names(), (std::vector<std::string>{"old.BMP", "shot.gif", "shot.png"}));
}

// A picture too large for the memory says so and leaves the capture open instead of throwing
// out of the command. The cut asks far more than any memory and swap here, which the kernel
// refuses unless it is told to grant every request.
TEST_F(CaptureFormTest, APictureTheMemoryCannotHoldIsReportedNotThrown) {
  std::ifstream policy("/proc/sys/vm/overcommit_memory");
  int overcommit = 0;
  if (policy >> overcommit && overcommit == 1) GTEST_SKIP() << "every allocation is granted here";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator ends the program on a refusal itself";
#endif
  kwin::testing::DialogRecorder dialogs;
  kwin::testing::MessageBoxRecorder boxes;
  form->Shot.width = form->Shot.height = 400000;  // 640 GB of pixels in the cut below
  Drag(0, 0, 399999, 399999);
  ASSERT_TRUE(form->HasRect);
  EXPECT_NO_THROW(form->FormDblClick());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "内存不足，无法保存图片。  ");
  EXPECT_EQ(boxes.Boxes()[0].caption, "错误");
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_EQ(form->ModalResult(), mrNone);
}

TEST(ScreenCaptureWiringTest, TheMenuCommandRunsTheCapture) {
  EXPECT_TRUE(static_cast<bool>(ProductionHooks().runCaptureDialog));
}

}  // namespace
