// The formula language's dialogs: the one-line input box, the function list and the formula
// editor with its parameter checks, test compile, templates typed in as key strokes and OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/foundation/modal_flags.h"
#include "client/formula/index_editor_dlg.h"
#include "client/formula/index_function_dlg.h"
#include "client/formula/index_store.h"
#include "client/formula/input_text_dlg.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/window_controls.h"

namespace {

// Clicks the middle of the control and then lets messages run, so that the effects of the click
// can be checked on return.
void Press(TWinControl* c) {
  ktest::Click(c->Handle(), c->Width() / 2, c->Height() / 2);
  ktest::Pump(20);
}

// Returns the first open form of type T, or null. The timers below rely on the null to wait for
// another tick until the dialog exists.
template <class T>
T* OpenForm() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (auto* f = dynamic_cast<T*>(Screen->Forms(i))) return f;
  return nullptr;
}

// Copies the rows, so a result stays valid after the list is filled again.
std::vector<std::string> Rows(TXPListBox* list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->Items()->Count(); ++i) rows.push_back(list->Items()->Strings(i).c_str());
  return rows;
}

// Key states outlive a single test: a Caps Lock left on would change the case of text typed by the
// next one. They are therefore reset on both sides of each test.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    kwin::testing::ResetKeyStates();
  }
  void TearDown() override { kwin::testing::ResetKeyStates(); }
};

// ---- text input box ----

TEST_F(DialogTest, InputBoxModesLimitAndAReusedBoxKeepsTheUsersTick) {
  // One dialog object goes through three Setup calls, to show what is renewed and what carries
  // over between them.
  TInputTextDlg d(nullptr);
  EXPECT_STREQ(d.Label1->Caption().c_str(), "请输入:");
  EXPECT_TRUE(d.CheckBox1->Checked());
  d.Setup("输入密码", "请输入指标 MACD 的密码:", "所有加密指标均使用此密码", TInputTextDlg::kPassword, 31);
  d.Show();
  ktest::Pump(20);
  EXPECT_STREQ(d.Caption().c_str(), "输入密码");
  EXPECT_TRUE(d.CheckBox1->Visible());
  EXPECT_EQ(d.Edit1->PasswordChar(), '*');
  EXPECT_EQ(GetFocus(), d.Edit1->Handle());
  // Forty characters are typed against the limit of 31 given to Setup, and the last nine are
  // dropped.
  ktest::TypeText(d.Edit1->Handle(), std::string(40, 'x').c_str());
  EXPECT_EQ(d.Edit1->Text().Length(), 31);
  // The user's change of the tick has to survive the next Setup, while the typed password must
  // not.
  d.CheckBox1->SetChecked(false);
  d.Hide();

  d.Setup("输入密码", "请输入指标 KDJ 的密码:", "所有加密指标均使用此密码", TInputTextDlg::kPassword, 31);
  EXPECT_EQ(d.Edit1->Text().Length(), 0);
  EXPECT_FALSE(d.CheckBox1->Checked());

  // A null tick text hides the check box and kNoEdit hides the edit field, leaving the prompt and
  // the two buttons.
  d.Setup("新建指标分组", "请输入指标分组名称:", nullptr, TInputTextDlg::kNoEdit, -1);
  EXPECT_FALSE(d.Edit1->Visible());
  EXPECT_FALSE(d.CheckBox1->Visible());
  EXPECT_TRUE(d.Button1->Visible());
  EXPECT_TRUE(d.Button2->Visible());
  EXPECT_STREQ(d.Label1->Caption().c_str(), "请输入指标分组名称:");
}

// ---- function list ----

TEST_F(DialogTest, FunctionListByCategorySortedWithHelpOfTheRowShown) {
  // Before any category is chosen the list holds the functions and the keywords together, with the
  // first row selected and its help shown.
  TIndexFunctionDlg d(nullptr);
  std::vector<std::string> all = Rows(d.ListBox2);
  EXPECT_EQ(all.size(), static_cast<size_t>(kIndexFunctionCount + kIndexKeywordCount));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(d.ListBox2->ItemIndex(), 0);
  EXPECT_STRNE(d.SelectedFunction.name, "");
  EXPECT_NE(d.Memo1->Text().Length(), 0);

  // A count of 0 means that the number of rows is not checked for that category.
  struct Case {
    int row;
    size_t count;
    const char* contains;
  } cases[] = {{9, 15, "AND             逻辑与。"}, {4, 29, "COLORRGB        合成颜色值。"}, {1, 0, "CLOSE           取得收盘价。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    d.ListBox1->SetItemIndex(c.row);
    // The handler is called directly after the index is set; it refills ListBox2 for the category.
    d.ListBox1Click(d.ListBox1);
    std::vector<std::string> rows = Rows(d.ListBox2);
    if (c.count) { EXPECT_EQ(rows.size(), c.count); }
    EXPECT_NE(std::find(rows.begin(), rows.end(), c.contains), rows.end());
    for (const std::string& r : rows) {
      EXPECT_LE(r.size(), 63u);
      // Walks the row as one-byte and two-byte characters. If a 63-byte row ended in a lone lead
      // byte, i would finish at 64 and the comparison below would fail.
      size_t i = 0;
      while (i < r.size()) i += static_cast<unsigned char>(r[i]) > 0x80 ? 2 : 1;
      EXPECT_EQ(i, r.size()) << r;  // no half character at the cut
    }
  }

  // The drawing category: DRAWTEXT's help in full, shown again only for another row.
  d.ListBox1->SetItemIndex(4);
  d.ListBox1Click(d.ListBox1);
  std::vector<std::string> rows = Rows(d.ListBox2);
  // The blank after the name keeps a longer name with the same beginning from matching.
  int drawText = static_cast<int>(std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
                                    return r.rfind("DRAWTEXT ", 0) == 0;
                                  }) - rows.begin());
  d.ListBox2->SetItemIndex(drawText);
  d.ListBox2Click(d.ListBox2);
  EXPECT_STREQ(d.SelectedFunction.name, "DRAWTEXT");
  EXPECT_EQ(d.SelectedFunction.maxArgs, 3u);
  EXPECT_STREQ(d.Memo1->Text().c_str(),
               "输出文字。\r\n用法：DRAWTEXT(CON,P,T)\r\n参数：CON、P可为变量或常数，T为字符串。\r\n"
               "说明：当CON不为0时，在P处输出文字T。例如，DRAWTEXT(CLOSE/REF(CLOSE,1)>=1.1,LOW,'涨停')。");
  // The memo is emptied by hand, so any help written by the second click on the same row would
  // show up.
  d.Memo1->SetText("");
  d.ListBox2Click(d.ListBox2);
  EXPECT_EQ(d.Memo1->Text().Length(), 0);  // the same row is not shown again
}

// ---- formula editor ----

class EditorTest : public DialogTest {
 protected:
  // The editor gets the fixture's store, which its name check consults. It is shown because the
  // tests check the keyboard focus and click its buttons.
  void SetUp() override {
    DialogTest::SetUp();
    editor = new TIndexEditorDlg(nullptr, &store);
    editor->Show();
    ktest::Pump(20);
  }
  // The editor is deleted while the store it points to still exists. The pick hook is global, so
  // the value saved before the test is put back.
  void TearDown() override {
    delete editor;
    IndexEditorPickFunction = saved;
    DialogTest::TearDown();
  }
  // Stands in for the function list dialog: the hook reports this name and argument count as the
  // user's choice, and the button's handler then types the template.
  void Pick(const char* name, unsigned maxArgs) {
    IndexEditorPickFunction = [name, maxArgs](char out[16], unsigned* args) {
      // At most 15 bytes are copied and shorter names are padded with zeros, so the names used
      // here end inside the 16-byte buffer.
      std::strncpy(out, name, 15);
      *args = maxArgs;
      return true;
    };
    editor->FunctionButtonClick(editor->FunctionButton);
  }
  // The grid takes the column before the row. Columns 1 to 4 hold name, minimum, maximum and
  // default.
  void SetRow(int row, const char* name, const char* lo, const char* hi, const char* def) {
    editor->StringGrid1->SetCells(1, row, name);
    editor->StringGrid1->SetCells(2, row, lo);
    editor->StringGrid1->SetCells(3, row, hi);
    editor->StringGrid1->SetCells(4, row, def);
  }
  std::string Status() { return editor->StaticText1->Caption().c_str(); }
  std::string Formula() { return editor->RichEdit1->Text().c_str(); }

  CQxIndexManager store;
  TIndexEditorDlg* editor = nullptr;
  // Initialised when the fixture is built, before a test can replace the hook.
  std::function<bool(char[16], unsigned*)> saved = IndexEditorPickFunction;
};

TEST_F(EditorTest, ParameterRowsAreCheckedInOrderAndCloseUp) {
  struct Row {
    int row;
    const char* name;
    const char* lo;
    const char* hi;
    const char* def;
  };
  // The number in a message is the grid row as entered: the duplicate in row 3 is reported as 3,
  // although row 2 is empty. In the case with leading characters the cells read as 2.5, 10 and 0,
  // so the range itself is valid and only the default lies outside it.
  struct Case {
    const char* what;
    std::vector<Row> rows;
    const char* status;
  } cases[] = {
      {"a name with empty numbers", {{1, "N", "", "", ""}}, "测试通过。"},
      {"a letter then a digit, Chinese, a default at the maximum",
       {{1, "N1", "1", "9", "9"}, {2, "周期", "0", "5", "2"}}, "测试通过。"},
      {"a leading digit", {{1, "N", "", "", ""}, {2, "1N", "", "", ""}},
       "参数 2 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
      {"names differing in case", {{1, "Ma", "", "", ""}, {3, "MA", "", "", ""}},
       "参数 3 名称与已有参数重复，请使用其它名称。  "},
      {"minimum above maximum", {{1, "N", "5", "4", "4"}}, "错误。参数 1 的最小值必须小于等于最大值。  "},
      {"default outside", {{1, "N", "1", "4", "5"}}, "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
      {"numbers from the cells' leading characters", {{1, "N", " 2.5日", "1e1x", "-"}},
       "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
      {"no way past the range with nan", {{1, "N", "1", "4", "nan"}},
       "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All sixteen parameter rows are cleared, since an earlier case could otherwise cause a
    // duplicate name or a stray error.
    for (int r = 1; r <= 16; ++r) SetRow(r, "", "", "", "");
    for (const Row& r : c.rows) SetRow(r.row, r.name, r.lo, r.hi, r.def);
    // The formula is valid in itself, so the status depends on the parameter rows alone.
    editor->RichEdit1->SetText("X:CLOSE;");
    // The result has to be true exactly when the status reports success.
    EXPECT_EQ(editor->TestIndex(), std::strcmp(c.status, "测试通过。") == 0);
    EXPECT_EQ(Status(), c.status);
  }
  // Rows 1 and 3 close up into rows 1 and 2.
  for (int r = 1; r <= 16; ++r) SetRow(r, "", "", "", "");
  SetRow(1, "A", "0", "10", "5");
  SetRow(3, "B", "0.5", "100", "12.25");
  // Uses both names, so the compile succeeds only if the parameter from row 3 is still known after
  // the rows close up.
  editor->RichEdit1->SetText("X:CLOSE*A+B;");
  ASSERT_TRUE(editor->TestIndex()) << Status();
  EXPECT_STREQ(editor->StringGrid1->Cells(1, 2).c_str(), "B");
  EXPECT_STREQ(editor->StringGrid1->Cells(4, 2).c_str(), "12.25");
  EXPECT_STREQ(editor->StringGrid1->Cells(1, 3).c_str(), "");
  EXPECT_EQ(editor->index.paramCount, 2u);

  editor->RichEdit1->SetText("");
  EXPECT_FALSE(editor->TestIndex());
  EXPECT_EQ(Status(), "指标公式不能为空。");
}

TEST_F(EditorTest, ATestCompileSelectsTheErrorInTheFormulaBox) {
  // The positions count Chinese characters as two bytes. In the first formula the comment takes 6,
  // "X:" 2, "CLOSE" 5 and the comma 1, which puts FOO at 14. The second has 9 bytes and two line
  // breaks of 2 bytes in front, so 13 more gives 27.
  struct Case {
    const char* formula;
    int32_t position;  // bytes of the window's text, a line break counting as CR LF
  } cases[] = {{"{均线}X:CLOSE,FOO BAR", 14}, {"A:=CLOSE;\r\n\r\n{均线}X:CLOSE,FOO BAR", 27}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    editor->RichEdit1->SetText(c.formula);
    EXPECT_FALSE(editor->TestIndex());
    // A separate compile of the same text supplies the expected message and range, and the
    // editor's status and selection are held against it.
    CQxIndex probe;
    probe.Compile(c.formula, false);
    char text[64];
    int32_t position = 0, length = 0;
    probe.GetError(text, &position, &length);
    EXPECT_EQ(Status(), text);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(editor->RichEdit1->SelStart(), position);
    EXPECT_EQ(editor->RichEdit1->SelLength(), length);
    EXPECT_STREQ(editor->RichEdit1->SelText().c_str(), "FOO");
    EXPECT_EQ(GetFocus(), editor->RichEdit1->Handle());
  }
}

TEST_F(EditorTest, TemplatesAreTypedAtTheCaretInTheKeyboardsCaseAsOneUndoStep) {
  // Each case starts from "X:" with the caret at 2. The expected caret is where typing goes on:
  // after the opening parenthesis at 5 for "X:ma(", between the braces at 3, or after the colon at
  // 10 for "X:REFLINE:". Templates without a gap to fill leave it at the end.
  struct Case {
    const char* what;
    bool caps;
    const char* name;
    unsigned maxArgs;
    const char* typed;
    int caret;
  } cases[] = {
      {"MA, two arguments", false, "MA", 2, "X:ma(,)", 5},
      {"MA under Caps Lock", true, "MA", 2, "X:MA(,)", 5},
      {"an underscore", true, "SAR_KORLAN", 4, "X:SAR_KORLAN()", 13},
      {"a drawing call", true, "DRAWTEXT", 3, "X:DRAWTEXT(,,'')", 11},
      {"a line style", true, "COLORSTICK", 0, "X:,COLORSTICK", 13},
      {"an operator on the keypad", false, "<=", 0, "X:<=", 4},
      {"a comment", false, "{}", 0, "X:{}", 3},
      {"a reference", false, "\"\"", 0, "X:\"$\"", 3},
      {"AND with blanks", true, "AND", 0, "X: AND ", 7},
      {"reference lines", true, "REFLINE", 0, "X:REFLINE:;", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwin::testing::ResetKeyStates();
    // Caps Lock is toggled on without being held down; the letters of the template follow it.
    if (c.caps) kwin::testing::SetKeyState(VK_CAPITAL, false, true);
    editor->RichEdit1->SetText("X:");
    editor->RichEdit1->SetSelStart(2);
    // With the undo history empty, the single undo below can only take back what the template
    // typed.
    SendMessageA(editor->RichEdit1->Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
    Pick(c.name, c.maxArgs);
    EXPECT_EQ(Formula(), c.typed);
    EXPECT_EQ(editor->RichEdit1->SelStart(), c.caret);
    EXPECT_EQ(GetFocus(), editor->RichEdit1->Handle());
    // One undo has to remove the whole template, not just its last key stroke.
    SendMessageA(editor->RichEdit1->Handle(), EM_UNDO, 0, 0);
    EXPECT_EQ(Formula(), "X:");
  }
}

// A new indicator typed in whole: the MA template from the list dialog itself, its arguments,
// a test, the name check against the store and OK.
TEST_F(EditorTest, NewIndicatorWithTheMaTemplateFromTheListDialog) {
  // The store has to know a name before the check can refuse it. The indicator is handed to the
  // group and the group to the store; the test deletes neither.
  auto* taken = new CQxIndex;
  std::strcpy(taken->name, "MA5");
  auto* group = new CQxIndexGroup;
  std::strcpy(group->name, "其它");
  group->Add(taken);
  store.AddGroup(group);

  editor->RichEdit1->SetText("");
  editor->RichEdit1->SetFocus();
  // Leaves the caret after the colon, where the template is to be inserted.
  ktest::TypeText(editor->RichEdit1->Handle(), "MA5:");
  // The function button opens a modal dialog and does not return until it closes, so the dialog
  // has to be driven from a timer that ticks inside its message loop.
  TTimer pick(nullptr);
  pick.SetInterval(20);
  bool shown = false;
  pick.OnTimer = [&](TObject*) {
    auto* f = OpenForm<TIndexFunctionDlg>();
    if (!f) return;
    // Switched off before anything else, because the Press below runs messages and another tick
    // could enter the handler again.
    pick.SetEnabled(false);
    shown = true;
    EXPECT_TRUE(ModalDialogOpen);
    std::vector<std::string> rows = Rows(f->ListBox2);
    auto it = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("MA ", 0) == 0; });
    ASSERT_NE(it, rows.end());
    f->ListBox2->SetItemIndex(static_cast<int>(it - rows.begin()));
    f->ListBox2Click(f->ListBox2);
    Press(f->Button1);
  };
  Press(editor->FunctionButton);
  // Without this the test could go on although the list dialog never appeared.
  ASSERT_TRUE(shown);
  EXPECT_FALSE(ModalDialogOpen);
  EXPECT_EQ(Formula(), "MA5:ma(,)");
  ktest::TypeText(editor->RichEdit1->Handle(), "close");
  // The caret stands after "close", in front of the comma. The Right key carries it over the comma
  // to the place of the second argument.
  keybd_event(VK_RIGHT, 0, 0, 0);
  keybd_event(VK_RIGHT, 0, KEYEVENTF_KEYUP, 0);
  ktest::TypeText(editor->RichEdit1->Handle(), "5");
  EXPECT_EQ(Formula(), "MA5:ma(close,5)");

  kwin::testing::MessageBoxRecorder boxes;
  // The steps go from no name, through one that differs from the stored MA5 only in case, to a
  // free one. A null box means that OK must be accepted.
  struct Step {
    const char* name;
    const char* box;
  } steps[] = {{"", "请指定指标的名称。  "}, {"ma5", "指标名称已被占用，请使用其它名称。  "}, {"MA10", nullptr}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    boxes.Clear();
    editor->Edit1->SetText(s.name);
    // Clears the result of the previous step, so the value checked below comes from this click.
    editor->SetModalResult(mrNone);
    Press(editor->Button1);
    if (s.box) {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, s.box);
      EXPECT_EQ(boxes.Boxes()[0].caption, "错误");
      EXPECT_EQ(editor->ModalResult(), mrNone);
    } else {
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ(editor->ModalResult(), mrOk);
    }
  }
  EXPECT_STREQ(editor->index.name, "MA10");
  // The box still shows the lower-case text that was typed; the compiled definition holds it in
  // capitals.
  EXPECT_STREQ(editor->index.formula, "MA5:MA(CLOSE,5)");
  EXPECT_EQ(Status(), "测试通过。");
}

TEST_F(EditorTest, LoadedIndicatorPlacementPasswordAndOkFlags) {
  CQxIndex source;
  std::strcpy(source.name, "KDJ");
  std::strcpy(source.description, "随机指标");
  // Overlay placement, own axis and system bit, 0x19 together. At the end 0x1E is expected: the
  // placement bits change from 1 to 2, the password bit 0x04 is added, and 0x10 and 0x08 remain.
  source.flags = 0x01 | 0x10 | 0x08;
  source.SetFormulaText("K:CLOSE;");
  editor->LoadIndex(source);
  // The name of a stored indicator cannot be edited, which is also why OK skips the name check
  // further down.
  EXPECT_FALSE(editor->Edit1->Enabled());
  EXPECT_TRUE(editor->RadioButton2->Checked());
  EXPECT_TRUE(editor->CheckBox2->Visible());
  EXPECT_TRUE(editor->CheckBox2->Checked());
  EXPECT_FALSE(editor->Edit3->Enabled());
  // Choosing placement 2 takes away the own-axis box and its tick, yet the loaded 0x10 bit is
  // still set after OK.
  Press(editor->RadioButton3);
  EXPECT_FALSE(editor->CheckBox2->Visible());
  EXPECT_FALSE(editor->CheckBox2->Checked());

  // A ticked password box with no password; no name check for a stored indicator.
  editor->CheckBox1->SetChecked(true);
  EXPECT_TRUE(editor->Edit3->Enabled());
  kwin::testing::MessageBoxRecorder boxes;
  editor->Button1Click(editor->Button1);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(editor->ModalResult(), mrOk);
  // Placement 2 and the password bit; the overlay bit and the system bit stay as loaded.
  EXPECT_EQ(editor->index.flags & 0x1Fu, 0x1Eu);
  // The tick sets the flag even when the password field is empty, and no message box appears.
  EXPECT_STREQ(editor->index.password, "");
  EXPECT_STREQ(editor->index.name, "KDJ");
}

TEST_F(EditorTest, ContextMenuFollowsTheSelectionUndoAndText) {
  // Runs the handler that prepares the menu and returns one digit for each item read, so a whole
  // menu state compares as one string.
  auto enabled = [&] {
    editor->PopupMenu1Popup(editor->PopupMenu1);
    std::string marks;
    for (int i : {0, 2, 3, 4, 5, 7}) marks += editor->PopupMenu1->Items()->Items(i)->Enabled() ? '1' : '0';
    return marks;  // undo, cut, copy, paste, delete, select all
  };
  editor->RichEdit1->SetText("");
  // Filling the box can itself leave something to undo, so the history is emptied before each
  // starting state.
  SendMessageA(editor->RichEdit1->Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_EQ(enabled(), "000100");
  editor->RichEdit1->SetText("X:CLOSE;");
  SendMessageA(editor->RichEdit1->Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_EQ(enabled(), "000101");
  editor->RichEdit1->SetSelStart(2);
  editor->RichEdit1->SetSelLength(5);
  // A selection adds cut, copy and delete. Undo stays off because nothing has been edited yet.
  EXPECT_EQ(enabled(), "011111");
  editor->PopupMenu1->Items()->Items(5)->Click();  // delete
  EXPECT_EQ(Formula(), "X:;");
  // Deleting leaves an edit to take back and no selection, so undo comes on while cut, copy and
  // delete go off.
  EXPECT_EQ(enabled(), "100101");
  editor->PopupMenu1->Items()->Items(0)->Click();  // undo
  EXPECT_EQ(Formula(), "X:CLOSE;");
  editor->PopupMenu1->Items()->Items(7)->Click();  // select all
  EXPECT_EQ(editor->RichEdit1->SelLength(), 8);
  // With the whole text selected there is nothing more to select, so that item goes off.
  EXPECT_EQ(enabled(), "011110");
}

// The help address comes from the user's settings and only a web address reaches the shell:
// first the browser program with it, then the address itself.
TEST_F(EditorTest, HelpOpensOnlyAWebAddressFromTheUserSettings) {
  // The address for each case is written to the settings file of a temporary installation.
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  kwin::testing::ShellRecorder shell;
  kwin::testing::MessageBoxRecorder boxes;
  std::vector<std::string> calls;
  // The wrapper notes each attempt and passes it on to the real function, whose effect the shell
  // recorder sees. Attempts and successful openings can thus be compared separately.
  auto real = IndexEditorShellOpen;
  IndexEditorShellOpen = [&](const char* file, const char* parameters) {
    calls.push_back(std::string(file) + "|" + (parameters ? parameters : ""));
    return real(file, parameters);
  };
  const std::string web = "https://help.example.com/formula.html";
  const std::string caps = "HTTP://help.example.com/f.html";
  // An attempt is written as file, bar and parameters, so opening the address by itself ends in a
  // bare bar. The case without a browser expects both attempts and nothing opened; the refused
  // addresses expect no attempt at all.
  struct Case {
    const char* what;
    std::string address;
    bool noBrowser;
    std::vector<std::string> calls;
    std::vector<std::string> opened;
  } cases[] = {
      {"a web address", web, false, {"IEXPLORE.EXE|" + web, web + "|"}, {web}},
      {"http in capitals", caps, false, {"IEXPLORE.EXE|" + caps, caps + "|"}, {caps}},
      {"no browser", web, true, {"IEXPLORE.EXE|" + web, web + "|"}, {}},
      {"a local file", "file:///etc/passwd", false, {}, {}},
      {"a help file", "..\\help\\formula.chm", false, {}, {}},
      {"no setting", "", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WritePrivateProfileStringA("Index", "HelpURL", c.address.c_str(), "..\\cfg\\usersetting.ini"));
    shell.Clear();
    shell.SetHandlerFails(c.noBrowser);
    boxes.Clear();
    calls.clear();
    Press(editor->HelpButton);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(shell.Opened(), c.opened);
    // Whether the address was refused or both attempts failed, the user gets the same single error
    // box.
    if (!c.opened.empty()) {
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, "无法启动浏览器。  ");
      EXPECT_EQ(boxes.Boxes()[0].caption, "错误");
      EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
  }
  // The hook is global and the wrapper refers to locals of this test, so it must not stay
  // installed.
  IndexEditorShellOpen = real;
}

// The chosen colour goes in as ",COLOR" and its blue, green and red digits, typed by their keys
// at the caret; only while the formula is shown.
TEST_F(EditorTest, ColourIsTypedAsBlueGreenRedDigitsOnTheFormulaTab) {
  kwin::testing::DialogRecorder dialogs;
  // A COLORREF holds blue, green and red from the high byte down. 0x00563412 is blue 56, green 34
  // and red 12, and is typed in that order.
  struct Case {
    const char* what;
    bool caps;
    bool chosen;
    COLORREF color;
    const char* typed;
  } cases[] = {
      {"digits", false, true, 0x00563412, "X:,color563412;"},
      {"hex letters in the keyboard's case", false, true, 0x00ABCDEF, "X:,colorabcdef;"},
      {"under Caps Lock", true, true, 0x00ABCDEF, "X:,COLORABCDEF;"},
      {"cancelled", false, false, 0, "X:;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwin::testing::ResetKeyStates();
    if (c.caps) kwin::testing::SetKeyState(VK_CAPITAL, false, true);
    editor->RichEdit1->SetText("X:;");
    editor->RichEdit1->SetSelStart(2);
    // The focus is moved elsewhere first, to show that the button brings it back to the formula
    // and types at the caret left there.
    editor->Edit2->SetFocus();
    dialogs.Clear();
    // The answer is queued before the button is pressed, because the dialog request is answered
    // during the click.
    if (c.chosen) dialogs.QueueColor(c.color);
    else dialogs.QueueCancel();
    Press(editor->ColorButton);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].kind, kwin::DialogKind::Color);
    EXPECT_EQ(Formula(), c.typed);
    EXPECT_EQ(GetFocus(), editor->RichEdit1->Handle());
  }
  // On the second tab the handler must return before it asks for a colour. One is queued all the
  // same, so a dialog opened by mistake would also change the formula.
  editor->TabControl1->SetTabIndex(1);
  editor->TabControl1Change(editor->TabControl1);
  dialogs.Clear();
  dialogs.QueueColor(0x00563412);
  editor->ColorButtonClick(editor->ColorButton);
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_EQ(Formula(), "X:;");
}

// The editor opened from a modal dialog, and the function list and colour dialog opened from
// the editor, leave the modal-dialog flags set for the dialog still shown beneath them.
TEST_F(DialogTest, DialogsOpenedFromAModalDialogLeaveItsFlagsSet) {
  // The hook points to the function that shows the list dialog itself, so the button starts a
  // modal dialog inside the editor's own.
  IndexEditorPickFunction = PickWithListDialog;
  kwin::testing::DialogRecorder dialogs;  // the colour dialog: cancelled
  // The first digit is ModalDialogOpen, the second ModalDialogShowing.
  auto flags = [] { return std::string(ModalDialogOpen ? "1" : "0") + (ModalDialogShowing ? "1" : "0"); };
  std::vector<std::string> seen;
  // This timer starts disabled and is enabled by the editor's timer just before the list opens. It
  // is needed because the editor's handler is itself held up until the list closes.
  TTimer list(nullptr);
  list.SetEnabled(false);
  list.SetInterval(20);
  list.OnTimer = [&](TObject*) {
    auto* f = OpenForm<TIndexFunctionDlg>();
    if (!f) return;
    list.SetEnabled(false);
    seen.push_back("list " + flags());
    Press(f->Button2);
  };
  TTimer editor(nullptr);
  editor.SetInterval(20);
  editor.OnTimer = [&](TObject*) {
    auto* e = OpenForm<TIndexEditorDlg>();
    if (!e) return;
    // Disabled first, since the dialogs opened below run their own message loops while this
    // handler is still active.
    editor.SetEnabled(false);
    seen.push_back("editor " + flags());
    list.SetEnabled(true);
    e->FunctionButtonClick(e->FunctionButton);
    seen.push_back("after list " + flags());
    e->ColorButtonClick(e->ColorButton);
    seen.push_back("after colour " + flags());
    // The second button leaves the editor without accepting, so EditIndicator returns false.
    Press(e->Button2);
  };
  ModalDialogOpen = ModalDialogShowing = true;  // as the manager's caller leaves them
  CQxIndex result;
  EXPECT_FALSE(EditIndicator(nullptr, result));
  seen.push_back("after editor " + flags());
  // Both flags are global and would otherwise stay set for the tests that follow.
  ModalDialogOpen = ModalDialogShowing = false;
  // The order shows the nesting: the list's entry comes between the editor's and "after list", and
  // both flags are still set at each point.
  EXPECT_EQ(seen, (std::vector<std::string>{"editor 11", "list 11", "after list 11", "after colour 11",
                                            "after editor 11"}));
  EXPECT_EQ(dialogs.Requests().size(), 1u);
}

}  // namespace
