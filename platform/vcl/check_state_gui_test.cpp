// What check boxes and radio buttons tell themselves when their check state changes, so that a
// control drawing its own face repaints: CM_CHANGED for every change, and CM_TABSTOPCHANGED as a
// radio button's check moves the tab stop. A click anywhere in the window is a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Sits between the control and its messages: it notes the two notifications in order of arrival,
// then lets Base handle everything as usual.
template <class Base>
class Noted : public Base {
 public:
  explicit Noted(TComponent* o) : Base(o) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_CHANGED || m.Msg == CM_TABSTOPCHANGED) seen.push_back(m.Msg);
    Base::WndProc(m);
  }
  int Count(UINT msg) const { return static_cast<int>(std::count(seen.begin(), seen.end(), msg)); }
  std::vector<UINT> seen;
};

TEST(CheckState, ChangesAreAnnounced) {
  Application->Initialize();
  auto* f = new TForm(nullptr);
  f->SetBorderStyle(bsNone);
  f->SetBounds(20, 20, 300, 200);
  auto* box = new Noted<TCheckBox>(f);
  box->SetParent(f);
  box->SetBounds(10, 10, 100, 17);
  box->SetAllowGrayed(true);
  auto* r1 = new Noted<TRadioButton>(f);
  r1->SetParent(f);
  r1->SetBounds(10, 40, 100, 17);
  auto* r2 = new Noted<TRadioButton>(f);
  r2->SetParent(f);
  r2->SetBounds(10, 60, 100, 17);
  // Shown before the cases run, because the simulated clicks go to the controls' window handles.
  f->Show();
  struct Case {
    const char* what;
    std::function<void()> act;
    // The number of notifications expected during act alone, not since the start of the test.
    int boxChanged, r1Changed, r1TabStop, r2Changed, r2TabStop;
  } cases[] = {
      {"box checked", [&] { box->SetChecked(true); }, 1, 0, 0, 0, 0},
      {"box set to its own state", [&] { box->SetChecked(true); }, 0, 0, 0, 0, 0},
      {"box clicked far beside its mark: unchecked", [&] { ktest::Click(box->Handle(), 90, 8); }, 1, 0, 0, 0, 0},
      {"box grayed", [&] { box->SetState(cbGrayed); }, 1, 0, 0, 0, 0},
      {"first radio checked", [&] { r1->SetChecked(true); }, 0, 1, 1, 0, 0},
      {"second radio clicked: the check and the tab stop move",
       [&] { ktest::Click(r2->Handle(), 5, 8); }, 0, 1, 1, 1, 1},
      {"checked again: nothing", [&] { r2->SetChecked(true); }, 0, 0, 0, 0, 0},
  };
  // The cases run in order and build on each other: clicking the second radio button notifies both
  // only because the case before it checked the first. Clearing the lists before each act keeps
  // earlier notifications out of the counts, so the final repeated check must show zeros.
  for (const Case& c : cases) {
    for (auto* n : {&box->seen, &r1->seen, &r2->seen}) n->clear();
    c.act();
    EXPECT_EQ(box->Count(CM_CHANGED), c.boxChanged) << c.what;
    EXPECT_EQ(r1->Count(CM_CHANGED), c.r1Changed) << c.what;
    EXPECT_EQ(r1->Count(CM_TABSTOPCHANGED), c.r1TabStop) << c.what;
    EXPECT_EQ(r2->Count(CM_CHANGED), c.r2Changed) << c.what;
    EXPECT_EQ(r2->Count(CM_TABSTOPCHANGED), c.r2TabStop) << c.what;
  }
  // Checks that the controls hold the states the notifications spoke of, with the tab stop now on
  // the second radio button.
  EXPECT_EQ(box->State(), cbGrayed);
  EXPECT_TRUE(r2->TabStop());
  EXPECT_FALSE(r1->TabStop());
  // The form was given as owner to the three controls, so deleting it frees them too.
  delete f;
}

}  // namespace
