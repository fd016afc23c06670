/*
 * Checks FindBarIndex on hand-built bars against a table of exact hits, gaps and times beyond
 * either end, with the null array tested apart.
 */
#include "client/chart/chart_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Matches the stride the search steps by, with the time in the first four bytes; the assertion
// below stops the build if padding changes the size.
struct Bar48 {
  uint32_t time;
  unsigned char rest[44];
};
static_assert(sizeof(Bar48) == 48);

std::vector<Bar48> Bars(std::initializer_list<uint32_t> times) {
  std::vector<Bar48> out;
  for (uint32_t t : times) {
    Bar48 b{};
    b.time = t;
    std::memset(b.rest, 0xEE, sizeof b.rest);  // a stray read of the rest would not match
    out.push_back(b);
  }
  return out;
}

TEST(FindBarIndexTest, ExactTimesOnly) {
  struct Case {
    std::vector<Bar48> bars;
    int count;
    uint32_t time;
    int want;
  };
  const auto three = Bars({100, 200, 300});
  // Ten bars take the search through several halvings: 22 lies between 21 at index 5 and 25 at
  // index 6, so it must give -1.
  const auto wide = Bars({1, 5, 9, 13, 17, 21, 25, 29, 0x80000000u, 0xFFFFFFFFu});
  const Case cases[] = {
      {three, 3, 200, 1},  {three, 3, 250, -1}, {three, 3, 50, -1},  {three, 0, 200, -1},
      {three, 3, 100, 0},  {three, 3, 300, 2},  {three, 3, 301, -1}, {three, 1, 100, 0},
      {three, 1, 200, -1}, {wide, 10, 21, 5},   {wide, 10, 22, -1},  {wide, 10, 2, -1},
      {wide, 10, 0xFFFFFFFFu, 9},  // compared unsigned: the top values sort last
      {wide, 10, 0x80000000u, 8},  {wide, 10, 0x7FFFFFFFu, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindBarIndex(c.bars.data(), c.count, c.time), c.want) << c.time << " in " << c.count;
  EXPECT_EQ(FindBarIndex(nullptr, 3, 100), -1);
}

}  // namespace
