// Ranking results through the reply dispatcher to the panes of the main page, as the main form
// points them: the result file to the pane or window that asked, a rapid-change update into the
// real-time records and a repaint of the quote board that asked.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "client/board/report.h"
#include "client/board/pane_rankings.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/ranking_receivers.h"
#include "client/net/reply_dispatcher_test_support.h"
#include "client/net/request_queue.h"
#include "client/pages/multi_view_child.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"

namespace {

using dispatch_testing::ReplyDispatcherTest;
using net_testing::Body;
using net_testing::StandInMainWindow;

// Feeds ranking replies through the dispatcher and checks where each result ends up. The fixture
// gives the process a private temporary folder, notes the numbered files already there, makes its
// page the main view container and installs the receivers. A test then queues a request with
// RankingInFlight and answers it with ReplyInTwoParts. The outcome is either a numbered file plus
// a message to the requester, or changed real-time records plus a repaint. The request must be
// queued before the reply is fed, since the mode and the requester come from it.
class RankingTest : public ReplyDispatcherTest {
 protected:
  void SetUp() override {
    ReplyDispatcherTest::SetUp();
    // A temporary folder of this test's own: other test programs running at the same time
    // write numbered files into the shared one.
    if (const char* old = getenv("TMPDIR")) savedTmpdir_ = old;
    char pattern[] = "/tmp/korlan-rank-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ownTmpdir_ = pattern;
    // Must come before GetTempPathA, whose answer becomes the folder searched for result files.
    setenv("TMPDIR", ownTmpdir_.c_str(), 1);
    char buffer[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof buffer, buffer), 0u);
    ASSERT_TRUE(kwin::MapPath(buffer, tempFolder));
    before = RankFiles();
    SetMainViewContainer(&page);
    InstallRankingReceivers();
  }
  void TearDown() override {
    RankingReceiver() = RankingReceivers{};
    SetMainViewContainer(nullptr);
    for (const std::string& name : RankFiles()) {
      if (!before.count(name)) std::filesystem::remove(tempFolder + "/" + name);
    }
    // An empty saved value stands for a variable that was not set, so it is removed again instead
    // of being left as an empty string.
    if (savedTmpdir_.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    std::error_code ignored;
    if (!ownTmpdir_.empty()) std::filesystem::remove_all(ownTmpdir_, ignored);
    ReplyDispatcherTest::TearDown();
  }
  std::string savedTmpdir_, ownTmpdir_;
  // The numbered result files in the temporary folder.
  std::set<std::string> RankFiles() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tempFolder)) {
      const std::string name = e.path().filename().string();
      // The first character that is not a digit must be the dot: "123.tmp" has length 7 and its
      // dot at 3, which is 7 - 4. "sortdata12.tmp" fails at position 0, and a bare ".tmp" fails
      // the length test.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp" &&
          name.find_first_not_of("0123456789") == name.size() - 4) {
        out.insert(name);
      }
    }
    return out;
  }
  std::vector<std::string> NewRankFiles() const {
    std::vector<std::string> out;
    for (const std::string& name : RankFiles()) {
      if (!before.count(name)) out.push_back(name);
    }
    return out;
  }
  // A ranking request in flight, as the queue holds it once sent.
  void RankingInFlight(int mode, intptr_t requester, int valueH) {
    // The client is taken away while the item is queued and put back afterwards. The lookup at the
    // end confirms that the request is found under its mode before a reply is fed.
    SetNormalClnt(nullptr);
    RequestItem item{};
    item.kind = kReqRanking;
    item.subKind = 3;
    item.market = static_cast<WORD>(mode);
    item.requester = requester;
    item.valueH = valueH;
    QueueRequest(item);
    SetNormalClnt(client.get());
    ASSERT_EQ(FindRankingRequest(nullptr, nullptr), mode);
  }
  // Cuts the result in half and sends parts 0 and 1 of 2, each with its own leading 0x01 byte. A
  // 20-byte result goes out as 10 and 10. A first part that is not accepted gives -1, so a caller
  // expecting 0 fails either way.
  int ReplyInTwoParts(const std::string& result) {
    const size_t half = result.size() / 2;
    if (Feed(101, "\x01" + result.substr(0, half), 0, 2) != 0) return -1;
    return Feed(101, "\x01" + result.substr(half), 1, 2);
  }

  std::string tempFolder;
  std::set<std::string> before;
  TMultiViewMain page;
};

TEST_F(RankingTest, ResultFileGoesToTheRequesterWhileItLives) {
  const std::string result = "ranking result bytes";
  struct Case {
    const char* name;
    int mode;
    bool pane;   // the requester is a pane's identity, else a window
    bool alive;
  } cases[] = {
      {"window", 2, false, true},
      {"window gone", 2, false, false},
      {"pane", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInMainWindow requester;
    TMultiViewChild pane(&page);
    // The pane borrows the requester's window, so the same message check serves both kinds of
    // requester.
    pane.StandInWindow = requester.hwnd;
    const intptr_t who =
        c.pane ? intptr_t{pane.PaneSerial} : reinterpret_cast<intptr_t>(requester.hwnd);
    // The window goes after its handle was taken, so the request names a window that no longer
    // exists. The file is still expected, but no message.
    if (!c.alive) requester.Destroy();
    RankingInFlight(c.mode, who, 77);
    ASSERT_EQ(ReplyInTwoParts(result), 0);
    requester.Pump();

    const std::vector<std::string> files = NewRankFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string content;
    {
      std::ifstream in(tempFolder + "/" + files[0], std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(content, result);
    const auto got = requester.Of(UM_RANK_FILE_READY);
    if (c.alive) {
      ASSERT_EQ(got.size(), 1u);
      // The message carries the file's number in wParam, so 12 means "12.tmp"; lParam returns the
      // request's valueH.
      EXPECT_EQ(std::to_string(got[0].wParam) + ".tmp", files[0]);
      EXPECT_EQ(got[0].lParam, 77);
    } else {
      EXPECT_TRUE(got.empty());
    }
    EXPECT_TRUE(window.seen.empty());
    std::filesystem::remove(tempFolder + "/" + files[0]);
    // A new snapshot keeps the next case's count of new files at one.
    before = RankFiles();
  }
}

TEST_F(RankingTest, RapidChangesGoIntoTheRealTimeRecordsAndTheBoardRepaints) {
  struct Board : TReport {
    using TReport::TReport;
    void RepaintColumn21() override { ++repaints; }
    int repaints = 0;
  };
  Board board(&page);
  Board other(&page);
  // Both records start at 5, a value neither result gives, so a record left untouched would show.
  sh->RealData[1].rapidChange = 5;
  sh->RealData[2].rapidChange = 5;
  Body result;
  result.I16(1000).I16(1).I32(110).I32(100);   // +10%
  result.I16(1000).I16(2).I32(50).I32(0);      // no base: 0
  result.I16(1000).I16(sh->InstrumentCount).I32(1).I32(1);  // beyond the table: skipped
  result.I16(4321).I16(0).I32(1).I32(1);       // no such market: skipped
  // The request names one board by its serial; the second board on the same page must not repaint.
  RankingInFlight(1, board.PaneSerial, 0);
  ASSERT_EQ(ReplyInTwoParts(result.b), 0);
  EXPECT_FLOAT_EQ(sh->RealData[1].rapidChange, 10.0f);
  EXPECT_FLOAT_EQ(sh->RealData[2].rapidChange, 0.0f);
  EXPECT_EQ(board.repaints, 1);
  EXPECT_EQ(other.repaints, 0);
  // This mode delivers into the records, so neither a numbered file nor the process's own sortdata
  // file may remain.
  EXPECT_TRUE(NewRankFiles().empty());
  EXPECT_FALSE(std::filesystem::exists(tempFolder + "/sortdata" + std::to_string(getpid()) +
                                       ".tmp"));
}

}  // namespace
