#include "client/formula/index_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "client/formula/agent_seam.h"
#include "client/formula/index_store.h"
#include "client/formula/index_test_support.h"
#include "platform/win32/messagebox.h"

namespace {

// A parameter's value, copied: the parameter records are packed, so no reference may bind to
// their fields (as the test macros' arguments would).
double Value(const CQxIndex* x, int p) { return x->params[p].value; }

using index_testing::MakeGroup;
using index_testing::MakeIndicator;
using index_testing::Param;

constexpr const char* kParamFile = "KorlanUser/iparam.dat";

// The terminal's store holds "KD" with N (1..50, 9) and M (1..10, 3).
class IndexParamsTest : public index_testing::IndexFilesTest {
 protected:
  void SetUp() override {
    IndexFilesTest::SetUp();
    CQxIndex* kd = MakeIndicator("KD", "A:CLOSE;", kIndexSystem);
    kd->AddParam(Param("N", 1, 50, 9));
    kd->AddParam(Param("M", 1, 10, 3));
    MakeGroup(&QxIndexManager, "G")->Add(kd);
  }
  void TearDown() override {
    QxIndexManager.Clear();
    IndexFilesTest::TearDown();
  }

  // A chart's copy of KD with the values n and m.
  static std::unique_ptr<CQxIndex> Copy(double n, double m) {
    auto x = std::make_unique<CQxIndex>();
    EXPECT_TRUE(QxIndexManager.CopyByName("kd", x.get()));
    x->params[0].value = n;
    x->params[1].value = m;
    return x;
  }
  static std::pair<double, double> Loaded(int slot) {
    auto x = Copy(-1, -1);
    CQxIndex::LoadParamOverrides(x.get(), slot);
    return {Value(x.get(), 0), Value(x.get(), 1)};
  }
  // A file of one record for "KD" whose slot 4 holds n and m.
  void WriteRecord(double n, double m) {
    IndexParamRecord r{};
    std::memcpy(r.name, "KD", 2);
    r.values[0][4] = n;
    r.values[1][4] = m;
    std::string bytes(reinterpret_cast<const char*>(&kParamFileVersion), 4);
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    ASSERT_TRUE(tree.WriteFile(kParamFile, bytes));
  }
};

TEST_F(IndexParamsTest, SavedCyclesKeepTheirOwnValues) {
  // Without a file the stored values come back.
  EXPECT_EQ(Loaded(5), std::make_pair(9.0, 3.0));

  CQxIndex::SaveParamOverrides(Copy(20, 5).get(), 5);
  EXPECT_EQ(Loaded(5), std::make_pair(20.0, 5.0));
  EXPECT_EQ(Loaded(6), std::make_pair(9.0, 3.0));  // the other cycles got the stored values

  CQxIndex::SaveParamOverrides(Copy(30, 6).get(), 6);
  EXPECT_EQ(Loaded(5), std::make_pair(20.0, 5.0));
  EXPECT_EQ(Loaded(6), std::make_pair(30.0, 6.0));
  EXPECT_EQ(tree.ReadFile(kParamFile).size(), 4 + sizeof(IndexParamRecord));

  CQxIndex::SaveParamOverrides(Copy(40, 7).get(), 0);  // all cycles
  for (int slot : {1, 5, 6, 14}) EXPECT_EQ(Loaded(slot), std::make_pair(40.0, 7.0)) << slot;
}

TEST_F(IndexParamsTest, StoredValuesAreClampedAndNonNumbersTakeTheDefault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double n, m;
    std::pair<double, double> expected;
  } cases[] = {
      {12, 4, {12, 4}},
      {80, 0, {50, 1}},    // above the maximum, below the minimum
      {nan, inf, {9, 3}},  // not finite: the default
      {1, 10, {1, 10}},    // the bounds themselves
  };
  for (const Case& c : cases) {
    WriteRecord(c.n, c.m);
    EXPECT_EQ(Loaded(4), c.expected) << c.n << " " << c.m;
  }
}

TEST_F(IndexParamsTest, FileOfAnotherVersionIsSetAsideAndReported) {
  ASSERT_TRUE(tree.WriteFile(kParamFile, std::string("\2\0\0\0", 4) + std::string(2064, 'x')));
  kwin::testing::MessageBoxRecorder boxes;
  EXPECT_EQ(Loaded(4), std::make_pair(-1.0, -1.0));  // values unchanged
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(tree.Exists(std::string(kParamFile) + ".bad"));
  EXPECT_FALSE(tree.Exists(kParamFile));

  CQxIndex::SaveParamOverrides(Copy(11, 2).get(), 4);  // starts a new file
  EXPECT_EQ(Loaded(4), std::make_pair(11.0, 2.0));
}

// A file that is there but cannot be read is not a missing one: a save must not replace it
// (with it would go every other indicator's values) and the user is told.
TEST_F(IndexParamsTest, FileThatCannotBeReadIsNotSavedOver) {
  WriteRecord(20, 5);
  // Larger than any parameter file: refused unread (a sparse file, no disk space taken).
  std::filesystem::resize_file(tree.Path(kParamFile), (uint64_t{300} << 20));
  kwin::testing::MessageBoxRecorder boxes;
  EXPECT_EQ(Loaded(4), std::make_pair(-1.0, -1.0));  // values unchanged
  CQxIndex::SaveParamOverrides(Copy(11, 2).get(), 4);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("无法读取"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(tree.Path(kParamFile)), uint64_t{300} << 20);
  std::ifstream in(tree.Path(kParamFile), std::ios::binary);
  char head[6] = {};
  in.read(head, 6);
  EXPECT_EQ(std::string(head, 6), std::string("\1\0\0\0KD", 6));
}

TEST_F(IndexParamsTest, ChainLoadsEveryIndicatorAndNamelessOnesAreLeftAlone) {
  CQxIndex::SaveParamOverrides(Copy(21, 8).get(), 3);
  auto head = Copy(1, 1);
  head->next = Copy(2, 2).release();
  CQxIndex* bare = new CQxIndex;  // no name, no parameters
  head->next->next = bare;
  CQxIndex::LoadParamOverrides(head.get(), 3);
  EXPECT_EQ(Value(head.get(), 0), 21);
  EXPECT_EQ(Value(head->next, 1), 8);

  std::remove(tree.Path(kParamFile).c_str());
  CQxIndex::SaveParamOverrides(bare, 3);
  EXPECT_FALSE(tree.Exists(kParamFile));
}

TEST_F(IndexParamsTest, ParameterAddedAfterTheSaveLoadsItsDefault) {
  CQxIndex::SaveParamOverrides(Copy(20, 5).get(), 5);
  QxIndexManager.Find("KD")->AddParam(Param("P", 1, 99, 42));
  auto x = Copy(-1, -1);
  ASSERT_EQ(x->paramCount, 3u);
  x->params[2].value = -1;
  CQxIndex::LoadParamOverrides(x.get(), 5);
  EXPECT_EQ(Value(x.get(), 0), 20);
  EXPECT_EQ(Value(x.get(), 2), 42);
}

TEST_F(IndexParamsTest, IndicatorMissingFromTheStoreSavesItsDefaultsForOtherCycles) {
  auto x = Copy(33, 4);
  std::snprintf(x->name, sizeof x->name, "GONE");
  CQxIndex::SaveParamOverrides(x.get(), 2);
  x->params[0].value = -1;
  CQxIndex::LoadParamOverrides(x.get(), 7);
  EXPECT_EQ(Value(x.get(), 0), 9);  // the parameter's own default
  CQxIndex::LoadParamOverrides(x.get(), 2);
  EXPECT_EQ(Value(x.get(), 0), 33);
}

class RecordingSeam : public DataAgentSeam {
 public:
  int Open(const STKPTR&, int, int, HWND, int) override { return -1; }
  void Release(int agent, HWND, int) override { released.push_back(agent); }
  const KLINEREC* GetSeries(int, uint32_t* count) override {
    *count = 0;
    return nullptr;
  }
  std::vector<int> released;
};

TEST(OverlappedStock, CancelRequestsReleasesTheEntriesBehindFirst) {
  RecordingSeam seam;
  SetDataAgentSeam(&seam);
  auto* head = new COverlappedStock;
  EXPECT_EQ(head->flag, 1);
  EXPECT_EQ(head->agentA, -1);
  head->agentA = 1;
  head->agentB = 2;
  head->next = new COverlappedStock;
  head->next->agentB = 5;
  head->indicator = new CQxIndex;
  COverlappedStock::CancelRequests(head, nullptr);
  EXPECT_EQ(seam.released, (std::vector<int>{5, 1, 2}));
  EXPECT_EQ(head->agentA, -1);
  EXPECT_EQ(head->next->agentB, -1);
  COverlappedStock::CancelRequests(head, nullptr);  // nothing left to release
  EXPECT_EQ(seam.released.size(), 3u);
  delete head;
  SetDataAgentSeam(nullptr);
}

}  // namespace
