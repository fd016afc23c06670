/*
 * Runs exports and imports over real files in a test tree, with message boxes recorded and
 * password prompts answered from a list. The fixture fills a source store with two groups, each
 * holding one open and one protected indicator. Tests export parts of it, read the file into a
 * second store and compare counts, boxes and the flattened group and indicator names. The damaged
 * files are put together by hand from single records and then enciphered, so the import meets
 * images that the exporter would not write.
 */
#include "client/formula/index_export.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/formula/index_image.h"
#include "client/formula/index_test_support.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/messagebox.h"

using kwin::testing::Val;

namespace {

using index_testing::MakeGroup;
using index_testing::MakeIndicator;
using index_testing::Param;
using index_testing::Record;
using kwin::testing::Gbk;

class IndexExportTest : public index_testing::IndexFilesTest {
 protected:
  // "趋势" {A (param N), LOCKED (password "Abc")}, "摆动" {B, LOCKED2 (password "aBC")}.
  void SetUp() override {
    IndexFilesTest::SetUp();
    trend = MakeGroup(&source, "趋势");
    CQxIndex* a = MakeIndicator("A", "X:MA(CLOSE,N);", 1);
    a->AddParam(Param("N", 1, 99, 7));
    trend->Add(a);
    trend->Add(Locked("LOCKED", "Abc"));
    swing = MakeGroup(&source, "摆动");
    swing->Add(MakeIndicator("B", "Y:OPEN;"));
    // Differs from "Abc" only in case, so a remembered password serves both indicators only if the
    // comparison ignores case.
    swing->Add(Locked("LOCKED2", "aBC"));
  }
  static CQxIndex* Locked(const char* name, const char* password) {
    // Both parts are needed: the exporter asks because of the flag and compares with the password
    // field.
    CQxIndex* x = MakeIndicator(name, "Z:HIGH;", kIndexPasswordProtected);
    std::snprintf(x->password, sizeof x->password, "%s", password);
    return x;
  }
  // Relies on each group holding exactly the two indicators added in SetUp, in that order.
  std::vector<IndexExportPart> All() const {
    return {{trend, {trend->first, trend->first->next}}, {swing, {swing->first, swing->first->next}}};
  }
  // Answers every password prompt from the list (true: OK, false: Cancel, with that text in
  // the box), counting prompts.
  IndexExportPrompts Answers(std::vector<std::pair<bool, std::string>> answers, bool untick = false) {
    IndexExportPrompts prompts;
    prompts.askPassword = [this, answers, untick](const CQxIndex& x, std::string* text,
                                                  bool* applyToAll) {
      asked.push_back(x.name);
      if (untick) *applyToAll = false;
      // The prompt is recorded first, so the first one gives size 1 and index 0. Because asked
      // doubles as the position in the answer list, it has to be cleared before a second export in
      // the same test.
      const size_t i = asked.size() - 1;
      // An unexpected extra prompt counts as cancelled with the text unchanged. That ends the
      // exporter's loop, so the test fails on its counts instead of hanging.
      if (i >= answers.size()) return false;
      *text = answers[i].second;
      return answers[i].first;
    };
    return prompts;
  }
  // Flattens a store for one comparison: a group "G" holding GOOD and MANY gives "G:GOOD,MANY,;",
  // an empty one "G:;".
  std::string ImportedNames(CQxIndexManager& into) {
    std::string names;
    for (CQxIndexGroup* g = into.first; g; g = g->next) {
      names += std::string(g->name) + ":";
      for (CQxIndex* x = g->first; x; x = x->next) names += std::string(x->name) + ",";
      names += ";";
    }
    return names;
  }

  CQxIndexManager source;
  CQxIndexGroup* trend = nullptr;
  CQxIndexGroup* swing = nullptr;
  std::vector<std::string> asked;
};

TEST_F(IndexExportTest, ExportedIndicatorsReadBackWithTheirPasswordsAsked) {
  kwin::testing::MessageBoxRecorder boxes;
  // A wrong text is asked again; the remembered password (other case) serves LOCKED2.
  const IndexExportResult r = ExportIndicators(nullptr, All(), "out", Answers({{true, "x"}, {true, "ABC"}}));
  EXPECT_EQ(r.outcome, IndexExportOutcome::kExported);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.path, "out.qio");
  EXPECT_EQ(asked, (std::vector<std::string>{"LOCKED", "LOCKED"}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Gbk(boxes.Boxes()[0].text), Gbk("共导出 4 个指标。  "));
  // The file does not open with the plain QiOutprt: the enciphered form puts four bytes of its own
  // in front. The relative name "out" has landed in korlan/bin of the test tree.
  EXPECT_EQ(tree.ReadFile("korlan/bin/out.qio").substr(0, 4), std::string("\1\0\0\0", 4));

  CQxIndexManager into;
  // Drops the export's box, so the last box checked below can only come from the import.
  boxes.Clear();
  EXPECT_EQ(ImportIndexFile(nullptr, into, "out.qio"), 4);
  EXPECT_EQ(ImportedNames(into), "趋势:A,LOCKED,;摆动:B,LOCKED2,;");
  const CQxIndex* a = into.Find("A");
  ASSERT_EQ(a->paramCount, 1u);
  EXPECT_EQ(Val(a->params[0].value), 7);
  EXPECT_STREQ(a->formula, "X:MA(CLOSE,N);");
  EXPECT_EQ(a->flags, 1u);
  // The stored spelling travels, not the "ABC" that was typed.
  EXPECT_STREQ(into.Find("LOCKED2")->password, "aBC");
  EXPECT_EQ(Gbk(boxes.Boxes().back().text), Gbk("共导入 4 个指标。  "));
}

TEST_F(IndexExportTest, PasswordPromptsDecideWhatIsWritten) {
  // A and B are unprotected, so 2 is the lowest count and each opened indicator adds one. With the
  // box ticked, "abc" opens LOCKED and is remembered for LOCKED2, giving 4 after one prompt.
  // Cancelling LOCKED remembers nothing, so LOCKED2 is asked for separately and the count is 3.
  struct Case {
    const char* what;
    std::vector<std::pair<bool, std::string>> answers;
    bool untick;
    std::vector<std::string> asked;
    int count;
  } cases[] = {
      {"box left ticked: asked once", {{true, "abc"}}, false, {"LOCKED"}, 4},
      {"box unticked: asked for each", {{true, "abc"}, {true, "abc"}}, true, {"LOCKED", "LOCKED2"}, 4},
      {"first cancelled, second right", {{false, ""}, {true, "abc"}}, false, {"LOCKED", "LOCKED2"}, 3},
      {"both cancelled", {{false, ""}, {false, ""}}, false, {"LOCKED", "LOCKED2"}, 2},
      {"cancelled with the right text", {{false, "ABC"}}, false, {"LOCKED"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the answer list of this case at its first entry again.
    asked.clear();
    kwin::testing::MessageBoxRecorder boxes;
    const IndexExportResult r =
        ExportIndicators(nullptr, All(), "p.qio", Answers(c.answers, c.untick));
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(r.count, c.count);
    // Otherwise the next case would find its target present, and with no confirmOverwrite set the
    // question box would decline it.
    std::remove(tree.Path("korlan/bin/p.qio").c_str());
  }
}

TEST_F(IndexExportTest, NothingExportedLeavesNoFile) {
  ASSERT_TRUE(tree.WriteFile("korlan/bin/old.qio", "old"));
  kwin::testing::MessageBoxRecorder boxes;
  // The only indicator exported below is LOCKED, and its one prompt is cancelled, so the count
  // stays 0 although the overwrite was agreed to.
  IndexExportPrompts prompts = Answers({{false, ""}});
  prompts.confirmOverwrite = [](const std::string&) { return true; };
  const IndexExportResult r =
      ExportIndicators(nullptr, {{trend, {trend->first->next}}}, "old", prompts);
  EXPECT_EQ(r.outcome, IndexExportOutcome::kNothingExported);
  EXPECT_FALSE(tree.Exists("korlan/bin/old.qio"));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Gbk(boxes.Boxes()[0].text), Gbk("没有导出任何指标。  "));
}

TEST_F(IndexExportTest, ExistingTargetIsReplacedOnlyWhenConfirmed) {
  ASSERT_TRUE(tree.WriteFile("korlan/bin/KEEP.QIO", "old"));
  std::vector<std::string> questions;
  // Declining has to come first: it must find the contents "old" untouched, and the second pass
  // replaces them.
  for (bool overwrite : {false, true}) {
    IndexExportPrompts prompts;
    prompts.confirmOverwrite = [&](const std::string& path) {
      questions.push_back(path);
      return overwrite;
    };
    const IndexExportResult r = ExportIndicators(nullptr, {{swing, {swing->first}}}, "KEEP.QIO", prompts);
    EXPECT_EQ(r.path, "KEEP.QIO");  // the extension in capitals is kept
    EXPECT_EQ(r.outcome, overwrite ? IndexExportOutcome::kExported : IndexExportOutcome::kDeclined);
    // The old contents must survive exactly when the overwrite was declined.
    EXPECT_EQ(tree.ReadFile("korlan/bin/KEEP.QIO") == "old", !overwrite);
  }
  EXPECT_EQ(questions, (std::vector<std::string>{"KEEP.QIO", "KEEP.QIO"}));
  // Without a prompt the question box answers (headless: No).
  kwin::testing::MessageBoxRecorder boxes;
  // "KEEP" becomes KEEP.qio, which is found although the file is named KEEP.QIO: the lookup
  // ignores case.
  EXPECT_EQ(ExportIndicators(nullptr, {{swing, {swing->first}}}, "KEEP", {}).outcome,
            IndexExportOutcome::kDeclined);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Gbk(boxes.Boxes()[0].text), Gbk("文件 KEEP.qio 已存在，覆盖吗？  "));
}

TEST_F(IndexExportTest, ImportOfExistingNamesAsksYesNoOrCancel) {
  // The parts are given with swing first, so the file holds B before A and the questions come in
  // that order.
  ASSERT_EQ(ExportIndicators(nullptr, {{swing, {swing->first}}, {trend, {trend->first}}}, "two").count, 2);
  // Answering Yes for B also turns the stored "b" into "B", since the name is copied with the
  // rest. No leaves both name and formula and is not counted. Cancel ends the import inside the
  // first group, so "趋势" is never created.
  struct Case {
    std::vector<int> answers;  // for B, then A
    int count;
    const char* bFormula;
    const char* aFormula;
    const char* names;
  } cases[] = {
      {{IDYES, IDYES}, 2, "Y:OPEN;", "X:MA(CLOSE,N);", "我的:B,A,;摆动:;趋势:;"},
      {{IDNO, IDYES}, 1, "OLD:1;", "X:MA(CLOSE,N);", "我的:b,A,;摆动:;趋势:;"},
      {{IDCANCEL}, 0, "OLD:1;", "OLD:2;", "我的:b,A,;摆动:;"},  // stopped before the second group
  };
  for (const Case& c : cases) {
    CQxIndexManager into;
    CQxIndexGroup* mine = MakeGroup(&into, "我的");
    mine->Add(MakeIndicator("b", "OLD:1;"));
    mine->Add(MakeIndicator("A", "OLD:2;"));
    // Exists beforehand, so the import has to reuse it rather than append a second one.
    MakeGroup(&into, "摆动");
    kwin::testing::MessageBoxRecorder boxes;
    for (int a : c.answers) boxes.QueueAnswer(a);
    EXPECT_EQ(ImportIndexFile(nullptr, into, "two.qio"), c.count);
    // Replaced in place: the old group keeps both, in order; the imported groups stay empty.
    EXPECT_EQ(ImportedNames(into), c.names);
    EXPECT_STREQ(into.Find("B")->formula, c.bFormula);
    EXPECT_STREQ(into.Find("A")->formula, c.aFormula);
    // The question shows the spelling in the file, not the stored "b".
    EXPECT_EQ(Gbk(boxes.Boxes()[0].text), Gbk("指标 B 已存在，是否覆盖？  "));
    char done[64];
    std::snprintf(done, sizeof done, "共导入 %d 个指标。  ", c.count);
    EXPECT_EQ(Gbk(boxes.Boxes().back().text), Gbk(done));
  }
}

TEST_F(IndexExportTest, DamagedOrForeignFilesImportWhatTheyCan) {
  CQxIndex good, bad, many;
  std::snprintf(good.name, sizeof good.name, "GOOD");
  good.SetFormulaText("G:CLOSE;");
  std::snprintf(bad.name, sizeof bad.name, "BAD");
  // NOSUCH is no known function, so this record reads soundly but does not compile and is passed
  // over.
  bad.SetFormulaText("B:NOSUCH(1);");
  std::snprintf(many.name, sizeof many.name, "MANY");
  // P0 is the first of the parameters spliced into the record below; the formula needs it to
  // compile.
  many.SetFormulaText("M:P0;");
  std::string manyRecord = Record(many);
  {
    // 17 parameters: the reader keeps 16.
    std::string params;
    for (int i = 0; i < 17; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "P%d", i);
      CQxIndexParam p = Param(name, 0, 9, i % 9);
      params.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
    const int32_t n = 17;
    // In a record without parameters the count stands at offset 52 and the formula length at 56.
    // Inserting the parameter block at 56 moves the length and the formula behind it.
    manyRecord.replace(52, 4, reinterpret_cast<const char*>(&n), 4);
    manyRecord.insert(56, params);
  }
  // The length 4 is given because the string would otherwise end at the first zero byte.
  const std::string head = std::string("QiOutprt") + std::string("\1\0\0\0", 4);
  // One marker byte and a 32-byte name, 33 bytes in all. The small "g" must find the store's "G"
  // without case.
  const std::string group = std::string(1, '\0') + "g" + std::string(31, '\0');  // "G" exists
  const std::string recordGood = '\1' + Record(good);
  const std::string key = IndexExportKey();
  const std::string otherKey(key.rbegin(), key.rend());
  // A null key means the proper one. The cut record keeps 40 bytes, ending before its parameter
  // count at 52, so GOOD stays and the result is 1. Files refused with -1 leave the store as it
  // was, "G:;".
  struct Case {
    const char* what;
    std::string plain;
    const char* key;
    int result;
    const char* box;  // the first box
    const char* names;
  } cases[] = {
      {"sound, one record not compiling, 17 parameters",
       head + group + '\1' + Record(bad) + recordGood + '\1' + manyRecord, nullptr, 2,
       "共导入 2 个指标。  ", "G:GOOD,MANY,;"},
      {"cut inside the second record", head + group + recordGood + '\1' + Record(many).substr(0, 40),
       nullptr, 1, "共导入 1 个指标。  ", "G:GOOD,;"},
      {"negative formula length",
       head + group + recordGood + '\1' + Record(many).replace(56, 4, "\xff\xff\xff\xff", 4),
       nullptr, 1, "共导入 1 个指标。  ", "G:GOOD,;"},
      {"first block not a group", head + recordGood, nullptr, 0, "共导入 0 个指标。  ", "G:;"},
      {"version 2", std::string("QiOutprt\2\0\0\0", 12) + group, nullptr, -1,
       "指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  ", "G:;"},
      {"foreign magic", std::string("QiOutput\1\0\0\0", 12) + group, nullptr, -1,
       "指标导出文件格式不正确。  ", "G:;"},
      {"other key", head + group + recordGood, otherKey.c_str(), -1,
       "导入时出现错误，可能是文件格式不正确。  ", "G:;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kformula::WriteEncipheredFile("case.qio", c.key ? c.key : key.c_str(), c.plain));
    CQxIndexManager into;
    MakeGroup(&into, "G");
    kwin::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(ImportIndexFile(nullptr, into, "case.qio"), c.result);
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(Gbk(boxes.Boxes()[0].text), Gbk(c.box));
    EXPECT_EQ(ImportedNames(into), c.names);
    // MANY arrives only in the first case; the other cases pass over this check.
    if (CQxIndex* m = into.Find("MANY")) {
      EXPECT_EQ(m->paramCount, 16u);
    }
  }
}

}  // namespace
