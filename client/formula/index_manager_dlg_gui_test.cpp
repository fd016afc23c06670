// The indicator manager driven as a user drives it: groups and indicators, the export and
// import round trip with its password prompt, and what reaches the main window.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/modal_flags.h"
#include "client/formula/input_text_dlg.h"
#include "client/formula/index_manager_dlg.h"
#include "client/formula/index_dialog_test_support.h"
#include "client/formula/index_test_support.h"
#include "client/foundation/system_messages.h"
#include "client/net/user_rights.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/packed_value.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/vcl/extctrls.h"

using kwin::testing::Val;

namespace {

using index_testing::MakeGroup;
using index_testing::MakeIndicator;
using index_testing::Param;
using kwin::testing::Gbk;

using index_testing::MainStandIn;

// The terminal's store: "趋势" {MA (N 1..100, 5), LOCKED (password "Pw")}, "其它" {K}.
class IndexManagerDlgTest : public index_testing::IndexFilesTest {
 protected:
  void SetUp() override {
    IndexFilesTest::SetUp();
    trend = MakeGroup(&QxIndexManager, "趋势");
    CQxIndex* ma = MakeIndicator("MA", "MA1:MA(CLOSE,N);");
    ma->AddParam(Param("N", 1, 100, 5));
    trend->Add(ma);
    // The password is stored in mixed case on purpose: tests that type "PW" or "pw" then prove
    // that the comparison ignores case.
    CQxIndex* locked = MakeIndicator("LOCKED", "Z:HIGH;", kIndexPasswordProtected);
    std::snprintf(locked->password, sizeof locked->password, "%s", "Pw");
    trend->Add(locked);
    // K is the one system indicator in the store, which is why the list of own indicators comes
    // out one shorter than the list of all.
    MakeGroup(&QxIndexManager, "其它")->Add(MakeIndicator("K", "K:CLOSE;", kIndexSystem));
    previousWindow = IndexChangeWindow;
    IndexChangeWindow = [this] { return main.hwnd; };
    // Each question takes one scripted answer from the front of the queue. With the queue empty
    // the question counts as cancelled, so a command that asks again after a wrong answer ends
    // instead of looping forever. The typed text is handed back for a cancelled answer too, as the
    // hook's contract says.
    IndexAskText = [this](HWND, const IndexTextRequest& r, std::string* text, bool* checked) {
      prompts.push_back(r.caption + std::string("|") + r.prompt);
      if (answers.empty()) return false;
      auto [ok, typed] = answers.front();
      answers.pop_front();
      *text = typed;
      return ok;
    };
  }
  // The dialog goes first, because its destructor may start a save of the store that is cleared
  // further down. The hooks set in the tests capture this fixture or a test's locals, so they must
  // be replaced before those are gone.
  void TearDown() override {
    Close();
    IndexAskText = AskTextWithDialog;
    IndexEditorRun = RunIndexEditor;
    ModalDialogOpen = ModalDialogShowing = false;
    IndexChangeWindow = previousWindow;
    std::memset(CurrentUserRights.features, 0, sizeof CurrentUserRights.features);
    QxIndexManager.Clear();
    IndexFilesTest::TearDown();
  }
  // The manager as its callers show it; the previous one goes first.
  TIndexManagerDlg& Open() {
    // Closing before make_unique matters: a plain assignment would build the new dialog first and
    // destroy the old one afterwards, so two would exist at once and the old one's save would run
    // under the new one.
    Close();
    dialog = std::make_unique<TIndexManagerDlg>(nullptr);
    dialog->Show();
    return *dialog;
  }
  // A changed store is saved in the background when the dialog goes: wait for that save. The
  // user file goes first, so an earlier save's file cannot pass for this one's.
  void Close() {
    if (!dialog) return;
    // Read before the reset, since the flag dies with the dialog and decides whether there is a
    // save to wait for.
    const bool modified = dialog->Modified;
    if (modified) std::filesystem::remove(tree.Path(kUserFile));
    dialog.reset();
    if (!modified) return;
    // The wait is bounded at 3000 rounds, so a save that never comes fails the expectation below
    // instead of hanging the run. Messages are pumped meanwhile, and both files must exist.
    for (int i = 0; i < 3000 && !(tree.Exists(kSystemFile) && tree.Exists(kUserFile)); ++i) ktest::Pump(10);
    EXPECT_TRUE(tree.Exists(kUserFile));
    EAutoLock hold(QxIndexManager.Lock());  // the save holds it to its end
  }
  // Group names and their indicators, in store order.
  static std::string Store() {
    // An indicator is written with a trailing comma and a group ends with a semicolon, so the
    // starting store reads "趋势:MA,LOCKED,;其它:K,;" and an empty group reads "自选组:;".
    std::string s;
    for (CQxIndexGroup* g = QxIndexManager.first; g; g = g->next) {
      s += std::string(g->name) + ":";
      for (CQxIndex* x = g->first; x; x = x->next) s += std::string(x->name) + ",";
      s += ";";
    }
    return s;
  }
  // Same layout as Store(), but built from the node texts, so comparing both shows whether the
  // tree kept step with the store. Nodes filled from the store carry the description too, as in
  // "MA MA 说明".
  static std::string Tree(TIndexManagerDlg& d) {
    std::string s;
    for (TTreeNode* n = d.TreeView1->Items()->GetFirstNode(); n; n = n->getNextSibling()) {
      s += n->Text().c_str() + std::string(":");
      for (TTreeNode* c = n->getFirstChild(); c; c = c->getNextSibling()) s += c->Text().c_str() + std::string(",");
      s += ";";
    }
    return s;
  }
  static TTreeNode* Node(TIndexManagerDlg& d, const char* text) {
    // GetNext walks into children as well as along siblings, so groups and indicators are both
    // found. The whole text must match, and the first match wins.
    for (TTreeNode* n = d.TreeView1->Items()->GetFirstNode(); n; n = n->GetNext())
      if (std::strcmp(n->Text().c_str(), text) == 0) return n;
    return nullptr;
  }
  static std::vector<Gbk> Texts(const kwin::testing::MessageBoxRecorder& boxes) {
    std::vector<Gbk> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(Gbk(b.text));
    return texts;
  }
  // The editor as the user fills it in: a new indicator NEWMA over parameter M.
  void EditorMakes(const char* name, const char* formula) {
    // The lambda keeps the two pointers, not copies of the text, so callers must pass strings that
    // outlive it, such as literals. With a source, the working copy keeps the source's parameters
    // and only name and formula are replaced; without one it gets the parameter M.
    IndexEditorRun = [this, name, formula](HWND, const CQxIndex* source, CQxIndex* working) {
      edited.push_back(source ? source->name : "(new)");
      if (source) working->Assign(*source);
      std::snprintf(working->name, sizeof working->name, "%s", name);
      working->SetFormulaText(formula);
      if (!source) working->AddParam(Param("M", 1, 20, 10));
      return true;
    };
  }

  MainStandIn main;
  std::unique_ptr<TIndexManagerDlg> dialog;
  std::function<HWND()> previousWindow;
  // Owned by the store, not by the fixture: it dangles once the group is deleted or the store is
  // cleared.
  CQxIndexGroup* trend = nullptr;
  // First whether OK was pressed, then the text left in the box.
  std::deque<std::pair<bool, std::string>> answers;
  std::vector<std::string> prompts;
  std::vector<std::string> edited;
};

TEST_F(IndexManagerDlgTest, ManagerShowsGroupsAllAndOwnIndicators) {
  TIndexManagerDlg& d = Open();
  EXPECT_EQ(Gbk(Tree(d)), Gbk("趋势:MA MA 说明,LOCKED LOCKED 说明,;其它:K K 说明,;"));
  EXPECT_EQ(d.ListBox1->Count(), 3);
  EXPECT_EQ(d.ListBox2->Count(), 2);  // K is a system indicator
  EXPECT_TRUE(d.TreeView1->Visible());
  EXPECT_FALSE(d.ListBox1->Visible());
  // Selecting the node is enough to bring the usage text into the memo; no click is simulated.
  d.TreeView1->SetSelected(Node(d, "MA MA 说明"));
  EXPECT_EQ(Gbk(d.Memo1->Text().c_str()), Gbk("用法"));
  d.TabControl1->SetTabIndex(2);
  d.TabControl1Change(true);
  EXPECT_TRUE(d.ListBox2->Visible());
  EXPECT_FALSE(d.TreeView1->Visible());
}

TEST_F(IndexManagerDlgTest, NewGroupRefusesAnExistingNameInOtherCaseAndAsksAgain) {
  kwin::testing::MessageBoxRecorder boxes;
  TIndexManagerDlg& d = Open();
  // The first name is taken, which brings one message and a second prompt; the second name is free
  // and becomes an empty group at the end of the store.
  answers = {{true, "其它"}, {true, "自选组"}};
  d.C1->Click();
  EXPECT_EQ(Texts(boxes), std::vector<Gbk>{Gbk("同名的指标分组已经存在。  ")});
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_EQ(Gbk(prompts[0]), Gbk("新建指标分组|请输入指标分组名称:"));
  EXPECT_EQ(Gbk(Store()), Gbk("趋势:MA,LOCKED,;其它:K,;自选组:;"));
  ASSERT_NE(d.TreeView1->Selected(), nullptr);
  EXPECT_EQ(Gbk(d.TreeView1->Selected()->Text().c_str()), Gbk("自选组"));
  EXPECT_TRUE(d.Modified);
}

TEST_F(IndexManagerDlgTest, NewIndicatorLandsInTheChosenGroupOrInOther) {
  EditorMakes("NEWMA", "X:MA(CLOSE,M);");
  {
    // The inner scope ends this reference before the second Open() below destroys the dialog it
    // refers to.
    TIndexManagerDlg& d = Open();
    // An indicator is selected here, not a group: the new one must go to the end of the group that
    // holds it.
    d.TreeView1->SetSelected(Node(d, "MA MA 说明"));
    ktest::Click(d.Button3->Handle(), 10, 10);
    EXPECT_EQ(Gbk(Store()), Gbk("趋势:MA,LOCKED,NEWMA,;其它:K,;"));
    EXPECT_EQ(Gbk(Tree(d)), Gbk("趋势:MA MA 说明,LOCKED LOCKED 说明,NEWMA,;其它:K K 说明,;"));
    // On the list tabs the new indicator goes to "其它".
    EditorMakes("NEW2", "Y:CLOSE;");
    d.TabControl1->SetTabIndex(1);
    d.TabControl1Change(true);
    ktest::Click(d.Button3->Handle(), 10, 10);
    EXPECT_EQ(Gbk(Store()), Gbk("趋势:MA,LOCKED,NEWMA,;其它:K,NEW2,;"));
    // MA, LOCKED, K, NEWMA and NEW2 make five; the own tab leaves out K and shows four.
    EXPECT_EQ(d.ListBox1->Count(), 5);
    EXPECT_EQ(d.ListBox2->Count(), 4);
    EXPECT_EQ(QxIndexManager.Find("NEW2")->flags & kIndexSystem, 0u);
  }
  EXPECT_EQ(edited, (std::vector<std::string>{"(new)", "(new)"}));
  // In administrator mode a new indicator is a system one and stays off the own tab.
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "IndexAdmin", 1);
  EditorMakes("ADM", "Y:CLOSE;");
  TIndexManagerDlg& d = Open();
  d.TabControl1->SetTabIndex(2);
  d.TabControl1Change(false);
  const int own = d.ListBox2->Count();
  d.Button3Click(nullptr);
  // Masking with both flags and comparing with one checks two things: the system flag is set and
  // the password flag is clear.
  EXPECT_EQ(QxIndexManager.Find("ADM")->flags & (kIndexSystem | kIndexPasswordProtected), kIndexSystem);
  EXPECT_EQ(d.ListBox2->Count(), own);
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "IndexAdmin", 0);
}

TEST_F(IndexManagerDlgTest, ModifyAsksPasswordAndTellsTheMainWindowOnlyOfRealChanges) {
  kwin::testing::MessageBoxRecorder boxes;
  TIndexManagerDlg& d = Open();
  // A change of case only is no change; a new formula is, and its name is posted.
  d.TreeView1->SetSelected(Node(d, "MA MA 说明"));
  // Pumping matters even though nothing is expected: the notice is posted, so without it the check
  // for no notes would pass whatever the command did.
  EditorMakes("MA", "ma1:ma(close,n);");
  d.Button4Click(nullptr);
  ktest::Pump(20);
  EXPECT_TRUE(MainStandIn::Notes().empty());
  EditorMakes("MA", "MA1:EMA(CLOSE,N);");
  d.Button4Click(nullptr);
  ktest::Pump(20);
  ASSERT_EQ(MainStandIn::Notes().size(), 1u);
  EXPECT_EQ(MainStandIn::Notes()[0].message, UM_INDEX_CHANGED);
  EXPECT_EQ(MainStandIn::Notes()[0].name, "MA");
  EXPECT_STREQ(QxIndexManager.Find("MA")->formula, "MA1:EMA(CLOSE,N);");
  // The modified indicator keeps its place in the group; it is not removed and appended.
  EXPECT_EQ(Gbk(Store()), Gbk("趋势:MA,LOCKED,;其它:K,;"));

  // The protected one is asked for until the password (any case) or Cancel.
  d.TreeView1->SetSelected(Node(d, "LOCKED LOCKED 说明"));
  // "no" is wrong and brings the prompt back, "PW" matches the stored "Pw". The editor's record
  // then shows that it ran once, after the right password.
  answers = {{true, "no"}, {true, "PW"}};
  edited.clear();
  d.Button4Click(nullptr);
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_EQ(Gbk(prompts[0]), Gbk("输入密码|请输入指标公式的密码:"));
  EXPECT_EQ(edited, std::vector<std::string>{"LOCKED"});
  answers = {{false, ""}};
  edited.clear();
  d.Button4Click(nullptr);
  EXPECT_TRUE(edited.empty());

  // "K" is never modified; the restricted three need feature right 20.
  boxes.Clear();
  d.TreeView1->SetSelected(Node(d, "K K 说明"));
  d.Button4Click(nullptr);
  CQxIndex* jz = MakeIndicator("JZBD", "A:CLOSE;");
  // Added directly to the store, so the tree knows nothing of it until FillLists; before that Node
  // would return null.
  trend->Add(jz);
  d.FillLists();
  d.TreeView1->SetSelected(Node(d, "JZBD JZBD 说明"));
  d.Button4Click(nullptr);
  EXPECT_EQ(Texts(boxes), (std::vector<Gbk>{Gbk("指标 K 不可修改。  "), Gbk("您没有使用此指标的权限。  ")}));
  // Grants feature right 20. The dialog is neither refilled nor reopened, so the next click must
  // look the right up afresh. TearDown clears the rights again.
  CurrentUserRights.features[2] = 0x08;
  edited.clear();
  d.Button4Click(nullptr);
  EXPECT_EQ(edited, std::vector<std::string>{"JZBD"});
}

TEST_F(IndexManagerDlgTest, DeletionSendsTheNameAndRefusesK) {
  kwin::testing::MessageBoxRecorder boxes;
  TIndexManagerDlg& d = Open();
  d.TabControl1->SetTabIndex(1);
  d.TabControl1Change(false);
  // All three are chosen, K among them: one question covers the whole selection, and the refusal
  // of K must not keep MA and LOCKED from being deleted.
  for (int i = 0; i < d.ListBox1->Count(); ++i) d.ListBox1->SetSelected(i, true);
  boxes.QueueAnswer(IDYES);
  d.Button5Click(nullptr);
  // Sent, not posted: it is there before any pumping.
  ASSERT_EQ(MainStandIn::Notes().size(), 2u);
  EXPECT_EQ(MainStandIn::Notes()[0].name, "LOCKED");
  EXPECT_EQ(MainStandIn::Notes()[1].name, "MA");
  EXPECT_EQ(Texts(boxes), (std::vector<Gbk>{Gbk("确实要删除选中的指标吗？  "), Gbk("指标 K 不可删除。  ")}));
  EXPECT_EQ(Gbk(Store()), Gbk("趋势:;其它:K,;"));
  // The group itself survives the loss of its last indicator, and its count has to follow.
  EXPECT_EQ(QxIndexManager.first->count, 0);
  EXPECT_EQ(d.ListBox1->Count(), 1);
}

TEST_F(IndexManagerDlgTest, DeletedGroupMovesItsIndicatorsIntoOther) {
  kwin::testing::MessageBoxRecorder boxes;
  TIndexManagerDlg& d = Open();
  // Without administrator mode "其它" stays.
  d.TreeView1->SetSelected(Node(d, "K K 说明"));
  // With an indicator selected, the command acts on the group that holds it, here "其它".
  d.D1Click(nullptr);
  EXPECT_EQ(Texts(boxes), std::vector<Gbk>{Gbk("分组“其它”不可删除。  ")});
  // "其它" is created again when missing and receives the indicators by name.
  CQxIndex* k = QxIndexManager.first->next->first;
  QxIndexManager.first->next->SetList(nullptr);
  delete k;
  delete QxIndexManager.first->next;
  QxIndexManager.first->next = nullptr;
  d.FillLists();
  boxes.Clear();
  boxes.QueueAnswer(IDYES);
  d.TreeView1->SetSelected(Node(d, "MA MA 说明"));
  d.D1Click(nullptr);
  EXPECT_EQ(Gbk(Store()), Gbk("其它:MA,LOCKED,;"));
  EXPECT_EQ(QxIndexManager.first->count, 2);
  // The moved nodes carry the bare names, unlike nodes filled from the store, which would read "MA
  // MA 说明".
  EXPECT_EQ(Gbk(Tree(d)), Gbk("其它:MA,LOCKED,;"));
}

TEST_F(IndexManagerDlgTest, OtherInAdministratorModeGoesOnlyWhenEmpty) {
  kwin::testing::MessageBoxRecorder boxes;
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "IndexAdmin", 1);
  TIndexManagerDlg& d = Open();
  d.TreeView1->SetSelected(Node(d, "其它"));
  d.D1Click(nullptr);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // Only the icon bits are compared, so the check holds whatever buttons the box has.
  EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(Gbk(Store()), Gbk("趋势:MA,LOCKED,;其它:K,;"));
  // A refused deletion must not mark the store as changed, or closing the dialog would start a
  // needless save.
  EXPECT_FALSE(d.Modified);
  // Emptied, it is deleted like any group.
  d.TreeView1->SetSelected(Node(d, "K K 说明"));
  d.DeleteIndex(QxIndexManager.Find("K"));  // refused: K stays
  CQxIndex* k = QxIndexManager.first->next->first;
  QxIndexManager.first->next->SetList(nullptr);
  delete k;
  d.FillLists();
  // Even an empty group is deleted only after a confirmation, so a Yes has to be waiting.
  boxes.QueueAnswer(IDYES);
  d.TreeView1->SetSelected(Node(d, "其它"));
  d.D1Click(nullptr);
  EXPECT_EQ(Gbk(Store()), Gbk("趋势:MA,LOCKED,;"));
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "IndexAdmin", 0);
}

TEST_F(IndexManagerDlgTest, ExportAndImportRoundTripWithThePasswordPrompt) {
  kwin::testing::MessageBoxRecorder boxes;
  kwin::testing::DialogRecorder files;
  TIndexManagerDlg& d = Open();
  // The whole group "趋势": LOCKED asks its password, wrong once.
  d.TreeView1->SetSelected(Node(d, "趋势"));
  // Given without an extension: the export has to add ".qio", which the existence check below
  // relies on.
  files.QueueFile(tree.Path("korlan/bin/trend"));
  answers = {{true, "x"}, {true, "pw"}};
  d.O1Click(nullptr);
  ASSERT_EQ(files.Requests().size(), 1u);
  EXPECT_EQ(Gbk(files.Requests()[0].title), Gbk("指标导出"));
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_EQ(Gbk(prompts[0]), Gbk("输入密码|请输入指标 LOCKED 的密码:"));
  EXPECT_EQ(Texts(boxes), std::vector<Gbk>{Gbk("共导出 2 个指标。  ")});
  ASSERT_TRUE(tree.Exists("korlan/bin/trend.qio"));

  // Both deleted, then read back into their group with their password.
  boxes.Clear();
  d.DeleteIndex(QxIndexManager.Find("MA"));
  d.DeleteIndex(QxIndexManager.Find("LOCKED"));
  // Cleared after the deletions, so that the check at the end proves the import itself sets the
  // flag.
  d.Modified = false;
  files.QueueFile(tree.Path("korlan/bin/trend.qio"));
  d.I1Click(nullptr);
  EXPECT_EQ(Gbk(files.Requests()[1].title), Gbk("指标导入"));
  EXPECT_EQ(Texts(boxes), std::vector<Gbk>{Gbk("共导入 2 个指标。  ")});
  EXPECT_EQ(Gbk(Store()), Gbk("趋势:MA,LOCKED,;其它:K,;"));
  // The prompt was answered with "pw" but "Pw" comes back: the file carries the stored password,
  // not the typed one.
  EXPECT_STREQ(QxIndexManager.Find("LOCKED")->password, "Pw");
  EXPECT_EQ(Val(QxIndexManager.Find("MA")->params[0].value), 5);
  EXPECT_TRUE(d.Modified);
  EXPECT_EQ(d.ListBox1->Count(), 3);
}

TEST_F(IndexManagerDlgTest, ExportNeedsASelectionAndTheRightForTheRestrictedThree) {
  kwin::testing::MessageBoxRecorder boxes;
  kwin::testing::DialogRecorder files;
  trend->Add(MakeIndicator("JZSP", "A:CLOSE;"));
  TIndexManagerDlg& d = Open();
  // Nothing is selected on the tree tab, and then nothing on a list tab. The two cases have
  // different messages, and both end before a file dialog opens.
  d.O1Click(nullptr);
  d.TabControl1->SetTabIndex(1);
  d.TabControl1Change(false);
  for (int i = 0; i < d.ListBox1->Count(); ++i) d.ListBox1->SetSelected(i, false);
  d.O1Click(nullptr);
  EXPECT_EQ(Texts(boxes), (std::vector<Gbk>{Gbk("请先选中要导出的分组或指标。  "), Gbk("请先选中要导出的指标。  ")}));
  EXPECT_TRUE(files.Requests().empty());

  // JZSP and MA chosen: without right 20 only MA leaves.
  boxes.Clear();
  d.ListBox1->SetSelected(d.ListBox1->Items()->IndexOf("JZSP JZSP 说明"), true);
  d.ListBox1->SetSelected(d.ListBox1->Items()->IndexOf("MA MA 说明"), true);
  files.QueueFile(tree.Path("korlan/bin/two.qio"));
  d.O1Click(nullptr);
  // The restricted indicator is dropped with a message and the export goes on with the rest, so
  // the count is 1 and not 2.
  EXPECT_EQ(Texts(boxes), (std::vector<Gbk>{Gbk("您没有使用此指标的权限。  "), Gbk("共导出 1 个指标。  ")}));
  CurrentUserRights.features[2] = 0x08;
  boxes.Clear();
  // The first export left two.qio behind, so the second one asks before replacing it. That
  // question comes before the final message, hence the look at the last box only.
  boxes.QueueAnswer(IDYES);  // overwrite
  files.QueueFile(tree.Path("korlan/bin/two.qio"));
  d.O1Click(nullptr);
  EXPECT_EQ(Texts(boxes).back(), Gbk("共导出 2 个指标。  "));
}

TEST_F(IndexManagerDlgTest, TheEditorRunsWithBothModalFlagsAndLeavesThemAsFound) {
  auto flags = [] { return std::string(ModalDialogOpen ? "1" : "0") + (ModalDialogShowing ? "1" : "0"); };
  std::vector<std::string> during;
  // Returning false acts as Cancel, so the store stays as it is and only the flags seen during the
  // call matter.
  IndexEditorRun = [&](HWND, const CQxIndex*, CQxIndex*) {
    during.push_back(flags());
    return false;
  };
  TIndexManagerDlg& d = Open();
  d.TreeView1->SetSelected(Node(d, "MA MA 说明"));
  // Starting from "00" alone would not tell restoring from clearing. The "11" round does: a
  // handler that simply reset both flags afterwards would leave "00" there.
  for (const char* outer : {"00", "11"}) {
    SCOPED_TRACE(outer);
    ModalDialogOpen = ModalDialogShowing = outer[0] == '1';
    during.clear();
    d.Button3Click(nullptr);
    d.Button4Click(nullptr);
    EXPECT_EQ(during, (std::vector<std::string>{"11", "11"}));
    EXPECT_EQ(flags(), outer);
  }
}

// The real password prompt: after Cancel the text left in the box decides, and the untick the
// user made carries on to the next prompt of the same export.
TEST_F(IndexManagerDlgTest, ExportPromptJudgesTheTextLeftInTheBoxAndKeepsTheTick) {
  kwin::testing::MessageBoxRecorder boxes;
  kwin::testing::DialogRecorder files;
  CQxIndex* second = MakeIndicator("LOCKED2", "Z:LOW;", kIndexPasswordProtected);
  std::snprintf(second->password, sizeof second->password, "%s", "pw");
  trend->Add(second);
  IndexAskText = AskTextWithDialog;
  TIndexManagerDlg& d = Open();
  d.TreeView1->SetSelected(Node(d, "趋势"));
  std::vector<std::string> seen;
  TTimer user(nullptr);
  user.SetInterval(20);
  // O1Click does not return while a prompt is open, so the user is played by a timer that fires
  // inside the modal loop.
  user.OnTimer = [&](TObject*) {
    auto* f = [] () -> TInputTextDlg* {
      for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* f = dynamic_cast<TInputTextDlg*>(Screen->Forms(i))) return f;
      return nullptr;
    }();
    // A prompt that already has a result may still be on screen at the next tick; without the last
    // test it would be recorded and clicked twice.
    if (!f || !f->Visible() || f->ModalResult() != mrNone) return;
    seen.push_back(std::string(f->Label1->Caption().c_str()) + (f->CheckBox1->Checked() ? " ticked" : " unticked"));
    if (seen.size() == 1) {
      ktest::TypeText(f->Edit1->Handle(), "PW");  // LOCKED's password, other case
      f->CheckBox1->SetChecked(false);
    }
    // Both prompts are closed with this button. LOCKED still leaves because "PW" matches its
    // password, while LOCKED2 finds an empty box and is left out, so with MA the export counts 2.
    ktest::Click(f->Button2->Handle(), 10, 10);
  };
  files.QueueFile(tree.Path("korlan/bin/trend"));
  d.O1Click(nullptr);
  user.SetEnabled(false);
  EXPECT_EQ(std::vector<Gbk>(seen.begin(), seen.end()),
            (std::vector<Gbk>{Gbk("请输入指标 LOCKED 的密码: ticked"), Gbk("请输入指标 LOCKED2 的密码: unticked")}));
  EXPECT_EQ(Texts(boxes), std::vector<Gbk>{Gbk("共导出 2 个指标。  ")});  // MA and LOCKED
}

}  // namespace
