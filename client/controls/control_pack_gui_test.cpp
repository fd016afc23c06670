// What the controls share: the flat frame of memos and rich edits, the hover and press states of
// the button family, the owner-draw style and the image-list link.
#include <gtest/gtest.h>

#include "client/controls/control_pack.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_rich_edit.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"

namespace {

// Gives each test a shown, borderless white form to parent its controls on. Deleting the form also
// frees the controls it owns, so the tests delete none of them.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 250);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
};

// Checks the frame twice: in the style bits the window was created with, and in the pixels grabbed
// from the screen. The borderless rich edit is the counterexample and stays out of the loop.
TEST_F(PackTest, MemoAndBorderedRichEditTakeTheOnePixelFlatFrame) {
  auto* memo = new TXPMemo(form);
  memo->SetParent(form);
  memo->SetBounds(10, 10, 100, 60);
  memo->SetText("行情 Quote");
  auto* rich = new TXPRichEdit(form);
  rich->SetParent(form);
  rich->SetBounds(120, 10, 100, 60);
  auto* bare = new TXPRichEdit(form);
  bare->SetBorderStyle(bsNone);
  bare->SetParent(form);
  bare->SetBounds(120, 100, 100, 60);
  for (TWinControl* c : {static_cast<TWinControl*>(memo), static_cast<TWinControl*>(rich)}) {
    LONG_PTR ex = GetWindowLongPtrA(c->Handle(), GWL_EXSTYLE);
    EXPECT_EQ(ex & (WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE), 0);
    EXPECT_NE(ex & WS_EX_STATICEDGE, 0);
    EXPECT_EQ(GetWindowLongPtrA(c->Handle(), GWL_STYLE) & WS_BORDER, 0);
    ktest::Image img = ktest::Grab(c->Handle());
    ASSERT_EQ(img.width, 100);
    // The whole outer ring is the frame colour; inside it the client area begins at once.
    EXPECT_EQ(img.Count(0, 0, 100, 1, xpc::kFlatFrame), 100);
    // The last two numbers are exclusive right and bottom edges, so this is row 59 alone, 100
    // pixels; the column at 99 likewise gives 60.
    EXPECT_EQ(img.Count(0, 59, 100, 60, xpc::kFlatFrame), 100);
    EXPECT_EQ(img.Count(0, 0, 1, 60, xpc::kFlatFrame), 60);
    EXPECT_EQ(img.Count(99, 0, 100, 60, xpc::kFlatFrame), 60);
    // 100 less one pixel of frame on either side.
    EXPECT_EQ(c->ClientWidth(), 98);
  }
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(memo->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/xp_memo.png"));
  // Without a border the rich edit keeps the base class's frame handling: no edge at all.
  EXPECT_EQ(GetWindowLongPtrA(bare->Handle(), GWL_EXSTYLE) & WS_EX_STATICEDGE, 0);
  EXPECT_EQ(ktest::Grab(bare->Handle()).Count(0, 0, 100, 1, xpc::kFlatFrame), 0);
}

// A window that only records its states and repaints, as the drawn buttons do.
class HoverControl : public TCustomControl {
 public:
  explicit HoverControl(TComponent* owner) : TCustomControl(owner) {}
  void WndProc(TMessage& m) override {
    // The inherited handling comes first, the order HoverPress::Handle is written for.
    TCustomControl::WndProc(m);
    state.Handle(this, m);
  }
  void Paint() override { ++paints; }
  xpc::HoverPress state;
  int paints = 0;
};

// Walks one control through a single continuous sequence: each step starts from the state the
// previous one left, so reordering or removing a row changes what the later rows should expect.
TEST_F(PackTest, HoverAndPressFollowTheMouse) {
  auto* c = new HoverControl(form);
  c->SetParent(form);
  c->SetBounds(10, 10, 80, 30);
  HWND h = c->Handle();
  // Lets the first paints finish, so they are not counted against a step.
  ktest::Pump(20);
  struct Step {
    const char* what;
    UINT msg;
    WPARAM keys;
    int x, y;
    bool hot, pressed, repaint;
  } steps[] = {
      {"enters with the button held elsewhere", WM_MOUSEMOVE, MK_LBUTTON, 5, 5, true, true, true},
      {"slides out on the right edge", WM_MOUSEMOVE, MK_LBUTTON, 80, 5, true, false, true},
      {"outside again: nothing", WM_MOUSEMOVE, MK_LBUTTON, 90, 5, true, false, false},
      {"slides back in", WM_MOUSEMOVE, MK_LBUTTON, 79, 29, true, true, true},
      {"released", WM_LBUTTONUP, 0, 10, 10, true, false, true},
      {"moves without the button", WM_MOUSEMOVE, 0, 12, 12, true, false, false},
      {"bottom edge is outside", WM_LBUTTONDOWN, MK_LBUTTON, 10, 10, true, true, true},
      {"", WM_MOUSEMOVE, MK_LBUTTON, 10, 30, true, false, true},
      {"leaves", WM_MOUSELEAVE, 0, 0, 0, false, false, true},
      {"a second leave does nothing", WM_MOUSELEAVE, 0, 0, 0, false, false, false},
  };
  for (const Step& s : steps) {
    int before = c->paints;
    // Both the send and the repaint it triggers are synchronous, so the state and the paint count
    // can be read right after it.
    SendMessageA(h, s.msg, s.keys, MAKELPARAM(s.x, s.y));
    EXPECT_EQ(c->state.Hot, s.hot) << s.what;
    EXPECT_EQ(c->state.Pressed, s.pressed) << s.what;
    // Asks whether any paint happened, not how many.
    EXPECT_EQ(c->paints > before, s.repaint) << s.what;
  }
}

TEST_F(PackTest, OwnerDrawStyleReplacesTheLowFiveBits) {
  // 0x03 sits within the low five bits and becomes 0x0B, while the flags above them survive.
  EXPECT_EQ(xpc::OwnerDrawStyle(WS_CHILD | WS_TABSTOP | 0x03), DWORD{WS_CHILD | WS_TABSTOP | 0x0B});
  EXPECT_EQ(xpc::OwnerDrawStyle(0x1F), DWORD{0x0B});
}

// Covers both ways a list leaves the link: replaced by another, or reported as removed.
TEST_F(PackTest, ImageListLinkForgetsAListThatIsDestroyed) {
  auto* c = new HoverControl(form);
  c->SetParent(form);
  xpc::ImageListLink link(c);
  auto* first = new TImageList(nullptr);
  auto* second = new TImageList(nullptr);
  link.SetImages(first);
  link.SetImages(second);
  delete first;  // no longer linked: nothing may reach the link
  EXPECT_EQ(link.Images(), second);
  // Called by hand, because HoverControl does not forward its own Notification to the link.
  link.Notification(second, opRemove);
  EXPECT_EQ(link.Images(), nullptr);
  delete second;
}

// Counts by name instead of checking the page's size, since the palette is shared by the whole
// process and may hold classes registered elsewhere.
TEST(Palette, RegistersEachClassOnce) {
  RegisterXPMemo();
  RegisterXPMemo();
  RegisterXPRichEdit();
  auto classes = xpc::RegisteredClasses(xpc::kPalettePage);
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "TXPMemo"), 1);
  EXPECT_EQ(std::count(classes.begin(), classes.end(), "TXPRichEdit"), 1);
}

}  // namespace
