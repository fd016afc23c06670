// Page files: the newest version's layout and byte-exact round trip, the damage table (every
// damaged file reported, the fallback page shown, the file untouched), the file a page opens
// with, and the save rules.
#include "client/pages/page_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/page_index.h"
#include "client/pages/pane_tree.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"

using kwin::testing::Val;

namespace {

// Where two images first differ (npos when equal), so a failure does not print 7 KB.
size_t FirstDifference(const std::string& a, const std::string& b) {
  // The loop stops at the shorter image. When one is a prefix of the other, the length of the
  // shorter is returned, so a missing tail also counts as a difference.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

// Copying the bytes allows any offset, aligned or not. Nothing checks the range: at + 4 must not
// pass the end of the string.
uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
// Overwrites four bytes in place and does not grow the string, so callers resize it first.
void PutU32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// A leaf whose records carry k where a damaged reader would lose it; no instrument (the reader
// clears handles of instruments that do not exist), no tabs.
std::unique_ptr<PageTreeNode> Leaf(uint16_t type, int32_t place, float ratio, int k) {
  auto node = std::make_unique<PageTreeNode>();
  node->place = place;
  node->ratio = ratio;
  node->leaf = std::make_unique<PageLeaf>();
  VIEW_ATTR_15& a = node->leaf->attr;
  // Cleared before the fields are set, so that what the test does not name has the record's own
  // empty state and images can be compared byte for byte.
  a.Clear();
  a.stk.market = a.stk.kind = 0;
  a.stk.code = 0;
  a.viewType = type;
  a.fontStep = k;
  // Keeps the low 8 bits of k; the tests use small values, so the number survives whole.
  a.cycle = static_cast<uint8_t>(k);
  a.detailItems[3] = 0x5A;
  std::snprintf(a.indicators[0], sizeof a.indicators[0], "MA%d", k);
  MVCDATA_16& d = node->leaf->data;
  // Unused overlay slots as reading leaves them: kind derived (255) for code 0.
  for (auto& stk : d.overlayStks) stk[1] = 255;
  // No tab block found again gives one tab of block 0.
  d.tabCount = 1;
  // Values in the pane data as well as in the attributes: a reader that takes either record at a
  // wrong offset or size loses one of them.
  d.trendPaneCount = 2;
  d.paneHeights[1] = 0.25f;
  d.params[3][2] = 1.5 * k;
  return node;
}

// Builds an inner node, which is one without a payload. Place and ratio are this node's own share
// in its parent; those of the two parts are already in them. Ownership of both parts moves into
// the new node.
std::unique_ptr<PageTreeNode> Split(int32_t place, float ratio, std::unique_ptr<PageTreeNode> a,
                                    std::unique_ptr<PageTreeNode> b) {
  auto node = std::make_unique<PageTreeNode>();
  node->place = place;
  node->ratio = ratio;
  node->first = std::move(a);
  node->second = std::move(b);
  return node;
}

PageFileTree OnePane(int k = 1) {
  PageFileTree t;
  std::strcpy(t.name, "一个窗口");
  t.top = Leaf(kViewKLine, kPlaceLeft, 1.0f, k);
  return t;
}

// Left and right halves.
PageFileTree TwoPanes(int k = 1) {
  PageFileTree t;
  std::strcpy(t.name, "左右");
  // The panes get k and k + 1, so swapped or doubled leaves show: TwoPanes(4) has font step 4 on
  // the left and 5 on the right.
  t.top = Split(kPlaceLeft, 1.0f, Leaf(kViewKLine, kPlaceLeft, 0.5f, k),
                Leaf(kViewIntraday, kPlaceRight, 0.5f, k + 1));
  return t;
}

// Counts by recursion: a null node is 0, a leaf is 1, an inner node the sum of its parts. A tree
// that lost a part gives a smaller number instead of a crash.
int Leaves(const PageTreeNode* n) {
  if (!n) return 0;
  return n->leaf ? 1 : Leaves(n->first.get()) + Leaves(n->second.get());
}

// An installation with a user folder; no markets, no blocks.
class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // UserPath is a global shared by all tests of the process, so its bytes are kept here and put
    // back in TearDown.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    TBlockGroup::Clear(true);
    savedAsk_ = AskNewPageName;
  }
  // Undoes the globals the tests change: the name hook, the page list's count and the user path.
  // It also runs after a failed ASSERT has left the test body early.
  void TearDown() override {
    AskNewPageName = savedAsk_;
    PageCount = 0;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }
  // A page file in the user folder.
  void User(const std::string& name, const std::string& bytes) {
    // A failed ASSERT returns from this helper alone; the test goes on, already marked as failed.
    ASSERT_TRUE(tree.WriteFile("KorlanUser/" + name, bytes));
  }
  std::string UserFile(const std::string& name) const { return tree.ReadFile("KorlanUser/" + name); }
  // The same folder as KorlanUser/ in the temporary tree, in the form in which the client names
  // it. Page paths are compared as strings, so expected paths are built with this.
  static std::string UserWin(const std::string& name) { return "..\\..\\KorlanUser\\" + name; }

  kwin::testing::TempTree tree;
  char savedUserPath_[sizeof UserPath];
  bool (*savedAsk_)(TMultiViewMain*, std::string*) = nullptr;
};

TEST_F(PageFileTest, TheNewestVersionHasTheLayoutOfItsTablesAndReadsBackByteForByte) {
  const std::string one = EncodePageFile(OnePane());
  // 76 header + 20 node record + 1716 view attributes + 5184 pane data = 6996. The length field at
  // 72 counts the body alone: 6996 - 76 = 6920.
  ASSERT_EQ(one.size(), 6996u);
  EXPECT_EQ(one.substr(0, 8), "qxpage16");
  EXPECT_STREQ(one.c_str() + 8, "一个窗口");
  EXPECT_EQ(U32At(one, 72), 6920u);
  // The top record of a single pane: no first part, no second part, leaf flag 1. Offset 0 can mean
  // "no part" because body offset 0 is the top node itself.
  EXPECT_EQ(U32At(one, 76), 0u);
  EXPECT_EQ(U32At(one, 80), 0u);
  EXPECT_EQ(U32At(one, 84), 1u);

  const std::string two = EncodePageFile(TwoPanes());
  ASSERT_EQ(two.size(), 76u + 20 + 2 * 6920);
  EXPECT_EQ(U32At(two, 72), two.size() - 76);
  // Part offsets count from the start of the body, not of the file. The first part follows the
  // 20-byte top record; the second follows the first leaf, at 20 + 6920 = 6940.
  EXPECT_EQ(U32At(two, 76), 20u);
  EXPECT_EQ(U32At(two, 80), 6940u);
  EXPECT_EQ(U32At(two, 84), 0u);
  EXPECT_EQ(U32At(two, 76 + 20 + 8), 1u);
  EXPECT_EQ(U32At(two, 76 + 20 + 12), uint32_t(kPlaceLeft));
  EXPECT_EQ(U32At(two, 76 + 6940 + 12), uint32_t(kPlaceRight));

  // Three levels, the inner node second, so that offsets are patched below the top.
  PageFileTree deep;
  std::strcpy(deep.name, "三层");
  deep.top = Split(kPlaceLeft, 1.0f, Leaf(kViewText, kPlaceTop, 0.3f, 7),
                   Split(kPlaceBottom, 0.7f, Leaf(kViewKLine, kPlaceLeft, 0.4f, 8),
                         Leaf(kViewNews, kPlaceRight, 0.6f, 9)));
  const PageFileTree single = OnePane();
  // The cast gives both list elements the type const PageFileTree*; with two different pointer
  // types the loop's list could not be deduced.
  for (const PageFileTree* t : {&single, static_cast<const PageFileTree*>(&deep)}) {
    const std::string bytes = EncodePageFile(*t);
    PageFileTree back;
    ASSERT_EQ(ParsePageFile(bytes, &back), PageFileError::kNone);
    EXPECT_EQ(back.version, 16);
    EXPECT_EQ(Leaves(back.top.get()), Leaves(t->top.get()));
    // Encoding the tree that was read compares the whole image, so a stored field lost in reading
    // shows even though no check names it.
    EXPECT_EQ(FirstDifference(EncodePageFile(back), bytes), std::string::npos);
  }
  PageFileTree back;
  ASSERT_EQ(ParsePageFile(EncodePageFile(deep), &back), PageFileError::kNone);
  const PageTreeNode& right = *back.top->second;
  EXPECT_EQ(right.place, kPlaceBottom);
  EXPECT_FLOAT_EQ(right.ratio, 0.7f);
  EXPECT_EQ(right.second->leaf->attr.viewType, kViewNews);
  EXPECT_EQ(right.second->leaf->attr.fontStep, 9);
  // Leaf stores 1.5 * k, and the last leaf has k = 9, hence 13.5.
  EXPECT_DOUBLE_EQ(right.second->leaf->data.params[3][2], 13.5);
  EXPECT_STREQ(right.first->leaf->attr.indicators[0], "MA8");
}

TEST_F(PageFileTest, StoredChartsComeBackWithoutPagingListAndBoardsWithTheirTabs) {
  PageFileTree t;
  t.top = Split(kPlaceLeft, 1.0f, Leaf(kViewKLine, kPlaceLeft, 0.5f, 1),
                Leaf(kViewQuoteBoard, kPlaceRight, 0.5f, 2));
  VIEW_ATTR_15& chart = t.top->first->leaf->attr;
  // Put into the file on purpose: a chart's stored tab and paging position must be dropped on
  // reading, so both are expected as 0 below.
  chart.tabs[0] = 77;
  chart.pagingPos = 5;
  VIEW_ATTR_15& board = t.top->second->leaf->attr;
  board.tabCount = 2;
  board.tabs[0] = 3;
  board.tabs[1] = 4;
  // Contradicts the count of 2 in the attributes. After reading, the pane data must agree with the
  // attributes, so a count taken straight from the stored pane data fails the test.
  t.top->second->leaf->data.tabCount = 9;
  PageFileTree back;
  ASSERT_EQ(ParsePageFile(EncodePageFile(t), &back), PageFileError::kNone);
  const PageLeaf& c = *back.top->first->leaf;
  EXPECT_EQ(c.attr.tabs[0], 0);
  EXPECT_EQ(c.attr.pagingPos, 0);
  EXPECT_EQ(c.attr.pagingList, nullptr);
  const PageLeaf& b = *back.top->second->leaf;
  EXPECT_EQ(Val(b.data.tabCount), uint32_t(b.attr.tabCount));
  EXPECT_EQ(std::memcmp(b.data.tabs, b.attr.tabs, sizeof b.data.tabs), 0);
}

// Damage made to the two-pane file (13936 bytes: top record at 76, left leaf at 96, right leaf
// at 7016).
struct Damage {
  const char* what;
  // A plain function pointer, so the lambdas in the table capture nothing. Each edits a fresh copy
  // of the intact file.
  void (*make)(std::string& file);
  PageFileError error;
};

// With fixLength the length field is made to match the cut, so the header check passes and the
// damage has to be found in the body. Below 76 bytes the header itself is cut and its length field
// is left alone.
void CutTo(std::string& f, size_t size, bool fixLength) {
  f.resize(size);
  if (fixLength && size >= 76) PutU32(f, 72, static_cast<uint32_t>(size - 76));
}

// The cuts follow from the layout. At 86 bytes half of the top record is left; at 96 it is whole,
// but its first part at offset 20 starts where the body ends. At 3000 the body has 2924 bytes, so
// the left leaf's record fits and its payload, which runs to 6940, does not. At 76 + 6950 the
// right record has 10 of its 20 bytes.
const Damage kDamage[] = {
    {"empty", [](std::string& f) { f.clear(); }, PageFileError::kTooShort},
    {"header only", [](std::string& f) { CutTo(f, 76, true); }, PageFileError::kTooShort},
    {"inside the header", [](std::string& f) { CutTo(f, 40, false); }, PageFileError::kTooShort},
    {"cut inside the first record, length as before",
     [](std::string& f) { CutTo(f, 86, false); }, PageFileError::kBadLength},
    {"cut inside the left pane, length as before",
     [](std::string& f) { CutTo(f, 3000, false); }, PageFileError::kBadLength},
    {"cut inside the top record, length fixed", [](std::string& f) { CutTo(f, 86, true); },
     PageFileError::kNodeOutside},
    {"cut at the end of the top record, length fixed",
     [](std::string& f) { CutTo(f, 96, true); }, PageFileError::kNodeOutside},
    {"cut inside the left pane, length fixed", [](std::string& f) { CutTo(f, 3000, true); },
     PageFileError::kLeafOutside},
    {"cut at the end of the left pane, length fixed",
     [](std::string& f) { CutTo(f, 76 + 6940, true); }, PageFileError::kNodeOutside},
    {"cut inside the right pane's record, length fixed",
     [](std::string& f) { CutTo(f, 76 + 6950, true); }, PageFileError::kNodeOutside},
    {"longer than its body length", [](std::string& f) { f += "x"; }, PageFileError::kBadLength},
    {"body length too large", [](std::string& f) { PutU32(f, 72, U32At(f, 72) + 20); },
     PageFileError::kBadLength},
    {"version 06", [](std::string& f) { f[7] = '6'; f[6] = '0'; }, PageFileError::kUnknownVersion},
    {"version 17", [](std::string& f) { f[6] = '1'; f[7] = '7'; }, PageFileError::kUnknownVersion},
    {"no digits", [](std::string& f) { f[6] = 'x'; }, PageFileError::kUnknownVersion},
    {"foreign magic", [](std::string& f) { f[0] = 'Q'; }, PageFileError::kUnknownVersion},
    {"first child past the body", [](std::string& f) { PutU32(f, 76, 0xFFFFFFF0u); },
     PageFileError::kNodeOutside},
    {"second child 4 bytes before the end",
     [](std::string& f) { PutU32(f, 80, static_cast<uint32_t>(f.size() - 80)); },
     PageFileError::kNodeOutside},
    {"both children the same node", [](std::string& f) { PutU32(f, 80, 20); },
     PageFileError::kNodeTwice},
    {"a cycle: the left node its own child",
     [](std::string& f) {
       // Clearing the leaf flag turns the left pane into an inner node, whose offsets are then
       // followed. Its own body offset is 96 - 76 = 20, so a first part at 20 is the node itself.
       PutU32(f, 96 + 8, 0);
       PutU32(f, 96, 20);
     },
     PageFileError::kNodeTwice},
    {"a cycle through the right node",
     [](std::string& f) {
       // The same for the right node at body offset 6940, this time through its second part. Its
       // first part stays 0, yet kNodeTwice is expected: the repeated node has to be reported
       // ahead of the missing part.
       PutU32(f, 76 + 6940 + 8, 0);
       PutU32(f, 76 + 6940 + 4, 6940);
     },
     PageFileError::kNodeTwice},
    {"a split without its first part", [](std::string& f) { PutU32(f, 76, 0); },
     PageFileError::kMissingPart},
    {"a split without its second part", [](std::string& f) { PutU32(f, 80, 0); },
     PageFileError::kMissingPart},
    {"a top split without parts",
     [](std::string& f) {
       // With both offsets 0 and the leaf flag still 0, the node is an inner one without parts; it
       // must not pass for an empty page.
       PutU32(f, 76, 0);
       PutU32(f, 80, 0);
     },
     PageFileError::kMissingPart},
    {"place 0", [](std::string& f) { PutU32(f, 96 + 12, 0); }, PageFileError::kBadNode},
    {"place 5", [](std::string& f) { PutU32(f, 76 + 6940 + 12, 5); }, PageFileError::kBadNode},
    {"share not a number", [](std::string& f) { PutU32(f, 96 + 16, 0x7FC00000u); },
     PageFileError::kBadNode},
    {"share above 1", [](std::string& f) { PutU32(f, 96 + 16, 0x40000000u); },
     PageFileError::kBadNode},
};

TEST_F(PageFileTest, EveryDamagedFileIsReportedAndOpensTheFallbackPageWithTheFileKept) {
  const std::string good = EncodePageFile(TwoPanes());
  // The offsets in kDamage are worked out for this size. If the layout changes, the test stops
  // here instead of damaging the wrong fields.
  ASSERT_EQ(good.size(), 13936u);
  for (const Damage& d : kDamage) {
    SCOPED_TRACE(d.what);
    std::string bytes = good;
    d.make(bytes);
    PageFileTree parsed;
    EXPECT_EQ(ParsePageFile(bytes, &parsed), d.error);
    // A failed parse hands out no partial tree.
    EXPECT_FALSE(parsed.top);

    User("qxpage5.ppg", bytes);
    TMultiViewMain page;
    LoadPageFileInto(&page, UserWin("qxpage5.ppg").c_str());
    EXPECT_EQ(LastPageLoad().error, d.error);
    // The report names the file that was asked for, while the page itself goes by "Default" from
    // then on.
    EXPECT_EQ(LastPageLoad().path, UserWin("qxpage5.ppg"));
    EXPECT_EQ(page.pagePath, "Default");
    ASSERT_EQ(page.panes.GetCount(), 1);
    EXPECT_EQ(page.panes.GetAt(0)->ViewType, kViewQuoteBoard);
    EXPECT_EQ(page.ActivePane(), page.panes.GetAt(0));
    // Saving the fallback page, as an auto-save would, leaves the damaged file for the user.
    EXPECT_FALSE(page.SavePage(2));
    // Both saves refuse, the auto-save (2) and the plain save (0): the page's path is no longer
    // that of the damaged file.
    EXPECT_FALSE(page.SavePage(0));
    EXPECT_EQ(FirstDifference(UserFile("qxpage5.ppg"), bytes), std::string::npos);
  }
}

TEST_F(PageFileTest, NestingBeyondAnyPageIsRefusedWithoutRunningOutOfStack) {
  // A chain of inner nodes, each the first child of the one before.
  std::string f("qxpage16", 8);
  f.resize(76, '\0');
  // Far beyond kPageMaxDepth. A reader that recursed to the end of the chain would need 100000
  // nested calls.
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) {
    std::string r(20, '\0');
    // Records are 20 bytes each and lie one after the other, so record i names offset (i + 1) *
    // 20. Place and ratio get valid values, which keeps kBadNode from being the answer.
    PutU32(r, 0, static_cast<uint32_t>((i + 1) * 20));
    PutU32(r, 12, kPlaceLeft);
    const float one = 1.0f;
    std::memcpy(r.data() + 16, &one, 4);
    f += r;
  }
  // The last record would otherwise point just past the body; 0 ends the chain. Each node also
  // lacks its second part, but kTooDeep must come first, on the way down.
  PutU32(f, 76 + (depth - 1) * 20, 0);
  PutU32(f, 72, static_cast<uint32_t>(f.size() - 76));
  PageFileTree t;
  EXPECT_EQ(ParsePageFile(f, &t), PageFileError::kTooDeep);
}

TEST_F(PageFileTest, AMissingFileOpensTheFallbackPage) {
  TMultiViewMain page;
  LoadPageFileInto(&page, UserWin("qxpage9.ppg").c_str());
  // A file that is not there has its own error, apart from those of damaged files, but leads to
  // the same fallback page.
  EXPECT_EQ(LastPageLoad().error, PageFileError::kCannotOpen);
  EXPECT_EQ(page.pagePath, "Default");
  ASSERT_EQ(page.panes.GetCount(), 1);
  EXPECT_EQ(page.panes.GetAt(0)->ViewType, kViewQuoteBoard);
}

TEST_F(PageFileTest, APageOpensTheFileOfItsOpenMode) {
  // One pane here and two in qxpage1.ppg, so the pane count tells which file was really read,
  // whatever pagePath says.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Default.ppg", EncodePageFile(OnePane(3))));
  User("qxpage1.ppg", EncodePageFile(TwoPanes()));
  const std::string named = UserWin("qxpage1.ppg");
  struct Case {
    const char* what;
    int openMode;
    const char* path;
    // A full record is the path padded with zero bytes to 260; the bare path without padding is
    // too short and counts as no last page.
    std::string lastPage;  // LP3.DAT's bytes; "-" none
    std::string opened;
    int panes;
  } cases[] = {
      {"the path given", 0, named.c_str(), "-", named, 2},
      {"the last page", 0, nullptr, named + std::string(260 - named.size(), '\0'), named, 2},
      {"a short last-page file reads as none", 0, nullptr, named, kDefaultPagePath, 1},
      {"no last-page file", 0, nullptr, "-", kDefaultPagePath, 1},
      {"a last page that is gone", 0, nullptr, UserWin("qxpage7.ppg") + std::string(240, '\0'),
       kDefaultPagePath, 1},
      {"the default page", 2, nullptr, "-", kDefaultPagePath, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the round before left. The result is ignored, since there may be no such file.
    std::remove(tree.Path("KorlanUser/LP3.DAT").c_str());
    if (c.lastPage != "-") User("LP3.DAT", c.lastPage);
    TMultiViewMain page;
    page.openMode = c.openMode;
    page.pagePath = c.path ? c.path : "";
    page.FormCreate(nullptr);
    EXPECT_EQ(page.pagePath, c.opened);
    // Holds for the last page that is gone too: the default file is opened in its place, and the
    // report is about that load.
    EXPECT_EQ(LastPageLoad().error, PageFileError::kNone);
    EXPECT_EQ(page.panes.GetCount(), c.panes);
    EXPECT_EQ(page.ActivePane(), page.panes.GetAt(0));
  }
}

TEST_F(PageFileTest, APageSavedOverItsFileReadsBackWithItsNameKept) {
  User("qxpage1.ppg", EncodePageFile(TwoPanes(4)));
  TMultiViewMain page;
  LoadPageFileInto(&page, UserWin("qxpage1.ppg").c_str());
  ASSERT_EQ(page.panes.GetCount(), 2);
  ASSERT_NE(page.tree.TopNode()->first, nullptr);
  // TwoPanes(4) gives the second pane font step 5.
  EXPECT_EQ(page.tree.TopNode()->second->pane->Attr.fontStep, 5);
  // Closing one pane makes the page smaller than its file.
  page.ClosePane(page.panes.GetAt(1));
  ASSERT_TRUE(page.SavePage(0));
  const std::string saved = UserFile("qxpage1.ppg");
  // The image shrinks from 13936 to 6996 bytes; new bytes laid over the old file without cutting
  // it would leave the old tail behind.
  EXPECT_EQ(saved.size(), 6996u);
  EXPECT_STREQ(saved.c_str() + 8, "左右");
  PageFileTree back;
  ASSERT_EQ(ParsePageFile(saved, &back), PageFileError::kNone);
  // With one of two panes closed, the remaining one is the top node itself, not the single part of
  // a split.
  ASSERT_TRUE(back.top && back.top->leaf);
  EXPECT_EQ(back.top->leaf->attr.fontStep, 4);
  EXPECT_EQ(back.top->leaf->attr.viewType, kViewKLine);
  // The image is first written beside the page file; after the rename nothing of it may be left
  // there.
  EXPECT_TRUE(tree.ScratchFiles("KorlanUser").empty());
}

TEST_F(PageFileTest, ASaveThatCannotReachTheDiskWholeLeavesTheOldPage) {
  const std::string old = EncodePageFile(TwoPanes(4));
  PageFileTree one;
  // A tree with font steps 5 and 6 against 4 and 5 in the old file, so a file replaced in spite of
  // the failure would differ.
  ASSERT_EQ(ParsePageFile(EncodePageFile(TwoPanes(5)), &one), PageFileError::kNone);
  struct Case {
    const char* what;
    kwin::testing::FileFaults faults;
  };
  // One fault in each, so that each step of the save fails alone: writing the image, flushing it,
  // renaming it onto the page.
  kwin::testing::FileFaults write, flush, rename;
  write.failWrite = 1;
  flush.failFlush = 1;
  rename.failRename = 1;
  for (const Case& c : {Case{"write", write}, Case{"flush", flush}, Case{"rename", rename}}) {
    SCOPED_TRACE(c.what);
    User("qxpage1.ppg", old);
    {
      // The inner braces end the faults before the old file is read back and the folder is
      // searched for leftovers.
      kwin::testing::FileFaultScope faults(c.faults);
      EXPECT_FALSE(WritePageFile(UserWin("qxpage1.ppg").c_str(), one));
    }
    EXPECT_EQ(UserFile("qxpage1.ppg"), old);
    EXPECT_TRUE(tree.ScratchFiles("KorlanUser").empty());
  }
}

TEST_F(PageFileTest, TheDefaultAndSystemPagesAndAPageWithoutFileAreNeverWrittenSilently) {
  const std::string system = EncodePageFile(OnePane(2));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/qxpage0.ppg", system));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Default.ppg", system));
  // Two files under spellings that differ in letter case. The refusal must not depend on how the
  // path is written.
  for (const char* path : {"..\\cfg\\qxpage0.ppg", "..\\CFG\\QXPAGE0.ppg", "..\\CFG\\Default.ppg",
                           "..\\Cfg\\default.ppg"}) {
    SCOPED_TRACE(path);
    TMultiViewMain page;
    LoadPageFileInto(&page, path);
    ASSERT_EQ(LastPageLoad().error, PageFileError::kNone);
    // Changes the page, so that a save that did go through would alter the file's bytes compared
    // below.
    page.panes.GetAt(0)->Attr.fontStep = 99;
    EXPECT_FALSE(page.SavePage(0));
    EXPECT_FALSE(page.SavePage(2));
  }
  EXPECT_EQ(FirstDifference(tree.ReadFile("korlan/cfg/qxpage0.ppg"), system), std::string::npos);
  EXPECT_EQ(FirstDifference(tree.ReadFile("korlan/cfg/Default.ppg"), system), std::string::npos);

  TMultiViewMain fresh;
  fresh.FormCreate(nullptr);
  // Cleared after FormCreate, because creation sets pagePath to the file it opened.
  fresh.pagePath.clear();
  AskNewPageName = [](TMultiViewMain*, std::string*) -> bool {
    ADD_FAILURE() << "an auto-save asks nothing";
    return false;
  };
  EXPECT_FALSE(fresh.SavePage(2));
}

TEST_F(PageFileTest, SaveAsTakesTheLowestFreeNumberAndListsThePage) {
  // Numbers 0, 1 and 3 are taken, so the new page must fill the gap at 2 rather than become 4.
  User("qxpage0.ppg", EncodePageFile(OnePane(1)));
  User("qxpage1.ppg", EncodePageFile(OnePane(2)));
  User("qxpage3.ppg", EncodePageFile(OnePane(3)));
  TMultiViewMain page;
  LoadPageFileInto(&page, UserWin("qxpage1.ppg").c_str());
  page.panes.GetAt(0)->Attr.fontStep = 42;
  // The hooks are plain function pointers and their lambdas cannot capture, so they reach the test
  // through statics. The count is reset apart from its definition because a static is initialized
  // once, even if the test is repeated.
  static int asked;
  asked = 0;
  AskNewPageName = [](TMultiViewMain*, std::string* name) {
    ++asked;
    *name = "我的新页面";
    return true;
  };
  int marked = -1;
  static int* markedAt;
  markedAt = &marked;
  void (*savedRebuild)(int) = RebuildPageMenus;
  RebuildPageMenus = [](int current) { *markedAt = current; };
  // The list as the main form's creation loads it.
  LoadPageIndex();
  ASSERT_TRUE(page.SavePage(1));
  // TearDown does not cover this hook, and the lambda writes through a pointer to a local of this
  // test.
  RebuildPageMenus = savedRebuild;
  EXPECT_EQ(asked, 1);
  // The page now belongs to the new file, so later plain saves go there and not to qxpage1.ppg.
  EXPECT_EQ(page.pagePath, UserWin("qxpage2.ppg"));
  PageFileTree back;
  ASSERT_EQ(ParsePageFile(UserFile("qxpage2.ppg"), &back), PageFileError::kNone);
  EXPECT_STREQ(back.name, "我的新页面");
  EXPECT_EQ(back.top->leaf->attr.fontStep, 42);
  // The old file is as it was.
  EXPECT_EQ(FirstDifference(UserFile("qxpage1.ppg"), EncodePageFile(OnePane(2))), std::string::npos);
  ASSERT_EQ(PageCount, 4);
  EXPECT_STREQ(PageList[3].name, "我的新页面");
  // The three pages found before come first, the new one is at list index 3, and the menus are
  // given index + 1.
  EXPECT_EQ(marked, 4);
  const std::string index = UserFile("qxpage.idx");
  // A 4-byte field, then 260 bytes for each page. The fourth path starts at 4 + 3 * 260 = 784.
  ASSERT_EQ(index.size(), 4u + 4 * 260);
  EXPECT_STREQ(index.c_str() + 4 + 3 * 260, UserWin("qxpage2.ppg").c_str());
  EXPECT_EQ(ReadLastPagePath(), UserWin("qxpage2.ppg"));

  // Cancelled: nothing written.
  AskNewPageName = [](TMultiViewMain*, std::string*) { return false; };
  EXPECT_FALSE(page.SavePage(1));
  // With 0 to 3 in use, 4 is the number a save would have taken.
  EXPECT_FALSE(tree.Exists("KorlanUser/qxpage4.ppg"));
}

TEST_F(PageFileTest, SaveAsRefusesASixtyFifthUserPage) {
  const std::string one = EncodePageFile(OnePane());
  // Fills numbers 0 to 63, so there is no gap to take and 64 would be next.
  for (int n = 0; n < 64; ++n) User("qxpage" + std::to_string(n) + ".ppg", one);
  TMultiViewMain page;
  LoadPageFileInto(&page, UserWin("qxpage0.ppg").c_str());
  // The hook agrees and gives a name, so the refusal can come from the limit and not from a
  // cancelled question.
  AskNewPageName = [](TMultiViewMain*, std::string* name) {
    *name = "多一个";
    return true;
  };
  kwin::testing::MessageBoxRecorder boxes;
  EXPECT_FALSE(page.SavePage(1));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "页面文件的数目已经达到上限，无法创建新页面。  ");
  EXPECT_FALSE(tree.Exists("KorlanUser/qxpage64.ppg"));
}

}  // namespace

namespace {

// One row per stored version: the record sizes of the file's leaves and where the older layouts
// keep the type code, the first indicator name and the pane data's column count.
struct StoredVersion {
  int version;
  int attrSize, dataSize;
  // typeAt and indicatorAt count from the start of the view attributes, columnsAt from the start
  // of the pane data.
  int typeAt, indicatorAt, columnsAt;
};

// Sizes do not grow steadily: version 14 has 568 bytes ahead of a block with the offsets and size
// of version 13 (568 + 1560 = 2128), and version 15 is down to 1716. Versions 8 and 9 share their
// sizes. There is no row for 6, which the reader refuses.
const StoredVersion kVersions[] = {
    {5, 268, 3752, 0, 164, 72},          {7, 524, 3776, 0, 164, 72},
    {8, 532, 3784, 0, 164, 72},          {9, 532, 3784, 0, 164, 72},
    {10, 564, 4040, 0, 164, 72},         {11, 1396, 4128, 0, 228, 136},
    {12, 1432, 4128, 0, 228, 136},       {13, 1560, 4128, 0, 228, 136},
    {14, 2128, 4128, 568, 568 + 228, 136}, {15, 1716, 4160, 0, 288, 136},
    {16, 1716, 5184, 0, 288, 136},
};

void Put16(std::string& s, size_t at, uint16_t v) { std::memcpy(s.data() + at, &v, 2); }

// Offsets count from the start of the body, and 0 stands for no part. The fields lie at 0, 4, 8,
// 12 and 16.
std::string NodeRecord(uint32_t first, uint32_t second, bool leaf, int32_t place, float ratio) {
  std::string r(20, '\0');
  PutU32(r, 0, first);
  PutU32(r, 4, second);
  PutU32(r, 8, leaf ? 1 : 0);
  PutU32(r, 12, static_cast<uint32_t>(place));
  std::memcpy(r.data() + 16, &ratio, 4);
  return r;
}

// A leaf's records in the version's layouts: the type, "MA" and 7 columns, the rest zero.
std::string Payload(const StoredVersion& v, uint16_t type) {
  std::string attr(v.attrSize, '\0');
  Put16(attr, v.typeAt, type);
  // Two bytes without a terminator; the zeros around them end the name.
  std::memcpy(attr.data() + v.indicatorAt, "MA", 2);
  std::string data(v.dataSize, '\0');
  PutU32(data, v.columnsAt, 7);
  return attr + data;
}

std::string FileOf(int version, const std::string& body) {
  // Room for the terminator snprintf writes; the 8 characters before it go into the file. Two
  // digits are needed, as in "qxpage05" for version 5.
  char magic[9];
  std::snprintf(magic, sizeof magic, "qxpage%02d", version);
  std::string f(magic, 8);
  f.resize(76, '\0');
  PutU32(f, 72, static_cast<uint32_t>(body.size()));
  return f + body;
}

TEST_F(PageFileTest, EveryStoredVersionIsReadWithItsRecordSizesAndConvertedAlongItsChain) {
  for (const StoredVersion& v : kVersions) {
    SCOPED_TRACE(v.version);
    // For version 5 this is 20 + 268 + 3752 = 4040, which puts the second leaf of the two-pane
    // file at body offset 20 + 4040 = 4060.
    const uint32_t leafSize = 20 + v.attrSize + v.dataSize;
    const std::string one =
        FileOf(v.version, NodeRecord(0, 0, true, kPlaceLeft, 1.0f) + Payload(v, kViewKLine));
    EXPECT_EQ(one.size(), 76 + leafSize);
    PageFileTree t;
    ASSERT_EQ(ParsePageFile(one, &t), PageFileError::kNone);
    // The tree keeps the version of the file it came from, although its records are already the
    // current ones.
    EXPECT_EQ(t.version, v.version);
    ASSERT_TRUE(t.top && t.top->leaf);
    EXPECT_EQ(t.top->leaf->attr.viewType, kViewKLine);
    EXPECT_STREQ(t.top->leaf->attr.indicators[0], "MA");
    EXPECT_EQ(Val(t.top->leaf->data.columnCount), 7u);

    const std::string two = FileOf(
        v.version, NodeRecord(20, 20 + leafSize, false, kPlaceLeft, 1.0f) +
                       NodeRecord(0, 0, true, kPlaceTop, 0.25f) + Payload(v, kViewKLine) +
                       NodeRecord(0, 0, true, kPlaceBottom, 0.75f) + Payload(v, kViewText));
    // Parsed into the tree that still holds the single pane; the new result must replace it.
    ASSERT_EQ(ParsePageFile(two, &t), PageFileError::kNone);
    ASSERT_TRUE(t.top && t.top->first && t.top->second);
    EXPECT_EQ(t.top->first->place, kPlaceTop);
    EXPECT_FLOAT_EQ(t.top->second->ratio, 0.75f);
    EXPECT_EQ(t.top->second->leaf->attr.viewType, kViewText);
    EXPECT_EQ(Val(t.top->second->leaf->data.columnCount), 7u);

    // Read once, the page is written in the newest version: the sizes of the newest tables.
    const std::string newest = EncodePageFile(t);
    // t still says the old version here, but encoding goes by the newest layout, so the size is
    // the same for each row.
    EXPECT_EQ(newest.size(), 76u + 20 + 2 * 6920);
    EXPECT_EQ(U32At(newest, 80), 6940u);
    PageFileTree back;
    ASSERT_EQ(ParsePageFile(newest, &back), PageFileError::kNone);
    EXPECT_EQ(back.top->second->leaf->attr.viewType, kViewText);
    EXPECT_STREQ(back.top->first->leaf->attr.indicators[0], "MA");

    // One byte short of its records, the same file is damaged.
    std::string cut = one.substr(0, one.size() - 1);
    // With the length corrected the header check passes, so the reader must notice from its
    // version's record sizes that the payload lacks its last byte.
    PutU32(cut, 72, static_cast<uint32_t>(cut.size() - 76));
    EXPECT_EQ(ParsePageFile(cut, &t), PageFileError::kLeafOutside);
  }
}

TEST_F(PageFileTest, AVersionFiveBoardOpensWithItsTabsInThePaneData) {
  std::string payload = Payload(kVersions[0], kViewQuoteBoard);
  // The attributes come first in the payload, so these offsets lie in the 268-byte attribute
  // record and not in the pane data, where the tabs are expected after reading.
  PutU32(payload, 84, 2);  // tab count
  PutU32(payload, 92, 3);  // tab block ids, 32 bits each
  PutU32(payload, 96, 4);
  PageFileTree t;
  ASSERT_EQ(ParsePageFile(FileOf(5, NodeRecord(0, 0, true, kPlaceLeft, 1.0f) + payload), &t),
            PageFileError::kNone);
  const MVCDATA_16& d = t.top->leaf->data;
  EXPECT_EQ(Val(d.tabCount), 2u);
  EXPECT_EQ(Val(d.tabs[0]), 3);
  EXPECT_EQ(Val(d.tabs[1]), 4);
  // The slot after the two stored tabs is zero and holds no leftover id.
  EXPECT_EQ(Val(d.tabs[2]), 0);
}

}  // namespace
