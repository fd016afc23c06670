/*
 * Runs the indicator store against enciphered files in a temporary installation. A test builds
 * groups in a throwaway manager, writes them with WriteStoreFile, then loads them into a fresh
 * store and checks lookups, message boxes and the files left on disk. What a save wrote is checked
 * by loading it again and comparing plain images, or by searching the deciphered file for names
 * and record bytes. Message boxes are captured by a recorder that must exist before the load it
 * observes.
 */
#include "client/formula/index_store.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <memory>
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

// Names starting with a dot are skipped, which drops the "." and ".." entries. The result is
// sorted because readdir promises no order, so callers can compare it with a fixed list. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Uses EXPECT because the fatal ASSERT macros need a void function; after a failed read the caller
// goes on with whatever plain holds.
std::string Plain(const char* path) {
  std::string plain;
  EXPECT_EQ(kformula::ReadEncipheredFile(path, CQxIndexManager::StoreKey().c_str(), &plain),
            kformula::CipherRead::kRead)
      << path;
  return plain;
}

class IndexStoreTest : public index_testing::IndexFilesTest {
 protected:
  // System store: "常用" {MA}, "其它" {SYS}; user store: "其它" {MINE}, "自编" {OWN}.
  void WriteStores() {
    CQxIndexManager system;
    CQxIndex* ma = MakeIndicator("MA", "M1:MA(CLOSE,N);", kIndexSystem | 1);
    // The default of 5 is what the reload test later changes to 7.
    ma->AddParam(Param("N", 1, 250, 5));
    MakeGroup(&system, "常用")->Add(ma);
    MakeGroup(&system, "其它")->Add(MakeIndicator("SYS", "S:CLOSE;", kIndexSystem));
    ASSERT_TRUE(kformula::WriteStoreFile(system, true, "..\\cfg\\QxIndexS.dat",
                                         CQxIndexManager::StoreKey().c_str()));
    CQxIndexManager user;
    // MakeIndicator leaves the flags at 0 here, so both records belong to the user's file; with
    // systemFile false, WriteStoreFile takes just those.
    MakeGroup(&user, "其它")->Add(MakeIndicator("MINE", "X:OPEN;"));
    MakeGroup(&user, "自编")->Add(MakeIndicator("OWN", "Y:HIGH;"));
    ASSERT_TRUE(kformula::WriteStoreFile(user, false, CQxIndexManager::UserStorePath().c_str(),
                                         CQxIndexManager::StoreKey().c_str()));
  }
};

TEST_F(IndexStoreTest, SaveAndReloadSeeTheChangeAndSplitTheFilesBySystemFlag) {
  WriteStores();
  // Spelled otherwise on disk: loaded and saved as the same file.
  ASSERT_EQ(std::rename(tree.Path(kSystemFile).c_str(), tree.Path("korlan/cfg/qxindexs.dat").c_str()), 0);
  kwin::testing::MessageBoxRecorder boxes;
  CQxIndexManager store;
  ASSERT_TRUE(store.Load());
  EXPECT_TRUE(boxes.Boxes().empty());

  // The user's "其它" joined the system's group of that name.
  CQxIndexGroup* other = store.FindGroup("其它");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->count, 2);
  EXPECT_STREQ(other->first->name, "SYS");
  EXPECT_STREQ(other->first->next->name, "MINE");
  EXPECT_STREQ(store.first->next->next->name, "自编");
  // The lower-case spelling finds "MA", since lookups ignore case.
  const CQxIndex* ma = store.Find("ma");
  ASSERT_NE(ma, nullptr);
  // The extra bit 1 beside the system flag must survive the round trip, not just the flag that
  // selects the file.
  EXPECT_EQ(ma->flags, kIndexSystem | 1u);
  EXPECT_STREQ(ma->usage, "用法");

  // Change both kinds of indicator, then save and read back.
  store.Find("MA")->params[0].defaultValue = 7;
  // NEW carries no system flag and so goes to the user's file, while the changed MA goes to the
  // system file; one save has to write both.
  store.FindGroup("自编")->Add(MakeIndicator("NEW", "Z:LOW;"));
  {
    // Save expects its caller to hold the lock; the block releases it again before the reload.
    EAutoLock hold(store.Lock());
    ASSERT_TRUE(store.Save());
  }
  CQxIndexManager again;
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Val(again.Find("MA")->params[0].defaultValue), 7);
  ASSERT_NE(again.Find("NEW"), nullptr);
  // Equal images mean equal groups, records and order, which covers far more than the single
  // fields checked above.
  EXPECT_EQ(kformula::BuildStoreImage(again, true), kformula::BuildStoreImage(store, true));
  EXPECT_EQ(kformula::BuildStoreImage(again, false), kformula::BuildStoreImage(store, false));

  // Each file holds only its own kind; every group is in both.
  const std::string system = Plain("..\\cfg\\qxindexs.dat");
  const std::string user = Plain(CQxIndexManager::UserStorePath().c_str());
  EXPECT_NE(system.find("SYS"), std::string::npos);
  EXPECT_EQ(system.find("MINE"), std::string::npos);
  EXPECT_NE(user.find("MINE"), std::string::npos);
  EXPECT_EQ(user.find("SYS"), std::string::npos);
  // MA, the sole member of this group, is a system indicator, so the user's file holds the group
  // name with no record behind it.
  EXPECT_NE(user.find("常用"), std::string::npos);

  // One store file, no temporary left over.
  EXPECT_EQ(FolderNames(tree.Path("korlan/cfg")),
            (std::vector<std::string>{"Setting.ini", "qxindexs.dat"}));
  EXPECT_EQ(FolderNames(tree.Path("KorlanUser")), std::vector<std::string>{"qxindexu.dat"});
  EXPECT_FALSE(tree.Exists("korlan/bin/qit.dat"));
}

TEST_F(IndexStoreTest, RecordThatNoLongerCompilesIsKeptAndWrittenBackVerbatim) {
  WriteStores();
  CQxIndexManager user;
  // NEWFUNC stands for a function this build does not know, so the record is readable but its
  // formula cannot compile.
  std::unique_ptr<CQxIndex> future(MakeIndicator("FUTURE", "A:NEWFUNC(CLOSE);"));
  future->AddParam(Param("N", 1, 9, 3));
  // The bytes are taken before release() hands the indicator to the group and leaves the pointer
  // null.
  const std::string raw = Record(*future);
  MakeGroup(&user, "自编")->Add(future.release());
  // Replaces the user file from WriteStores, so MINE and OWN are gone and FUTURE is its one
  // record.
  ASSERT_TRUE(kformula::WriteStoreFile(user, false, CQxIndexManager::UserStorePath().c_str(),
                                       CQxIndexManager::StoreKey().c_str()));

  kwin::testing::MessageBoxRecorder boxes;
  CQxIndexManager store;
  // A record that does not compile is reported but does not make the load fail.
  ASSERT_TRUE(store.Load());
  EXPECT_EQ(store.Find("FUTURE"), nullptr);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Gbk(boxes.Boxes()[0].text),
            Gbk("部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  "));

  ASSERT_TRUE(store.Save());
  // Finding the whole record, not just its name, shows that parameters, texts and flags came back
  // unchanged.
  EXPECT_NE(Plain(CQxIndexManager::UserStorePath().c_str()).find(raw), std::string::npos);
  EXPECT_EQ(Plain("..\\cfg\\QxIndexS.dat").find("FUTURE"), std::string::npos);
}

// Each case puts one plain image on disk and states which indicators survive, which box appears
// and whether the file is renamed to ".bad". Records read before the damage stay in the store, so
// most damaged cases still expect FIRST.
TEST_F(IndexStoreTest, DamagedOrForeignFilesAreSetAsideAndReported) {
  CQxIndex first, second;
  std::snprintf(first.name, sizeof first.name, "FIRST");
  first.SetFormulaText("A:CLOSE;");
  first.flags = kIndexSystem;
  std::snprintf(second.name, sizeof second.name, "SECOND");
  second.SetFormulaText("B:OPEN;");
  second.flags = kIndexSystem;
  // The version bytes need the explicit length 4, because a plain literal would end at its first
  // zero byte.
  const std::string header = std::string("QxIndex") + std::string("\1\0\0\0", 4);
  // One letter and 31 zero bytes fill the 32-byte group name.
  const std::string group = std::string("G") + std::string(31, '\0');
  // Stops right after the first record, without a further marker, so that each case can append its
  // own continuation.
  const std::string one = header + group + '\1' + Record(first);
  const std::string two = Record(second);
  // The offsets fit this record because its description is empty: the description length is at 48,
  // the parameter count at 52 and the formula length at 56. A description in `second` would shift
  // the last two.
  auto withLength = [&](size_t at, int32_t value) {  // `two` with one length field replaced
    std::string r = two;
    std::memcpy(r.data() + at, &value, 4);
    return one + '\1' + r + '\0';
  };
  std::string longDescription = two;
  // Little-endian 0x0258 is 600; the text itself must then follow directly behind the length, at
  // offset 52.
  longDescription.replace(48, 4, std::string("\x58\x02\0\0", 4));  // 600 bytes
  longDescription.insert(52, std::string(600, 'd'));

  // Just the beginning of the message, which is why the check below compares a prefix.
  const std::string damaged = "指标配置文件";
  const std::string readError = "读取系统指标配置文件时出现错误，请重新安装本软件。  ";
  const std::string headerError = "系统指标配置文件出错，请重新安装本软件。  ";
  struct Case {
    const char* what;
    std::string plain;     // enciphered under the store key unless raw is set
    bool raw;              // plain is written as it is
    bool inUserFile;       // the fault is in the user store (the system store is sound)
    std::vector<std::string> names;
    std::string box;       // start of the only box; empty: none
    bool setAside;
  } cases[] = {
      {"ends after the version", header, false, false, {}, "", false},
      {"sound", one + '\1' + two + '\0', false, false, {"FIRST", "SECOND"}, "", false},
      {"description of 600 bytes", one + '\1' + longDescription + '\0', false, false,
       {"FIRST", "SECOND"}, "", false},
      {"negative description length", withLength(48, -1), false, false, {"FIRST"}, damaged, true},
      {"description beyond a sane maximum", withLength(48, 0x7FFFFFF0), false, false, {"FIRST"},
       damaged, true},
      {"formula beyond the bytes left", withLength(56, 4000), false, false, {"FIRST"}, damaged,
       true},
      {"parameter count of 1000", withLength(52, 1000), false, false, {"FIRST"}, damaged, true},
      {"ends inside a record", one + '\1' + two.substr(0, 30), false, false, {"FIRST"}, damaged,
       true},
      {"ends before the end marker", one, false, false, {"FIRST"}, damaged, true},
      {"ends inside a group name", one + '\0' + "G2", false, false, {"FIRST"}, damaged, true},
      {"foreign magic", "QxIndeX\1\0\0\0", false, false, {}, headerError, true},
      {"older version", std::string("QxIndex\0\0\0\0", 11), false, false, {}, headerError, true},
      {"not enciphered", one + '\0', true, false, {}, readError, true},
      {"user store damaged", withLength(56, -5), false, true, {"FIRST"}, damaged, true},
      {"user store of a foreign kind", std::string("QxIndex\2\0\0\0", 11), false, true, {},
       damaged, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.inUserFile ? CQxIndexManager::UserStorePath() : "..\\cfg\\QxIndexS.dat";
    const std::string file = c.inUserFile ? kUserFile : kSystemFile;
    // The user store is read only after the system store succeeded, so these cases first need a
    // sound, empty system file.
    if (c.inUserFile) {
      CQxIndexManager empty;
      ASSERT_TRUE(kformula::WriteStoreFile(empty, true, "..\\cfg\\QxIndexS.dat",
                                           CQxIndexManager::StoreKey().c_str()));
    }
    if (c.raw)
      ASSERT_TRUE(tree.WriteFile(file, c.plain));
    else
      ASSERT_TRUE(kformula::WriteEncipheredFile(path.c_str(), CQxIndexManager::StoreKey().c_str(),
                                                c.plain));
    // Taken from the disk, still enciphered, to compare with the renamed file byte for byte.
    const std::string before = tree.ReadFile(file);

    kwin::testing::MessageBoxRecorder boxes;
    CQxIndexManager store;
    // The result is ignored because it differs between cases: a sound system store without a user
    // store also returns false.
    store.Load();
    std::vector<std::string> names;
    // The index is the number of names gathered so far, so it moves on by one each turn until
    // GetByIndex returns null past the last indicator.
    for (CQxIndex* x = store.GetByIndex(0); x; x = store.GetByIndex(names.size())) names.push_back(x->name);
    EXPECT_EQ(names, c.names);
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(Gbk(boxes.Boxes()[0].text.substr(0, c.box.size())), Gbk(c.box));
    }
    EXPECT_EQ(tree.Exists(file + ".bad"), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(tree.ReadFile(file + ".bad"), before);  // kept whole
    }
    // Wrapping one side in std::string compares the characters, not the two pointers.
    if (c.what == std::string("description of 600 bytes")) {
      // The 600 bytes are cut to 511 plus the terminator, and the record still loads.
      EXPECT_EQ(std::strlen(store.Find("SECOND")->description), 511u);
    }

    // A save after the load writes what was read; the set-aside file stays.
    ASSERT_TRUE(store.Save());
    CQxIndexManager again;
    again.Load();
    EXPECT_EQ(kformula::BuildStoreImage(again, true), kformula::BuildStoreImage(store, true));
    // The tree is shared by all cases, so both files and their ".bad" copies must go; a leftover
    // would add names to the next case or upset its check for a set-aside file.
    for (const char* f : {kSystemFile, kUserFile}) {
      std::remove(tree.Path(f).c_str());
      std::remove(tree.Path(std::string(f) + ".bad").c_str());
    }
  }
}

TEST_F(IndexStoreTest, UnreadUserStoreIsNotOverwrittenAfterTheSystemStoreFailed) {
  WriteStores();
  // Plain text cannot be deciphered, so the load gives up before it reaches the user's file.
  ASSERT_TRUE(tree.WriteFile(kSystemFile, "not a store"));
  const std::string user = tree.ReadFile(kUserFile);
  kwin::testing::MessageBoxRecorder boxes;
  CQxIndexManager store;
  EXPECT_FALSE(store.Load());
  EXPECT_EQ(store.first, nullptr);
  // LATE has no system flag and would therefore belong in the user's file.
  MakeGroup(&store, "自编")->Add(MakeIndicator("LATE", "L:CLOSE;"));
  // Save reports success although it leaves the user's file alone; the byte comparison below
  // proves that it was not touched.
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(tree.ReadFile(kUserFile), user);
}

// Counting gives DUP index 0, dup 1 and LAST 2; the empty groups add nothing, so index 3 is past
// the end.
TEST_F(IndexStoreTest, LookupsTakeTheFirstMatchAndCountThroughTheGroups) {
  CQxIndexManager store;
  CQxIndexGroup* a = MakeGroup(&store, "A");
  a->Add(MakeIndicator("DUP", "X:1;"));
  MakeGroup(&store, "EMPTY-TAIL-BEFORE");
  CQxIndexGroup* b = MakeGroup(&store, "B");
  b->Add(MakeIndicator("dup", "Y:2;"));
  b->Add(MakeIndicator("LAST", "Z:3;"));
  MakeGroup(&store, "EMPTY");

  // "Dup" matches the entries of both groups, and the earlier group wins.
  EXPECT_EQ(store.Find("Dup"), a->first);
  EXPECT_EQ(store.GetByIndex(2), b->first->next);
  EXPECT_EQ(store.GetByIndex(3), nullptr);
  EXPECT_EQ(store.FindGroup("b"), b);

  CQxIndex copy;
  ASSERT_TRUE(store.CopyByName("DUP", &copy));
  EXPECT_EQ(copy.FindOutput("X"), 0);  // compiled from the first one

  CQxIndex untouched;
  std::snprintf(untouched.name, sizeof untouched.name, "KEEP");
  EXPECT_FALSE(store.CopyByName("NONE", &untouched));
  EXPECT_STREQ(untouched.name, "KEEP");
  EXPECT_EQ(Gbk(untouched.errorText), Gbk("指标未定义"));
}

TEST_F(IndexStoreTest, FormulaLongerThanTheSmallestTextBlockLoads) {
  // Starts at 8 characters and grows by 17 a turn, ending at 6009, or 6010 bytes with the
  // terminator.
  std::string formula = "A:CLOSE;";
  while (formula.size() < 6000) formula += "{padding comment}";
  CQxIndexManager system;
  MakeGroup(&system, "G")->Add(MakeIndicator("LONG", formula.c_str(), kIndexSystem));
  ASSERT_TRUE(kformula::WriteStoreFile(system, true, "..\\cfg\\QxIndexS.dat",
                                       CQxIndexManager::StoreKey().c_str()));
  CQxIndexManager store;
  // No user store exists here, so the result is not checked.
  store.Load();
  ASSERT_NE(store.Find("LONG"), nullptr);
  // Equal lengths show that the text was not cut on the way through the file.
  EXPECT_EQ(std::strlen(store.Find("LONG")->formula), formula.size());
}

}  // namespace
