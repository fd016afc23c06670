/*
 * Checks the settings store against real INI files in a temporary installation. The fixture lays
 * out the folders, points UserPath at the user folder and fetches the process-wide store; a test
 * then writes default, user or backup files, calls the store and compares its answers or the files
 * it leaves behind. Raw and the direct profile calls look at one file alone, where the store would
 * merge two layers. The store outlives each test, so whatever its caches learn in one test still
 * holds in the next.
 */
#include "client/foundation/configure_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/profile.h"

namespace {

using kwin::testing::TempTree;
using Strings = std::vector<std::string>;

// A temporary installation whose user folder is ..\..\KorlanUser\ seen from the program folder.
class ConfigureMgrTest : public ::testing::Test {
 protected:
  // The folders come first because the store's paths are relative to the program folder. The store
  // is the same object in each test; only the files and UserPath are set afresh.
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    store = ConfigureMgr::GetInstance();
  }

  // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
  // calling test goes on without the file.
  void Defaults(const std::string& file, const std::string& text) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/" + file, text));
  }
  void User(const std::string& file, const std::string& text) {
    ASSERT_TRUE(tree.WriteFile("KorlanUser/" + file, text));
  }
  void Backup(const std::string& file, const std::string& text) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/backup/" + file, text));
  }
  // The raw value of a key in a file, "<none>" when the key is missing.
  std::string Raw(const std::string& rel, const char* section, const char* key) {
    // Room for 255 characters and the terminator; a longer value would come back cut.
    char value[256];
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value,
                             tree.WindowsPath(rel).c_str());
    return value;
  }

  TempTree tree;
  // Borrowed: the singleton is never destroyed, so the fixture must not delete it.
  ConfigureMgr* store = nullptr;
};

TEST_F(ConfigureMgrTest, KindsNameTheirFilesAndNothingAboveTen) {
  // Indexed by kind, so the position of a name matters: entries 0 and 4 repeat Setting.ini, 1, 2
  // and 5 clrfont.ini, 3 and 6 defui.ini.
  const char* names[] = {"Setting.ini", "clrfont.ini", "clrfont.ini",   "defui.ini",
                         "Setting.ini", "clrfont.ini", "defui.ini",     "usersetting.ini",
                         "Trading.ini", "F10Info.ini", "TraderSeat.ini"};
  for (ConfigFileKind kind = 0; kind <= 10; ++kind) {
    EXPECT_EQ(store->GetFileName(kind), names[kind]);
    EXPECT_EQ(store->GetDefaultFilePath(kind), std::string("..\\cfg\\") + names[kind]);
    EXPECT_EQ(store->GetUserFilePath(kind), std::string("..\\..\\KorlanUser\\") + names[kind]);
    EXPECT_EQ(store->GetBackupFilePath(kind), std::string("..\\cfg\\backup\\") + names[kind]);
  }
  // 11 is the first value past the table and 200 lies well beyond it, so both the exact limit and
  // a far index are covered.
  for (ConfigFileKind kind : {11u, 200u}) {
    EXPECT_EQ(store->GetFileName(kind), "");
    EXPECT_EQ(store->GetDefaultFilePath(kind), "");
    EXPECT_EQ(store->GetUserFilePath(kind), "");
    EXPECT_EQ(store->GetBackupFilePath(kind), "");
    EXPECT_EQ(store->GetInt(kind, "S", "K", 42), 42);
    EXPECT_EQ(store->GetString(kind, "S", "K", "d"), "d");
    // These writes have no file to go to; the check after the loop sees that they did not fall
    // back to Setting.ini, the file of kind 0.
    store->SetInt(kind, "S", "K", 1);
    store->SetString(kind, "S", "K", "v");
  }
  EXPECT_FALSE(tree.Exists("KorlanUser/Setting.ini"));
  // The key is built from the relative default path, so it is the same text in every temporary
  // installation.
  EXPECT_EQ(store->MakeCacheKey(8, "Option", "ContractMapByQXCode"),
            "..\\cfg\\Trading.ini\\Option\\ContractMapByQXCode");
}

TEST_F(ConfigureMgrTest, ReadsTakeANonEmptyUserValueElseTheDefaultLayer) {
  // The rows vary which layer holds the key. "user only" spells the names [p] and k while the call
  // asks for P and K, because profile names ignore case. "12ab" reads as 12 because the integer
  // read stops at the first non-digit, while the string read keeps the whole text.
  struct Case {
    const char* name;
    const char* defaults;  // Setting.ini contents, null for no file
    const char* user;
    bool defaultsOnly;
    int expectedInt;             // caller's default 7
    const char* expectedString;  // caller's default "d"
  } cases[] = {
      {"user value wins", "[P]\r\nK=1\r\n", "[P]\r\nK=3\r\n", false, 3, "3"},
      {"empty user value", "[P]\r\nK=1\r\n", "[P]\r\nK=\r\n", false, 1, "1"},
      {"empty user, no default", "[P]\r\n", "[P]\r\nK=\r\n", false, 7, "d"},
      {"defaults only", "[P]\r\nK=1\r\n", "[P]\r\nK=3\r\n", true, 1, "1"},
      {"defaults only, no default", nullptr, "[P]\r\nK=3\r\n", true, 7, "d"},
      {"user only", nullptr, "[p]\r\nk=-5\r\n", false, -5, "-5"},
      {"no user file", "[P]\r\nK=12ab\r\n", nullptr, false, 12, "12ab"},
      {"neither", nullptr, nullptr, false, 7, "d"},
      {"kind 4 is the same file", "[P]\r\nK=1\r\n", "[P]\r\nK=2\r\n", false, 2, "2"},
  };
  for (const Case& c : cases) {
    // Each row gets its own installation, so a null entry means a missing file and not one left by
    // the row before.
    TempTree fresh;
    fresh.LayOutInstallation();
    if (c.defaults) {
      ASSERT_TRUE(fresh.WriteFile("korlan/cfg/Setting.ini", c.defaults));
    }
    if (c.user) {
      ASSERT_TRUE(fresh.WriteFile("KorlanUser/Setting.ini", c.user));
    }
    EXPECT_EQ(store->GetInt(0, "P", "K", 7, c.defaultsOnly), c.expectedInt) << c.name;
    EXPECT_EQ(store->GetString(0, "P", "K", "d", c.defaultsOnly), c.expectedString) << c.name;
    // Kind 4 shares Setting.ini with kind 0, so each row must give the same integer through it.
    EXPECT_EQ(store->GetInt(4, "P", "K", 7, c.defaultsOnly), c.expectedInt) << c.name;
  }
}

TEST_F(ConfigureMgrTest, WritesKeepValuesEqualToTheDefaultOutOfTheUserLayer) {
  // The rows pair a default with a value to be written. With the default "+01", SetInt of 1
  // compares 1 with 1 and removes the user key. An empty default does not count as 0, so SetInt of
  // 0 is written there. An empty string against a missing default compares "" with "" and is
  // removed.
  struct Case {
    const char* name;
    const char* defaults;
    bool asInt;
    int intValue;
    const char* stringValue;
    const char* expectedUser;  // raw user value afterwards, "<none>" when removed
  } cases[] = {
      {"int equal to default", "[P]\r\nK=1\r\n", true, 1, nullptr, "<none>"},
      {"int equal as a number", "[P]\r\nK=+01\r\n", true, 1, nullptr, "<none>"},
      {"int differing", "[P]\r\nK=1\r\n", true, -4, nullptr, "-4"},
      {"int, default lacks key", "[P]\r\n", true, 0, nullptr, "0"},
      {"int, default empty", "[P]\r\nK=\r\n", true, 0, nullptr, "0"},
      {"string equal", "[P]\r\nK=abc\r\n", false, 0, "abc", "<none>"},
      {"string differs in case", "[P]\r\nK=abc\r\n", false, 0, "Abc", "Abc"},
      {"empty string, default lacks key", "[Q]\r\n", false, 0, "", "<none>"},
      {"string, default lacks key", nullptr, false, 0, "x y", "x y"},
  };
  for (const Case& c : cases) {
    TempTree fresh;
    fresh.LayOutInstallation();
    if (c.defaults) {
      ASSERT_TRUE(fresh.WriteFile("korlan/cfg/Setting.ini", c.defaults));
    }
    ASSERT_TRUE(fresh.WriteFile("KorlanUser/Setting.ini", "[P]\r\nK=3\r\nOther=5\r\n"));
    if (c.asInt)
      store->SetInt(4, "P", "K", c.intValue);
    else
      store->SetString(0, "P", "K", c.stringValue);
    char value[64];
    GetPrivateProfileStringA("P", "K", "<none>", value, sizeof value,
                             fresh.WindowsPath("KorlanUser/Setting.ini").c_str());
    EXPECT_STREQ(value, c.expectedUser) << c.name;
    GetPrivateProfileStringA("P", "Other", "", value, sizeof value,
                             fresh.WindowsPath("KorlanUser/Setting.ini").c_str());
    EXPECT_STREQ(value, "5") << c.name;
    // Writes must leave the default layer byte for byte as it was; where the row has no default
    // file, the read must still give "".
    EXPECT_EQ(fresh.ReadFile("korlan/cfg/Setting.ini"), c.defaults ? c.defaults : "") << c.name;
  }

  // A removed user key lets the caller's default through again.
  store->SetString(0, "Q", "Empty", "");
  EXPECT_EQ(store->GetString(0, "Q", "Empty", "fallback"), "fallback");
}

TEST_F(ConfigureMgrTest, LongValuesComeBackWhole) {
  // The lengths lie just below, at and above 1023, and at 2047 and 5000. The profile function cuts
  // a value that does not fit its buffer to the buffer size less one, so these lengths catch a
  // fixed buffer of 1024 or 2048 bytes.
  for (size_t length : {1022u, 1023u, 1024u, 2047u, 5000u}) {
    std::string value(length, 'v');
    // A different last character shows that the true end of the value arrived.
    value.back() = 'e';
    // URL exists only in the user file and Def only in the default file, so both layers are read
    // at each length.
    User("usersetting.ini", "[Web]\r\nURL=" + value + "\r\n");
    Defaults("usersetting.ini", "[Web]\r\nDef=" + value + "\r\n");
    EXPECT_EQ(store->GetString(7, "Web", "URL", ""), value) << length;
    EXPECT_EQ(store->GetString(7, "Web", "Def", ""), value) << length;
  }
}

TEST_F(ConfigureMgrTest, ListsSplitTheValue) {
  Defaults("Trading.ini",
           "[CodeMapping]\r\nIds=1, 2,,x,-3,'4,5'\r\nBig=99999999999,-99999999999\r\n");
  // The blank before 2 is kept, the empty item between the two commas is dropped, and the quotes
  // hold "4,5" together as one item.
  EXPECT_EQ(store->GetStringList(8, "CodeMapping", "Ids", "", ","),
            (Strings{"1", " 2", "x", "-3", "4,5"}));
  // The same items as numbers: " 2" skips its blank, "x" has no digits and gives 0, and "4,5"
  // stops at the comma and gives 4.
  EXPECT_EQ(store->GetIntList(8, "CodeMapping", "Ids", "", ","),
            (std::vector<int32_t>{1, 2, 0, -3, 4}));
  // Both numbers lie outside the 32-bit range, so they stop at its ends instead of wrapping.
  EXPECT_EQ(store->GetIntList(8, "CodeMapping", "Big", "", ","),
            (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
  // The caller's default goes through the same split as a stored value.
  EXPECT_EQ(store->GetStringList(8, "CodeMapping", "Missing", "a;b", ";"), (Strings{"a", "b"}));
}

TEST_F(ConfigureMgrTest, SectionKeysMergeBothLayers) {
  // The line "nokey" has no equals sign and must not be listed as a key.
  Defaults("TraderSeat.ini", "[SeatList]\r\nb=1\r\nA=2\r\nnokey\r\n[Other]\r\nz=1\r\n");
  User("TraderSeat.ini", "[SeatList]\r\nc=1\r\nb=2\r\n");
  // Byte order puts "A" (65) before "b" (98); b stands in both files but comes out once. The
  // fallback "x" is not used because keys were found.
  EXPECT_EQ(store->GetSectionKeys(10, "SeatList", "x"), (Strings{"A", "b", "c"}));
  EXPECT_EQ(store->GetSectionKeys(10, "SeatList", "x", true), (Strings{"A", "b"}));
  EXPECT_EQ(store->GetSectionKeys(10, "Missing", ",x,,y,"), (Strings{"x", "y"}));
  EXPECT_EQ(store->GetSectionKeys(10, "Missing", ""), Strings{});
}

TEST_F(ConfigureMgrTest, CachesKeepTheFirstAnswer) {
  // The section names of this test must stay unused by other tests: an answer cached earlier under
  // the same key would hide the file written here.
  User("Trading.ini", "[CacheInts]\r\nMarkets=1,2,3\r\n");
  EXPECT_TRUE(store->IntListContains(8, "CacheInts", "Markets", "", 2, ","));
  EXPECT_FALSE(store->IntListContains(8, "CacheInts", "Markets", "", 4, ","));
  store->SetString(8, "CacheInts", "Markets", "4");
  EXPECT_EQ(store->GetString(8, "CacheInts", "Markets", ""), "4");  // the file changed...
  // Only the delimiter differs from the earlier calls. It is no part of the cache key, so the list
  // 1, 2, 3 answers again.
  EXPECT_FALSE(store->IntListContains(8, "CacheInts", "Markets", "", 4, ";"));  // ...the cache not
  EXPECT_TRUE(store->IntListContains(8, "CacheInts", "Markets", "", 2, ","));
  // Another spelling of the names is another cache entry, read afresh.
  EXPECT_TRUE(store->IntListContains(8, "cacheints", "Markets", "", 4, ","));

  // The key does not exist yet, so the caller's default itself is what gets cached; neither
  // another default nor the value written later replaces it.
  EXPECT_EQ(store->GetCachedString(8, "CacheText", "Code", "first"), "first");
  EXPECT_EQ(store->GetCachedString(8, "CacheText", "Code", "second"), "first");
  User("Trading.ini", "[CacheText]\r\nCode=now\r\n");
  EXPECT_EQ(store->GetCachedString(8, "CacheText", "Code", "third"), "first");
  // CODE is a new cache key but the same profile key, so this read reaches the file.
  EXPECT_EQ(store->GetCachedString(8, "CacheText", "CODE", "third"), "now");
}

TEST_F(ConfigureMgrTest, CopyToBuffer) {
  struct Case {
    int size;
    const char* text;
    // Built with an explicit length of 6, because the text has a zero inside and would otherwise
    // end there.
    std::string expected;  // the whole buffer afterwards
  } cases[] = {
      {6, "abc", std::string("abc\0##", 6)},                           // fits: the rest untouched
      {5, "abcd", std::string("abcd\0#", 6)},                          // exactly size - 1
      {5, "abcdef", std::string("abcd\0#", 6)},                        // cut
      {1, "abc", std::string("\0#####", 6)},    {0, "abc", "######"},  // nothing for size 0
  };
  for (const Case& c : cases) {
    char buffer[6];
    // The '#' fill shows which bytes the copy touched.
    std::memset(buffer, '#', sizeof buffer);
    ConfigureMgr::CopyToBuffer(buffer, c.size, c.text);
    EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected) << c.size << " " << c.text;
  }
  char zeroed[6];
  std::memset(zeroed, '#', sizeof zeroed);
  // Six characters into a size of 4 leave "abc" and the terminator.
  ConfigureMgr::CopyToBuffer(zeroed, 4, "abcdef");
  EXPECT_EQ(std::string(zeroed, 4), std::string("abc\0", 4));
}

TEST_F(ConfigureMgrTest, StartUpPassDropsUserValuesOfChangedAndEqualDefaults) {
  // Setting.ini: backup from the last start; one default changed since.
  Defaults("Setting.ini", "[P]\r\nChanged=2\r\nSame=1\r\nEqual=1\r\nNew=7\r\n");
  // New is left out of the backup and Changed differs from the default, 1 against 2; Same and
  // Equal match it. Each key thus takes a different path through the pass.
  Backup("Setting.ini", "[P]\r\nChanged=1\r\nSame=1\r\nEqual=1\r\n");
  User("Setting.ini",
       "[P]\r\nChanged=3\r\nSame=3\r\nEqual=1\r\nNew=8\r\nUserOnly=9\r\n[Mine]\r\nX=1\r\n");
  // Trading.ini: no backup yet, so every user value stays, even one equal to the default.
  Defaults("Trading.ini", "[Option]\r\nA=1\r\nB=2\r\n");
  User("Trading.ini", "[Option]\r\nA=1\r\nB=5\r\n");
  // F10Info.ini: unchanged default, nothing to drop: the user file stays byte for byte.
  Defaults("F10Info.ini", "[Server]\r\nAddress1=a\r\n");
  Backup("F10Info.ini", "[Server]\r\nAddress1=a\r\n");
  const std::string f10User = "; mine\r\n[Server]\r\nAddress1=b\r\nAddress2=c\r\n";
  User("F10Info.ini", f10User);
  // TraderSeat.ini: a changed default the user never set makes no user file.
  Defaults("TraderSeat.ini", "[User]\r\nSelectSeat=a\r\n");
  Backup("TraderSeat.ini", "[User]\r\nSelectSeat=b\r\n");

  // The folders come first, since the pass copies files into the backup folder.
  store->EnsureFolders();
  store->UpgradeUserFiles();

  const std::string user = "KorlanUser/Setting.ini";
  EXPECT_EQ(Raw(user, "P", "Changed"), "<none>");
  EXPECT_EQ(Raw(user, "P", "Same"), "3");
  EXPECT_EQ(Raw(user, "P", "Equal"), "<none>");
  EXPECT_EQ(Raw(user, "P", "New"), "<none>");  // a key new to the defaults counts as changed
  EXPECT_EQ(Raw(user, "P", "UserOnly"), "9");
  EXPECT_EQ(Raw(user, "Mine", "X"), "1");
  EXPECT_EQ(tree.ReadFile("korlan/cfg/backup/Setting.ini"),
            tree.ReadFile("korlan/cfg/Setting.ini"));

  // The first pass only made the backup of Trading.ini, so A stays although it equals its default.
  EXPECT_EQ(Raw("KorlanUser/Trading.ini", "Option", "A"), "1");
  EXPECT_EQ(Raw("KorlanUser/Trading.ini", "Option", "B"), "5");
  EXPECT_EQ(tree.ReadFile("korlan/cfg/backup/Trading.ini"), "[Option]\r\nA=1\r\nB=2\r\n");

  EXPECT_EQ(tree.ReadFile("KorlanUser/F10Info.ini"), f10User);

  EXPECT_FALSE(tree.Exists("KorlanUser/TraderSeat.ini"));
  EXPECT_EQ(tree.ReadFile("korlan/cfg/backup/TraderSeat.ini"), "[User]\r\nSelectSeat=a\r\n");

  // Missing defaults: no backup appears, and a second pass changes nothing more.
  EXPECT_FALSE(tree.Exists("korlan/cfg/backup/usersetting.ini"));
  // The backups now exist and match the defaults, so this pass reaches the comparison of user
  // value and default, which the first pass skipped for Trading.ini.
  store->UpgradeUserFiles();
  EXPECT_EQ(Raw(user, "P", "Same"), "3");
  EXPECT_EQ(Raw("KorlanUser/Trading.ini", "Option", "A"),
            "<none>");  // now equal to a known default
}

}  // namespace
