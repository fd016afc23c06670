/*
 * Checks selection by type, key look-up, saving and loading of the headline index, on records
 * built here and on a generated file. Each index is a local object whose destructor saves to the
 * program's own path when it is dirty and not empty. The tests that only add records therefore set
 * Dirty back to 0, and the save test ends on a successful save.
 */
#include "client/market/news_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "tools/market_gen/gen_intraday.h"
#include "tools/market_gen/market_gen_lib.h"

using kwin::testing::Val;

namespace {

using kwin::testing::LogCapture;
using kwin::testing::TempTree;

// Both time and further carry the serial, so a test can tell which record came back. Bit 0 of
// typeAndFlag follows the serial's parity: type 2 with serial 3 gives 5, which TypeOf must still
// read as 2.
NEWSHEAD Headline(uint32_t type, int serial, const char* key = nullptr) {
  NEWSHEAD h{};
  h.typeAndFlag = type << 1 | (serial & 1);
  h.time = static_cast<PackedTime>(serial);
  h.further = static_cast<uint32_t>(serial);
  if (key) {
    // snprintf terminates within the field, so a key that fills all 80 bytes has to be set by
    // hand.
    std::snprintf(h.key, sizeof h.key, "%s", key);
  } else {
    std::snprintf(h.key, sizeof h.key, "headline %d", serial);
  }
  return h;
}

TEST(NewsIndexTest, LatestOfATypeInStoredOrder) {
  TNewsIndex index;
  // Type 2 stands at serials 0, 2, 3 and 5, type 5 at 1 and 4; type 7 is absent and 0 takes any.
  const uint32_t types[] = {2, 5, 2, 2, 5, 2};
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(index.Add(Headline(types[i], i)));
  index.Dirty = 0;
  struct Case {
    uint32_t type;
    int n;
    std::vector<int> serials;
  } cases[] = {
      {2, 3, {2, 3, 5}}, {2, 10, {0, 2, 3, 5}}, {5, 1, {4}},
      {5, 2, {1, 4}},    {0, 2, {4, 5}},        {7, 3, {}},
      {2, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " x" + std::to_string(c.n));
    std::vector<NEWSHEAD> buf(8);
    const int got = index.GetLatest(c.type, buf.data(), c.n);
    ASSERT_EQ(got, static_cast<int>(c.serials.size()));
    // The cast makes a copy, since the macro binds its arguments by reference and further is a
    // packed field.
    for (int i = 0; i < got; ++i) EXPECT_EQ(static_cast<int>(buf[i].further), c.serials[i]);
  }
  EXPECT_EQ(TNewsIndex().GetLatest(0, nullptr, 3), 0);
}

TEST(NewsIndexTest, FindByKeyFromTheNewest) {
  TNewsIndex index;
  index.Add(Headline(1, 0, "Rate Cut"));
  // Same text as serial 0 but for case and type: a search over any type must stop here, while type
  // 1 must go on back to serial 0.
  index.Add(Headline(3, 1, "rate cut"));
  index.Add(Headline(1, 2, "停牌公告"));
  NEWSHEAD full = Headline(4, 3);
  // Eighty letters in lower case must match this key, and eighty-one must not.
  memset(full.key, 'K', sizeof full.key);  // no terminator in the record
  index.Add(full);
  index.Dirty = 0;
  struct Case {
    uint32_t type;
    std::string key;
    int serial;  // -1 none
  } cases[] = {{0, "RATE CUT", 1},           {1, "rate cut", 0},           {3, "Rate cut", 1},
               {2, "rate cut", -1},          {0, "停牌公告", 2},           {0, "rate", -1},
               {0, std::string(80, 'k'), 3}, {0, std::string(81, 'K'), -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.key.substr(0, 12));
    NEWSHEAD out{};
    EXPECT_EQ(index.Find(c.type, c.key.c_str(), &out), c.serial >= 0);
    if (c.serial >= 0) {
      EXPECT_EQ(static_cast<int>(out.further), c.serial);
    }
  }
  EXPECT_FALSE(TNewsIndex().Find(0, "rate cut", nullptr));
}

TEST(NewsIndexTest, SaveKeepsTheNewestAndLoadReadsThemBack) {
  TempTree tree;
  const std::string path = tree.WindowsPath("news.ntl");
  TNewsIndex index;
  EXPECT_FALSE(index.SaveTo(path.c_str())) << "nothing to save";
  // More than the 5000 records a file keeps, so the saved part starts at serial 7000 - 5000 =
  // 2000.
  for (int i = 0; i < 7000; ++i) index.Add(Headline(1 + i % 3, i));
  EXPECT_TRUE(index.SaveTo(path.c_str()));
  EXPECT_EQ(index.Dirty, 0);
  EXPECT_FALSE(index.SaveTo(path.c_str())) << "not dirty";
  const std::string bytes = tree.ReadFile("news.ntl");
  ASSERT_EQ(bytes.size(), 6u + 5000u * sizeof(NEWSHEAD));
  // A save that fails on the way keeps the old file whole and the index dirty.
  index.Add(Headline(1, 7000));
  for (const kwin::testing::FileFaults& f : {kwin::testing::FileFaults{1, -1, 0},
                                             kwin::testing::FileFaults{0, 1000, 0},
                                             kwin::testing::FileFaults{0, -1, 1}}) {
    // Declared inside the loop so that each fault ends with its own pass and the last save of the
    // test meets none.
    kwin::testing::FileFaultScope scope(f);
    EXPECT_FALSE(index.SaveTo(path.c_str()));
    EXPECT_EQ(index.Dirty, 1);
    EXPECT_EQ(tree.ReadFile("news.ntl"), bytes);
  }
  EXPECT_EQ(bytes.substr(0, 6), "qxni01");

  TNewsIndex back;
  ASSERT_TRUE(back.Load(path.c_str()));
  ASSERT_EQ(back.Count(), 5000);
  EXPECT_EQ(Val(back.Records()[0].further), 2000u);
  EXPECT_EQ(Val(back.Records()[4999].further), 6999u);

  // A damaged tail loses only its partial record; a foreign file is refused.
  ASSERT_TRUE(tree.WriteFile("cut.ntl", bytes.substr(0, 6 + 2 * sizeof(NEWSHEAD) + 50)));
  LogCapture log;
  ASSERT_TRUE(back.Load(tree.WindowsPath("cut.ntl").c_str()));
  EXPECT_EQ(back.Count(), 2);
  EXPECT_TRUE(log.Contains("50 trailing bytes"));
  // Only the last character of the magic differs and a whole record follows, so the magic alone
  // causes the refusal; the two records of the previous load must remain.
  ASSERT_TRUE(tree.WriteFile("other.ntl", "qxni02" + bytes.substr(6, 92)));
  EXPECT_FALSE(back.Load(tree.WindowsPath("other.ntl").c_str()));
  EXPECT_EQ(back.Count(), 2);

  // Kept dirty through the failures, the next save writes; the destructor's save to the
  // program's own file then has nothing to write.
  EXPECT_TRUE(index.SaveTo(path.c_str()));
  EXPECT_EQ(index.Dirty, 0);
}

TEST(NewsIndexTest, GeneratedIndexLoads) {
  TempTree tree;
  std::string error;
  ASSERT_TRUE(korlan::tools::GenerateMarketData(7, tree.Path("korlan"), &error)) << error;
  ASSERT_TRUE(korlan::tools::GenerateIntraday(7, tree.Path("korlan"), &error)) << error;
  TNewsIndex index;
  ASSERT_TRUE(index.Load(tree.WindowsPath("korlan/data/info/news.ntl").c_str()));
  ASSERT_EQ(index.Count(), korlan::tools::kGenHeadlines);
  NEWSHEAD latest[4];
  ASSERT_EQ(index.GetLatest(2, latest, 4), 4);
  for (const auto& h : latest) EXPECT_EQ(TNewsIndex::TypeOf(h), 2u);
  // The newest comes last in the buffer, so this also needs the generated times to rise with the
  // stored order.
  EXPECT_LT(Val(latest[0].time), Val(latest[3].time));
  NEWSHEAD found{};
  // The search covers every type from the newest back, so a later headline with the same key but
  // another time would fail the check below.
  EXPECT_TRUE(index.Find(0, latest[3].key, &found));
  EXPECT_EQ(Val(found.time), Val(latest[3].time));
}

}  // namespace
