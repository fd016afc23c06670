/*
 * Checks the registry through its public calls: one object per type, null for unknown types, an
 * empty start after Clear or ReleaseInstance, and single creation under concurrent first requests.
 * The registry is a process-wide singleton, so the fixture releases it before and after each test.
 * Entry counts come through a friend, since a null return alone would not show that nothing was
 * stored.
 */
#include "client/market/calc_center.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

// CalcCenter names this struct a friend, which opens the private map to it. It takes no lock, so
// no thread may be requesting calculators meanwhile.
struct OptionsTestPeer {
  static size_t Entries(const CalcCenter& center) { return center.calculators_.size(); }
};

namespace {

class CalcCenterTest : public ::testing::Test {
 protected:
  void SetUp() override { CalcCenter::ReleaseInstance(); }
  void TearDown() override { CalcCenter::ReleaseInstance(); }
};

TEST_F(CalcCenterTest, EachTypeIsMadeOnceAndUnknownTypesStoreNothing) {
  CalcCenter* center = CalcCenter::GetInstance();
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(CalcCenter::GetInstance(), center);

  CommonCalculator* common = center->GetCalculator(0);
  CommonCalculator* options = center->GetCalculator(1);
  CommonCalculator* arbitrage = center->GetCalculator(2);
  // typeid demands the exact class; a dynamic_cast would accept a derived calculator for type 0 as
  // well.
  EXPECT_EQ(typeid(*common), typeid(CommonCalculator));
  EXPECT_NE(dynamic_cast<OptionsCalculator*>(options), nullptr);
  EXPECT_NE(dynamic_cast<ArbitrageCalculator*>(arbitrage), nullptr);
  EXPECT_EQ(center->GetCalculator(0), common);
  EXPECT_EQ(center->GetCalculator(1), options);
  EXPECT_EQ(center->GetCalculator(2), arbitrage);
  EXPECT_EQ(OptionsTestPeer::Entries(*center), 3u);

  // 3 is the first type past the end; 128 and 255 turn negative as signed bytes, so they would
  // slip under an upper bound tested after sign extension.
  for (uint8_t type : {3, 127, 128, 255}) {
    EXPECT_EQ(center->GetCalculator(type), nullptr) << int(type);
  }
  EXPECT_EQ(OptionsTestPeer::Entries(*center), 3u);
}

TEST_F(CalcCenterTest, ClearAndReleaseStartAfresh) {
  CalcCenter* center = CalcCenter::GetInstance();
  center->GetCalculator(0);
  center->GetCalculator(1);
  center->Clear();
  EXPECT_EQ(OptionsTestPeer::Entries(*center), 0u);
  CommonCalculator* again = center->GetCalculator(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ValueOrZero(again->NoValueMarker), 0);
  EXPECT_EQ(OptionsTestPeer::Entries(*center), 1u);

  CalcCenter::ReleaseInstance();
  CalcCenter::ReleaseInstance();  // none left: nothing happens
  EXPECT_EQ(OptionsTestPeer::Entries(*CalcCenter::GetInstance()), 0u);
}

// The login thread may make the first request for a type while the GUI thread asks for the
// same or another type: each type is still made once and every caller gets that one.
TEST_F(CalcCenterTest, FirstRequestsFromTwoThreadsMakeOneCalculatorEach) {
  CalcCenter* center = CalcCenter::GetInstance();
  constexpr int kRounds = 3000;
  CommonCalculator* got[2][kRounds][2] = {};
  // Three parties: both askers and the main thread. The first wait of a round starts the requests
  // together and the second ends them, so Clear and the checks run while the askers make no
  // request.
  std::barrier round(3);
  auto asker = [&](int who) {
    for (int r = 0; r < kRounds; ++r) {
      round.arrive_and_wait();
      // One thread asks for 1 then 0, the other for 0 then 1.
      for (int i = 0; i < 2; ++i) {
        const int type = who == 0 ? 1 - i : i;
        got[who][r][type] = center->GetCalculator(static_cast<uint8_t>(type));
      }
      round.arrive_and_wait();
    }
  };
  std::thread gui(asker, 0), login(asker, 1);
  int wrongRounds = 0;
  for (int r = 0; r < kRounds; ++r) {
    center->Clear();
    round.arrive_and_wait();
    round.arrive_and_wait();
    bool right = OptionsTestPeer::Entries(*center) == 2;
    for (int type = 0; type < 2; ++type)
      right = right && got[0][r][type] && got[0][r][type] == got[1][r][type] &&
              center->GetCalculator(static_cast<uint8_t>(type)) == got[0][r][type];
    if (!right) ++wrongRounds;
  }
  gui.join();
  login.join();
  EXPECT_EQ(wrongRounds, 0);
}

}  // namespace
