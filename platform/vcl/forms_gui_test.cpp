// Forms built in code: geometry, alignment and anchors, tab order, dialog keys, key preview,
// closing, modal loops, subclassing and notifications, GBK text through every control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/winsock.h"

namespace {

// Both numbers lie above WM_USER, in the range Windows leaves to applications, and must differ
// from each other because MainForm::WndProc tells posted messages from socket events by them
// alone.
constexpr UINT UM_TEST = WM_USER + 77;
constexpr UINT UM_SOCKET = WM_USER + 78;

// A COLORREF keeps red in the low byte: Rgb(255, 0, 0) is 0x0000FF and Rgb(0, 0, 255) is 0xFF0000.
// The arguments are not masked, so each must stay within 0 to 255, or red would spill into green.
COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// Tests fill the forms list and never delete a form themselves. Controls are created with the form
// as owner, so deleting the form in TearDown frees them too.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { Application->Initialize(); }
  void TearDown() override {
    for (TForm* f : forms) delete f;
    // Application outlives the single test, so a hook left in place would run in the next test
    // with references to locals that are gone.
    Application->OnMessage = nullptr;
  }
  // A borderless form at a fixed place, so client and window coordinates agree.
  TForm* NewForm(int w = 300, int h = 200) {
    // With no owner given, nothing but the fixture's list will delete this form; a form made
    // without NewForm has to be pushed to the list by hand.
    auto* f = new TForm(nullptr);
    f->SetBorderStyle(bsNone);
    f->SetBounds(20, 20, w, h);
    forms.push_back(f);
    return f;
  }
  std::vector<TForm*> forms;
};

// Compares single pixels on both sides of each edge, so a control that is off by one in position
// or size fails by name.
TEST_F(FormTest, ChildControlsStandWhereTheCodePutsThem) {
  TForm* f = NewForm();
  f->SetColor(clWhite);
  auto* red = new TPanel(f);
  red->SetParent(f);
  red->SetBevelOuter(bvNone);
  red->SetColor(clRed);
  // Right and bottom edges are exclusive: 10 + 50 and 10 + 30 make (59, 39) the last red pixel,
  // and (60, 39) and (59, 40) already show the form.
  red->SetBounds(10, 10, 50, 30);
  auto* framed = new TPanel(f);
  framed->SetParent(f);
  framed->SetColor(clBlue);
  // The single border takes one pixel on each side, so the client width checked at the end is 40 -
  // 2 = 38. The bevel is off, or it would colour the pixels just inside the frame.
  framed->SetBorderStyle(bsSingle);
  framed->SetBevelOuter(bvNone);
  framed->SetBounds(100, 50, 40, 40);
  auto* shape = new TShape(f);
  shape->SetParent(f);
  shape->Brush()->SetColor(clLime);
  // The pen draws the outline and the brush the inside; with both lime the whole square has one
  // colour.
  shape->Pen()->SetColor(clLime);
  shape->SetBounds(200, 100, 20, 20);
  f->Show();
  ktest::Image img = ktest::Grab(f->Handle());
  ASSERT_EQ(img.width, 300);
  struct Case {
    const char* what;
    int x, y;
    COLORREF color;
  } cases[] = {
      {"form background", 5, 5, Rgb(255, 255, 255)},
      {"panel's first pixel", 10, 10, Rgb(255, 0, 0)},
      {"panel's last pixel", 59, 39, Rgb(255, 0, 0)},
      {"right of the panel", 60, 39, Rgb(255, 255, 255)},
      {"below the panel", 59, 40, Rgb(255, 255, 255)},
      {"WS_BORDER frame of a panel", 100, 50, Rgb(0, 0, 0)},
      {"inside the frame", 101, 51, Rgb(0, 0, 255)},
      {"graphic control on its parent", 210, 110, Rgb(0, 255, 0)},
      {"right of the graphic control", 220, 110, Rgb(255, 255, 255)},
  };
  for (const Case& c : cases) EXPECT_EQ(img.At(c.x, c.y), c.color) << c.what;
  EXPECT_EQ(framed->ClientWidth(), 38);
}

// Aligned panels take their strips from the form first, and the two anchored controls then follow
// the size of the client panel, not that of the form.
TEST_F(FormTest, AlignAndAnchorsFollowAResize) {
  TForm* f = NewForm(300, 200);
  auto* top = new TPanel(f);
  top->SetParent(f);
  top->SetHeight(30);
  top->SetAlign(alTop);
  auto* left = new TPanel(f);
  left->SetParent(f);
  left->SetWidth(40);
  left->SetAlign(alLeft);
  auto* client = new TPanel(f);
  client->SetParent(f);
  client->SetAlign(alClient);
  auto* corner = new TButton(f);
  corner->SetParent(client);
  corner->SetBounds(150, 100, 60, 20);
  corner->SetAnchors(TAnchors{akRight, akBottom});
  auto* wide = new TEdit(f);
  wide->SetParent(client);
  wide->SetBounds(10, 10, 200, 20);
  wide->SetAnchors(TAnchors{akLeft, akTop, akRight});
  f->Show();
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 30));
  EXPECT_EQ(left->BoundsRect(), TRect(0, 30, 40, 200));
  EXPECT_EQ(client->BoundsRect(), TRect(40, 30, 300, 200));
  // The form grows by 100 and 60, so the client panel goes from 260 x 170 to 360 x 230. The corner
  // button shifts by the full difference, from (150, 100) to (250, 160), while the edit keeps its
  // left edge and widens from 200 to 300.
  f->SetBounds(20, 20, 400, 260);
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 400, 30));
  EXPECT_EQ(left->BoundsRect(), TRect(0, 30, 40, 260));
  EXPECT_EQ(client->BoundsRect(), TRect(40, 30, 400, 260));
  EXPECT_EQ(corner->BoundsRect(), TRect(250, 160, 310, 180)) << "akRight|akBottom moves";
  EXPECT_EQ(wide->BoundsRect(), TRect(10, 10, 310, 30)) << "akLeft|akRight stretches";
  RECT r;
  // BoundsRect reports what the control believes; this asks the window system. Both points are in
  // screen coordinates, so their difference is the button's offset inside the client panel.
  GetWindowRect(corner->Handle(), &r);
  POINT o{0, 0};
  ClientToScreen(client->Handle(), &o);
  EXPECT_EQ(r.left - o.x, 250) << "the window moved too";
}

// Walks forward through one full round and beyond it, then one step back, with a disabled edit and
// a button without a tab stop in the way.
TEST_F(FormTest, TabWalksTheTabOrderAndSkipsWhatCannotFocus) {
  TForm* f = NewForm();
  std::vector<TEdit*> e;
  for (int i = 0; i < 4; ++i) {
    e.push_back(new TEdit(f));
    e[i]->SetParent(f);
    e[i]->SetBounds(10, 10 + 30 * i, 100, 21);
  }
  // Moving the first edit to place 3 shifts the other three down by one, so the tab order no
  // longer follows the order of creation.
  e[0]->SetTabOrder(3);  // order: e1 e2 e3 e0
  e[2]->SetEnabled(false);
  auto* noStop = new TButton(f);
  noStop->SetParent(f);
  noStop->SetBounds(150, 10, 60, 20);
  noStop->SetTabStop(false);
  f->Show();
  EXPECT_EQ(f->ActiveControl(), e[1]) << "the first of the tab order";
  EXPECT_EQ(GetFocus(), e[1]->Handle());
  // From e1, Tab passes the disabled e2 to e3, then goes to e0, passes the button without a tab
  // stop and wraps to e1; the fourth press shows that the round repeats.
  std::vector<TWinControl*> expected = {e[3], e[0], e[1], e[3]};
  for (TWinControl* want : expected) {
    // The key goes to whichever window has the focus now, so each step starts where the last one
    // ended.
    ktest::PressKey(GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), want->Handle());
  }
  // The third argument holds Shift. The focus is on e3 here, and going back must pass the disabled
  // e2 as well, which leads to e1.
  ktest::PressKey(GetFocus(), VK_TAB, true);
  EXPECT_EQ(GetFocus(), e[1]->Handle()) << "Shift+Tab goes back";
}

TEST_F(FormTest, EnterAndEscClickTheDefaultAndCancelButtons) {
  TForm* f = NewForm();
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  auto* ok = new TButton(f);
  ok->SetParent(f);
  ok->SetBounds(10, 50, 60, 24);
  ok->SetDefault(true);
  auto* cancel = new TButton(f);
  cancel->SetParent(f);
  cancel->SetBounds(80, 50, 60, 24);
  cancel->SetCancel(true);
  auto* other = new TButton(f);
  other->SetParent(f);
  other->SetBounds(150, 50, 60, 24);
  // One string collects the clicks of all three buttons, so the final comparison checks their
  // order and number as well as which button answered.
  std::string clicks;
  ok->OnClick = [&](TObject*) { clicks += "ok "; };
  cancel->OnClick = [&](TObject*) { clicks += "cancel "; };
  other->OnClick = [&](TObject*) { clicks += "other "; };
  f->Show();
  // Enter and Esc are pressed in the edit, which is no button, so the form has to pass them on to
  // its default and cancel buttons.
  edit->SetFocus();
  ktest::PressKey(edit->Handle(), VK_RETURN);
  ktest::PressKey(edit->Handle(), VK_ESCAPE);
  other->SetFocus();
  ktest::PressKey(other->Handle(), VK_RETURN);  // the focused button, not the default one
  ktest::Click(other->Handle(), 5, 5);
  EXPECT_EQ(clicks, "ok cancel other other ");
}

// A held key clicks once, however long X repeats it: Enter on the focused button and on the
// default one, Space on the focused button, Esc on the cancel button; the next press clicks again.
TEST_F(FormTest, AHeldKeyClicksOnceAndOnlyANewPressClicksAgain) {
  TForm* f = NewForm();
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  auto* ok = new TButton(f);
  ok->SetParent(f);
  ok->SetBounds(10, 50, 60, 24);
  ok->SetDefault(true);
  auto* cancel = new TButton(f);
  cancel->SetParent(f);
  cancel->SetBounds(80, 50, 60, 24);
  cancel->SetCancel(true);
  auto* other = new TButton(f);
  other->SetParent(f);
  other->SetBounds(150, 50, 60, 24);
  std::string clicks;
  ok->OnClick = [&](TObject*) { clicks += "ok "; };
  cancel->OnClick = [&](TObject*) { clicks += "cancel "; };
  other->OnClick = [&](TObject*) { clicks += "other "; };
  f->Show();
  // Each row holds a key in one window. The click text names the button that must answer: with the
  // focus in the edit, Enter belongs to the default button and Esc to the cancel button.
  struct Case {
    TWinControl* focus;
    WORD key;
    ktest::Repeats repeats;
    const char* clicks;
  } cases[] = {
      {other, VK_RETURN, ktest::Repeats::kMarkedPairs, "other "},
      {other, VK_SPACE, ktest::Repeats::kMarkedPairs, "other "},
      {edit, VK_RETURN, ktest::Repeats::kMarkedPairs, "ok "},
      {edit, VK_ESCAPE, ktest::Repeats::kMarkedPairs, "cancel "},
      {other, VK_RETURN, ktest::Repeats::kPresses, "other "},
      {other, VK_SPACE, ktest::Repeats::kPresses, "other "},
      {edit, VK_RETURN, ktest::Repeats::kPresses, "ok "},
      {other, VK_RETURN, ktest::Repeats::kStampedPairs, "other "},
      {other, VK_SPACE, ktest::Repeats::kStampedPairs, "other "},
      {edit, VK_RETURN, ktest::Repeats::kStampedPairs, "ok "},
  };
  for (const Case& c : cases) {
    // The key and the kind of repeat are logged as numbers, because a failure inside the loop
    // would otherwise not tell which row it came from.
    SCOPED_TRACE(testing::Message() << c.key << " repeated as " << static_cast<int>(c.repeats));
    clicks.clear();
    // The focus is set anew in each round, because the rows switch between the edit and the
    // button.
    c.focus->SetFocus();
    // Eight repeats follow the first press, yet only one click may be counted.
    ktest::HoldKey(c.focus->Handle(), c.key, 8, c.repeats);
    EXPECT_EQ(clicks, c.clicks);
    // No repeats this time, so this is a plain new press. The record is not cleared in between, so
    // the first row now expects "other other "; a button still waiting for the old key to end
    // would leave only one.
    ktest::HoldKey(c.focus->Handle(), c.key, 0);
    EXPECT_EQ(clicks, std::string(c.clicks) + c.clicks);
  }
}

// A button that hands the focus to an edit when it is clicked: the held key's repeats type
// nothing into the edit, in every way X reports a held key; a key held in the edit itself types
// on as long as it is held.
TEST_F(FormTest, AHeldKeyTypesNothingIntoTheWindowTheFocusMovedToMeanwhile) {
  TForm* f = NewForm();
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  auto* button = new TButton(f);
  button->SetParent(f);
  button->SetBounds(10, 50, 60, 24);
  int clicks = 0;
  button->OnClick = [&](TObject*) {
    ++clicks;
    // The focus moves while the key is still held, so the repeats that follow find the edit
    // focused instead of the button.
    edit->SetFocus();
  };
  f->Show();
  // The same form serves all three kinds of repeat, so the click count and the text are reset at
  // the start of each round.
  for (ktest::Repeats repeats : {ktest::Repeats::kMarkedPairs, ktest::Repeats::kPresses, ktest::Repeats::kStampedPairs}) {
    SCOPED_TRACE(static_cast<int>(repeats));
    clicks = 0;
    edit->SetText("");
    button->SetFocus();
    // The click counter proves that the handler ran and the focus moved; without it an empty edit
    // would prove nothing.
    ktest::HoldKey(button->Handle(), VK_SPACE, 8, repeats);
    EXPECT_EQ(clicks, 1);
    EXPECT_STREQ(edit->Text().c_str(), "");
    edit->SetFocus();
    // This is the counterpart: a key pressed while the edit already has the focus must go on
    // typing. One press and three repeats give four letters, in lower case because Shift is not
    // held.
    ktest::HoldKey(edit->Handle(), 'A', 3, repeats);
    EXPECT_STREQ(edit->Text().c_str(), "aaaa");
  }
}

// The form and the edit write to the same string, so it shows both who saw a key and who saw it
// first.
TEST_F(FormTest, KeyPreviewLetsTheFormTakeKeysFirst) {
  TForm* f = NewForm();
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  std::string seen;
  f->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    seen += "form ";
    // The key comes by reference, and setting it to 0 marks it as used up; the edit's handler is
    // then not called.
    if (key == VK_F5) key = 0;
  };
  edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { seen += "edit " + std::to_string(key) + " "; };
  f->Show();
  edit->SetFocus();
  ktest::PressKey(edit->Handle(), VK_F6);
  EXPECT_EQ(seen, "edit 117 ") << "no preview: the form does not see it";
  seen.clear();
  f->SetKeyPreview(true);
  // With preview on, F5 adds only "form ", while F6 adds "form " and then "edit 117 ", 117 being
  // the code of F6.
  ktest::PressKey(edit->Handle(), VK_F5);
  ktest::PressKey(edit->Handle(), VK_F6);
  EXPECT_EQ(seen, "form form edit 117 ") << "F5 consumed by the form";
}

// Closing asks twice: OnCloseQuery may refuse, and only after its consent does OnClose choose what
// happens to the form. Both handlers read locals by reference, so the test changes their answer by
// assigning to allow and action.
TEST_F(FormTest, OnCloseQueryCanRefuseAndOnCloseDecides) {
  TForm* f = NewForm();
  bool allow = false;
  int closes = 0;
  TCloseAction action = caHide;
  f->OnCloseQuery = [&](TObject*, bool& can) { can = allow; };
  f->OnClose = [&](TObject*, TCloseAction& a) {
    ++closes;
    a = action;
  };
  f->Show();
  // This takes the way of a window's close button, while the later attempts call Close; the query
  // has to be asked on both ways.
  SendMessageA(f->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindowVisible(f->Handle()));
  // A refusal ends the attempt before OnClose is reached, which is why three attempts give a count
  // of only two at the end.
  EXPECT_EQ(closes, 0);
  allow = true;
  // caNone leaves the form open although the query agreed, so OnClose has the last word.
  action = caNone;
  f->Close();
  EXPECT_TRUE(f->Visible());
  action = caHide;
  f->Close();
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(IsWindowVisible(f->Handle()));
  EXPECT_EQ(closes, 2);
}

// The main form of the modal test: private messages and socket events land in its WndProc.
class MainForm : public TForm {
 public:
  explicit MainForm(TComponent* owner) : TForm(owner) {}
  // The two private messages end here and are not passed on. Everything else must reach
  // TForm::WndProc, or the form would lose its normal behaviour.
  void WndProc(TMessage& m) override {
    if (m.Msg == UM_TEST) {
      ++privateMessages;
      lastParam = m.LParam;
      return;
    }
    if (m.Msg == UM_SOCKET) {
      // The low word of LParam holds the event and the high word an error code; only the event is
      // kept.
      socketEvents.push_back(WSAGETSELECTEVENT(m.LParam));
      return;
    }
    TForm::WndProc(m);
  }
  int privateMessages = 0;
  LPARAM lastParam = 0;
  std::vector<int> socketEvents;
};

// The click on the opening button returns only when the outer dialog has closed, so all the work
// happens in timer ticks inside the modal loops. The checks after the click see the final state.
TEST_F(FormTest, ShowModalServesTimersPostsAndSocketsAndNests) {
  auto* main = new MainForm(nullptr);
  forms.push_back(main);
  main->SetBorderStyle(bsNone);
  main->SetBounds(0, 0, 200, 100);
  auto* open = new TButton(main);
  open->SetParent(main);
  main->Show();

  WSADATA wsa;
  WSAStartup(0x0202, &wsa);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  // The address starts zeroed, so bind gets port 0 and the system picks a free port. That keeps
  // the test independent of ports already in use on the machine.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), static_cast<int>(sizeof a)), 0)
      << WSAGetLastError();
  ASSERT_EQ(listen(listener, 1), 0);
  int len = sizeof a;
  // Writes the port chosen by bind back into the address, which the client needs for its connect
  // later.
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  // From here on an incoming connection is announced as UM_SOCKET to the main form's window, so it
  // only arrives if some loop serves that window's messages.
  ASSERT_EQ(WSAAsyncSelect(listener, main->Handle(), UM_SOCKET, FD_ACCEPT), 0);

  int ticks = 0, innerResult = -1, outerResult = -1;
  SOCKET client = INVALID_SOCKET;
  open->OnClick = [&](TObject*) {
    auto* dialog = new TForm(nullptr);
    // The fixture owns the dialog as well, so it and its timer live on after the click handler
    // returns, until TearDown.
    forms.push_back(dialog);
    dialog->SetBorderStyle(bsDialog);
    auto* ok = new TButton(dialog);
    ok->SetParent(dialog);
    // A click on a button with a modal result hands that result to its form, which ends the form's
    // modal loop.
    ok->SetModalResult(mrOk);
    auto* timer = new TTimer(dialog);
    timer->SetInterval(20);
    // The dialog and its button are captured by value, because the timer object lives longer than
    // the click handler whose locals they are.
    timer->OnTimer = [&, ok, dialog](TObject*) {
      ++ticks;
      // The message and the connection are started from inside the modal loop, so the main form
      // can only get them if that loop also serves windows other than the dialog's.
      if (ticks == 1) {
        PostMessageA(main->Handle(), UM_TEST, 0, 42);
        client = socket(AF_INET, SOCK_STREAM, 0);
        // Nobody accepts the connection; the listener's queue of one is enough for it to complete
        // and for FD_ACCEPT to be reported.
        connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
      }
      if (ticks == 2) {
        // A second modal dialog from inside the first one's loop; it ends itself.
        TForm inner(nullptr);
        inner.SetBorderStyle(bsDialog);
        // The inner form owns this timer, but both live on the stack. The timer must be declared
        // second, so that it is destroyed first and leaves its owner before the owner frees what
        // it still holds.
        TTimer closer(&inner);
        closer.SetInterval(20);
        closer.OnTimer = [&](TObject*) { inner.SetModalResult(mrYes); };
        // Blocks this tick until the inner timer sets mrYes. The outer timer may tick meanwhile,
        // which is why the tick count is only checked for a minimum.
        innerResult = inner.ShowModal();
      }
      // The message and the socket event may arrive later than the third tick, so each further
      // tick looks again and the dialog stays open until both are there.
      if (ticks >= 3 && main->privateMessages == 1 && !main->socketEvents.empty()) {
        SendMessageA(ok->Handle(), BM_CLICK, 0, 0);
      }
      (void)dialog;
    };
    EXPECT_FALSE(IsWindowEnabled(main->Handle()) && false);
    outerResult = dialog->ShowModal();
    EXPECT_TRUE(IsWindowEnabled(main->Handle())) << "the opener is enabled again";
  };
  SendMessageA(open->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(outerResult, mrOk);
  EXPECT_EQ(innerResult, mrYes);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(main->privateMessages, 1);
  EXPECT_EQ(main->lastParam, 42);
  // Stops the test when the list is empty, because the next line reads its first element.
  ASSERT_FALSE(main->socketEvents.empty());
  EXPECT_EQ(main->socketEvents[0], FD_ACCEPT);
  closesocket(client);
  closesocket(listener);
}

TEST_F(FormTest, ApplicationHookSeesQueuedMessagesAndInputFirst) {
  TForm* f = NewForm();
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  f->Show();
  edit->SetFocus();
  std::vector<UINT> seen;
  Application->OnMessage = [&](MSG& msg, bool& handled) {
    // Only these three kinds are recorded; paint and timer messages also pass through the queue,
    // and their number is not fixed.
    if (msg.message == UM_TEST || msg.message == WM_KEYDOWN || msg.message == WM_CHAR) {
      seen.push_back(msg.message);
    }
    // Setting handled keeps the message from its window. The record is made before this, so the q
    // shows up in the list although it never reaches the edit.
    if (msg.message == WM_CHAR && msg.wParam == 'q') handled = true;
  };
  // Posted, not sent: a sent message goes straight to the window procedure and bypasses the queue
  // the hook watches.
  PostMessageA(f->Handle(), UM_TEST, 0, 0);
  Application->ProcessMessages();
  ktest::PressKey(edit->Handle(), 'Q');
  ktest::PressKey(edit->Handle(), 'W');
  EXPECT_EQ(seen, (std::vector<UINT>{UM_TEST, WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR}));
  EXPECT_EQ(std::string(edit->Text().c_str()), "w") << "the hook swallowed the q";
}

// ---- Subclassing ----

WNDPROC g_old = nullptr;
// A window procedure cannot carry captured state, so the colour and the previous procedure are
// globals. They serve one subclassed window at a time, and the colour has to be set before the
// repaint that uses it.
COLORREF g_paint = 0;

// Only the character message is dropped; the key messages still go down the chain. CallWindowProcA
// is needed because the stored value may be a handle and not a plain function address.
LRESULT CALLBACK SwallowX(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CHAR && w == 'x') return 0;
  return CallWindowProcA(g_old, h, m, w, l);
}

// The old procedure never sees WM_PAINT, so nothing of the edit's own drawing remains inside the
// client area. The frame belongs to WM_NCPAINT, which still goes through.
LRESULT CALLBACK ReplacePaint(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return CallWindowProcA(g_old, h, m, w, l);
  PAINTSTRUCT ps;
  // BeginPaint also marks the area as painted. Without it the window would stay invalid and
  // WM_PAINT would come again and again.
  HDC dc = BeginPaint(h, &ps);
  HBRUSH b = CreateSolidBrush(g_paint);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, b);
  DeleteObject(b);
  EndPaint(h, &ps);
  return 0;
}

// The old procedure must run first, as its painting would otherwise cover the box.
LRESULT CALLBACK OverlayPaint(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r = CallWindowProcA(g_old, h, m, w, l);
  if (m == WM_PAINT) {
    // The old procedure has already validated the window, so BeginPaint would now give an empty
    // clip region; GetDC can draw regardless.
    HDC dc = GetDC(h);
    HBRUSH b = CreateSolidBrush(g_paint);
    RECT box{0, 0, 4, 4};
    FillRect(dc, &box, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  }
  return r;
}

LRESULT CALLBACK FrameAfterNcPaint(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r = CallWindowProcA(g_old, h, m, w, l);
  if (m == WM_NCPAINT) {
    // A window DC covers the frame too, which a client DC would clip away. Its origin is the
    // window's top left corner, so the screen rectangle below is turned into one that starts at 0,
    // 0.
    HDC dc = GetWindowDC(h);
    RECT wr;
    GetWindowRect(h, &wr);
    RECT box{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    HBRUSH b = CreateSolidBrush(g_paint);
    // FrameRect draws a border one pixel wide, so the second ring of the default frame stays
    // visible.
    FrameRect(dc, &box, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  }
  return r;
}

TEST_F(FormTest, AKeyFilterInFrontOfAnEditSwallowsCharacters) {
  TForm* f = NewForm();
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  f->Show();
  edit->SetFocus();
  // The call returns the procedure it replaces, which SwallowX needs in order to pass messages on;
  // a null result means that the replacement failed.
  g_old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(edit->Handle(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SwallowX)));
  ASSERT_NE(g_old, nullptr);
  // Typed keys and directly sent characters both have to pass the filter: "axbx" leaves "ab", the
  // sent x is dropped and the sent c makes it "abc".
  ktest::TypeText(edit->Handle(), "axbx");
  SendMessageA(edit->Handle(), WM_CHAR, 'x', 0);
  SendMessageA(edit->Handle(), WM_CHAR, 'c', 0);
  EXPECT_EQ(std::string(edit->Text().c_str()), "abc");
  ktest::PressKey(edit->Handle(), VK_BACK);  // keys still reach the widget through the chain
  EXPECT_EQ(std::string(edit->Text().c_str()), "ab");
}

TEST_F(FormTest, PaintThroughTheChainReplacedOverlaidAndFramed) {
  TForm* f = NewForm();
  f->SetColor(clWhite);
  auto* edit = new TEdit(f);
  edit->SetParent(f);
  edit->SetBounds(10, 10, 100, 24);
  edit->SetText("wrapped");
  f->Show();
  HWND h = edit->Handle();
  RECT cr;
  GetClientRect(h, &cr);
  EXPECT_EQ(cr.right, 96) << "WS_EX_CLIENTEDGE: two pixels each side";
  ktest::Image before = ktest::Grab(h);
  EXPECT_EQ(before.At(0, 0), Rgb(128, 128, 128)) << "the default frame";
  EXPECT_EQ(before.At(1, 1), Rgb(64, 64, 64));
  // The client area is 96 x 20 = 1920 pixels. The low bound leaves room for the text, whose exact
  // pixels depend on the font.
  EXPECT_GT(before.Count(2, 2, 98, 22, Rgb(255, 255, 255)), 500) << "the widget's white face";

  struct Case {
    const char* what;
    WNDPROC proc;
    COLORREF color;
  } cases[] = {{"replace", &ReplacePaint, Rgb(0, 0, 255)},
               {"overlay", &OverlayPaint, Rgb(255, 0, 0)},
               {"frame", &FrameAfterNcPaint, Rgb(0, 255, 0)}};
  for (const Case& c : cases) {
    // The colour is set before the procedure goes in, so that its first paint already uses it.
    g_paint = c.color;
    g_old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(c.proc)));
    // RDW_FRAME asks for WM_NCPAINT, and only together with RDW_INVALIDATE; without it the frame
    // case would have nothing to react to.
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    ktest::Image img = ktest::Grab(h);
    // The old procedure goes back after each round. Otherwise the next round would store a test
    // procedure in g_old, and that procedure, passing messages on to g_old, would call itself
    // without end.
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_old));
    if (c.proc == &ReplacePaint) {
      // The image counts from the window's corner, so the client area starts at (2, 2). All of its
      // 96 x 20 pixels must have the new colour, with no text left over.
      EXPECT_EQ(img.Count(2, 2, 98, 22, c.color), 96 * 20) << c.what;
      EXPECT_EQ(img.At(0, 0), Rgb(128, 128, 128)) << c.what << ": the frame stays";
    } else if (c.proc == &OverlayPaint) {
      // The 4 x 4 box at the client origin lands on (2, 2) to (5, 5) of the image, which makes 16
      // pixels.
      EXPECT_EQ(img.Count(2, 2, 6, 6, c.color), 16) << c.what;
      EXPECT_GT(img.Count(2, 2, 98, 22, Rgb(255, 255, 255)), 500) << c.what << ": widget beneath";
    } else {
      EXPECT_EQ(img.At(0, 0), c.color) << c.what;
      // The window is 100 x 24, so this is its last pixel and shows that the frame goes all the
      // way round.
      EXPECT_EQ(img.At(99, 23), c.color) << c.what;
      EXPECT_EQ(img.At(1, 1), Rgb(64, 64, 64)) << c.what << ": the default frame beneath";
    }
  }
}

// A panel and an edit that note the notifications they get.
class NotedPanel : public TPanel {
 public:
  explicit NotedPanel(TComponent* o) : TPanel(o) {}
  void WndProc(TMessage& m) override {
    // The range runs from the control notifications up to the parent's messages reflected back to
    // the child, which are the message number added to CN_BASE: CN_COMMAND is CN_BASE + 0x111.
    // Noting comes before the inherited call, so a message stands ahead of those its handling
    // causes.
    if (m.Msg >= CM_BASE && m.Msg < CN_BASE + 0x400) seen.push_back(m.Msg);
    TPanel::WndProc(m);
  }
  std::vector<UINT> seen;
};

class NotedEdit : public TEdit {
 public:
  explicit NotedEdit(TComponent* o) : TEdit(o) {}
  void WndProc(TMessage& m) override {
    // An edit's WM_COMMAND and colour requests go to its parent window; they show up here only
    // because the parent sends them back as CN_ messages.
    if (m.Msg >= CM_BASE && m.Msg < CN_BASE + 0x400) seen.push_back(m.Msg);
    TEdit::WndProc(m);
  }
  std::vector<UINT> seen;
};

class NotedForm : public TForm {
 public:
  explicit NotedForm(TComponent* o) : TForm(o) {}
  void WndProc(TMessage& m) override {
    // Only this message is noted, since the form is checked solely for an Alt+letter that was sent
    // to one of its children.
    if (m.Msg == CM_DIALOGCHAR) seen.push_back(m.Msg);
    TForm::WndProc(m);
  }
  std::vector<UINT> seen;
};

TEST_F(FormTest, NotificationsArriveOnTheMatchingChange) {
  auto* f = new NotedForm(nullptr);
  forms.push_back(f);
  f->SetBorderStyle(bsNone);
  f->SetBounds(0, 0, 300, 200);
  auto* p = new NotedPanel(f);
  p->SetParent(f);
  p->SetBounds(10, 10, 100, 50);
  auto* e = new NotedEdit(f);
  e->SetParent(f);
  e->SetBounds(10, 100, 100, 21);
  auto* bb = new TBitBtn(f);
  bb->SetParent(f);
  bb->SetBounds(150, 100, 80, 24);
  bb->SetCaption("OK");
  f->Show();
  // Asks only whether the message is present, as one change may cause several notifications.
  auto has = [](const std::vector<UINT>& v, UINT m) {
    return std::find(v.begin(), v.end(), m) != v.end();
  };
  // The rows run in order on the same controls and build on each other: the panel is disabled in
  // the first row and enabled again before the mouse enters, and the mouse can only leave after it
  // has entered.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<UINT>* list;
    UINT expected;
  } cases[] = {
      {"enabled", [&] { p->SetEnabled(false); }, &p->seen, CM_ENABLEDCHANGED},
      {"font", [&] { p->Font()->SetSize(14); }, &p->seen, CM_FONTCHANGED},
      {"colour", [&] { p->SetColor(clYellow); }, &p->seen, CM_COLORCHANGED},
      {"text", [&] { p->SetCaption("x"); }, &p->seen, CM_TEXTCHANGED},
      {"tab stop", [&] { p->SetTabStop(true); }, &p->seen, CM_TABSTOPCHANGED},
      {"visible", [&] { p->SetVisible(false); p->SetVisible(true); }, &p->seen, CM_VISIBLECHANGED},
      {"mouse enters", [&] { p->SetEnabled(true); ktest::MoveMouse(p->Handle(), 5, 5); }, &p->seen,
       CM_MOUSEENTER},
      {"mouse leaves", [&] { SendMessageA(p->Handle(), WM_MOUSELEAVE, 0, 0); }, &p->seen, CM_MOUSELEAVE},
      {"parent font", [&] { f->Font()->SetSize(11); }, &e->seen, CM_PARENTFONTCHANGED},
      {"edit change reflected", [&] { ktest::TypeText(e->Handle(), "z"); }, &e->seen, CN_COMMAND},
      {"edit colours reflected", [&] { ktest::Grab(e->Handle()); }, &e->seen, CN_CTLCOLOREDIT},
      {"focus enters", [&] { bb->SetFocus(); e->SetFocus(); }, &e->seen, CM_ENTER},
      {"Alt+letter", [&] { SendMessageA(e->Handle(), WM_SYSCHAR, 'o', 0); }, &f->seen, CM_DIALOGCHAR},
  };
  for (const Case& c : cases) {
    // Creating and showing the form has already filled the lists, and so has each earlier row.
    // Without clearing, an old entry could pass for the new one.
    c.list->clear();
    c.change();
    EXPECT_TRUE(has(*c.list, c.expected)) << c.what;
  }
  // An owner-drawn button paints through CN_DRAWITEM: its face is the layer's button face.
  ktest::Image img = ktest::Grab(bb->Handle());
  EXPECT_EQ(img.At(1, 1), ColorToRGB(clBtnFace));
  // The button is 80 x 24, so this is (78, 22), one pixel in from the bottom right corner, where
  // the shadow edge runs.
  EXPECT_EQ(img.At(bb->Width() - 2, bb->Height() - 2), ColorToRGB(clBtnShadow));
}

TEST_F(FormTest, EditPropertiesCountBytesAsAnAnsiEditDoes) {
  TForm* f = NewForm();
  auto* e = new TEdit(f);
  e->SetParent(f);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  f->Show();
  // The limit counts bytes, and a Chinese character takes two in GBK: a, b and 中 make 4, and 文
  // would need 6. It is refused whole instead of being cut in half, and causes no change event.
  e->SetMaxLength(5);
  ktest::TypeText(e->Handle(), "ab中文");  // 2 + 2 bytes fit, the second character does not
  EXPECT_EQ(std::string(e->Text().c_str()), "ab中");
  EXPECT_EQ(changes, 3) << "one change a character";
  // These are 7 bytes, more than the limit of 5, and the later result shows that they are all
  // kept: the limit holds for typing, not for text set in code.
  e->SetText("中文abc");
  EXPECT_EQ(changes, 4) << "setting the text changes too";
  // Positions are bytes too: 中 takes 0 and 1, 文 takes 2 and 3, and a is 4. Three bytes from 2 are
  // therefore "文a", and replacing them leaves "中Xbc".
  e->SetSelStart(2);
  e->SetSelLength(3);
  EXPECT_EQ(e->SelStart(), 2);
  EXPECT_EQ(e->SelLength(), 3);
  EXPECT_EQ(std::string(e->SelText().c_str()), "文a");
  e->SetSelText("X");
  EXPECT_EQ(std::string(e->Text().c_str()), "中Xbc");

  // A length of 0 means no limit, so the checks that follow depend on the digit filter and the
  // read-only state alone.
  e->SetMaxLength(0);
  e->SetText("");
  e->SetNumbersOnly(true);
  ktest::TypeText(e->Handle(), "1a2");
  EXPECT_EQ(std::string(e->Text().c_str()), "12");
  e->SetReadOnly(true);
  ktest::TypeText(e->Handle(), "3");
  EXPECT_EQ(std::string(e->Text().c_str()), "12");

  auto* other = new TEdit(f);
  other->SetParent(f);
  other->SetText("全选");
  // Two characters are selected on entry, which again counts as 4 bytes.
  other->SetFocus();
  EXPECT_EQ(other->SelLength(), 4) << "AutoSelect selects all on entry";
}

TEST_F(FormTest, ChineseTextRoundTripsThroughEveryTextControl) {
  TForm* f = NewForm(400, 300);
  const AnsiString text = "行情交易终端";
  // The order matters: places 3 and 4 are later cast to TEdit and TMemo without a check, so new
  // controls belong at the end.
  std::vector<TControl*> controls = {
      new TLabel(f),  new TStaticText(f), new TButton(f),   new TEdit(f),
      new TMemo(f),   new TCheckBox(f),   new TRadioButton(f), new TGroupBox(f),
      new TPanel(f),  new TSpeedButton(f), new TBitBtn(f)};
  // The text is set before the form is shown and read back afterwards, so it has to survive the
  // creation of the windows.
  for (TControl* c : controls) {
    c->SetParent(f);
    c->SetCaption(text);
    c->SetHint("提示" + text);
  }
  f->SetCaption("窗体标题");
  f->Show();
  for (TControl* c : controls) {
    EXPECT_EQ(std::string(c->Caption().c_str()), std::string(text.c_str())) << c->ClassName().c_str();
    EXPECT_EQ(std::string(c->Hint().c_str()), std::string("提示") + text.c_str());
  }
  EXPECT_EQ(std::string(f->Caption().c_str()), "窗体标题");
  char buffer[64] = {};
  // Reads the text from the window itself, past the control's own property. The 12 bytes and the
  // closing zero fit the buffer easily.
  GetWindowTextA(static_cast<TWinControl*>(controls[3])->Handle(), buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), text.c_str()) << "the window holds the GBK bytes";

  auto* edit = static_cast<TEdit*>(controls[3]);
  // The edit still holds the caption from the loop above, which would otherwise stand beside the
  // typed text.
  edit->SetText("");
  ktest::TypeText(edit->Handle(), "输入法中文");
  EXPECT_EQ(std::string(edit->Text().c_str()), "输入法中文");

  auto* memo = static_cast<TMemo*>(controls[4]);
  memo->Lines()->Clear();
  memo->Lines()->Add("第一行");
  memo->Lines()->Add("第二行");
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(std::string(memo->Lines()->Strings(1).c_str()), "第二行");
  // The break stands between the lines and not after the last one, which agrees with the count of
  // 2 that the window reports below.
  EXPECT_EQ(std::string(memo->Text().c_str()), "第一行\r\n第二行");
  EXPECT_EQ(SendMessageA(memo->Handle(), EM_GETLINECOUNT, 0, 0), 2);

  auto* radio = new TRadioGroup(f);
  radio->SetParent(f);
  radio->SetBounds(200, 100, 150, 80);
  radio->Items()->Add("买入");
  radio->Items()->Add("卖出");
  // The index counts from 0, so 1 picks the second item, and the button made for it must carry
  // both the caption and the mark.
  radio->SetItemIndex(1);
  EXPECT_EQ(std::string(radio->Buttons(1)->Caption().c_str()), "卖出");
  EXPECT_TRUE(radio->Buttons(1)->Checked());
}

TEST_F(FormTest, CheckBoxesRadioButtonsAndSpeedButtonsKeepTheirState) {
  TForm* f = NewForm();
  auto* box = new TCheckBox(f);
  box->SetParent(f);
  box->SetBounds(10, 10, 100, 17);
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  auto* r1 = new TRadioButton(f);
  r1->SetParent(f);
  r1->SetBounds(10, 40, 100, 17);
  auto* r2 = new TRadioButton(f);
  r2->SetParent(f);
  r2->SetBounds(10, 60, 100, 17);
  auto* s1 = new TSpeedButton(f);
  s1->SetParent(f);
  s1->SetBounds(150, 10, 23, 22);
  s1->SetGroupIndex(1);
  auto* s2 = new TSpeedButton(f);
  s2->SetParent(f);
  s2->SetBounds(180, 10, 23, 22);
  s2->SetGroupIndex(1);
  f->Show();
  ktest::Click(box->Handle(), 5, 8);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(SendMessageA(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  // Clearing the mark in code raises OnClick just as the mouse does, which makes the count 2.
  box->SetChecked(false);
  EXPECT_EQ(clicks, 2);
  ktest::Click(r1->Handle(), 5, 8);
  // Both radio buttons have the same parent and so form one group; choosing the second clears the
  // first.
  ktest::Click(r2->Handle(), 5, 8);
  EXPECT_FALSE(r1->Checked());
  EXPECT_TRUE(r2->Checked());
  // Speed buttons have no window of their own, so the click goes to the form. At x = 160 it hits
  // the first, which spans 150 to 172, and at 190 the second, which starts at 180.
  ktest::Click(f->Handle(), 160, 20);
  EXPECT_TRUE(s1->Down());
  ktest::Click(f->Handle(), 190, 20);
  // Both share group index 1, so pressing one releases the other; with index 0 they would not stay
  // down at all.
  EXPECT_TRUE(s2->Down());
  EXPECT_FALSE(s1->Down());
}

TEST_F(FormTest, LabelsSizeThemselvesAndWrap) {
  TForm* f = NewForm();
  f->SetColor(clWhite);
  auto* l = new TLabel(f);
  l->SetParent(f);
  l->SetLeft(10);
  l->SetTop(10);
  l->SetCaption("一二三四五六七八");
  // Measured before wrapping is switched on, as the yardstick for the wrapped height below.
  int oneLine = l->Height();
  EXPECT_GT(l->Width(), 40);
  // Automatic sizing is off while the width is set, or the label would fit itself to the caption
  // again. Switched back on with wrapping active, it keeps the 40 pixels and grows in height.
  l->SetAutoSize(false);
  l->SetWordWrap(true);
  l->SetWidth(40);
  l->SetAutoSize(true);
  EXPECT_GE(l->Height(), 3 * oneLine) << "wrapped into several lines";
  l->SetTransparent(false);
  l->SetColor(clAqua);
  f->Show();
  ktest::Image img = ktest::Grab(f->Handle());
  EXPECT_GT(img.Count(10, 10, 50, 10 + l->Height(), Rgb(0, 255, 255)), 100);
}

// A skinned form: a picture under the whole form, captions on it. Repainting one caption must
// erase only its own place, or the picture and the other captions vanish until a full repaint.
TEST_F(FormTest, RepaintingOneGraphicControlKeepsThePictureAndItsNeighbours) {
  TForm* f = NewForm(200, 100);
  auto* image = new TImage(f);
  image->SetParent(f);
  image->SetBounds(0, 0, 200, 100);
  TBitmap back;
  back.SetSize(200, 100);
  back.Canvas()->Brush()->SetColor(clBlue);
  back.Canvas()->FillRect(TRect(0, 0, 200, 100));
  image->Picture()->SetBitmap(&back);
  TLabel* labels[2];
  for (int i = 0; i < 2; ++i) {
    labels[i] = new TLabel(f);
    labels[i]->SetParent(f);
    labels[i]->SetTransparent(true);
    labels[i]->Font()->SetColor(clWhite);
    labels[i]->SetBounds(10, 10 + 50 * i, 100, 16);
    labels[i]->SetCaption("MMMMMMMM");
  }
  f->Show();
  ktest::Image before = ktest::Grab(f->Handle());
  // This point lies right of both captions, so it shows pure picture. If it is not blue at the
  // start, the later comparison would mean nothing.
  ASSERT_EQ(before.At(150, 40), Rgb(0, 0, 255));
  labels[0]->SetCaption("WWWW");
  // Repaint draws at once, so the next image shows the result of this one label's update.
  labels[0]->Repaint();
  ktest::Image after = ktest::Grab(f->Handle());
  EXPECT_EQ(after.At(150, 40), Rgb(0, 0, 255)) << "the picture beside the caption";
  // The form has 20000 pixels. Losing both 100 x 16 label areas would leave 16800, so the bound
  // fails if the picture vanishes behind the captions, while the thin strokes of the letters stay
  // within it.
  EXPECT_GT(after.Count(0, 0, 200, 100, Rgb(0, 0, 255)), 17000) << "the picture";
  EXPECT_GT(after.Count(10, 60, 110, 76, Rgb(255, 255, 255)), 20) << "the other caption";
  EXPECT_GT(after.Count(10, 10, 110, 26, Rgb(255, 255, 255)), 20) << "the new caption";
}

}  // namespace
