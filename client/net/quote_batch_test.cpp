#include "client/net/quote_batch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Rows deferred in a batch are painted once each when it ends, in the order they first came;
// a nested batch (a nested message loop) paints what waits at its own end; outside a batch
// nothing waits.
TEST(QuoteBatchTest, RowsWaitForTheBatchsEndAndPaintOnce) {
  std::vector<int> painted;
  DeferredRepaints rows([&](int r) { painted.push_back(r); });
  EXPECT_FALSE(rows.Defer(4));  // no batch: the caller paints
  {
    QuoteBatch::Scope outer;
    EXPECT_TRUE(rows.Defer(7));
    EXPECT_TRUE(rows.Defer(3));
    EXPECT_TRUE(rows.Defer(7));
    EXPECT_TRUE(rows.Holds(7));
    EXPECT_FALSE(rows.Holds(4));
    EXPECT_TRUE(painted.empty());
    {
      QuoteBatch::Scope nested;
      EXPECT_TRUE(rows.Defer(5));
    }
    EXPECT_EQ(painted, (std::vector<int>{7, 3, 5}));
    EXPECT_TRUE(QuoteBatch::Active());
    EXPECT_TRUE(rows.Defer(3));
  }
  EXPECT_EQ(painted, (std::vector<int>{7, 3, 5, 3}));
  EXPECT_FALSE(rows.Holds(3));
  EXPECT_FALSE(QuoteBatch::Active());
}

// A view that goes away before the batch ends, even while another view's rows are being
// painted, is not painted.
TEST(QuoteBatchTest, AViewGoneBeforeTheEndIsNotPainted) {
  std::vector<int> painted;
  auto second = std::make_unique<DeferredRepaints>([&](int r) { painted.push_back(100 + r); });
  auto third = std::make_unique<DeferredRepaints>([&](int r) { painted.push_back(200 + r); });
  DeferredRepaints first([&](int r) {
    painted.push_back(r);
    third.reset();
  });
  {
    QuoteBatch::Scope batch;
    first.Defer(1);
    second->Defer(2);
    third->Defer(3);
    second.reset();
  }
  EXPECT_EQ(painted, (std::vector<int>{1}));
}

}  // namespace
