// The blocking start-up downloads against a scripted loopback server: each scripted reply answers
// one request frame, in order (the socket window must exist for the client's sockets).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/net/script_server_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"

using kwin::testing::Val;

namespace {

using Bytes = std::string;
constexpr DWORD kBoundMs = 5000;  // no socket of these tests waits longer

// The value's bytes go out in host order, so on this little-endian platform 0x0102 becomes 02 01,
// the order in which the tests build and compare frames.
Bytes U16(uint16_t v) { return Bytes(reinterpret_cast<const char*>(&v), 2); }
Bytes U32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), 4); }
// text zero-padded (or cut) to width bytes.
Bytes Field(const std::string& text, size_t width) {
  Bytes b = text.substr(0, width);
  // Resizing after the cut pads short text with zeros. Text of width bytes or more fills the field
  // and leaves no terminating zero: a 32-character name in a 32-byte field has none.
  b.resize(width, '\0');
  return b;
}
// memcpy reads from any offset, aligned or not. Nothing checks the length, so b must hold at least
// at + 4 bytes.
uint32_t U32At(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Puts a FRAMEHEAD in front of the body. The length field is 16 bits wide, so a body must stay
// below 65536 bytes. The defaults make a reply of a single part, index 0 of 1.
Bytes Frame(uint8_t command, const Bytes& body, int parts = 1, int index = 0) {
  FRAMEHEAD h = {'&', command, static_cast<uint8_t>(parts), static_cast<uint8_t>(index),
                 static_cast<uint16_t>(body.size()), 0, 0, 0};
  return Bytes(reinterpret_cast<const char*>(&h), sizeof h) + body;
}
// One reply of several parts.
Bytes Reply(uint8_t command, const std::vector<Bytes>& bodies) {
  Bytes out;
  // Each frame repeats the total number of parts and carries its own index from 0. The joined
  // string is one script entry, so it answers a single request however many parts it has.
  for (size_t i = 0; i < bodies.size(); ++i) {
    out += Frame(command, bodies[i], int(bodies.size()), int(i));
  }
  return out;
}

using net_testing::ScriptServer;

uint8_t CommandOf(const Bytes& request) { return uint8_t(request[1]); }
// substr throws if the request is shorter than a frame head, so a truncated request fails the test
// instead of comparing as an empty body.
Bytes BodyOf(const Bytes& request) { return request.substr(kFrameHeadSize); }

// Gives each test Winsock, the socket window, an installation tree and a known UserPath. Market
// tables, client hooks and UserPath outlive a test object, so TearDown has to undo them or the
// next test would start with them.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree_.LayOutInstallation();
    // The whole array is saved, not just the string, and TearDown copies it back the same way.
    // savedUserPath_ must therefore be at least as large as UserPath.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  }
  void TearDown() override {
    // Undoes the set-up from the top down: the hooks go before the market tables that download
    // through them, and the socket window goes while Winsock is still started. gtest also runs
    // this after a failed test.
    RemoveRequestClientHooks();
    DestroyMarketTables();
    ClearMapPriority();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  void Connect(TNormalClnt& client, const ScriptServer& server) {
    // A failed ASSERT here returns from this helper only. The calling test goes on with an
    // unconnected client and reports further failures.
    ASSERT_TRUE(client.Create());
    ASSERT_EQ(client.Connect("127.0.0.1", server.port()), kConnectOk);
  }
  // Files left in a folder of the tree, by name.
  std::vector<std::string> Listing(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree_.Path(rel)))
      names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted for comparison. The sort is by byte
    // value, which puts "Setting.ini" before "mkinfo.cfg". Subfolders are listed too, and a folder
    // that does not exist makes the iterator throw.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A market of capacity 10 with one type entry trading 09:00-15:00, loaded into the set.
  TMarketData& AddMarket(int16_t id, const char* shortName, uint8_t kind) {
    MKTINFO info{};
    info.marketId = id;
    info.marketKind = kind;
    std::snprintf(info.shortName, sizeof info.shortName, "%s", shortName);
    info.timeZone = 8;
    info.capacity = 10;
    info.typeCount = 1;
    // Times are minutes of the day: 9 * 60 = 540 and 15 * 60 = 900. The market's own hours and its
    // one session are the same.
    info.openMinute = 540;
    info.closeMinute = 900;
    info.types[0].typeCode = 100;
    info.types[0].sessionCount = 1;
    info.types[0].sessionOpen[0] = 540;
    info.types[0].sessionClose[0] = 900;
    // Three bytes take the terminating zero along. The extension names the market's files, such as
    // ntblhead.qx and nametbl.qx.
    std::memcpy(info.extension, "qx", 3);
    // The same index must serve the count, the information image and the table, because the market
    // is built with it and looked up by it later.
    const int index = MarketCount++;
    MarketInfoImage[index] = info;
    MarketTable[index] = new TMarketData(index, info);
    // The reference is good until DestroyMarketTables runs, in TearDown or earlier in a test that
    // rebuilds its market.
    return *MarketTable[index];
  }

  kwin::testing::TempTree tree_;
  char savedUserPath_[260];
};

// ---- Market information --------------------------------------------------------------------

// A market's 54-byte head on the wire, followed by its type entries.
Bytes MarketHead(int16_t id, const char* shortName, uint16_t types) {
  Bytes h(54, '\0');
  // Fields are copied to fixed byte offsets; the type count at 37 is unaligned, so no struct is
  // laid over the head. The name is copied without its terminator, which the zero fill supplies.
  std::memcpy(&h[0], &id, 2);
  std::memcpy(&h[24], shortName, std::strlen(shortName));
  std::memcpy(&h[37], &types, 2);
  for (int i = 43; i < 54; ++i) h[i] = char(0xEE);  // kept as received
  return h;
}
// Entry j: type code j, trend fields set (the file keeps them 0), the wire's 54th byte 0xAB.
Bytes WireType(uint8_t code) {
  // Filling the entry with its code makes the trend fields non-zero for any code but 0, so a
  // client that copied them into the file would be noticed.
  Bytes t(54, char(code));
  t[53] = char(0xAB);
  return t;
}

TEST_F(DownloadTest, MarketInformationBuildsTheConfigurationImage) {
  // The first two numbers of the local file are its stamp, which the request must repeat. The rest
  // is junk that the new image has to replace.
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/mkinfo.cfg", U32(5) + U32(6) + "old"));
  // 40 entries are more than the 32 a market record keeps. The client must store 32 but still step
  // over all 40 to reach the next head.
  Bytes stream = MarketHead(2000, "QH", 40);
  for (int j = 0; j < 40; ++j) stream += WireType(uint8_t(j));
  stream += MarketHead(2100, "DL", 1) + WireType(77);
  // The first part ends inside an entry: 1000 - 54 bytes of head leave 946, which is 17 whole
  // entries (918 bytes) and 28 bytes of the 18th. The parts have to be joined before they are
  // parsed.
  const Bytes first = U32(11) + U32(22) + U16(2) + stream.substr(0, 1000);
  ScriptServer server({Reply(60, {first, stream.substr(1000)})});
  TNormalClnt client;
  Connect(client, server);
  EXPECT_EQ(client.DownloadMarketInfo(), 2);
  client.Close();
  // The local stamp asks for anything newer.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(BodyOf(server.Requests()[0]), U32(5) + U32(6));

  const Bytes image = tree_.ReadFile("korlan/cfg/mkinfo.cfg");
  // The image has a fixed size whatever the number of markets, so unused records must be present
  // and zero, as the check of the third record shows.
  ASSERT_EQ(image.size(), size_t(kMarketInfoFileSize));
  EXPECT_EQ(image.substr(0, 10), U32(11) + U32(22) + U16(2));
  MKTINFO m[3];
  std::memcpy(m, image.data() + 10, sizeof m);
  EXPECT_EQ(Val(m[0].marketId), 2000);
  EXPECT_STREQ(m[0].shortName, "QH");
  EXPECT_EQ(Val(m[0].typeCount), 32);
  for (int j = 0; j < 32; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(m[0].types[j].typeCode, j);
    // This byte of the entry is kept as received while the trend fields beside it are cleared, so
    // the entry is neither copied whole nor zeroed whole.
    EXPECT_EQ(m[0].types[j].reserved48, j);
    EXPECT_EQ(Val(m[0].types[j].trendIndex), 0);
    EXPECT_EQ(Val(m[0].types[j].trendPointCount), 0);
  }
  // The scripted head holds no extension; its tail is 0xEE. The "qx" in the image is put there by
  // the client.
  EXPECT_STREQ(m[0].extension, "qx");
  // The second head is found behind all 40 entries of the first.
  EXPECT_EQ(Val(m[1].marketId), 2100);
  EXPECT_EQ(Val(m[1].typeCount), 1);
  EXPECT_EQ(m[1].types[0].typeCode, 77);
  // Entries behind the type count stay zero; nothing of the first market's longer list may show up
  // here.
  EXPECT_EQ(uint8_t(m[1].types[1].typeCode), 0);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(&m[2]), sizeof m[2]), Bytes(sizeof m[2], '\0'));
}

TEST_F(DownloadTest, MarketInformationThatIsNotUsedLeavesTheFile) {
  const Bytes local = U32(5) + U32(6) + "old";
  // The head announces two entries and one follows. Adding WireType(2) in a later case completes
  // this market, so there it is the second head that is lacking.
  const Bytes oneMarket = MarketHead(2000, "QH", 2) + WireType(1);  // one entry short
  // A result of 0 means the server had nothing newer, -1 that the reply could not be used. Both
  // must leave the local file byte for byte as it was. With DownEach=1 the request carries eight
  // zero bytes in place of the local stamps.
  const struct {
    const char* name;
    Bytes reply;
    const char* setting;
    int result;
    Bytes requestBody;
  } cases[] = {
      {"nothing newer", Frame(60, ""), "", 0, U32(5) + U32(6)},
      {"no markets", Frame(60, U32(1) + U32(2) + U16(0)), "", -1, U32(5) + U32(6)},
      {"entries beyond the reply", Frame(60, U32(1) + U32(2) + U16(1) + oneMarket), "", -1,
       U32(5) + U32(6)},
      {"a second market that never came",
       Frame(60, U32(1) + U32(2) + U16(2) + oneMarket + WireType(2)), "", -1, U32(5) + U32(6)},
      {"connection closed", "", "", -1, U32(5) + U32(6)},
      {"DownEach asks for everything", Frame(60, ""), "[Parameter]\r\nDownEach=1\r\n", 0,
       Bytes(8, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/mkinfo.cfg", local));
    // Written for each case, even with empty text, so that a DownEach from one case cannot reach
    // another and the folder listing is the same for all of them.
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Setting.ini", c.setting));
    ScriptServer server({c.reply});
    TNormalClnt client;
    Connect(client, server);
    EXPECT_EQ(client.DownloadMarketInfo(), c.result);
    client.Close();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(BodyOf(server.Requests()[0]), c.requestBody);
    EXPECT_EQ(tree_.ReadFile("korlan/cfg/mkinfo.cfg"), local);
    // The exact listing also shows that no temporary file is left behind.
    EXPECT_EQ(Listing("korlan/cfg"), (std::vector<std::string>{"Setting.ini", "mkinfo.cfg"}));
  }
}

TEST_F(DownloadTest, FailedMarketInformationFailsTheSystemFiles) {
  EWnd window;
  // A message-only window is never shown but has a queue, so the progress messages posted to it
  // can be read back without a message loop.
  ASSERT_TRUE(window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  ScriptServer server({""});
  TNormalClnt client;
  Connect(client, server);
  EXPECT_EQ(client.DownloadSystemFiles(window.hwnd), 2);
  // errorText holds GBK bytes, so it is converted before it is compared with this UTF-8 source
  // text.
  EXPECT_EQ(kwin::GbkToUtf8(client.errorText), "市场信息下载失败");
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, window.hwnd, UM_LOGIN_DOWNLOAD, UM_LOGIN_DOWNLOAD, PM_REMOVE));
  EXPECT_EQ(msg.lParam, 1);
  // The first peek removed its message, so finding none here proves that just one step was
  // reported before the failure ended the download.
  EXPECT_FALSE(PeekMessageA(&msg, window.hwnd, UM_LOGIN_DOWNLOAD, UM_LOGIN_DOWNLOAD, PM_REMOVE));
  client.Close();
  DestroyWindow(window.hwnd);
}

// ---- Files ---------------------------------------------------------------------------------

constexpr uint32_t kStamp = 2024061509;

// A file reply for bytes [from, to) of content, in frames of at most 8144 data bytes.
Bytes FileReply(const std::string& name, const Bytes& content, size_t from, size_t to,
                uint32_t total) {
  std::vector<Bytes> bodies;
  // A body is a 48-byte echo (name 32, then total, stamp, offset and 32768 at 4 bytes each) and
  // its data, so a full one has 48 + 8144 = 8192 bytes. For 0 to 32768 this gives four full
  // frames, 32576 bytes, and a fifth with the last 192.
  for (size_t at = from; at < to; at += 8144) {
    const size_t n = std::min<size_t>(8144, to - at);
    bodies.push_back(Field(name, 32) + U32(total) + U32(kStamp) + U32(uint32_t(at)) + U32(32768) +
                     content.substr(at, n));
  }
  return Reply(206, bodies);
}

TEST_F(DownloadTest, FileResumesAcrossRepliesAndAppearsWhenComplete) {
  Bytes content(100000, '\0');
  // i * 7 alone would repeat every 256 bytes. The i / 256 term moves each row of 256 on by one, so
  // neighbouring 32768-byte stretches differ in every byte and a reply written over or instead of
  // its neighbour shows.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 256);
  ScriptServer server({FileReply("holiday.ini", content, 0, 32768, 100000),
                       FileReply("holiday.ini", content, 32768, 65536, 100000),
                       FileReply("holiday.ini", content, 65536, 100000, 100000)});
  TNormalClnt client;
  Connect(client, server);
  EXPECT_TRUE(client.DownloadFile("holiday.ini", "..\\cfg"));
  client.Close();
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/holiday.ini"), content);
  EXPECT_EQ(Listing("korlan/cfg"), std::vector<std::string>{"holiday.ini"});
  struct stat st;
  ASSERT_EQ(stat(tree_.Path("korlan/cfg/holiday.ini").c_str(), &st), 0);
  // The stamp 2024061509 reads as year, month, day and hour. tm_mon counts from 0, so June is 5.
  // timegm takes the fields as UTC, which keeps the check independent of the machine's time zone.
  struct tm t = {};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 15;
  t.tm_hour = 9;
  EXPECT_EQ(st.st_mtime, timegm(&t));

  // Each request continues at the bytes reached, with the total and stamp of the first reply.
  const std::vector<Bytes>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const uint32_t offsets[] = {0, 32768, 65536};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Bytes body = BodyOf(requests[i]);
    EXPECT_EQ(CommandOf(requests[i]), 206);
    EXPECT_EQ(body.substr(0, 32), Field("holiday.ini", 32));
    EXPECT_EQ(U32At(body, 40), offsets[i]);
    // For the first request just the name and the offset are checked; total and stamp are compared
    // from the second on, once a reply has supplied them.
    if (i > 0) {
      EXPECT_EQ(U32At(body, 32), 100000u);
      EXPECT_EQ(U32At(body, 36), kStamp);
    }
  }
}

TEST_F(DownloadTest, FileRepliesThatDoNotCompleteKeepTheLocalFile) {
  const Bytes content(5000, 'n');
  // A complete 48-byte echo with a total of 0, the reply that says there is nothing to fetch.
  const Bytes echo0 = Field("holiday.ini", 32) + U32(0) + U32(0) + U32(0) + U32(32768);
  // A total of 0 on the first reply is a success without a new file, with or without data behind
  // it. After 1000 of 5000 bytes the same echo is a failure, because the file was begun. The
  // overlong case sends 8144 + 1856 = 10000 bytes against a total of 5000.
  const struct {
    const char* name;
    std::vector<Bytes> replies;
    bool result;
  } cases[] = {
      {"nothing newer", {Frame(206, echo0)}, true},
      {"a total of 0 with data", {Frame(206, echo0 + "data")}, true},
      {"echo cut short", {Frame(206, echo0.substr(0, 47))}, false},
      {"another command", {Frame(2, Bytes("\0\0\0x", 4))}, false},
      {"connection closed", {""}, false},
      {"more than the total", {FileReply("holiday.ini", content + content, 0, 10000, 5000)}, false},
      {"cut off part way",
       {FileReply("holiday.ini", content, 0, 1000, 5000), Frame(206, echo0)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/holiday.ini", "local"));
    ScriptServer server(c.replies);
    TNormalClnt client;
    Connect(client, server);
    EXPECT_EQ(client.DownloadFile("holiday.ini", "..\\cfg"), c.result);
    client.Close();
    // The local text survives even where the result is true: success means the file is up to date,
    // not that it was written.
    EXPECT_EQ(tree_.ReadFile("korlan/cfg/holiday.ini"), "local");
    EXPECT_EQ(Listing("korlan/cfg"), std::vector<std::string>{"holiday.ini"});
  }
}

TEST_F(DownloadTest, NamesThatAreNotBareFileNamesAreNeverRequested) {
  // Besides separators and dot names, the list has a drive-relative name ("C:evil.ini" contains no
  // slash), a control character, an empty name, and one of 32 characters, which would fill the
  // 32-byte name field and leave no room for a terminating zero.
  const char* names[] = {"..\\cfg\\evil.ini", "../evil.ini", "sub\\evil.ini", "C:evil.ini", "..",
                         ".", "", "bad\x01name.ini", "a-name-of-exactly-32-characters!"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A new capture for each name, so that the log line of an earlier name cannot satisfy this
    // one's check.
    kwin::testing::LogCapture log;
    // The reply is there to be taken, so an empty request list shows that the client refused the
    // name before sending anything.
    ScriptServer server({Frame(206, "")});
    TNormalClnt client;
    Connect(client, server);
    EXPECT_FALSE(client.DownloadFile(name, "..\\cfg"));
    client.Close();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(log.Contains("not a bare file name"));
  }
  EXPECT_TRUE(Listing("korlan/cfg").empty());
}

// The options file is put into the market's folder before the market set is loaded, which sets
// a data folder without the current version mark aside: it must not go aside with it.
TEST_F(DownloadTest, OptionsFileOfAFreshInstallationStaysInTheMarketsFolder) {
  for (const char* was : {"fresh", "old data"}) {
    SCOPED_TRACE(was);
    // Both runs start without a data folder and without data_0, or the leftovers of the first run
    // would decide the second.
    std::filesystem::remove_all(tree_.Path("korlan/data"));
    std::filesystem::remove_all(tree_.Path("korlan/data_0"));
    if (std::string(was) == "old data") {
      // A version one below the current mark makes the folder old data, which has to be set aside;
      // in the fresh run there is no folder at all.
      ASSERT_TRUE(tree_.WriteFile("korlan/data/ver.id", U32(kDataFolderVersion - 1)));
      ASSERT_TRUE(tree_.WriteFile("korlan/data/SHFE/old.dat", "old"));
    }
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/sysdnlst.ini", "[SYSCFG]\r\n2=SHFE_option.xml\r\n"));
    ScriptServer server({FileReply("SHFE_option.xml", "<xml/>", 0, 6, 6)});
    TNormalClnt client;
    Connect(client, server);
    EXPECT_EQ(client.DownloadListedFiles(nullptr, "..\\cfg\\sysdnlst.ini", 14), 1);
    client.Close();
    // What the market set loader does first.
    if (CheckDataVersion("..\\data\\ver.id", kDataFolderVersion)) RenameDataFolder("..\\data");
    // The check comes after the version step on purpose: a file put into a folder that is then
    // renamed away would be gone from here.
    EXPECT_EQ(tree_.ReadFile("korlan/data/SHFE/option.xml"), "<xml/>");
    EXPECT_FALSE(tree_.Exists("korlan/data/SHFE/old.dat")) << "old data is still set aside";
  }
}

TEST_F(DownloadTest, ListedFilesWithAMarketsOptionsFile) {
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/sysdnlst.ini",
                              "[SYSCFG]\r\n1=holiday.ini\r\n2=SHFE_option.xml\r\n3=..\\evil.ini\r\n"
                              "4=SYSDNLST.INI\r\n5=a-listed-name-longer-than-31-chars.ini\r\n"
                              "6=x/..\\y\r\n7=.'.'_option.xml\r\n"));
  EWnd window;
  ASSERT_TRUE(window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  kwin::testing::LogCapture log;
  // Three replies for seven entries: keys 1, 2 and 7 are requested. Keys 3 and 6 hold path
  // separators, 5 is too long, and 4 is the list file itself, recognised despite its capitals.
  ScriptServer server({FileReply("holiday.ini", "h", 0, 1, 1),
                       FileReply("SHFE_option.xml", "<xml/>", 0, 6, 6),
                       FileReply(".'.'_option.xml", "<up/>", 0, 5, 5)});
  TNormalClnt client;
  Connect(client, server);
  EXPECT_EQ(client.DownloadListedFiles(window.hwnd, "..\\cfg\\sysdnlst.ini", 14), 1);
  client.Close();

  const std::vector<Bytes>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(BodyOf(requests[0]).substr(0, 32), Field("holiday.ini", 32));
  EXPECT_EQ(BodyOf(requests[1]).substr(0, 32), Field("SHFE_option.xml", 32));
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/holiday.ini"), "h");
  // The name splits at the underscore: "SHFE" becomes the folder under data and "option.xml" the
  // file in it.
  EXPECT_EQ(tree_.ReadFile("korlan/data/SHFE/option.xml"), "<xml/>");
  // Its quotes split the last name into the parts "..", "option.xml": it is not moved.
  EXPECT_EQ(Listing("korlan/cfg"),
            (std::vector<std::string>{".'.'_option.xml", "holiday.ini", "sysdnlst.ini"}));
  // This is where the file would have landed had ".." been taken as the market folder:
  // data/../option.xml.
  EXPECT_FALSE(tree_.Exists("korlan/option.xml"));
  EXPECT_TRUE(log.Contains("not a bare file name"));
  EXPECT_TRUE(log.Contains("names no market folder"));

  std::vector<LPARAM> steps;
  MSG msg;
  while (PeekMessageA(&msg, window.hwnd, UM_LOGIN_DOWNLOAD, UM_LOGIN_DOWNLOAD, PM_REMOVE))
    steps.push_back(msg.lParam);
  // Each message carries the base 14 plus the entry's key: 14 + 1, 14 + 2 and 14 + 7. The refused
  // entries post nothing.
  EXPECT_EQ(steps, (std::vector<LPARAM>{15, 16, 21}));
  DestroyWindow(window.hwnd);
}

// ---- Blocks --------------------------------------------------------------------------------

Bytes BlockIndex(const std::vector<std::pair<uint32_t, uint32_t>>& blocks) {
  // Nine bytes of head, then 25 for each block: number 4, name 17, stamp 4.
  Bytes b = Bytes(5, '\0') + U32(uint32_t(blocks.size()));
  for (const auto& [number, stamp] : blocks)
    b += U32(number) + Field("block" + std::to_string(number), 17) + U32(stamp);
  return b;
}
// Block n has n % 3 members.
Bytes BlockFile(uint32_t number) {
  // Seven bytes of head (type, number, member count) and 23 for each member. Block 2 takes 7 + 2 *
  // 23 = 53 bytes, block 3 has no members and takes 7, so the five bytes of "short" cannot be a
  // whole block file.
  Bytes b = "\7" + U32(number) + U16(uint16_t(number % 3));
  for (uint32_t m = 0; m < number % 3; ++m) b += U16(1000) + Field("60000" + std::to_string(m), 21);
  return b;
}

TEST_F(DownloadTest, BlocksFetchChangedBlocksInBatches) {
  // Type 7 held blocks 1-5 with stamp 1: block 2 lost its file, block 3's is cut short, block 4
  // changed; 6 to 25 are new. Type 9's index is not resent.
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Block/Block7.idx",
                              BlockIndex({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}})));
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Block/Block9.idx", BlockIndex({{50, 1}})));
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Block/1.dat", "old block 1"));
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Block/3.dat", "short"));
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Block/5.dat", "old block 5"));
  std::vector<std::pair<uint32_t, uint32_t>> fresh = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 1}};
  for (uint32_t n = 6; n <= 25; ++n) fresh.push_back({n, 1});
  const Bytes types = U32(3) + "\x09" + Field("T9", 36) + "\x07" + Field("T7", 36);

  // Blocks 1 and 5 are left out: their stamps are unchanged and their files are there. That makes
  // 3 + 20 = 23 blocks, asked for in batches of 10, 10 and 3.
  std::vector<uint32_t> wanted = {2, 3, 4};
  for (uint32_t n = 6; n <= 25; ++n) wanted.push_back(n);
  // One reply for the types, then one index reply for each type in the order listed: type 9 gets
  // an empty body, type 7 the new index.
  std::vector<Bytes> replies = {Frame(113, types), Frame(114, ""), Frame(114, BlockIndex(fresh))};
  std::vector<Bytes> expectedBodies;
  for (size_t at = 0; at < wanted.size(); at += 10) {
    Bytes entries, blocks;
    for (size_t i = at; i < std::min(at + 10, wanted.size()); ++i) {
      entries += "\7" + U32(wanted[i]) + U16(0);
      blocks += BlockFile(wanted[i]);
    }
    expectedBodies.push_back(entries);
    // Block 25 has 25 % 3 = 1 member, 30 bytes, of which 29 arrive.
    if (at + 10 >= wanted.size()) blocks.resize(blocks.size() - 1);  // the last block cut short
    // Byte 20 lies inside the first block of each batch (53, 30 and 53 bytes long), so a block has
    // to be put together from two parts.
    replies.push_back(Reply(111, {blocks.substr(0, 20), blocks.substr(20)}));
  }
  ASSERT_EQ(expectedBodies.size(), 3u);

  ScriptServer server(replies);
  TNormalClnt client;
  Connect(client, server);
  EXPECT_TRUE(client.DownloadBlocks());
  client.Close();

  const std::vector<Bytes>& requests = server.Requests();
  // One request for the types, two for the indexes and three for the batches.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(CommandOf(requests[2]), 114);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(CommandOf(requests[3 + i]), 111);
    EXPECT_EQ(BodyOf(requests[3 + i]), expectedBodies[i]);
  }
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/Block/BlockType.idx"), types);
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/Block/Block7.idx"), BlockIndex(fresh));
  // An empty index reply means no change, so the local index of type 9 is kept.
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/Block/Block9.idx"), BlockIndex({{50, 1}}));
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/Block/1.dat"), "old block 1");
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/Block/5.dat"), "old block 5");
  for (uint32_t n : wanted) {
    SCOPED_TRACE(n);
    // The cut block is not written, yet the download succeeds and the new index lists it. That is
    // the state block 2 was in at the start: same stamp, no file, and so fetched again.
    if (n == 25) EXPECT_FALSE(tree_.Exists("korlan/cfg/Block/25.dat"));
    else EXPECT_EQ(tree_.ReadFile("korlan/cfg/Block/" + std::to_string(n) + ".dat"), BlockFile(n));
  }
  for (const std::string& name : Listing("korlan/cfg/Block")) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

// ---- Bonds ---------------------------------------------------------------------------------

Bytes Bond(int16_t market, const char* code, char fill, size_t size) {
  // Market and code, 23 bytes, are the key of a record; the rest is a fill character that shows in
  // the result which copy was kept.
  Bytes r = U16(uint16_t(market)) + Field(code, 21);
  r.resize(size, fill);
  return r;
}

TEST_F(DownloadTest, BondRecordsMergeByMarketAndCode) {
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/BondsInfo.dat", Bond(1000, "old", 'o', 117)));
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/BondValue.dat",
                              Bond(2300, "T1", 'a', 59) + Bond(2300, "T2", 'b', 59)));
  // Each part of a reply begins with an echo that is not a record: 28 bytes for the information, 1
  // + 2 + 21 = 24 for the values. Skipping it in the first part alone would shift the records of
  // the second.
  const Bytes infoEcho(28, '\0');
  const Bytes valueEcho = Bytes(1, '\1') + U16(2300) + Bytes(21, '\0');  // mode 1, market
  // Code 010107 comes three times. Under market 1001 it is a bond of its own; the second one under
  // 1000 replaces the first in place, so '3' stands at the front of the file. The 50 trailing
  // bytes are less than a record and are dropped.
  ScriptServer server(
      {Reply(121, {infoEcho + Bond(1000, "010107", '1', 117) + Bond(1001, "010107", '2', 117),
                   infoEcho + Bond(1000, "010107", '3', 117) + Bond(1000, "010203", '4', 117) +
                       Bytes(50, 'x')}),
       Reply(123, {valueEcho + Bond(2300, "T2", 'B', 59) + Bond(2301, "T2", 'c', 59)})});
  TNormalClnt client;
  Connect(client, server);
  EXPECT_TRUE(client.DownloadBondsInfo());
  EXPECT_TRUE(client.DownloadBondValues(2300));
  client.Close();

  // The information is rebuilt from the reply; the values keep what the reply does not name.
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/BondsInfo.dat"),
            Bond(1000, "010107", '3', 117) + Bond(1001, "010107", '2', 117) +
                Bond(1000, "010203", '4', 117));
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/BondValue.dat"),
            Bond(2300, "T1", 'a', 59) + Bond(2300, "T2", 'B', 59) + Bond(2301, "T2", 'c', 59));
  const std::vector<Bytes>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(BodyOf(requests[0])[0], 0);
  EXPECT_EQ(BodyOf(requests[1]).substr(0, 3), "\1" + U16(2300));
}

// ---- Market states -------------------------------------------------------------------------

Bytes State(int16_t id, uint8_t state, uint32_t date, uint32_t time, uint32_t stamp1,
            uint16_t stamp2, uint16_t total) {
  // A record takes 2 + 1 + 4 + 4 + 4 + 2 + 2 = 19 bytes.
  return U16(uint16_t(id)) + Bytes(1, char(state)) + U32(date) + U32(time) + U32(stamp1) +
         U16(stamp2) + U16(total);
}

TEST_F(DownloadTest, MarketStatesSetStatesClocksAndNameTableFlags) {
  TMarketData& qh = AddMarket(2000, "QH", 2);
  TMarketData& dl = AddMarket(2100, "DL", 2);
  // The local name table head has stamps 111 and 22 and a total of 5, just what the server reports
  // for QH, so its table counts as current. DL has no such file and must be marked as changed.
  ASSERT_TRUE(tree_.WriteFile("korlan/data/QH/ntblhead.qx",
                              U32(111) + U16(22) + U16(2000) + U16(0) + U16(5) + U16(5)));
  // Cleared first, so that the 1 expected at the end can only come from the synchronisation.
  dl.NameTableChanged = 0;
  // A part of one record is 19 bytes: it counts. A cut record behind the second part's is
  // dropped. The night market's clock stands past midnight of its trading day.
  ScriptServer server({Reply(
      61, {State(2000, 2, 20260107, 101530, 111, 22, 5),
           State(2100, 1, 20260106, 261500, 1, 2, 3) + State(9999, 2, 20260107, 0, 0, 0, 0) +
               Bytes(5, '\0')})});
  TNormalClnt client;
  Connect(client, server);
  // The result counts whole records received, one in the first part and two in the second. The
  // record of market 9999, which is not in the set, is counted too.
  EXPECT_EQ(client.SyncMarketStates(1), 3);
  client.Close();
  EXPECT_EQ(qh.MarketState, 2);
  EXPECT_EQ(dl.MarketState, 1);
  EXPECT_EQ(qh.MarketTime, DateTimeRec(2026, 1, 7, 10, 15, 30));
  // 261500 stays hour 26 of 6 January instead of becoming 02:15 on the 7th, which keeps the clock
  // on its trading day.
  EXPECT_EQ(dl.MarketTime, DateTimeRec(2026, 1, 6, 26, 15, 0));
  // 10 * 60 + 15 = 615; the seconds are dropped.
  EXPECT_EQ(qh.MinuteOfDay, 615);
  EXPECT_EQ(qh.SessionDate, DateTimeRec(2026, 1, 7));
  EXPECT_EQ(qh.NameTableChanged, 0);
  EXPECT_EQ(dl.NameTableChanged, 1);
}

TEST_F(DownloadTest, MarketStateRepliesWithoutRecords) {
  // 18 bytes are one short of a record and give -1, as does a closed connection. An answer with
  // another command gives 0, so a caller can tell the two apart.
  const struct {
    const char* name;
    Bytes reply;
    int result;
  } cases[] = {
      {"a part shorter than a record", Frame(61, Bytes(18, '\0')), -1},
      {"another reply", Frame(2, Bytes("\0\0\0no", 5)), 0},
      {"connection closed", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server({c.reply});
    TNormalClnt client;
    Connect(client, server);
    EXPECT_EQ(client.SyncMarketStates(1), c.result);
    client.Close();
  }
}

// ---- Name tables ---------------------------------------------------------------------------

Bytes NameHead(uint32_t stamp1, uint16_t stamp2, uint16_t start, uint16_t count, uint16_t total) {
  return U32(stamp1) + U16(stamp2) + U16(2000) + U16(start) + U16(count) + U16(total);
}
// The server's 52-byte record of row n, code and name padded with blanks.
Bytes Instrument(int n) {
  // 1 + 1 + 21 + 21 + 4 + 2 + 2 = 52 bytes. The blanks behind code and name must be gone once the
  // row is loaded, since the tests compare the bare texts.
  Bytes r = Bytes(1, '\0') + Bytes(1, '\0') + Field("CU260" + std::to_string(n) + "   ", 21) +
            Field("name " + std::to_string(n) + "  ", 21) + U32(10) + U16(5) + U16(1);
  return r;
}

TEST_F(DownloadTest, AFreedClientTakesTheMarketHooksWithIt) {
  TMarketData& qh = AddMarket(2000, "QH", 1);
  auto* client = new TNormalClnt;
  InstallRequestClientHooks(client);
  ASSERT_NE(GetMarketDownloader(), nullptr);
  delete client;
  EXPECT_EQ(GetMarketDownloader(), nullptr);
  // The model works offline instead of downloading through the freed client.
  EXPECT_EQ(qh.LoadNameTable(1, 1), qh.LoadNameTable(1, 0));
  // A client that is not the hooks' own leaves them in place.
  TNormalClnt installed;
  InstallRequestClientHooks(&installed);
  // This client is freed at once without ever having been installed; its destructor must compare
  // itself with the hooks' owner before it removes anything.
  delete new TNormalClnt;
  EXPECT_NE(GetMarketDownloader(), nullptr);
}

TEST_F(DownloadTest, NameTableDownloadsAcrossRequestsThroughTheMarketHooks) {
  TMarketData& qh = AddMarket(2000, "QH", 1);  // kind 1: exchange codes too
  ASSERT_NE(qh.ExchangeCodes, nullptr);
  ASSERT_TRUE(tree_.WriteFile("korlan/data/QH/ntblhead.qx", NameHead(5, 6, 0, 3, 3)));
  // Three parts cover rows 0-1, 2-3 and 4-6 of 7. The first two arrive as one reply, so the client
  // has to ask again for the third.
  Bytes p1 = NameHead(7, 8, 0, 2, 7), p2 = NameHead(7, 8, 2, 2, 7), p3 = NameHead(7, 8, 4, 3, 7);
  for (int n = 0; n < 7; ++n) (n < 2 ? p1 : n < 4 ? p2 : p3) += Instrument(n);
  // An exchange code reply is 6 bytes of head and pairs of 21-byte fields. "cu2603" has to find
  // row 3, "CU2603", despite its case; "none" matches no row and is passed over.
  ScriptServer server({Reply(51, {p1, p2}), Reply(51, {p3}),
                       Reply(34, {U16(2000) + Bytes(4, '\0') + Field("cu2603", 21) + Field("EX2603", 21) +
                                  Field("none", 21) + Field("EXNONE", 21)})});
  TNormalClnt client;
  Connect(client, server);
  InstallRequestClientHooks(&client);
  EXPECT_EQ(qh.LoadNameTable(1, 1), 1);
  client.Close();

  // The first request carries the local stamps; the next continues behind the last part.
  const std::vector<Bytes>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The fields are stamps, market, first row, rows wanted and total. At first that is row 0, the
  // table's capacity of 10 and the local total of 3; then row 4, the 10 - 4 = 6 rows left, and the
  // stamps and total of the reply.
  EXPECT_EQ(BodyOf(requests[0]), U32(5) + U16(6) + U16(2000) + U16(0) + U16(10) + U16(3));
  EXPECT_EQ(BodyOf(requests[1]), U32(7) + U16(8) + U16(2000) + U16(4) + U16(6) + U16(7));
  EXPECT_EQ(CommandOf(requests[2]), 34);

  ASSERT_EQ(qh.InstrumentCount, 7);
  EXPECT_EQ(qh.NameTableChanged, 0);
  for (int n = 0; n < 7; ++n) {
    SCOPED_TRACE(n);
    const STKINFO& s = qh.NameTable[n];
    EXPECT_EQ(std::string(s.code), "CU260" + std::to_string(n));
    EXPECT_EQ(std::string(s.name), "name " + std::to_string(n));
    EXPECT_EQ(s.market, qh.MarketIndex);
    EXPECT_EQ(Val(s.codeIndex), n);
    EXPECT_EQ(qh.FindCodeIndex(s.code), n);
  }
  EXPECT_STREQ(qh.ExchangeCodes[3].exchangeCode, "EX2603");
  EXPECT_EQ(tree_.ReadFile("korlan/data/QH/nametbl.qx"),
            Bytes(reinterpret_cast<const char*>(qh.NameTable), 7 * sizeof(STKINFO)));
  // The head is saved as the last part sent it, so its start and count are that part's 4 and 3,
  // not 0 and 7.
  EXPECT_EQ(tree_.ReadFile("korlan/data/QH/ntblhead.qx"), p3.substr(0, 14));
  const Bytes codes = tree_.ReadFile("korlan/data/QH/nametble.qx");
  // The file has a record for each instrument, in row order, with zeros where no exchange code
  // came, so a row number finds its code directly.
  ASSERT_EQ(codes.size(), 7 * sizeof(STKINFOEX));
  EXPECT_EQ(codes.substr(3 * 21, 21), Field("EX2603", 21));
  EXPECT_EQ(codes.substr(0, 21), Bytes(21, '\0'));
}

TEST_F(DownloadTest, NameTablePartsBeyondTheTableWriteNothingPastIt) {
  // Against 10 rows, a part starting at 12 has no place and loads nothing. One covering 8 to 12
  // keeps rows 8 and 9, drops the other three and gives a count of 10.
  const struct {
    const char* name;
    uint16_t start, count;
    int loaded;
  } cases[] = {
      {"a part that starts past the table", 12, 3, 0},
      {"a part that runs past the table", 8, 5, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The market is rebuilt for each case, or the second would start with the rows and count left
    // by the first.
    DestroyMarketTables();
    TMarketData& qh = AddMarket(2000, "QH", 0);  // 10 rows
    Bytes part = NameHead(7, 8, c.start, c.count, c.start + c.count);
    for (int n = 0; n < c.count; ++n) part += Instrument(c.start + n);
    ScriptServer server({Frame(51, part)});
    TNormalClnt client;
    Connect(client, server);
    EXPECT_EQ(client.DownloadNameTable(qh.MarketIndex), c.loaded);
    EXPECT_EQ(qh.InstrumentCount, c.loaded);
    client.Close();
    EXPECT_EQ(server.Requests().size(), 1u) << "nothing is asked for past the table";
    EXPECT_EQ(tree_.ReadFile("korlan/data/QH/nametbl.qx").size(), c.loaded * sizeof(STKINFO));
    if (c.loaded) { EXPECT_EQ(std::string(qh.NameTable[9].code), "CU2609"); }
  }
}

TEST_F(DownloadTest, NameTableErrorReplyGivesItsText) {
  TMarketData& dl = AddMarket(2100, "DL", 2);
  // The text starts behind three bytes and ends at the zero, so "tail" must not appear. The
  // lengths are given because zeros in a plain literal would end the string early.
  ScriptServer server({Frame(2, Bytes("\0\0\0", 3) + "no such market" + Bytes(1, '\0') + "tail")});
  TNormalClnt client;
  Connect(client, server);
  EXPECT_EQ(client.DownloadNameTable(dl.MarketIndex), 0);
  EXPECT_STREQ(client.errorText, "no such market");
  EXPECT_EQ(dl.InstrumentCount, 0);
  client.Close();
  EXPECT_FALSE(tree_.Exists("korlan/data/DL/nametbl.qx"));
}

}  // namespace

namespace {

// Every file the start-up writes is replaced whole or not at all: a failing, short or full-disk
// write, or a failed rename, leaves the old file as it was.
TEST_F(DownloadTest, SavePathsKeepTheOldFileUnderWriteFaults) {
  using kwin::testing::FileFaults;
  FileFaults failFirst, shortWrite, fullDisk, noRename;
  failFirst.failWrite = 1;
  shortWrite.diskFullAfter = 5;
  fullDisk.diskFullAfter = 0;
  noRename.failRename = 1;
  // The four faults strike at different points of a save: the very first write, part of the way
  // through the data, a disk with no room at all, and the final rename once the data is written.
  const struct {
    const char* name;
    FileFaults faults;
  } faults[] = {{"the first write fails", failFirst},
                {"a short write", shortWrite},
                {"a full disk", fullDisk},
                {"the rename fails", noRename}};

  TMarketData& qh = AddMarket(2000, "QH", 0);
  const Bytes table = NameHead(7, 8, 0, 2, 2) + Instrument(0) + Instrument(1);
  const Bytes markets = U32(11) + U32(22) + U16(1) + MarketHead(2000, "QH", 1) + WireType(1);
  const Bytes blockTypes = U32(3) + Bytes(1, '\1') + Field("types", 36);
  const Bytes bond = Bond(1000, "010107", 'n', 117);
  // The results of the calls are ignored; what counts is the file afterwards. The name table entry
  // captures qh by reference, so the market must live until the loops are done.
  const struct {
    const char* name;
    const char* file;  // in the tree
    Bytes reply;
    std::function<void(TNormalClnt&)> run;
  } paths[] = {
      {"market information", "korlan/cfg/mkinfo.cfg", Frame(60, markets),
       [](TNormalClnt& c) { c.DownloadMarketInfo(); }},
      {"configuration file", "korlan/cfg/holiday.ini", FileReply("holiday.ini", "new days", 0, 8, 8),
       [](TNormalClnt& c) { c.DownloadFile("holiday.ini", "..\\cfg"); }},
      {"block types", "korlan/cfg/Block/BlockType.idx", Frame(113, blockTypes),
       [](TNormalClnt& c) { c.DownloadBlockTypes(); }},
      {"bond information", "korlan/cfg/BondsInfo.dat", Frame(121, Bytes(28, '\0') + bond),
       [](TNormalClnt& c) { c.DownloadBondsInfo(); }},
      {"name table", "korlan/data/QH/nametbl.qx", Frame(51, table),
       [&](TNormalClnt& c) { c.DownloadNameTable(qh.MarketIndex); }},
  };
  const Bytes old = "the old file, whole";
  for (const auto& path : paths) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(path.name) + ", " + fault.name);
      // Put back before each run, since the file is the evidence. Whatever old stamps a client
      // reads from this text, the server sends its scripted reply.
      ASSERT_TRUE(tree_.WriteFile(path.file, old));
      ScriptServer server({path.reply});
      TNormalClnt client;
      Connect(client, server);
      {
        // The faults cover the download alone. Preparing the old file and reading it back happen
        // outside the scope, where they would otherwise fail as well.
        kwin::testing::FileFaultScope scope(fault.faults);
        path.run(client);
      }
      client.Close();
      EXPECT_EQ(tree_.ReadFile(path.file), old);
    }
    // The control run: the same reply without a fault must change the file. Otherwise a path that
    // never wrote anything would pass all the checks above.
    SCOPED_TRACE(std::string(path.name) + " without a fault");
    ScriptServer server({path.reply});
    TNormalClnt client;
    Connect(client, server);
    path.run(client);
    client.Close();
    EXPECT_NE(tree_.ReadFile(path.file), old) << "the path writes the file";
  }
}

}  // namespace
