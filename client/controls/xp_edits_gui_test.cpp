// The pack's edits: the flat edit frame, the price filter, the navigation keys of the extended
// edit, the picture box and the date box's inner edit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/controls/control_pack.h"
#include "client/controls/xp_date_time_picker.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_edit_ex.h"
#include "client/controls/xp_img_edit.h"
#include "client/controls/xp_price_edit.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"

namespace {

// A parent that keeps the navigation messages its edits post to it.
class Host : public TCustomControl {
 public:
  explicit Host(TComponent* owner) : TCustomControl(owner) {}
  void WndProc(TMessage& m) override {
    // The range test relies on the four message numbers being consecutive, 4024 to 4027. Messages
    // are recorded and still passed on to the base class.
    if (m.Msg >= UM_EDITEX_UP && m.Msg <= UM_EDITEX_LEFT) posted.push_back({m.Msg, m.WParam});
    TCustomControl::WndProc(m);
  }
  struct Post {
    UINT msg;
    WPARAM wParam;
  };
  std::vector<Post> posted;
};

// The form owns the host, the spare edit and whatever Add creates, so deleting the form in
// TearDown releases them all.
class EditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 360, 260);
    form->SetColor(clWhite);
    host = new Host(form);
    host->SetParent(form);
    host->SetBounds(0, 0, 360, 260);
    host->SetColor(clWhite);
    other = new TEdit(form);
    other->SetParent(host);
    other->SetBounds(250, 200, 80, 22);
    form->Show();
  }
  void TearDown() override { delete form; }
  template <class T>
  T* Add(int left, int top, int width, int height) {
    // Bounds first: some controls size their inner windows when their own is made.
    T* c = new T(form);
    c->SetBounds(left, top, width, height);
    c->SetParent(host);
    return c;
  }
  TForm* form = nullptr;
  Host* host = nullptr;
  TEdit* other = nullptr;  // somewhere to move the focus to
};

TEST_F(EditsTest, EditVariantsKeepTheSunkenEdgeAndPaintItFlatWithAnInnerRing) {
  std::vector<TCustomEdit*> edits = {Add<TXPEdit>(10, 10, 100, 24), Add<TXPEditEx>(10, 40, 100, 24),
                                     Add<TXPPriceEdit>(10, 70, 100, 24)};
  for (TCustomEdit* e : edits) {
    e->SetColor(clWhite);
    e->SetText("3520.5");
    // The style bit must survive, because the flat frame is painted into the two pixels this edge
    // reserves.
    ASSERT_NE(GetWindowLongPtrA(e->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    ktest::Image img = ktest::Grab(e->Handle());
    ASSERT_EQ(img.width, 100);
    // Outer ring the frame colour, the second ring the control's colour, all the way round.
    EXPECT_EQ(img.Count(0, 0, 100, 1, xpc::kFlatFrame), 100);
    EXPECT_EQ(img.Count(0, 23, 100, 24, xpc::kFlatFrame), 100);
    EXPECT_EQ(img.Count(0, 0, 1, 24, xpc::kFlatFrame), 24);
    EXPECT_EQ(img.Count(99, 0, 100, 24, xpc::kFlatFrame), 24);
    // Ranges are half open: (1, 1, 99, 2) is row 1 from x 1 to 98, hence 98 pixels, and the left
    // column from y 1 to 22 gives 22.
    EXPECT_EQ(img.Count(1, 1, 99, 2, RGB(255, 255, 255)), 98);
    EXPECT_EQ(img.Count(1, 1, 2, 23, RGB(255, 255, 255)), 22);
    EXPECT_EQ(img.Count(1, 22, 99, 23, RGB(255, 255, 255)), 98);
  }
}

TEST_F(EditsTest, PriceFilterLetsThroughDigitsOnePointAndALeadingMinus) {
  auto* e = Add<TXPPriceEdit>(10, 10, 120, 24);
  int presses = 0;
  // OnKeyPress counts the characters the filter lets through, which tells a dropped character from
  // one that was accepted but changed nothing.
  e->OnKeyPress = [&](TObject*, char&) { ++presses; };
  // Each case sets a text and a selection, types, then compares text and count. Typing "1.2.3"
  // into an empty edit passes 1, the first point, 2 and 3, so the text is "1.23" and the count 4.
  struct Case {
    const char* what;
    const char* before;
    int selStart, selLength;
    const char* typed;
    const char* after;
    int passed;  // characters that reached the default handling
  } cases[] = {
      {"a second point is dropped", "", 0, 0, "1.2.3", "1.23", 4},
      {"minus after the text", "5", 1, 0, "-", "5", 0},
      {"minus at the start", "5", 0, 0, "-", "-5", 1},
      {"minus over a selection from the start", "5", 0, 1, "-", "5", 0},
      {"minus with a selection elsewhere", "56", 1, 1, "-", "56", 0},
      {"letters, blanks and signs", "", 0, 0, "1a +2,b", "12", 2},
      {"a point once the text holds one", "3.1", 3, 0, "4.", "3.14", 1},
      {"wide characters", "", 0, 0, "价格7", "7", 1},
  };
  for (const Case& c : cases) {
    e->SetText(c.before);
    e->SetFocus();
    e->SetSelStart(c.selStart);
    e->SetSelLength(c.selLength);
    // Reset after the setup calls, so the count covers the typed characters alone.
    presses = 0;
    ktest::TypeText(e->Handle(), c.typed);
    EXPECT_STREQ(e->Text().c_str(), c.after) << c.what;
    EXPECT_EQ(presses, c.passed) << c.what;
  }
  // Backspace is a key of its own and still edits.
  e->SetText("12");
  e->SetSelStart(2);
  ktest::PressKey(e->Handle(), VK_BACK);
  EXPECT_STREQ(e->Text().c_str(), "1");
  // Text set by the program is not filtered.
  e->SetText("x.y.");
  EXPECT_STREQ(e->Text().c_str(), "x.y.");
}

// The steps share one edit and build on each other, so their order matters and the accept and
// cancel figures are running totals. With the caret at 1 in "12", typing a gives "1a2"; once
// digits only, "b7" adds just the 7 for "1a72", and backspace takes it away again.
TEST_F(EditsTest, ExtendedEditPostsArrowsAcceptsCancelsAndFiltersDigits) {
  auto* e = Add<TXPEditEx>(10, 10, 120, 24);
  int accepts = 0, cancels = 0;
  e->OnAccept = [&](TObject* s) { EXPECT_EQ(s, e); ++accepts; };
  e->OnCancel = [&](TObject* s) { EXPECT_EQ(s, e); ++cancels; };
  e->SetText("12");
  e->SetFocus();
  e->SetSelStart(1);
  HWND h = e->Handle();
  enum Kind { Key, Char, Type, Wheel, Leave, Number };
  struct Step {
    const char* what;
    Kind kind;
    WPARAM value;
    const char* typed;
    UINT posted;  // 0: nothing
    int accepts, cancels;
    const char* text;
  } steps[] = {
      {"up", Key, VK_UP, nullptr, UM_EDITEX_UP, 0, 0, "12"},
      {"down", Key, VK_DOWN, nullptr, UM_EDITEX_DOWN, 0, 0, "12"},
      {"right", Key, VK_RIGHT, nullptr, UM_EDITEX_RIGHT, 0, 0, "12"},
      {"left", Key, VK_LEFT, nullptr, UM_EDITEX_LEFT, 0, 0, "12"},
      {"wheel away from the user", Wheel, 120, nullptr, UM_EDITEX_RIGHT, 0, 0, "12"},
      {"wheel towards the user", Wheel, static_cast<WPARAM>(-120) & 0xFFFF, nullptr, UM_EDITEX_LEFT, 0, 0, "12"},
      {"letters pass while not digits only", Type, 0, "a", 0, 0, 0, "1a2"},
      {"enter accepts", Key, VK_RETURN, nullptr, 0, 1, 0, "1a2"},
      {"esc cancels", Char, 27, nullptr, 0, 1, 1, "1a2"},
      {"digits only from now on", Number, 1, nullptr, 0, 1, 1, "1a2"},
      {"letters dropped", Type, 0, "b7", 0, 1, 1, "1a72"},
      {"esc cancels and is dropped", Char, 27, nullptr, 0, 1, 2, "1a72"},
      {"backspace still edits", Key, VK_BACK, nullptr, 0, 1, 2, "1a2"},
      {"leaving accepts again", Leave, 0, nullptr, 0, 2, 2, "1a2"},
  };
  for (const Step& s : steps) {
    // Emptied before each step, so a size of 1 below means this step posted exactly one message.
    host->posted.clear();
    int caret = e->SelStart();
    switch (s.kind) {
      case Key: ktest::PressKey(h, static_cast<WORD>(s.value)); break;
      // Esc is sent as a character because the edit raises OnCancel from WM_CHAR, not from
      // WM_KEYDOWN.
      case Char: SendMessageA(h, WM_CHAR, s.value, 0); break;
      case Type: ktest::TypeText(h, s.typed); break;
      // The delta goes into the high word, where the edit reads it; the low word, the key flags,
      // stays 0.
      case Wheel: SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, s.value), 0); break;
      // Moving the focus away sends WM_KILLFOCUS, which is the second way to accept.
      case Leave: other->SetFocus(); break;
      // The switch affects later typing only: the letter already in "1a2" stays.
      case Number: e->SetNumberOnly(true); break;
    }
    // The edit posts to its parent, so the queue has to run before the host can have recorded
    // anything.
    ktest::Pump(10);
    EXPECT_STREQ(e->Text().c_str(), s.text) << s.what;
    EXPECT_EQ(accepts, s.accepts) << s.what;
    EXPECT_EQ(cancels, s.cancels) << s.what;
    if (s.posted) {
      ASSERT_EQ(host->posted.size(), 1u) << s.what;
      EXPECT_EQ(host->posted[0].msg, s.posted) << s.what;
      EXPECT_EQ(host->posted[0].wParam, reinterpret_cast<WPARAM>(h)) << s.what;
      // An arrow that also reached the system edit would have moved the caret.
      if (s.kind == Key) { EXPECT_EQ(e->SelStart(), caret) << s.what << ": the caret stays"; }
    } else {
      EXPECT_TRUE(host->posted.empty()) << s.what;
    }
  }
}

TEST_F(EditsTest, ExtendedEditRecreatesItsWindowForANewAlignment) {
  auto* e = Add<TXPEditEx>(10, 10, 120, 24);
  e->SetText("100");
  struct Case {
    TAlignment a;
    LONG_PTR bits;
  } cases[] = {{taRightJustify, ES_RIGHT}, {taCenter, ES_CENTER}, {taLeftJustify, 0}};
  // The edit starts left aligned, so right, centre and left are three real changes. Each must
  // leave its own style bits, none for left, and carry the text over to the new window.
  for (const Case& c : cases) {
    e->SetAlignment(c.a);
    EXPECT_EQ(GetWindowLongPtrA(e->Handle(), GWL_STYLE) & (ES_RIGHT | ES_CENTER), c.bits);
    EXPECT_STREQ(e->Text().c_str(), "100");
  }
  // The loop ended on left alignment, so setting it again must take the early return and keep the
  // handle.
  HWND before = e->Handle();
  e->SetAlignment(taLeftJustify);
  EXPECT_EQ(e->Handle(), before) << "the same alignment keeps the window";
}

TEST_F(EditsTest, DatePickerInnerEditTakesDigitsAndTurnsSeparatorsIntoDashes) {
  auto* p = Add<TXPDateTimePicker>(10, 10, 120, 24);
  HWND box = p->EditHandle();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetParent(box), p->Handle());
  EXPECT_EQ(GetWindowLongPtrA(box, GWLP_ID), TXPDateTimePicker::kEditId);
  RECT r;
  GetWindowRect(box, &r);
  // The inner edit is 120 - 12 = 108 wide and 24 - 4 = 20 high, taken from the bounds Add set
  // before the window was made.
  EXPECT_EQ(r.right - r.left, 108);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_NE(GetWindowLongPtrA(p->Handle(), GWL_STYLE) & WS_TABSTOP, 0);
  EXPECT_EQ(ktest::Grab(p->Handle()).Count(0, 0, 120, 1, xpc::kFlatFrame), 120);
  // The first two rows cover the separators that turn into dashes. In the last row the letters,
  // the blank and the wide character are dropped, which leaves 2024.
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"2024/05.06", "2024-05-06"}, {"2024,5\\6", "2024-5-6"}, {"2024-05-06", "2024-05-06"},
      {"20a24 x年", "2024"},
  };
  for (const Case& c : cases) {
    // Clearing the text this way sends no WM_CHAR, so the filter plays no part in it.
    SetWindowTextA(box, "");
    ktest::TypeText(box, c.typed);
    EXPECT_STREQ(kvcl::WindowText(box).c_str(), c.shown) << c.typed;
  }
  // Focus on the picker goes to the inner edit with its text selected; keys sent to the picker
  // reach the inner edit.
  other->SetFocus();
  p->SetFocus();
  EXPECT_EQ(GetFocus(), box);
  // Started at values the expected answer does not have, so a call that wrote nothing would fail
  // the checks. The text is still 2024 from the last case, hence a selection from 0 to 4.
  DWORD from = 1, to = 0;
  SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 4u);
  // Sent to the picker, not to the edit: the selection collapses to 4, 4 only if the key is passed
  // on.
  SendMessageA(p->Handle(), WM_KEYDOWN, VK_END, 0);
  SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 4u);
  EXPECT_EQ(to, 4u);
  // A component deleted directly takes itself off its owner's list, so the form does not delete it
  // again in TearDown.
  delete p;  // its window goes, and the inner edit with it
  EXPECT_FALSE(IsWindow(box));
}

// Paints cells of w x h side by side in one bitmap. Four colours at 120 x 24 make a bitmap of 480
// x 24, which an image list of that cell size splits into pictures 0 to 3 in the order given.
std::unique_ptr<TBitmap> Strip(std::initializer_list<TColor> colours, int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w * static_cast<int>(colours.size()), h);
  int x = 0;
  for (TColor c : colours) {
    b->Canvas()->Brush()->SetColor(c);
    b->Canvas()->FillRect(Rect(x, 0, x + w, h));
    x += w;
  }
  return b;
}

class ImgEditTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    images = new TImageList(form);
    images->SetWidth(120);
    images->SetHeight(24);
    // This order fixes the picture numbers set below: 0 normal, 1 hover, 2 disabled, 3 editing.
    auto strip = Strip({kNormal, kHot, kDisabled, kEditing}, 120, 24);
    images->Add(strip.get(), nullptr);
    box = Add<TXPImgEdit>(10, 10, 120, 24);
    box->SetImageNormal(0);
    box->SetImageHover(1);
    box->SetImageDisable(2);
    box->SetImageEditting(3);
    box->Font()->SetColor(clBlack);
  }
  // The four faces differ from each other, so one background pixel is enough to tell which picture
  // was drawn.
  static constexpr COLORREF kNormal = RGB(240, 240, 200), kHot = RGB(200, 240, 240),
                            kDisabled = RGB(210, 210, 210), kEditing = RGB(255, 255, 255);
  TImageList* images = nullptr;
  TXPImgEdit* box = nullptr;
};

TEST_F(ImgEditTest, DrawsNothingWithoutImagesAndThePictureOfEachState) {
  box->SetText("abc");
  EXPECT_EQ(GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), 0);
  EXPECT_NE(GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  ktest::Image bare = ktest::Grab(box->Handle());
  // The font is black, so any text drawn without an image list would show up in this count.
  EXPECT_EQ(bare.Count(0, 0, 120, 24, RGB(0, 0, 0)), 0) << "no text without pictures";
  box->SetImages(images);
  int enters = 0, exits = 0;
  box->OnEnter = [&](TObject*) { ++enters; };
  box->OnExit = [&](TObject*) { ++exits; };
  // The steps run in sequence on one box, and the enter and exit figures add up. After "editing
  // wins over hot" the mouse is still over the box, which is why losing the focus shows the hot
  // picture and not the normal one.
  struct Step {
    const char* what;
    std::function<void()> act;
    COLORREF face;
    int enters, exits;
  } steps[] = {
      {"normal", [] {}, kNormal, 0, 0},
      {"hot", [&] { ktest::MoveMouse(box->Handle(), 5, 5); }, kHot, 0, 0},
      {"left", [&] { SendMessageA(box->Handle(), WM_MOUSELEAVE, 0, 0); }, kNormal, 0, 0},
      {"editing", [&] { box->SetFocus(); }, kEditing, 1, 0},
      {"editing wins over hot", [&] { ktest::MoveMouse(box->Handle(), 5, 5); }, kEditing, 1, 0},
      {"focus gone", [&] { other->SetFocus(); }, kHot, 1, 1},
      {"disabled", [&] { box->SetEnabled(false); }, kDisabled, 1, 1},
  };
  for (const Step& s : steps) {
    s.act();
    ktest::Image img = ktest::Grab(box->Handle());
    // A point near the top right corner, away from the short text at the left, so it shows the
    // bare face.
    EXPECT_EQ(img.At(118, 1), s.face) << s.what;
    // More than 1440 of the 2880 pixels must have the face colour, so the picture fills the box
    // and not just a corner.
    EXPECT_GT(img.Count(0, 0, 120, 24, s.face), 120 * 24 / 2) << s.what;
    EXPECT_EQ(enters, s.enters) << s.what;
    EXPECT_EQ(exits, s.exits) << s.what;
    EXPECT_EQ(box->Editing(), s.face == kEditing) << s.what;
  }
  // Disabled text is drawn in the disabled colour.
  EXPECT_GT(ktest::Grab(box->Handle()).Count(0, 0, 120, 24, xpc::kDisabledText), 0);
}

TEST_F(ImgEditTest, MasksThePasswordAndPaintsTheSelectionItself) {
  box->SetImages(images);
  auto* plain = Add<TXPImgEdit>(10, 50, 120, 24);
  plain->SetImages(images);
  plain->Font()->SetColor(clBlack);
  // Three literal asterisks in a second box give the reference: the masked "abc" must match it
  // pixel for pixel, while Text() still returns the real characters.
  plain->SetText("***");
  box->SetText("abc");
  box->SetPasswordChar('*');
  EXPECT_STREQ(box->Text().c_str(), "abc");
  ktest::Image masked = ktest::Grab(box->Handle()), shown = ktest::Grab(plain->Handle());
  EXPECT_EQ(masked.rgb, shown.rgb) << "three asterisks";
  EXPECT_GT(masked.Count(0, 0, 120, 24, RGB(0, 0, 0)), 0);

  box->SetHighlightBKColor(RGB(0, 0, 255));
  box->SetHighlightTextColor(RGB(255, 255, 0));
  box->SetFocus();
  box->SetSelStart(1);
  // Start 1 and length 2 select the last two of the three masked characters, leaving the first one
  // unselected for the check at the left edge.
  box->SetSelLength(2);
  xpc::RepaintNow(box->Handle());
  ktest::Image selected = ktest::Grab(box->Handle());
  EXPECT_GT(selected.Count(0, 0, 120, 24, RGB(0, 0, 255)), 0);
  EXPECT_GT(selected.Count(0, 0, 120, 24, RGB(255, 255, 0)), 0);
  // The selection starts after the first character's cell: nothing blue left of it.
  EXPECT_EQ(selected.Count(0, 0, 4, 24, RGB(0, 0, 255)), 0);
  // Stored forms spell a system colour 0x80000000 + n; it must not come out near black.
  box->SetHighlightBKColor(static_cast<TColor>(0x80000000u | COLOR_HIGHLIGHT));
  box->SetHighlightTextColor(static_cast<TColor>(0x80000000u | COLOR_HIGHLIGHTTEXT));
  selected = ktest::Grab(box->Handle());
  EXPECT_GT(selected.Count(0, 0, 120, 24, GetSysColor(COLOR_HIGHLIGHT)), 0);
  other->SetFocus();
  EXPECT_EQ(box->SelLength(), 0) << "losing the focus clears the selection";
  EXPECT_EQ(ktest::Grab(box->Handle()).Count(0, 0, 120, 24, RGB(0, 0, 255)), 0);
}

TEST_F(ImgEditTest, ForgetsAnImageListThatIsDestroyed) {
  box->SetImages(images);
  box->SetText("abc");
  // The box still holds the list when it is destroyed, so its link has to be dropped by the
  // destruction itself.
  delete images;
  images = nullptr;
  EXPECT_EQ(box->Images(), nullptr);
  xpc::RepaintNow(box->Handle());  // draws nothing, and touches no freed list
}

// Puts the edit variants and the states of the picture box side by side and compares a single grab
// of the host with the stored image. Positions, texts and colours are all part of that image, so
// changing any of them here means the stored image must change as well.
TEST_F(ImgEditTest, EditFamilyMatchesItsApprovedPicture) {
  host->SetBounds(0, 0, 360, 200);
  // Moved up so that it ends at 192, within the host's reduced height of 200.
  other->SetBounds(250, 170, 80, 22);
  Add<TXPEdit>(140, 10, 100, 22)->SetText("rb2410");
  auto* off = Add<TXPEdit>(250, 10, 100, 22);
  off->SetText("禁用");
  off->SetEnabled(false);
  Add<TXPPriceEdit>(140, 40, 100, 22)->SetText("-3521.5");
  auto* ex = Add<TXPEditEx>(250, 40, 100, 22);
  ex->SetAlignment(taRightJustify);
  ex->SetText("12");
  auto* date = Add<TXPDateTimePicker>(140, 70, 120, 22);
  SetWindowTextA(date->EditHandle(), "2026-12-15");
  box->SetImages(images);
  box->SetText("zhang3");
  auto* masked = Add<TXPImgEdit>(10, 40, 120, 24);
  masked->SetImages(images);
  masked->SetPasswordChar('*');
  masked->SetText("secret");
  auto* hot = Add<TXPImgEdit>(10, 70, 120, 24);
  hot->SetImages(images);
  hot->SetImageHover(1);
  hot->SetText("hot");
  // There is one mouse and one keyboard focus, so the hot and the editing look are shown by two
  // different boxes at the same time.
  ktest::MoveMouse(hot->Handle(), 5, 5);
  auto* editing = Add<TXPImgEdit>(10, 100, 120, 24);
  editing->SetImages(images);
  editing->SetImageEditting(3);
  editing->SetText("editing");
  // Takes the focus last, and nothing after it moves the focus on, so this box is still editing
  // when the picture is grabbed.
  editing->SetFocus();
  auto* disabled = Add<TXPImgEdit>(10, 130, 120, 24);
  disabled->SetImages(images);
  disabled->SetImageDisable(2);
  disabled->SetText("disabled");
  disabled->SetEnabled(false);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(host->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/xp_edits.png"));
}

}  // namespace
