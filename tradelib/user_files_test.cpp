#include "tradelib/user_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "client/foundation/des_cipher.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "tradelib/session.h"

namespace {

using namespace orvo;

std::string Posix(const std::string& windowsPath) {
  std::string out;
  kwin::MapPath(windowsPath.c_str(), out, true);
  return out;
}

std::string Slurp(const std::string& windowsPath) {
  std::ifstream in(Posix(windowsPath), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(const std::string& windowsPath, const std::string& text) {
  std::ofstream(Posix(windowsPath), std::ios::binary) << text;
}

bool Exists(const std::string& windowsPath) {
  return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class UserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = kwin::PrivateTempFolder() + "user_files_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    std::error_code ec;
    std::filesystem::remove_all(Posix(root), ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(MakeDirectoryPath(root.c_str()), 1);
  }
  std::string root;
};

TEST_F(UserFilesTest, FirstLoginCopiesOnceWithoutOverwriting) {
  std::string user = root + "u01\\";
  ASSERT_EQ(MakeDirectoryPath((user + "").c_str()), 1);
  Put(root + "Consign.ini", "base");
  Put(root + "Dealed.dat", "dealed");
  Put(user + "Dealed.dat", "mine");
  MakeDirectoryPath((root + "stoporder\\inner").c_str());
  Put(root + "stoporder\\a.stp", "stop");
  CopyTerminalFilesOnce(root.c_str(), user.c_str());
  EXPECT_EQ(Slurp(user + "Consign.ini"), "base");
  EXPECT_EQ(Slurp(user + "Dealed.dat"), "mine");
  EXPECT_EQ(Slurp(user + "stoporder\\a.stp"), "stop");
  EXPECT_FALSE(Exists(user + "stoporder\\inner"));
  EXPECT_TRUE(Exists(user + "tradelog\\"));
  EXPECT_FALSE(Exists(user + "stopordr.ini"));
  EXPECT_TRUE(Exists(user + "FilesCop.ied"));
  // A second login copies nothing new.
  Put(root + "ordrtime.ini", "late");
  CopyTerminalFilesOnce(root.c_str(), user.c_str());
  EXPECT_FALSE(Exists(user + "ordrtime.ini"));

  EXPECT_EQ(MakeDirectoryPath((root + "a\\b\\c").c_str()), 1);
  EXPECT_TRUE(Exists(root + "a\\b\\c"));
  struct stat info;
  ASSERT_EQ(stat(Posix(root + "a\\b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(MakeDirectoryPath((root + std::string(4090, 'x')).c_str()), 0);
}

TEST_F(UserFilesTest, StateFilesWrittenWholeAndReadBack) {
  OrderStateStore store;
  store.Load(root);
  store.AddKnownOrder("1001");
  store.SetOrderState("1001", "2", 4);
  store.SetOrderState("1002", "3", 9);  // traded volume kept only in state 2
  store.AddKnownTrade("T1");
  store.AddKnownOrder("bad=key");        // would break the file: not stored
  store.AddKnownOrder("x\r\n[order]");
  EXPECT_FALSE(Exists(root + "qentodr.ini"));  // nothing before Save
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(Slurp(root + "qentodr.ini"), "[order]\r\n1001=1\r\n");
  EXPECT_EQ(Slurp(root + "qentodr1.ini"), "[order]\r\n1001=2\r\n1002=3\r\n[parttrade]\r\n1001=4\r\n");
  EXPECT_EQ(Slurp(root + "qenttrd.ini"), "[trade]\r\nT1=1\r\n");

  OrderStateStore reloaded;
  reloaded.Load(root);
  EXPECT_TRUE(reloaded.IsKnownOrder("1001"));
  EXPECT_EQ(reloaded.OrderState("1002"), "3");
  EXPECT_EQ(reloaded.PartTraded("1001"), 4);
  EXPECT_EQ(reloaded.PartTraded("1002"), 0);
  EXPECT_TRUE(reloaded.IsKnownTrade("t1"));
  reloaded.ClearTrades();
  ASSERT_TRUE(reloaded.Save());
  EXPECT_EQ(Slurp(root + "qenttrd.ini"), "[trade]\r\n");
  EXPECT_EQ(Slurp(root + "qentodr.ini"), "[order]\r\n1001=1\r\n");  // untouched
}

// Reads the enciphered log back: (plain length, plain bytes) per record.
std::vector<std::pair<uint32_t, std::string>> CipherRecords(const std::string& data,
                                                            const char* key) {
  std::vector<std::pair<uint32_t, std::string>> out;
  CDesEnc cipher(key);
  size_t p = 0;
  while (p + 4 <= data.size()) {
    uint32_t n;
    std::memcpy(&n, data.data() + p, 4);
    size_t padded = (n + 7) / 8 * 8;
    std::string plain(padded, '\0');
    if (p + 4 + padded > data.size()) break;
    cipher.Decrypt(plain.data(), data.data() + p + 4, (unsigned)padded);
    out.push_back({n, plain.substr(0, n)});
    p += 4 + padded;
  }
  EXPECT_EQ(p, data.size());
  return out;
}

TEST_F(UserFilesTest, TradeLogPlainAndEnciphered) {
  std::string plain = root + "log.txt", cipher = root + "log.dat";
  SYSTEMTIME t = {};
  t.wYear = 2026; t.wMonth = 12; t.wDay = 5; t.wHour = 9; t.wMinute = 3; t.wSecond = 7;
  t.wMilliseconds = 42;
  std::string text(1500, 'a');
  AppendTradeLog(plain.c_str(), cipher.c_str(), kDefaultTradeLogKey, text, true, t);
  AppendTradeLog(plain.c_str(), cipher.c_str(), kDefaultTradeLogKey, "\xBF\xAA\xC5\xCC", false, t);
  EXPECT_EQ(Slurp(plain), "<2026-12-05 09:03:07.042> " + text + "\r\n\xBF\xAA\xC5\xCC\r\n");
  std::string data = Slurp(cipher);
  auto records = CipherRecords(data, kDefaultTradeLogKey);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].first, 26u);
  EXPECT_EQ(records[0].second, "<2026-12-05 09:03:07.042> ");
  EXPECT_EQ(records[1].first, 1024u);
  EXPECT_EQ(records[1].second, text.substr(0, 1024));
  EXPECT_EQ(records[2].second, "\r\n");
  EXPECT_EQ(records[3].second, "\xBF\xAA\xC5\xCC");
  // "\r\n" is 2 plain bytes in one 8-byte block; a 26-byte stamp takes 32.
  EXPECT_EQ(data.size(), (4 + 32) + (4 + 1024) + (4 + 8) + (4 + 8) + (4 + 8));

  // A log whose folder is missing is skipped; the other is still written.
  AppendTradeLog((root + "none\\x.txt").c_str(), cipher.c_str(), kDefaultTradeLogKey, "z", false, t);
  EXPECT_EQ(CipherRecords(Slurp(cipher), kDefaultTradeLogKey).size(), 7u);

  // Logging off: no file at all.
  SessionState& s = Session();
  std::strcpy(s.tradeLogPath, (root + "off.txt").c_str());
  std::strcpy(s.tradeLogCipherPath, (root + "off.dat").c_str());
  Settings().writeTradeLog = false;
  WriteTradeLog("text", true);
  EXPECT_FALSE(Exists(root + "off.txt"));
  EXPECT_FALSE(Exists(root + "off.dat"));
  s.tradeLogPath[0] = s.tradeLogCipherPath[0] = '\0';
}

TEST_F(UserFilesTest, SecretsNeverReachALog) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"<RETCODE>123456</RETCODE><NAME>x</NAME>", "<RETCODE>******</RETCODE><NAME>x</NAME>"},
      {"<RETCODE>0</RETCODE><RETCODE>-201</RETCODE>", "<RETCODE>0</RETCODE><RETCODE>-201</RETCODE>"},
      {"<PASSWORD>pw</PASSWORD><SESSION_ID> 99 </SESSION_ID>",
       "<PASSWORD>**</PASSWORD><SESSION_ID> ** </SESSION_ID>"},
      {"<OLD_PASSWORD>a</OLD_PASSWORD><NEW_PASSWORD>bc</NEW_PASSWORD>",
       "<OLD_PASSWORD>*</OLD_PASSWORD><NEW_PASSWORD>**</NEW_PASSWORD>"},
      // The password is masked wherever it appears; the session id only where it stands, so
      // order numbers, prices and trade numbers that share its digits stay readable.
      {"echo secret1 and 123456", "echo ******* and 123456"},
      {"<SESSION_ID>123456</SESSION_ID><OR_N>1234567</OR_N><PRI>123456.00</PRI>",
       "<SESSION_ID>******</SESSION_ID><OR_N>1234567</OR_N><PRI>123456.00</PRI>"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedactSecrets(c.text, "secret1", "123456"), c.expected);

  std::string ini = root + "consign.ini";
  EXPECT_EQ(ReadTradeLogKey(ini.c_str()), kDefaultTradeLogKey);
  for (const char* bad : {"short", "lowercase0123456", "ABCDEFGHIJKLMNOPQ"}) {
    WritePrivateProfileStringA("UI", "TradeLogKey", bad, ini.c_str());
    EXPECT_EQ(ReadTradeLogKey(ini.c_str()), kDefaultTradeLogKey) << bad;
  }
  WritePrivateProfileStringA("UI", "TradeLogKey", "ABCDEFGH12345678", ini.c_str());
  EXPECT_EQ(ReadTradeLogKey(ini.c_str()), "ABCDEFGH12345678");
}


TEST_F(UserFilesTest, FilesTheLibraryWritesAreOwnerOnly) {
  // A folder that is open to everyone and a process that creates files for everyone.
  ASSERT_EQ(chmod(Posix(root).c_str(), 0777), 0);
  const mode_t mask = umask(0);
  const auto mode = [&](const std::string& path) {
    struct stat st;
    return stat(Posix(path).c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
  };
  Put(root + "old.txt", "x");
  chmod(Posix(root + "old.txt").c_str(), 0644);
  for (const char* name : {"new.txt", "old.txt"}) {
    HANDLE file = CreateOwnerOnlyFile((root + name).c_str(), OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(mode(root + name), 0600u) << name;
  }
  SYSTEMTIME t = {};
  AppendTradeLog((root + "log.txt").c_str(), (root + "log.dat").c_str(), kDefaultTradeLogKey,
                 "line", true, t);
  OrderStateStore store;
  store.Load(root);
  store.AddKnownOrder("1");
  store.SetOrderState("1", "1", 0);
  store.AddKnownTrade("T1");
  ASSERT_TRUE(store.Save());
  std::string user = root + "u02\\";
  MakeDirectoryPath(user.c_str());
  Put(root + "Consign.ini", "base");
  chmod(Posix(root + "Consign.ini").c_str(), 0644);
  CopyTerminalFilesOnce(root.c_str(), user.c_str());
  umask(mask);
  for (const std::string& path :
       {root + "log.txt", root + "log.dat", root + "qentodr.ini", root + "qentodr1.ini",
        root + "qenttrd.ini", user + "Consign.ini", user + "FilesCop.ied"})
    EXPECT_EQ(mode(path), 0600u) << path;
}

// Whether the three files hold the state of `generation` (1 or 2) each, all the same one.
int Generation(const std::string& folder) {
  OrderStateStore store;
  store.Load(folder);
  const int orders = store.IsKnownOrder("2") ? 2 : store.IsKnownOrder("1") ? 1 : 0;
  const int states = store.OrderState("2") == "2" ? 2 : store.OrderState("1") == "1" ? 1 : 0;
  const int trades = store.IsKnownTrade("T2") ? 2 : store.IsKnownTrade("T1") ? 1 : 0;
  return orders == states && states == trades ? orders : -1;
}

TEST_F(UserFilesTest, StateFilesStayConsistentWhereverASaveIsCut) {
  struct Cut {
    int failWrite, failRename;
    int64_t diskFull;
  };
  std::vector<Cut> cuts;
  for (int n = 1; n <= 5; ++n) cuts.push_back({n, 0, -1});
  for (int n = 1; n <= 5; ++n) cuts.push_back({0, n, -1});
  for (int64_t bytes : {0, 10, 30, 60}) cuts.push_back({0, 0, bytes});
  for (const Cut& cut : cuts) {
    const std::string folder = root + "cut\\";
    std::error_code ec;
    std::filesystem::remove_all(Posix(folder), ec);
    ASSERT_FALSE(ec) << ec.message();
    MakeDirectoryPath(folder.c_str());
    OrderStateStore first;
    first.Load(folder);
    first.AddKnownOrder("1");
    first.SetOrderState("1", "1", 0);
    first.AddKnownTrade("T1");
    ASSERT_TRUE(first.Save());
    // The process dies right after a save cut short: the store in memory is gone.
    {
      OrderStateStore second;
      second.Load(folder);
      second.ClearOrders();
      second.ClearTrades();
      second.AddKnownOrder("2");
      second.SetOrderState("2", "2", 1);
      second.AddKnownTrade("T2");
      kwin::testing::FileFaultScope faults({cut.failWrite, cut.diskFull, cut.failRename});
      second.Save();
    }
    const int generation = Generation(folder);
    EXPECT_TRUE(generation == 1 || generation == 2)
        << cut.failWrite << "/" << cut.failRename << "/" << cut.diskFull;
  }
}

// The same store saves again after a save cut short: the files come out whole, of its state.
TEST_F(UserFilesTest, AStoreWhoseSaveWasCutSavesWholeTheNextTime) {
  for (int n = 1; n <= 5; ++n) {
    for (const bool renames : {false, true}) {
      const std::string folder = root + "again\\";
      std::error_code ec;
      std::filesystem::remove_all(Posix(folder), ec);
      MakeDirectoryPath(folder.c_str());
      OrderStateStore store;
      store.Load(folder);
      store.AddKnownOrder("1");
      store.SetOrderState("1", "1", 0);
      store.AddKnownTrade("T1");
      ASSERT_TRUE(store.Save());
      store.ClearOrders();
      store.ClearTrades();
      store.AddKnownOrder("2");
      store.SetOrderState("2", "2", 1);
      store.AddKnownTrade("T2");
      {
        kwin::testing::FileFaultScope faults({renames ? 0 : n, -1, renames ? n : 0});
        store.Save();
      }
      EXPECT_TRUE(store.Save()) << n << renames;
      EXPECT_EQ(Generation(folder), 2) << n << renames;
      EXPECT_FALSE(Exists(folder + "qentstate.cmt")) << n << renames;
    }
  }
}

// Changes taken in one order and written in the other: the newer text stays on the disk, and a
// save held back by a DeferredSave writes at the end of its scope what it took.
TEST_F(UserFilesTest, SavesTakenApartNeverPutAnOlderTextOverANewer) {
  OrderStateStore store;
  store.Load(root);
  store.AddKnownTrade("T1");
  const OrderStateStore::Changes older = store.TakeChanges();
  store.AddKnownTrade("T2");
  const OrderStateStore::Changes newer = store.TakeChanges();
  ASSERT_TRUE(store.WriteChanges(newer));
  ASSERT_TRUE(store.WriteChanges(older));
  EXPECT_EQ(Slurp(root + "qenttrd.ini"), "[trade]\r\nT1=1\r\nT2=1\r\n");

  {
    DeferredSave save;
    store.AddKnownOrder("1001");
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(Exists(root + "qentodr.ini"));
    save.Take();
    // After the take: written by the next save, not by this scope.
    store.AddKnownTrade("T3");
    EXPECT_FALSE(Exists(root + "qentodr.ini"));
  }
  EXPECT_EQ(Slurp(root + "qentodr.ini"), "[order]\r\n1001=1\r\n");
  EXPECT_EQ(Slurp(root + "qenttrd.ini"), "[trade]\r\nT1=1\r\nT2=1\r\n");
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(Slurp(root + "qenttrd.ini"), "[trade]\r\nT1=1\r\nT2=1\r\nT3=1\r\n");
}

TEST_F(UserFilesTest, AStateFileThatCannotBeReadIsNeverSavedOver) {
  ASSERT_TRUE(CreateDirectoryA((root + "qentodr1.ini").c_str(), nullptr));
  Put(root + "qenttrd.ini", "[trade]\r\nT9=1\r\n");
  OrderStateStore store;
  store.Load(root);
  EXPECT_TRUE(store.OrderStatesUnknown());
  EXPECT_FALSE(store.TradesUnknown());  // present and readable
  EXPECT_TRUE(store.IsKnownTrade("T9"));
  store.SetOrderState("1", "1", 0);
  store.AddKnownTrade("T1");
  EXPECT_FALSE(store.Save());
  EXPECT_NE(GetFileAttributesA((root + "qentodr1.ini").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(Exists(root + "qentodr1.ini.new"));
  EXPECT_EQ(Slurp(root + "qenttrd.ini"), "[trade]\r\nT1=1\r\nT9=1\r\n");
  // A missing file is simply empty.
  OrderStateStore fresh;
  fresh.Load(root + "none\\");
  EXPECT_FALSE(fresh.TradesUnknown());
  EXPECT_FALSE(fresh.OrderStatesUnknown());
}

TEST_F(UserFilesTest, PathScansSkipTheTrailBytesOfTwoByteCharacters) {
  // 0x5C is the trail byte of this character: it is no folder separator.
  const std::string name = "\x95\x5C";
  const std::string path = root + "a" + name + "b\\c\\korlan.ini";
  EXPECT_EQ(LastBackslash(path.c_str()), path.c_str() + path.size() - 11);
  EXPECT_EQ(LastBackslash(("x" + name).c_str()), nullptr);
  ASSERT_EQ(MakeDirectoryPath((root + "a" + name + "b\\c").c_str()), 1);
  EXPECT_TRUE(Exists(root + "a" + name + "b\\c"));
  EXPECT_FALSE(Exists(root + "a\x95"));
}

}  // namespace
