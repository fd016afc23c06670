// The tree view: expanding, collapsing and selecting by calls, mouse and keys, with the events
// the forms hang on them; images by state; nodes made before the window exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"

namespace {

// Drives a real tree view inside a shown form and checks which node is selected, which nodes are
// open and which events came, in what order. The fixture builds form, tree and five nodes before
// the window exists, and its handlers write each event into one shared log that Log() reads and
// empties. A test then shows the form and acts by calls, by mouse and keys, or by state set before
// Show. Steps inside a test build on one another, so their order matters.
COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 240, 240);
    tree = new TTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 200, 200);
    // 分组 A (A1 (A1a), A2), B
    a = tree->Items()->Add(nullptr, "A");
    // AddChild puts a node under its first argument, while Add puts it beside that argument, so B
    // below becomes a second top node and not a child of A.
    a1 = tree->Items()->AddChild(a, "A1");
    a1a = tree->Items()->AddChild(a1, "A1a");
    a2 = tree->Items()->AddChild(a, "A2");
    b = tree->Items()->Add(a, "B");
    // Data is a bare pointer, so it points at a fixture field, which outlives the tree deleted in
    // TearDown.
    a->Data = &dataA;
    tree->OnChanging = [this](TObject*, TTreeNode* n, bool& allow) {
      log.push_back("changing " + Name(n));
      // The flag is read at each event, so a step can refuse one single change by setting it and
      // clearing it again.
      allow = !refuseChange;
    };
    tree->OnChange = [this](TObject*, TTreeNode* n) { log.push_back("change " + Name(n)); };
    tree->OnExpanding = [this](TObject*, TTreeNode* n, bool& allow) {
      log.push_back("expanding " + Name(n));
      allow = !refuseExpand;
    };
    tree->OnExpanded = [this](TObject*, TTreeNode* n) { log.push_back("expanded " + Name(n)); };
    // The bool is left untouched, so these tests cover no refused collapse.
    tree->OnCollapsing = [this](TObject*, TTreeNode* n, bool&) { log.push_back("collapsing " + Name(n)); };
    tree->OnCollapsed = [this](TObject*, TTreeNode* n) { log.push_back("collapsed " + Name(n)); };
    tree->OnDeletion = [this](TObject*, TTreeNode* n) { log.push_back("deleted " + Name(n)); };
  }
  // The tree was made with the form as its owner and is not deleted here. The form must go while
  // the fixture still lives, because the handlers capture this.
  void TearDown() override { delete form; }
  static std::string Name(TTreeNode* n) { return n ? std::string(n->Text().c_str()) : "none"; }
  // Joins the events since the last call and empties the log, so each step is compared with its
  // own events only; no events give "".
  std::string Log() {
    std::string s;
    for (const std::string& l : log) s += (s.empty() ? "" : ", ") + l;
    log.clear();
    return s;
  }
  TForm* form = nullptr;
  TTreeView* tree = nullptr;
  // Owned by the tree: once a1->Delete() has run, a1 and a1a must not be used any more.
  TTreeNode *a, *a1, *a1a, *a2, *b;
  int dataA = 7;
  std::vector<std::string> log;
  bool refuseChange = false, refuseExpand = false;
};

TEST_F(TreeViewTest, ExpandCollapseAndSelectRaiseTheirEvents) {
  form->Show();
  ASSERT_EQ(tree->Items()->Count(), 5);
  // Counted top to bottom with closed branches included: A is 0, A1 is 1, A1a is 2.
  EXPECT_EQ(tree->Items()->Item(2), a1a);
  EXPECT_EQ(a1a->Level(), 2);
  EXPECT_EQ(*static_cast<int*>(a->Data), 7);
  // Each step starts from the state the one before it left. Selecting a hidden node opens its
  // parents without expand events, and deleting a subtree reports the children before their
  // parent.
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* events;
    TTreeNode* selected;
  } steps[] = {
      {"expand A", [&] { a->Expand(false); }, "expanding A, expanded A", nullptr},
      {"expand again", [&] { a->Expand(false); }, "", nullptr},
      {"select A1", [&] { a1->SetSelected(true); }, "changing A1, change A1", a1},
      {"refused change", [&] { refuseChange = true; tree->SetSelected(b); refuseChange = false; }, "changing B", a1},
      {"refused expand", [&] { refuseExpand = true; a1->Expand(false); refuseExpand = false; }, "expanding A1", a1},
      {"select hidden A1a opens A1", [&] { tree->SetSelected(a1a); }, "changing A1a, change A1a", a1a},
      {"collapse A takes the selection up", [&] { a->Collapse(false); },
       "collapsing A, changing A, change A, collapsed A", a},
      {"leaf does not expand", [&] { b->Expand(false); }, "", a},
      {"delete selected subtree", [&] { tree->SetSelected(a1); a1->Delete(); },
       "changing A1, change A1, deleted A1a, deleted A1, changing A2, change A2", a2},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Log(), s.events) << s.what;
    EXPECT_EQ(tree->Selected(), s.selected) << s.what;
  }
  // A was collapsed by an earlier step; selecting A1 in the last step opened it again. Of the five
  // nodes A1 and A1a are gone, which leaves 3.
  EXPECT_TRUE(a->Expanded());
  EXPECT_EQ(tree->Items()->Count(), 3);
}

TEST_F(TreeViewTest, MouseAndKeysExpandAndMove) {
  int dbl = 0;
  tree->OnDblClick = [&](TObject*) { ++dbl; };
  form->Show();
  HWND h = tree->Handle();
  TRect ra = a->DisplayRect(true);
  // An empty rectangle means the row is not shown, and every click point below is worked out from
  // this one.
  ASSERT_GT(ra.Height(), 0);
  // The button sits in the level column left of the text.
  ktest::Click(h, ra.left - tree->Indent() / 2 - 1, ra.top + ra.Height() / 2);
  EXPECT_TRUE(a->Expanded());
  EXPECT_EQ(tree->Selected(), nullptr) << "the button does not select";
  EXPECT_EQ(Log(), "expanding A, expanded A");
  TRect rb = b->DisplayRect(true);
  // A1 is still closed, so A1a takes no row and B lies three rows below A, not four.
  EXPECT_EQ(rb.top, ra.top + 3 * ra.Height()) << "A, A1, A2, then B";
  ktest::Click(h, rb.left + 3, rb.top + 2);
  EXPECT_EQ(tree->Selected(), b);
  EXPECT_EQ(tree->GetNodeAt(rb.left + 3, rb.top + 2), b);
  Log();
  // The walk starts on B with A open and A1 closed. Right opens a closed node, then steps to its
  // child; Left closes an open node, otherwise goes to the parent. After A closes, Down skips its
  // hidden children and lands on B.
  struct Key {
    WORD vk;
    TTreeNode* selected;
    bool aOpen, a1Open;
  } keys[] = {
      {VK_UP, a2, true, false},   {VK_UP, a1, true, false},  {VK_RIGHT, a1, true, true},
      {VK_RIGHT, a1a, true, true}, {VK_LEFT, a1, true, true}, {VK_LEFT, a1, true, false},
      {VK_LEFT, a, true, false},  {VK_LEFT, a, false, false}, {VK_DOWN, b, false, false},
      {VK_HOME, a, false, false},
  };
  for (const Key& k : keys) {
    ktest::PressKey(h, k.vk);
    EXPECT_EQ(tree->Selected(), k.selected) << k.vk;
    EXPECT_EQ(a->Expanded(), k.aOpen) << k.vk;
    EXPECT_EQ(a1->Expanded(), k.a1Open) << k.vk;
  }
  // A double click on a parent's text opens it and reaches OnDblClick.
  ra = a->DisplayRect(true);
  // The key steps left A closed, so the double click has something to open. SendMessageA returns
  // after the message is handled, so dbl can be read at once.
  SendMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(ra.left + 3, ra.top + 2));
  EXPECT_TRUE(a->Expanded());
  EXPECT_EQ(dbl, 1);
}

TEST_F(TreeViewTest, NodesMadeEarlyKeepTheirStateAndImagesFollowSelection) {
  auto* images = new TImageList(form);
  images->SetWidth(16);
  images->SetHeight(16);
  // The order gives the indices used below: red is image 0, blue is image 1.
  for (TColor c : {clRed, clBlue}) {
    TBitmap bmp;
    bmp.SetSize(16, 16);
    bmp.Canvas()->Brush()->SetColor(c);
    bmp.Canvas()->FillRect(TRect(0, 0, 16, 16));
    images->Add(&bmp, nullptr);
  }
  tree->SetImages(images);
  for (TTreeNode* n : {a, a1, a1a, a2, b}) {
    n->SetImageIndex(0);
    n->SetSelectedIndex(1);
  }
  // The window does not exist yet, so both the open state and the selection have to be carried
  // over when Show makes it.
  a->SetExpanded(true);
  tree->SetSelected(a2);
  form->Show();
  EXPECT_TRUE(a->Expanded());
  EXPECT_FALSE(a1->Expanded());
  EXPECT_EQ(tree->Selected(), a2);
  HWND h = tree->Handle();
  // The 16 pixel image ends at the text's left edge, so 8 pixels left of it is the image's middle.
  // Each call grabs the window anew and so sees the latest drawing.
  auto imageColour = [&](TTreeNode* n) {
    TRect r = n->DisplayRect(true);
    return ktest::Grab(h).At(r.left - 8, r.top + r.Height() / 2);
  };
  EXPECT_EQ(imageColour(a2), Rgb(0, 0, 255));
  EXPECT_EQ(imageColour(b), Rgb(255, 0, 0));
  // Moving the selection must swap both colours: the node that loses it returns to image 0.
  tree->SetSelected(b);
  EXPECT_EQ(imageColour(a2), Rgb(255, 0, 0));
  EXPECT_EQ(imageColour(b), Rgb(0, 0, 255));
}

}  // namespace
