/*
 * Checks that the calculator registry creates each type once, stores nothing for unknown types and
 * starts empty again after Clear or ReleaseInstance. The registry is a process-wide singleton, so
 * the fixture releases it before and after each test to keep entries from leaking between them.
 */
#include "client/options/calc_center.h"

#include <gtest/gtest.h>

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
  // Compares the exact type, because a derived calculator would also pass as a CommonCalculator.
  EXPECT_EQ(typeid(*common), typeid(CommonCalculator));
  EXPECT_NE(dynamic_cast<OptionsCalculator*>(options), nullptr);
  EXPECT_NE(dynamic_cast<ArbitrageCalculator*>(arbitrage), nullptr);
  EXPECT_EQ(center->GetCalculator(0), common);
  EXPECT_EQ(center->GetCalculator(1), options);
  EXPECT_EQ(center->GetCalculator(2), arbitrage);
  EXPECT_EQ(OptionsTestPeer::Entries(*center), 3u);

  // 127 and 128 lie on either side of the point where the sign-extended key changes its upper
  // bytes.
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
  // The new pointer is not compared with the old one, since the allocator may reuse the address.
  CommonCalculator* again = center->GetCalculator(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ValueOrZero(again->NoValueMarker), 0);
  EXPECT_EQ(OptionsTestPeer::Entries(*center), 1u);

  CalcCenter::ReleaseInstance();
  CalcCenter::ReleaseInstance();  // none left: nothing happens
  EXPECT_EQ(OptionsTestPeer::Entries(*CalcCenter::GetInstance()), 0u);
}

}  // namespace
