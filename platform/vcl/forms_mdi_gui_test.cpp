// MDI forms: the frame's client window between its aligned controls, children inside it that
// fill it while maximised, their system commands, closing and freeing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

// Red sits in the low byte, so Rgb(0, 0, 255) gives 0xFF0000, the layout the grabbed pixels are
// compared in.
COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// A child form as the page container is one: it keeps what it is told to swallow.
class ChildForm : public TForm {
 public:
  explicit ChildForm(TComponent* owner) : TForm(owner) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_SYSCOMMAND) {
      // The system uses the low four bits of the parameter itself, so they are masked off before
      // the value is compared with the SC_ constants. The command is noted before the swallow
      // test, so swallowed ones are listed too.
      commands.push_back(static_cast<int>(m.WParam & 0xFFF0));
      if (swallow) return;
    }
    TForm::WndProc(m);
  }
  bool swallow = false;
  std::vector<int> commands;
};

// Each test starts with a borderless 400 by 300 MDI frame that is not shown yet. Without a border
// the client area equals the outer size, so the expected rectangles follow from the panel sizes
// alone. The panels are owned by the frame and are freed with it.
class MdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    frame = new TForm(nullptr);
    frame->SetBorderStyle(bsNone);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(10, 10, 400, 300);
    top = AddPanel(alTop, 30, clBlue);
    bottom = AddPanel(alBottom, 20, clLime);
    left = AddPanel(alLeft, 50, clYellow);
  }
  // A test that deletes the frame itself must set the pointer to null; this delete then does
  // nothing.
  void TearDown() override { delete frame; }
  TPanel* AddPanel(TAlign align, int size, TColor color) {
    auto* p = new TPanel(frame);
    p->SetParent(frame);
    p->SetBevelOuter(bvNone);
    p->SetColor(color);
    p->SetBounds(0, 0, size, size);
    p->SetAlign(align);
    return p;
  }
  // The child is returned unshown, with its state set before Show. The bounds given here are the
  // ones a later restore has to bring back. With a null owner the caller must delete the child.
  ChildForm* NewChild(TComponent* owner, bool maximised = true) {
    auto* c = new ChildForm(owner);
    c->SetBorderStyle(bsNone);
    c->SetBorderIcons(TBorderIcons{});
    c->SetFormStyle(fsMDIChild);
    c->SetColor(clRed);
    c->SetBounds(5, 6, 120, 80);
    if (maximised) c->SetWindowState(wsMaximized);
    return c;
  }
  // The client window's rectangle in the frame's client coordinates.
  RECT ClientArea() {
    // GetWindowRect answers in screen coordinates. A null source window means the screen, and the
    // rectangle is mapped as its two corner points.
    RECT r;
    GetWindowRect(frame->ClientHandle(), &r);
    MapWindowPoints(nullptr, frame->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  static RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
  static bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  TForm* frame = nullptr;
  TPanel *top = nullptr, *bottom = nullptr, *left = nullptr;
};

// The argument is evaluated once, into a_, and the measured edges are printed on failure. Same and
// Rect are members of the fixture, so the macro works only inside its tests.
#define EXPECT_RECT(actual, l, t, r, b)                                                  \
  do {                                                                                   \
    RECT a_ = (actual);                                                                  \
    EXPECT_TRUE(Same(a_, Rect(l, t, r, b)))                                               \
        << a_.left << "," << a_.top << "," << a_.right << "," << a_.bottom;              \
  } while (0)

// The left edge is the 50 wide panel, the top the 30 high one, and the bottom is 300 - 20 = 280.
// Each later change must move the client at once, without messages being pumped.
TEST_F(MdiTest, TheClientTakesWhatTheAlignedControlsLeave) {
  frame->Show();
  ASSERT_NE(frame->ClientHandle(), nullptr);
  EXPECT_EQ(GetParent(frame->ClientHandle()), frame->Handle());
  EXPECT_RECT(ClientArea(), 50, 30, 400, 280);
  bottom->SetVisible(false);
  EXPECT_RECT(ClientArea(), 50, 30, 400, 300);
  top->SetHeight(44);
  EXPECT_RECT(ClientArea(), 50, 44, 400, 300);
  frame->SetBounds(10, 10, 500, 360);
  EXPECT_RECT(ClientArea(), 50, 44, 500, 360);
  // A form of another style has none.
  TForm plain(nullptr);
  EXPECT_EQ(plain.ClientHandle(), nullptr);
}

TEST_F(MdiTest, AMaximisedBorderlessChildFillsTheClientAndFollowsIt) {
  // Owned by the frame, or by nobody while the frame is the application's main form.
  for (bool ownedByFrame : {true, false}) {
    SCOPED_TRACE(ownedByFrame);
    TForm* main = nullptr;
    if (!ownedByFrame) {
      // CreateForm rather than new is what makes this form the application's main form, which the
      // next line checks before the ownerless child relies on it.
      Application->CreateForm(main);
      ASSERT_EQ(Application->MainForm(), main);
      main->SetBorderStyle(bsNone);
      main->SetFormStyle(fsMDIForm);
      main->SetBounds(10, 10, 400, 300);
    }
    TForm* host = ownedByFrame ? frame : main;
    ChildForm* child = NewChild(ownedByFrame ? static_cast<TComponent*>(frame) : nullptr);
    host->Show();
    child->Show();
    HWND h = child->Handle();
    EXPECT_EQ(GetParent(h), host->ClientHandle());
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(GetWindowLongPtrA(h, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_BORDER));
    EXPECT_EQ(child->WindowState(), wsMaximized);
    RECT client;
    GetClientRect(host->ClientHandle(), &client);
    EXPECT_EQ(child->Left(), 0);
    EXPECT_EQ(child->Top(), 0);
    EXPECT_EQ(child->Width(), client.right);
    EXPECT_EQ(child->Height(), client.bottom);
    EXPECT_EQ(child->ClientWidth(), client.right);
    if (ownedByFrame) {
      ktest::Image img = ktest::Grab(frame->Handle());
      // Right and bottom edges are exclusive, so (399, 279) is the last pixel of the client 50,
      // 30, 400, 280. The panel samples lie one pixel outside it, which catches a child that is
      // off by one.
      struct Case {
        const char* what;
        int x, y;
        COLORREF color;
      } cases[] = {
          {"child's first pixel", 50, 30, Rgb(255, 0, 0)},
          {"child's last pixel", 399, 279, Rgb(255, 0, 0)},
          {"top panel", 50, 29, Rgb(0, 0, 255)},
          {"left panel", 49, 30, Rgb(255, 255, 0)},
          {"bottom panel", 399, 280, Rgb(0, 255, 0)},
      };
      for (const Case& c : cases) EXPECT_EQ(img.At(c.x, c.y), c.color) << c.what;
      // Following the client: a panel goes, the frame grows.
      bottom->SetVisible(false);
      // With the bottom panel hidden the height is 300 - 30 = 270; the enlarged frame then gives
      // 520 - 50 = 470 by 330 - 30 = 300.
      EXPECT_EQ(child->Height(), 270);
      frame->SetBounds(10, 10, 520, 330);
      EXPECT_EQ(child->Width(), 470);
      EXPECT_EQ(child->Height(), 300);
      EXPECT_EQ(child->Left(), 0);
      img = ktest::Grab(frame->Handle());
      EXPECT_EQ(img.At(519, 329), Rgb(255, 0, 0));
    }
    // The child goes before its host. In the first pass main is still null, and deleting it does
    // nothing.
    delete child;
    delete main;
  }
  // Without an MDI form the child is an ordinary top-level form.
  frame->SetFormStyle(fsNormal);
  ChildForm* orphan = NewChild(frame);
  orphan->Show();
  EXPECT_FALSE(GetWindowLongPtrA(orphan->Handle(), GWL_STYLE) & WS_CHILD);
  delete orphan;
}

TEST_F(MdiTest, SystemCommandsReachTheChildsWndProcFirst) {
  frame->Show();
  ChildForm* child = NewChild(frame, false);
  child->Show();
  EXPECT_EQ(child->Left(), 5);
  EXPECT_EQ(child->Width(), 120);
  SendMessageA(child->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(child->WindowState(), wsMaximized);
  // The frame's 400 less the 50 of the left panel.
  EXPECT_EQ(child->Width(), 350);
  // Swallowed: restore and minimise change nothing.
  child->swallow = true;
  SendMessageA(child->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  SendMessageA(child->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(child->WindowState(), wsMaximized);
  EXPECT_EQ(child->Width(), 350);
  // Passed on: restore goes back to the bounds it had.
  child->swallow = false;
  SendMessageA(child->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(child->WindowState(), wsNormal);
  EXPECT_EQ(child->Left(), 5);
  EXPECT_EQ(child->Top(), 6);
  EXPECT_EQ(child->Width(), 120);
  EXPECT_EQ(child->Height(), 80);
  // All four commands are listed in order of sending, the two swallowed ones included.
  EXPECT_EQ(child->commands, (std::vector<int>{SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE, SC_RESTORE}));
  delete child;
}

TEST_F(MdiTest, ClosingAndFreeingChildren) {
  frame->Show();
  bool gone = false;
  ChildForm* child = NewChild(frame);
  child->OnDestroy = [&](TObject*) { gone = true; };
  child->Show();
  // The window handle is kept because the child pointer may not be used once the form has been
  // freed.
  HWND h = child->Handle();
  // No minimise button and no OnClose: an MDI child stays.
  child->Close();
  EXPECT_TRUE(IsWindowVisible(h));
  child->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(gone);  // freed once the message in hand is done
  ktest::Pump(50);
  EXPECT_TRUE(gone);
  EXPECT_FALSE(IsWindow(h));
  // The frame goes first: its children go with it.
  gone = false;
  child = NewChild(frame);
  child->OnDestroy = [&](TObject*) { gone = true; };
  child->Show();
  h = child->Handle();
  delete frame;
  // Stops TearDown from deleting the frame a second time.
  frame = nullptr;
  EXPECT_TRUE(gone);
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
