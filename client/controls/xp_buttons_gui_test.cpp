// The drawn buttons, check boxes and radio buttons: their looks by state, pictures from image
// lists, the press and focus behaviour they add, and the state their base classes keep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/controls/xp_radio_button.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

class ButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 420, 260);
    form->SetColor(clWhite);
    form->Font()->SetName("宋体");
    form->Font()->SetHeight(-12);
    form->Show();
  }
  void TearDown() override { delete form; }

  template <class T>
  T* Add(int left, int top, int width, int height, const char* caption = "") {
    T* c = new T(form);
    c->SetParent(form);
    c->SetBounds(left, top, width, height);
    c->SetCaption(caption);
    return c;
  }
  static void Send(TWinControl* c, UINT msg, WPARAM keys = 0, int x = 5, int y = 5) {
    SendMessageA(c->Handle(), msg, keys, MAKELPARAM(x, y));
  }
  // The mouse over the control, as real input puts it there.
  static void Hover(TWinControl* c, int x = 5, int y = 5) { ktest::MoveMouse(c->Handle(), x, y); }
  // A 16 x 16 list of solid pictures in the given colours.
  TImageList* SolidImages(std::initializer_list<TColor> colours) {
    auto* list = new TImageList(form);
    for (TColor c : colours) {
      TBitmap b;
      b.SetSize(16, 16);
      b.Canvas()->Brush()->SetColor(c);
      b.Canvas()->FillRect(TRect(0, 0, 16, 16));
      list->Add(&b, nullptr);
    }
    return list;
  }

  TForm* form = nullptr;
};

TEST_F(ButtonsTest, TheSystemNeverDrawsThem) {
  std::vector<TWinControl*> controls = {Add<TXPButton>(10, 10, 75, 25), Add<TXPCheckBox>(10, 40, 90, 17),
                                        Add<TXPRadioButton>(10, 60, 90, 17),
                                        Add<TXPPushRadioButton>(10, 80, 75, 25)};
  for (TWinControl* c : controls) {
    HWND h = c->Handle();
    EXPECT_EQ(GetWindowLongPtrA(h, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << c->ClassName().c_str();
    SendMessageA(h, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(GetWindowLongPtrA(h, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << c->ClassName().c_str();
  }
}

// Colours of the push-button looks at a few telling pixels of a 75 x 25 button.
TEST_F(ButtonsTest, PushButtonLooksFollowTheState) {
  const COLORREF border = RGB(0, 60, 116);
  const COLORREF yellow = RGB(255, 255, 0);
  struct Case {
    const char* look;
    std::function<void(TXPButton*)> setUp;
    int x, y;
    COLORREF expected;
  } cases[] = {
      {"normal: border", {}, 3, 1, border},
      {"normal: top gradient row", {}, 10, 2, RGB(255, 255, 255)},
      {"normal: last gradient row", {}, 10, 19, RGB(240, 240, 234)},
      {"normal: corner", {}, 2, 2, RGB(85, 125, 162)},
      {"default: blue ring", [](TXPButton* b) { b->SetDefault(true); }, 2, 3, RGB(188, 212, 246)},
      {"default: inner face", [](TXPButton* b) { b->SetDefault(true); }, 10, 4, RGB(252, 252, 251)},
      {"hot: orange ring", [](TXPButton* b) { Hover(b); }, 2, 3, RGB(253, 216, 137)},
      {"hot: orange bottom line", [](TXPButton* b) { Hover(b); }, 10, 22, RGB(229, 151, 0)},
      // The ring's rows darken down the button: row i of 18 at y = i + 3, two pixels a side
      // between the first and last rows, which run across.
      {"hot: ring, middle row left", [](TXPButton* b) { Hover(b); }, 3, 12, RGB(251, 197, 93)},
      {"hot: ring, middle row right", [](TXPButton* b) { Hover(b); }, 71, 12, RGB(251, 197, 93)},
      {"hot: ring, middle row inside", [](TXPButton* b) { Hover(b); }, 4, 12, RGB(246, 246, 242)},
      {"hot: ring, last row across", [](TXPButton* b) { Hover(b); }, 10, 21, RGB(248, 178, 48)},
      {"hot over default", [](TXPButton* b) { b->SetDefault(true); Hover(b); }, 2, 3,
       RGB(253, 216, 137)},
      {"pressed: first face row", [](TXPButton* b) { Send(b, WM_LBUTTONDOWN, MK_LBUTTON); }, 10, 4,
       RGB(229, 228, 221)},
      {"disabled: face", [](TXPButton* b) { b->SetEnabled(false); }, 10, 6, RGB(245, 244, 234)},
      {"disabled: border", [](TXPButton* b) { b->SetEnabled(false); }, 3, 1, RGB(201, 199, 186)},
      {"custom face: flat", [](TXPButton* b) { b->SetFaceColor(clYellow); }, 10, 19, yellow},
      {"custom face: blue border kept", [](TXPButton* b) { b->SetFaceColor(clYellow); }, 3, 1, border},
      {"custom face hot: orange line kept",
       [](TXPButton* b) { b->SetFaceColor(clYellow); Hover(b); }, 10, 22, RGB(229, 151, 0)},
      {"custom face hot: inner face flat",
       [](TXPButton* b) { b->SetFaceColor(clYellow); Hover(b); }, 10, 6, yellow},
      {"system face in the other spelling: gradient",
       [](TXPButton* b) { b->SetFaceColor(static_cast<TColor>(0x8000000F)); }, 10, 19, RGB(240, 240, 234)},
  };
  for (const Case& c : cases) {
    auto* b = Add<TXPButton>(10, 10, 75, 25);
    if (c.setUp) c.setUp(b);
    ktest::Image img = ktest::Grab(b->Handle());
    EXPECT_EQ(img.At(c.x, c.y), c.expected) << c.look;
    // The corners show the parent's brush; the edge pixels are its shadow and light.
    COLORREF back = ColorToRGB(b->Color());
    EXPECT_EQ(img.At(0, 0), back) << c.look;
    if (!b->Enabled()) {
      delete b;
      continue;
    }
    EXPECT_EQ(img.At(1, 1), RGB(GetRValue(back) - 12, GetGValue(back) - 14, GetBValue(back) - 15)) << c.look;
    EXPECT_EQ(img.At(73, 23),
              RGB(std::min(GetRValue(back) + 14, 254), std::min(GetGValue(back) + 16, 254),
                  std::min(GetBValue(back) + 29, 254)))
        << c.look;
    delete b;
  }
}

TEST_F(ButtonsTest, LowButtonsDrawAFlatFace) {
  for (int h : {4, 8, 10, 11}) {
    auto* b = Add<TXPButton>(10, 10, 40, h);
    for (UINT msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN}) {
      Send(b, msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, 5, 1);
      ktest::Image img = ktest::Grab(b->Handle());
      EXPECT_EQ(img.width, 40) << h;
      if (h > 4) {
        EXPECT_EQ(img.At(3, 1), RGB(0, 60, 116)) << h;
      }
    }
    delete b;
  }
}

TEST_F(ButtonsTest, PressingSlidingAndDoubleClicking) {
  auto* b = Add<TXPButton>(10, 10, 75, 25, "确定");
  auto* box = Add<TXPCheckBox>(10, 50, 90, 17, "选择");
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  const COLORREF pressedRow = RGB(229, 228, 221);
  // The mouse is over the button but has not been seen there yet.
  Hover(b, 10, 10);
  Send(b, WM_MOUSELEAVE);
  ASSERT_FALSE(b->Hot());
  struct Step {
    const char* what;
    UINT msg;
    WPARAM keys;
    int x, y;
    bool pressed;
  } steps[] = {
      {"enters with the button held", WM_MOUSEMOVE, MK_LBUTTON, 5, 5, true},
      {"slides out past the right edge", WM_MOUSEMOVE, MK_LBUTTON, 75, 5, false},
      {"slides back in", WM_MOUSEMOVE, MK_LBUTTON, 74, 24, true},
      {"slides out below", WM_MOUSEMOVE, MK_LBUTTON, 10, 25, false},
      {"released outside", WM_LBUTTONUP, 0, 10, 40, false},
      {"moves back in without the button", WM_MOUSEMOVE, 0, 10, 10, false},
  };
  for (const Step& s : steps) {
    Send(b, s.msg, s.keys, s.x, s.y);
    EXPECT_EQ(b->Pressed(), s.pressed) << s.what;
    EXPECT_EQ(ktest::Grab(b->Handle()).At(10, 4) == pressedRow, s.pressed) << s.what;
  }
  EXPECT_EQ(clicks, 0) << "released outside: no click";
  // A fast second click presses again on the push button and clicks twice; the check box passes
  // the double click on as it is.
  for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) {
    Send(b, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, 10, 10);
  }
  EXPECT_TRUE(b->Pressed());
  Send(b, WM_LBUTTONUP, 0, 10, 10);
  EXPECT_EQ(clicks, 2);
  for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) {
    Send(box, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, 5, 5);
  }
  EXPECT_FALSE(box->Pressed());
}

TEST_F(ButtonsTest, FocusLookRaisesEnterAndExitOnce) {
  auto* b = Add<TXPButton>(10, 10, 75, 25);
  auto* other = Add<TXPButton>(10, 50, 75, 25);
  int enters = 0, exits = 0;
  b->OnEnter = [&](TObject*) { ++enters; };
  b->OnExit = [&](TObject*) { ++exits; };
  COLORREF unfocused = ktest::Grab(b->Handle()).At(3, 3);
  b->SetFocus();
  ktest::Pump(20);
  EXPECT_TRUE(b->FocusLook());
  ktest::Image img = ktest::Grab(b->Handle());
  EXPECT_EQ(img.At(3, 3), unfocused ^ 0xFFFFFF) << "the dotted focus rectangle";
  EXPECT_EQ(img.At(4, 3), ktest::Grab(other->Handle()).At(4, 3)) << "every other pixel";
  int entersWhileFocused = enters;
  b->Repaint();
  EXPECT_EQ(enters, entersWhileFocused) << "painting again raises nothing";
  other->SetFocus();
  ktest::Pump(20);
  EXPECT_FALSE(b->FocusLook());
  EXPECT_GE(exits, 1);
  int exitsAfter = exits;
  b->Repaint();
  EXPECT_EQ(exits, exitsAfter);
}

TEST_F(ButtonsTest, PicturesFromAnImageList) {
  TImageList* list = SolidImages({clRed, clLime, clBlue, clGray, clYellow, clAqua, clPurple, clNavy});
  auto* b = Add<TXPButton>(10, 10, 40, 20);
  b->SetImages(list);
  b->SetImageNormal(0);
  b->SetImageHover(1);
  b->SetImageDown(2);
  b->SetImageDisable(3);
  auto* box = Add<TXPCheckBox>(10, 50, 80, 17);
  box->SetImages(list);
  box->SetImageNormal(0);
  box->SetImageHover(1);
  box->SetImageChecked(4);
  box->SetImageCheckedHover(5);
  box->SetImageCheckedDisable(7);
  struct Case {
    const char* what;
    std::function<void()> act;
    TWinControl* control;
    COLORREF expected;
  } cases[] = {
      {"button normal", [] {}, b, RGB(255, 0, 0)},
      {"button hot", [&] { Hover(b); }, b, RGB(0, 255, 0)},
      {"button pressed", [&] { Send(b, WM_LBUTTONDOWN, MK_LBUTTON); }, b, RGB(0, 0, 255)},
      {"button hover picture while focused",
       [&] { Send(b, WM_LBUTTONUP); Send(b, WM_MOUSELEAVE); b->SetFocus(); }, b, RGB(0, 255, 0)},
      {"button disabled", [&] { b->SetEnabled(false); }, b, RGB(128, 128, 128)},
      {"box unchecked", [] {}, box, RGB(255, 0, 0)},
      {"box checked", [&] { box->SetChecked(true); }, box, RGB(255, 255, 0)},
      {"box checked hot", [&] { Hover(box); }, box, RGB(0, 255, 255)},
      {"box checked disabled", [&] { box->SetEnabled(false); }, box, RGB(0, 0, 128)},
  };
  for (const Case& c : cases) {
    c.act();
    ktest::Pump(10);
    EXPECT_EQ(ktest::Grab(c.control->Handle()).At(2, 2), c.expected) << c.what;
  }
  delete list;
  EXPECT_EQ(b->Images(), nullptr) << "a destroyed list is forgotten";
  EXPECT_EQ(box->Images(), nullptr);
  ktest::Grab(b->Handle());
}

TEST_F(ButtonsTest, CheckBoxTogglesAndDrawsItsBox) {
  auto* box = Add<TXPCheckBox>(10, 10, 120, 17, "止损单");
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  const int t = 2;  // (17 - 13) / 2
  const COLORREF green = RGB(33, 161, 33), grey = RGB(202, 199, 187);
  struct Case {
    const char* what;
    std::function<void()> act;
    int x, y;
    COLORREF expected;
  } cases[] = {
      {"ring", [] {}, 1, t, RGB(28, 81, 128)},
      {"normal gradient starts", [] {}, 2, t + 1, RGB(220, 220, 215)},
      {"normal gradient ends white", [] {}, 12, t + 11, RGB(255, 255, 255)},
      {"a click checks the owner-drawn box", [&] { ktest::Click(box->Handle(), 60, 8); }, 10, t + 3, green},
      {"hot: orange ring", [&] { Hover(box, 60, 8); }, 2, t + 1, RGB(255, 240, 207)},
      {"hot: light centre", [] {}, 5, t + 3, RGB(231, 231, 227)},
      {"pressed: dark gradient", [&] { Send(box, WM_LBUTTONDOWN, MK_LBUTTON, 60, 8); }, 2, t + 1,
       RGB(176, 176, 167)},
      {"released: a second click clears it", [&] { Send(box, WM_LBUTTONUP, 0, 60, 8); }, 10, t + 3,
       RGB(231, 231, 227)},
      {"checked and disabled: grey mark", [&] { box->SetChecked(true); box->SetEnabled(false); }, 10, t + 3, grey},
      {"disabled: grey frame", [] {}, 1, t, grey},
      {"disabled: no fill", [] {}, 2, t + 1, ColorToRGB(box->Color())},
  };
  for (const Case& c : cases) {
    c.act();
    ktest::Pump(10);
    EXPECT_EQ(ktest::Grab(box->Handle()).At(c.x, c.y), c.expected) << c.what;
  }
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(box->Checked());
}

TEST_F(ButtonsTest, CheckBoxCaptionWraps) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, form->Font()->Handle());
  SIZE one{};
  GetTextExtentPoint32A(dc, "中", 2, &one);
  int w = static_cast<int>(one.cx);
  struct Case {
    const char* text;
    int width;
    const char* wrapped;
  } cases[] = {
      {"中文字", 3 * w, "中文字"},
      {"中文字", 2 * w, "中文\n字"},
      {"ab cd", 1000, "ab cd"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xpc::WrapText(dc, c.text, c.width), c.wrapped) << c.text << " " << c.width;
  }
  SIZE ab{};
  GetTextExtentPoint32A(dc, "ab c", 4, &ab);
  EXPECT_EQ(xpc::WrapText(dc, "ab cd", static_cast<int>(ab.cx)), "ab\ncd") << "breaks after the blank";
  DeleteDC(dc);
}

TEST_F(ButtonsTest, AntiAliasedLinesBlendTwoPixelsPerStep) {
  TBitmap b;
  b.SetSize(40, 20);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect(0, 0, 40, 20));
  HDC dc = b.Canvas()->Handle();
  xpc::AntiAliasedLine(dc, 30, 12, 2, 2, RGB(0, 0, 0));  // drawn from the upper end
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 30, 12), RGB(0, 0, 0));
  for (int x = 3; x < 30; ++x) {
    int ink = 0, touched = 0;
    for (int y = 0; y < 20; ++y) {
      int v = GetRValue(GetPixel(dc, x, y));
      if (v != 255) ++touched;
      ink += 255 - v;
    }
    EXPECT_LE(touched, 2) << x;
    EXPECT_NEAR(ink, 255, 3) << "the two pixels share one pixel's ink, column " << x;
  }
  xpc::AntiAliasedLine(dc, 0, 18, 6, 18, RGB(255, 0, 0));
  for (int x = 0; x <= 6; ++x) EXPECT_EQ(GetPixel(dc, x, 18), RGB(255, 0, 0)) << x;
}

TEST_F(ButtonsTest, RadioButtonsDrawCircleDotAndFocus) {
  auto* r1 = Add<TXPRadioButton>(10, 10, 120, 17, "限价");
  auto* r2 = Add<TXPRadioButton>(10, 40, 120, 17, "市价");
  const int t = 2, u = 6;  // (17 - 13) / 2, (17 - 5) / 2
  ktest::Click(r1->Handle(), 60, 8);
  ktest::Pump(10);
  ktest::Image img = ktest::Grab(r1->Handle());
  EXPECT_EQ(img.At(13, t + 6), RGB(28, 81, 128)) << "the circle's end points";
  EXPECT_EQ(img.At(7, t), RGB(28, 81, 128));
  EXPECT_EQ(img.At(0, 0), ColorToRGB(r1->Color())) << "outside the circle: the parent's brush";
  COLORREF dot = img.At(7, u + 2), upperLeft = img.At(6, u), lowerRight = img.At(8, u + 4);
  EXPECT_GT(GetGValue(dot), GetRValue(dot) + 50) << "a green dot";
  EXPECT_GT(GetGValue(upperLeft), GetGValue(lowerRight)) << "lit from the upper left";
  COLORREF corner = img.At(5, u);
  EXPECT_LT(std::abs(GetGValue(corner) - GetRValue(corner)), 40) << "its corners are transparent";
  // The focused caption has a dotted rectangle from x 17.
  int dots = 0;
  for (int y = 0; y < 17; ++y) dots += img.At(17, y) != img.At(18, y) ? 1 : 0;
  EXPECT_GT(dots, 2);

  ktest::Click(r2->Handle(), 60, 8);
  ktest::Pump(10);
  EXPECT_FALSE(r1->Checked());
  EXPECT_GT(GetRValue(ktest::Grab(r1->Handle()).At(7, u + 2)), 200) << "the dot left r1";
  r2->SetEnabled(false);
  EXPECT_EQ(ktest::Grab(r2->Handle()).At(7, u + 2), RGB(192, 191, 181)) << "grey dot";
}

TEST_F(ButtonsTest, PushRadioButtonIsPressedWhileChecked) {
  auto* a = Add<TXPPushRadioButton>(10, 10, 75, 25, "买入");
  auto* b = Add<TXPPushRadioButton>(90, 10, 75, 25, "卖出");
  const COLORREF pressedRow = RGB(229, 228, 221), hotRing = RGB(253, 216, 137);
  struct Case {
    const char* what;
    std::function<void()> act;
    TWinControl* control;
    int x, y;
    COLORREF expected;
  } cases[] = {
      {"unchecked: normal", [] {}, a, 10, 2, RGB(255, 255, 255)},
      {"unchecked and hot", [&] { Hover(a); }, a, 2, 3, hotRing},
      {"clicked: checked, pressed", [&] { ktest::Click(a->Handle(), 20, 10); }, a, 10, 4, pressedRow},
      {"checked stays pressed under the mouse", [&] { Send(a, WM_MOUSEMOVE, 0, 20, 12); }, a, 10, 4, pressedRow},
      {"the other one checked", [&] { ktest::Click(b->Handle(), 20, 10); }, b, 10, 4, pressedRow},
      {"the first one is released", [&] { Send(a, WM_MOUSELEAVE); }, a, 10, 2, RGB(255, 255, 255)},
      {"disabled", [&] { b->SetEnabled(false); }, b, 10, 6, RGB(245, 244, 234)},
  };
  for (const Case& c : cases) {
    c.act();
    ktest::Pump(10);
    EXPECT_EQ(ktest::Grab(c.control->Handle()).At(c.x, c.y), c.expected) << c.what;
  }
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
}

TEST_F(ButtonsTest, OwnCaptionDrawing) {
  auto* b = Add<TXPButton>(10, 10, 75, 25, "确定");
  auto* p = Add<TXPPushRadioButton>(90, 10, 75, 25, "确定");
  std::vector<TRect> seen;
  auto draw = [&](TObject*, HDC dc, TRect r) {
    seen.push_back(r);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, red);
    DeleteObject(red);
  };
  b->OnDrawCaption = draw;
  p->OnDrawCaption = draw;
  for (TWinControl* c : {static_cast<TWinControl*>(b), static_cast<TWinControl*>(p)}) {
    c->Repaint();
    EXPECT_EQ(ktest::Grab(c->Handle()).Count(4, 4, 71, 21, RGB(255, 0, 0)), 67 * 17);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), TRect(4, 4, 71, 21));
}

TEST_F(ButtonsTest, ApprovedLooks) {
  auto* panel = Add<TPanel>(0, 0, 400, 120);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clWhite);
  auto put = [&](auto* c, int x, int y, int w, int h, const char* caption) {
    c->SetParent(panel);
    c->SetBounds(x, y, w, h);
    c->SetCaption(caption);
    return c;
  };
  put(new TXPButton(panel), 4, 4, 75, 25, "普通");
  put(new TXPButton(panel), 84, 4, 75, 25, "默认")->SetDefault(true);
  auto* hot = put(new TXPButton(panel), 164, 4, 75, 25, "热点");
  auto* down = put(new TXPButton(panel), 244, 4, 75, 25, "按下");
  put(new TXPButton(panel), 324, 4, 70, 25, "禁用")->SetEnabled(false);
  put(new TXPCheckBox(panel), 4, 40, 90, 17, "未选");
  put(new TXPCheckBox(panel), 100, 40, 90, 17, "已选")->SetChecked(true);
  auto* off = put(new TXPCheckBox(panel), 196, 40, 90, 17, "禁用");
  off->SetChecked(true);
  off->SetEnabled(false);
  put(new TXPRadioButton(panel), 4, 64, 90, 17, "单选");
  put(new TXPRadioButton(panel), 100, 64, 90, 17, "选中")->SetChecked(true);
  // The push radio buttons are a group of their own.
  auto* group = put(new TPanel(panel), 0, 86, 200, 30, "");
  group->SetBevelOuter(bvNone);
  group->SetColor(clWhite);
  auto* orders = new TXPPushRadioButton(group);
  orders->SetParent(group);
  orders->SetBounds(4, 2, 75, 25);
  orders->SetCaption("委托");
  orders->SetChecked(true);
  auto* fills = new TXPPushRadioButton(group);
  fills->SetParent(group);
  fills->SetBounds(84, 2, 75, 25);
  fills->SetCaption("成交");
  Hover(hot);
  Send(down, WM_LBUTTONDOWN, MK_LBUTTON);
  ktest::Pump(20);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(panel->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/xp_buttons.png"));
}

}  // namespace
