// List boxes, combo boxes, check lists, scroll bars, track bars, up-downs and progress bars on
// forms: what owner drawing is handed, the events the user's actions raise, GBK items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/gdi.h"

namespace {

// One owner-draw event as the handler received it, kept so that the test can compare it after the
// painting is over.
struct DrawCall {
  TWinControl* control;
  int index;
  TRect rect;
  TOwnerDrawState state;
};

// Gives each test a new form without a border and deletes it afterwards.
class ListsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 300);
  }
  void TearDown() override { delete form; }
  template <class T>
  T* Add(int left, int top, int width, int height) {
    // The form is the owner, which deletes the control if the test has not, and also the parent,
    // in whose client area the control is placed.
    T* c = new T(form);
    c->SetParent(form);
    c->SetBounds(left, top, width, height);
    return c;
  }
  // Draws each item in the canvas' brush (the highlight for a selected one) and notes the call.
  TDrawItemEvent Recording(std::vector<DrawCall>* calls) {
    // The handler keeps only the pointer, so the vector must outlive the control's last painting;
    // the loops below delete the control while their vector is still in scope.
    return [calls](TWinControl* c, int index, TRect rect, TOwnerDrawState state) {
      calls->push_back({c, index, rect, state});
      // The canvas is reached through the concrete class, so the sender's type is tested first:
      // what is not a list box is taken for a combo box.
      TCanvas* canvas = c == nullptr ? nullptr
                        : dynamic_cast<TCustomListBox*>(c) ? static_cast<TCustomListBox*>(c)->Canvas()
                                                            : static_cast<TCustomComboBox*>(c)->Canvas();
      // No brush is set here, so the colour that lands is the one the control prepared, and the
      // pixel checks depend on that.
      canvas->FillRect(rect);
    };
  }
  std::string S(const AnsiString& a) { return std::string(a.c_str(), static_cast<size_t>(a.Length())); }
  TForm* form = nullptr;
};

TEST_F(ListsFormTest, OwnerDrawnListBoxHandsRectanglesStatesAndAHighlightedCanvas) {
  struct Case {
    const char* what;
    TListBoxStyle style;
    bool focus, enabled;
    int heights[3];
    TOwnerDrawState states[3];  // item 1 is selected
    // Running sums of the heights: 12, 24 and 16 put the tops at 0, 12 and 36.
    int tops[3];
  } cases[] = {
      {"fixed, focused", lbOwnerDrawFixed, true, true, {20, 20, 20}, {{}, {odSelected, odFocused}, {}}, {0, 20, 40}},
      {"fixed, not focused", lbOwnerDrawFixed, false, true, {20, 20, 20}, {{}, {odSelected}, {}}, {0, 20, 40}},
      {"fixed, disabled", lbOwnerDrawFixed, false, false, {20, 20, 20},
       {{odDisabled}, {odSelected, odDisabled}, {odDisabled}}, {0, 20, 40}},
      {"variable", lbOwnerDrawVariable, true, true, {12, 24, 16}, {{}, {odSelected, odFocused}, {}}, {0, 12, 36}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* list = Add<TListBox>(10, 10, 150, 120);
    list->SetStyle(c.style);
    list->SetItemHeight(20);
    std::vector<DrawCall> calls;
    list->OnDrawItem = Recording(&calls);
    // Assigned before the items are added, so a height asked for as soon as an item enters the
    // list already comes from the case.
    list->OnMeasureItem = [&](TWinControl* ctl, int index, int& h) {
      EXPECT_EQ(ctl, list);
      h = c.heights[index];
    };
    for (const char* s : {"中金所", "上期所", "大商所"}) list->Items()->Add(s);
    form->Show();
    list->SetItemIndex(1);
    if (c.focus) list->SetFocus();
    list->SetEnabled(c.enabled);
    // Showing, selecting and focusing may have painted already; from here on only the grab's
    // painting is recorded.
    calls.clear();
    ktest::Image img = ktest::Grab(list->Handle());
    ASSERT_EQ(calls.size(), 3u);
    // The image is read with the window's edge included while item rectangles start inside it, so
    // half of this difference is added to each coordinate below.
    int inset = list->Width() - list->ClientWidth();  // the client edge
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(calls[i].control, list);
      EXPECT_EQ(calls[i].index, i);
      EXPECT_TRUE(calls[i].state == c.states[i]);
      EXPECT_EQ(calls[i].rect.top, c.tops[i]);
      EXPECT_EQ(calls[i].rect.Height(), c.heights[i]);
      EXPECT_EQ(calls[i].rect.top, list->ItemRect(i).top);
      EXPECT_EQ(img.At(inset / 2 + 5, inset / 2 + c.tops[i] + 3), ColorToRGB(i == 1 ? clHighlight : clWindow));
    }
    // With the variable heights this is y = 37, which a fixed height of 20 would give to item 1.
    EXPECT_EQ(list->ItemAtPos(TPoint(5, c.tops[2] + 1), true), 2);
    delete list;
  }
}

TEST_F(ListsFormTest, OwnerDrawnComboBoxDrawsItsFieldAsTheComboEditPart) {
  struct Case {
    const char* what;
    bool focus, enabled;
    // Unlike the selected item of a list box, the field counts as selected only while the combo
    // has the focus.
    TOwnerDrawState field;
  } cases[] = {
      {"focused", true, true, {odComboBoxEdit, odSelected, odFocused}},
      {"not focused", false, true, {odComboBoxEdit}},
      {"disabled", false, false, {odComboBoxEdit, odDisabled}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* combo = Add<TComboBox>(10, 10, 150, 22);
    combo->SetStyle(csOwnerDrawFixed);
    combo->SetItemHeight(16);
    std::vector<DrawCall> calls;
    combo->OnDrawItem = Recording(&calls);
    for (const char* s : {"永久", "当日"}) combo->Items()->Add(s);
    combo->SetItemIndex(1);
    form->Show();
    if (c.focus) combo->SetFocus();
    combo->SetEnabled(c.enabled);
    calls.clear();
    ktest::Image img = ktest::Grab(combo->Handle());
    // A closed combo draws one thing, its field, with the index of the chosen item.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 1);
    EXPECT_TRUE(calls[0].state == c.field);
    TRect r = calls[0].rect;
    EXPECT_EQ(img.At((r.left + r.right) / 2, (r.top + r.bottom) / 2),
              ColorToRGB(c.field.Contains(odSelected) ? clHighlight : clWindow));
    EXPECT_EQ(S(combo->Text()), "当日");
    if (c.focus) {
      // The drop-down's items are drawn through the same event, without the edit mark.
      combo->SetDroppedDown(true);
      EXPECT_TRUE(combo->DroppedDown());
      EXPECT_TRUE(IsWindowVisible(combo->ListHandle()));
      // Drops the calls made while the list was opening, so that the grab of the list window is
      // judged alone.
      calls.clear();
      ktest::Grab(combo->ListHandle());
      std::vector<int> items;
      for (const DrawCall& d : calls) {
        // The field is drawn through the same handler and may be repainted meanwhile; its calls
        // are told apart by the edit mark.
        if (!d.state.Contains(odComboBoxEdit)) items.push_back(d.index);
      }
      EXPECT_EQ(items, (std::vector<int>{0, 1}));
      combo->SetDroppedDown(false);
    }
    delete combo;
  }
}

TEST_F(ListsFormTest, ComboBoxChoicesRaiseSelectOrChangeAndKeepGbk) {
  struct Case {
    const char* what;
    TComboBoxStyle style;
    bool withSelect;
    // A choice goes to OnSelect if that has a handler and to OnChange if not; OnClick comes in
    // both cases.
    int selects, changes, clicks;
  } cases[] = {
      {"list, OnSelect", csDropDownList, true, 1, 0, 1},
      {"list, no OnSelect", csDropDownList, false, 0, 1, 1},
      {"drop-down, OnSelect", csDropDown, true, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* combo = Add<TComboBox>(10, 10, 150, 22);
    combo->SetStyle(c.style);
    combo->Items()->Add("沪深300");
    combo->Items()->Add("上证50");
    // Chosen before the handlers are attached, so this selection cannot enter the counts.
    combo->SetItemIndex(0);
    int selects = 0, changes = 0, clicks = 0;
    if (c.withSelect) combo->OnSelect = [&](TObject*) { ++selects; };
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    combo->SetFocus();
    ktest::PressKey(combo->Handle(), VK_DOWN);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(S(combo->Text()), "上证50");
    EXPECT_EQ(selects, c.selects);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(clicks, c.clicks);
    if (c.style == csDropDown) {
      // Reset before SetText, so the 2 below also shows that emptying the text from the program
      // raises no change. The two typed characters take four bytes in GBK, so changes are counted
      // by character, not by byte.
      changes = 0;
      combo->SetText("");
      ktest::TypeText(combo->Handle(), "中证");
      EXPECT_EQ(S(combo->Text()), "中证");
      EXPECT_EQ(changes, 2) << "one change a typed character";
    }
    delete combo;
  }
}

TEST_F(ListsFormTest, ItemsLiveWithoutAWindowAndSurviveARecreatedOne) {
  auto* list = Add<TListBox>(10, 10, 150, 120);
  // Only its address matters: it is the item data that must reach the window and stay with its
  // item.
  TObject tag;
  list->Items()->AddObject("乙", &tag);
  list->Items()->Add("甲");
  list->SetItemIndex(1);
  form->Show();
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETITEMDATA, 0, 0), reinterpret_cast<LRESULT>(&tag));
  EXPECT_EQ(list->ItemIndex(), 1);
  list->SetStyle(lbOwnerDrawFixed);  // a new window
  // The new window must receive the items and the selection again, or the program's list and the
  // visible one would differ.
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(list->ItemIndex(), 1);
  list->SetSorted(true);
  list->Items()->Add("丙");
  // Compares the window's order with that of Items after sorting, since an index must mean the
  // same item in both. The order itself is not checked.
  std::vector<std::string> window, kept;
  for (int i = 0; i < list->Count(); ++i) {
    char buf[16] = {};
    SendMessageA(list->Handle(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    window.push_back(buf);
    kept.push_back(S(list->Items()->Strings(i)));
  }
  EXPECT_EQ(window, kept);
  // Wherever sorting put the item, its object must have moved along.
  EXPECT_EQ(list->Items()->IndexOfObject(&tag), list->Items()->IndexOf("乙"));
  list->Items()->Delete(0);
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0), 2);
}

TEST_F(ListsFormTest, ClickingAnItemSelectsItAndClicks) {
  auto* list = Add<TListBox>(10, 10, 150, 120);
  for (const char* s : {"a", "b", "c"}) list->Items()->Add(s);
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  TRect r = list->ItemRect(2);
  int inset = (list->Width() - list->ClientWidth()) / 2;
  ktest::Click(list->Handle(), 5, (r.top + r.bottom) / 2);
  (void)inset;
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  list->SetItemIndex(0);
  EXPECT_EQ(clicks, 1) << "the program's own selection does not click";
}

TEST_F(ListsFormTest, CheckListBoxTogglesItsBoxesAndKeepsThemWithTheirItems) {
  auto* list = Add<TCheckListBox>(10, 10, 150, 120);
  for (const char* s : {"开仓", "平仓", "平今"}) list->Items()->Add(s);
  // Set before the form is shown, so the state has to exist without a window. It belongs to the
  // last item, which the deletion and insertion below move from index 2 to 1 and back to 2.
  list->SetChecked(2, true);
  int checks = 0;
  list->OnClickCheck = [&](TObject*) { ++checks; };
  form->Show();
  TRect r = list->ItemRect(0);
  // x = 6 falls on the box, while x = 60 further down falls on the text.
  ktest::Click(list->Handle(), 6, (r.top + r.bottom) / 2);
  EXPECT_TRUE(list->Checked(0));
  EXPECT_EQ(checks, 1);
  ktest::Click(list->Handle(), 60, (r.top + r.bottom) / 2);  // the text: selects only
  EXPECT_TRUE(list->Checked(0));
  EXPECT_EQ(checks, 1);
  // The clicks left item 0 selected, so the space bar toggles that one, and it raises OnClickCheck
  // as the mouse does.
  ktest::PressKey(list->Handle(), VK_SPACE);
  EXPECT_FALSE(list->Checked(0));
  EXPECT_EQ(checks, 2);
  list->SetItemEnabled(1, false);
  TRect r1 = list->ItemRect(1);
  // The box of a disabled item does not react to the mouse.
  ktest::Click(list->Handle(), 6, (r1.top + r1.bottom) / 2);
  EXPECT_FALSE(list->Checked(1));
  // The states move with their items.
  list->Items()->Delete(0);
  // The disabled item was at 1 and the checked one at 2; each has moved up by one.
  EXPECT_FALSE(list->ItemEnabled(0));
  EXPECT_TRUE(list->Checked(1));
  list->Items()->Insert(0, "新");
  // The inserted item starts unchecked and does not inherit the state that index 0 had.
  EXPECT_FALSE(list->Checked(0));
  EXPECT_TRUE(list->Checked(2));
  // Three items are left, so 3 is the first index outside the list.
  EXPECT_THROW(list->Checked(3), EStringListError);
  // A checked box shows its mark.
  ktest::Image img = ktest::Grab(list->Handle());
  TRect r2 = list->ItemRect(2);
  int inset = (list->Width() - list->ClientWidth()) / 2;
  int y = inset + (r2.top + r2.bottom) / 2;
  // One pixel in the text colour near the box is enough, which leaves the exact shape of the mark
  // open.
  EXPECT_GT(img.Count(inset + 2, y - 6, inset + 14, y + 6, ColorToRGB(clWindowText)), 0);
}

TEST_F(ListsFormTest, ScrollBarTurnsTheMessagesIntoScrollCodesAndPositions) {
  auto* bar = Add<TScrollBar>(10, 10, 17, 200);
  bar->SetKind(sbVertical);
  // Given again after the kind, so the bar is 17 x 200 whatever the change of kind did to its
  // size.
  bar->SetBounds(10, 10, 17, 200);
  bar->SetParams(10, 0, 100);
  bar->SetSmallChange(3);
  bar->SetLargeChange(20);
  bar->SetPageSize(10);
  std::vector<std::pair<TScrollCode, int>> seen;
  int changes = 0;
  bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    // Noted before the limit is applied, so the End key is recorded with 100 although the bar ends
    // at 90.
    seen.emplace_back(code, pos);
    // pos is a reference, and the bar takes what the handler leaves in it. With Max 100 and a page
    // of 10 the limit is 90, which scEndScroll then reports.
    if (pos > bar->Max() - bar->PageSize()) pos = bar->Max() - bar->PageSize();  // as the owners limit it
  };
  bar->OnChange = [&](TObject*) { ++changes; };
  form->Show();
  bar->SetFocus();
  // Each case starts where the one before it ended, so their order matters: 10 + 3 = 13, 13 + 20 =
  // 33, the end limited to 90, 90 - 3 = 87, then 0.
  struct Case {
    const char* what;
    void (*act)(HWND);
    std::vector<std::pair<TScrollCode, int>> want;
    int position;
  } cases[] = {
      {"down arrow", [](HWND h) { ktest::Click(h, 8, 195); }, {{scLineDown, 13}, {scEndScroll, 13}}, 13},
      {"page down key", [](HWND h) { ktest::PressKey(h, VK_NEXT); }, {{scPageDown, 33}, {scEndScroll, 33}}, 33},
      {"end key", [](HWND h) { ktest::PressKey(h, VK_END); }, {{scBottom, 100}, {scEndScroll, 90}}, 90},
      {"up arrow", [](HWND h) { ktest::Click(h, 8, 4); }, {{scLineUp, 87}, {scEndScroll, 87}}, 87},
      {"home key", [](HWND h) { ktest::PressKey(h, VK_HOME); }, {{scTop, 0}, {scEndScroll, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    changes = 0;
    c.act(bar->Handle());
    EXPECT_EQ(seen, c.want);
    EXPECT_EQ(bar->Position(), c.position);
    EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), c.position);
    // Two scroll events arrive for each action, but the second brings no new position and so no
    // second change.
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(ListsFormTest, UpDownStepsItsAssociateFromWhatTheEditHolds) {
  auto* edit = Add<TEdit>(10, 10, 100, 21);
  auto* ud = new TUpDown(form);
  ud->SetParent(form);
  ud->SetMax(20000);
  ud->SetAssociate(edit);
  // The up-down sits at the edit's right side and takes its width from the edit, so the pair still
  // fills the original 100 pixels.
  EXPECT_EQ(ud->Left(), edit->Left() + edit->Width());
  EXPECT_EQ(edit->Width(), 100 - ud->Width());
  EXPECT_EQ(ud->Height(), edit->Height());
  std::vector<std::pair<short, TUpDownDirection>> asked;
  std::vector<TUDBtnType> clicked;
  bool allow = true;
  // value is the position after limiting or wrapping: a step down at 0 asks for 0, and with wrap a
  // step up from 20000 asks for 0 as well.
  ud->OnChangingEx = [&](TObject*, bool& ok, short value, TUpDownDirection dir) {
    asked.emplace_back(value, dir);
    ok = allow;
  };
  ud->OnClick = [&](TObject*, TUDBtnType b) { clicked.push_back(b); };
  form->Show();
  // The cases build on each other: unless a text is typed, the step starts from what the previous
  // case left in the edit.
  struct Case {
    const char* what;
    const char* typed;  // nullptr: leave the edit alone
    bool upper, allow, wrap;
    short asked;
    // Results are written with thousands separators and read back with them: "19,999" counts as
    // 19999 and steps to "20,000". A refused step leaves the text alone.
    const char* text;
  } cases[] = {
      {"up from 0", nullptr, true, true, false, 1, "1"},
      {"down from 1", nullptr, false, true, false, 0, "0"},
      {"down at Min stays", nullptr, false, true, false, 0, "0"},
      {"typed number", "1233", true, true, false, 1234, "1,234"},
      {"refused", nullptr, true, false, false, 1235, "1,234"},
      {"separators read back", "19,999", true, true, false, 20000, "20,000"},
      {"wraps past Max", nullptr, true, true, true, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.typed) edit->SetText(c.typed);
    allow = c.allow;
    ud->SetWrap(c.wrap);
    asked.clear();
    clicked.clear();
    // Three pixels from the top hits the upper button, three from the bottom the lower one.
    ktest::Click(ud->Handle(), ud->Width() / 2, c.upper ? 3 : ud->Height() - 3);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, c.asked);
    EXPECT_EQ(asked[0].second, c.upper ? updUp : updDown);
    // OnClick comes even when the step was refused or the position stayed at the minimum.
    EXPECT_EQ(clicked, (std::vector<TUDBtnType>{c.upper ? btNext : btPrev}));
    EXPECT_EQ(S(edit->Text()), c.text);
  }
}

TEST_F(ListsFormTest, TrackBarAndProgressBarFollowTheirPositions) {
  auto* track = Add<TTrackBar>(10, 10, 150, 45);
  track->SetRange(0, 10);
  int changes = 0;
  track->OnChange = [&](TObject*) { ++changes; };
  auto* progress = Add<TProgressBar>(10, 80, 102, 16);
  // A smooth bar has no gaps between blocks, so the pixel just inside its right end must be
  // filled.
  progress->SetSmooth(true);
  progress->SetBarColor(clRed);
  form->Show();
  track->SetFocus();
  // An arrow key moves by 1 and a page key by 2, both left at their defaults: 0, 1, 3, then the
  // end at 10.
  struct Key {
    WORD vk;
    int position;
  } keys[] = {{VK_RIGHT, 1}, {VK_NEXT, 3}, {VK_END, 10}, {VK_RIGHT, 10}, {VK_LEFT, 9}, {VK_HOME, 0}};
  for (const Key& k : keys) {
    ktest::PressKey(track->Handle(), k.vk);
    EXPECT_EQ(track->Position(), k.position) << k.vk;
  }
  // Six keys but five changes, because the second VK_RIGHT finds the position already at 10.
  EXPECT_EQ(changes, 5) << "no change at the end";
  // A press right of the thumb pages; dragging the thumb puts it under the mouse.
  TRect ch = track->ChannelRect();
  // The thumb is at 0 after the Home key, so the press near the channel's right end moves it one
  // page, to 2, and not to the mouse.
  ktest::Click(track->Handle(), ch.right - 2, ch.top + 1);
  EXPECT_EQ(track->Position(), 2);
  track->SetPosition(5);
  TRect thumb = track->ThumbRect();
  // 5 is the middle of 0 to 10, so the centres of thumb and channel must coincide.
  EXPECT_EQ((thumb.left + thumb.right) / 2, (ch.left + ch.right - 1) / 2);

  // The bar is 102 wide with an edge of 1 on each side, leaving 100 pixels for positions 0 to 100:
  // right is 1 + position, and 150 is limited to 100.
  struct Bar {
    int position, right;
  } bars[] = {{0, 1}, {50, 51}, {100, 101}, {150, 101}};
  for (const Bar& b : bars) {
    progress->SetPosition(b.position);
    EXPECT_EQ(progress->BarRect().right, b.right) << b.position;
    ktest::Image img = ktest::Grab(progress->Handle());
    // At position 0 nothing is filled, so there is no inner pixel to look at; a full bar likewise
    // leaves no free pixel for the check below.
    if (b.right > 2) { EXPECT_EQ(img.At(b.right - 2, 8), ColorToRGB(clRed)) << b.position; }
    if (b.right < 99) { EXPECT_NE(img.At(b.right + 1, 8), ColorToRGB(clRed)) << b.position; }
  }
  progress->SetPosition(95);
  progress->StepIt();
  // The default step of 10 leads from 95 to 105, and the 5 beyond 100 is counted from the start
  // again.
  EXPECT_EQ(progress->Position(), 5) << "past the end it starts again";
}

}  // namespace
