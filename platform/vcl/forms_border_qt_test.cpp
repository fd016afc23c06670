// Border styles and icons of forms as the desktop sees them: which forms the user can size,
// and which title-bar buttons they get.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/vcl/forms.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// Each row sets a style and icons before the form is shown, then reads the outcome from the Qt
// widget behind its window. The style can overrule the icons: a dialog given all three keeps only
// close, and a bsSingle form without biSystemMenu loses minimize and maximize too.
TEST(FormBorderTest, OnlySizeableStylesCanBeSizedAndIconsBecomeButtons) {
  Application->Initialize();
  const TBorderIcons all{biSystemMenu, biMinimize, biMaximize};
  struct Case {
    const char* name;
    TFormBorderStyle style;
    TBorderIcons icons;
    bool sizeable, close, minimize, maximize, tool;
  } cases[] = {
      {"sizeable", bsSizeable, all, true, true, true, true, false},
      {"single", bsSingle, all, false, true, true, true, false},
      {"single without maximize", bsSingle, {biSystemMenu, biMinimize}, false, true, true, false, false},
      {"single without a system menu has no buttons", bsSingle, {biMinimize, biMaximize}, false,
       false, false, false, false},
      {"dialog: close only", bsDialog, all, false, true, false, false, false},
      {"tool window", bsToolWindow, all, false, true, false, false, true},
      {"sizeable tool window", bsSizeToolWin, all, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* f = new TForm(nullptr);
    f->SetBorderStyle(c.style);
    f->SetBorderIcons(c.icons);
    f->SetBounds(40, 40, 220, 150);
    f->Show();
    QWidget* w = kwin::WindowWidget(f->Handle());
    ASSERT_NE(w, nullptr);
    // Equal minimum and maximum sizes are what mark a form the user cannot size. The value is kept
    // for the comparison after the resize below.
    const bool fixed = w->minimumSize() == w->maximumSize();
    EXPECT_EQ(!fixed, c.sizeable);
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close);
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximize);
    // Qt's window types share bits, so the type is masked out and compared whole instead of
    // testing single bits.
    EXPECT_EQ((flags & Qt::WindowType_Mask) == Qt::Tool, c.tool);
    // The program still sizes a fixed form.
    f->SetBounds(40, 40, 260, 170);
    EXPECT_EQ(w->size(), QSize(260, 170));
    // For a fixed form both limits must move with the new bounds, since Qt would otherwise clamp
    // the widget to 220 x 150.
    EXPECT_EQ(w->minimumSize() == w->maximumSize(), fixed);
    RECT r;
    GetWindowRect(f->Handle(), &r);
    EXPECT_EQ(r.right - r.left, 260);
    delete f;
  }
}

// Changing the style of a shown form takes effect on its window.
TEST(FormBorderTest, ChangingTheStyleOfAShownFormRefitsIt) {
  Application->Initialize();
  auto* f = new TForm(nullptr);
  f->SetBounds(40, 40, 200, 120);
  f->Show();
  QWidget* w = kwin::WindowWidget(f->Handle());
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->minimumSize(), w->maximumSize());
  f->SetBorderStyle(bsDialog);
  // Looked up again after each change, so the checks hold even if the form's window now has
  // another widget.
  w = kwin::WindowWidget(f->Handle());
  ASSERT_NE(w, nullptr);
  // Both limits equal the bounds set before Show, so the switch to bsDialog pins the current size.
  EXPECT_EQ(w->minimumSize(), QSize(200, 120));
  EXPECT_EQ(w->maximumSize(), QSize(200, 120));
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  f->SetBorderIcons({});
  w = kwin::WindowWidget(f->Handle());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  delete f;
}

}  // namespace
