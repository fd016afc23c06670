// The hide list of an exchange block and the block names that may key it.
#include <gtest/gtest.h>

#include <string>

#include "client/board/board_popup.h"

namespace {

TEST(HideListTest, AppendsOnlyNewCodesWhileTheListFits) {
  const std::string nearlyFull(kHideListBytes - 5, 'x');
  const struct {
    std::string list;
    const char* code;
    HideResult result;
    std::string after;
  } cases[] = {
      {"", "AB1", HideResult::kAdded, "AB1"},
      {"AB10", "AB1", HideResult::kAdded, "AB10,AB1"},
      {"AB10,AB1", "AB1", HideResult::kAlready, "AB10,AB1"},
      {"AB1,AB10", "AB10", HideResult::kAlready, "AB1,AB10"},
      // length + code + 1 must stay below the buffer: 4091 + 3 + 1 = 4095 fits, one more does not.
      {nearlyFull, "AB1", HideResult::kAdded, nearlyFull + ",AB1"},
      {nearlyFull, "AB12", HideResult::kFull, nearlyFull},
  };
  for (const auto& c : cases) {
    std::string list = c.list;
    EXPECT_EQ(AppendHiddenCode(list, c.code), c.result) << c.list.substr(0, 20) << " + " << c.code;
    EXPECT_EQ(list, c.after);
  }
}

TEST(HideListTest, BlockNamesThatWouldBreakTheFileAreNoKeys) {
  const struct {
    const char* name;
    bool usable;
  } cases[] = {
      {"上海期货", true}, {"A]B", true},  {"", false},    {"A=B", false},
      {"[A", false},     {";A", false},  {"A\nB", false}, {"A\rB", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UsableIniKey(c.name), c.usable) << c.name;
}

}  // namespace
