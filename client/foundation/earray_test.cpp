#include "client/foundation/earray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/foundation/order_record_merge.h"

namespace {

// A 288-byte record with the order record's copy rule, opted in the way the order record does.
struct TestOrderRecord {
  unsigned char bytes[kOrderRecordSize];
};

}  // namespace

template <>
struct EArrayTraits<TestOrderRecord> {
  static void CopyElement(TestOrderRecord* slot, const TestOrderRecord* source) {
    std::memset(slot, 0, sizeof *slot);
    MergeOrderRecord(slot, source);
  }
};

namespace {

template <class T>
int Capacity(const EArray<T>& a) {
  return static_cast<int>(HeapSizeGuarded(a.GetData()) / sizeof(T));
}

EArray<int>* Filled(int step, int n) {
  auto* a = new EArray<int>(step);
  for (int i = 0; i < n; ++i) EXPECT_EQ(a->Add(i), i);
  return a;
}

TEST(EArrayTest, GrowthDoublesByTheStep) {
  struct Case {
    int step;
    std::vector<int> capacities;  // capacity after 0, 1, 2 ... growths
  } cases[] = {
      {4, {4, 8, 16, 32}},
      {0, {128, 256}},
      {-3, {128, 256}},
      {3, {3, 6, 12}},
  };
  for (const Case& c : cases) {
    EArray<int> a(c.step);
    EXPECT_EQ(Capacity(a), c.capacities[0]) << c.step;
    int added = 0;
    for (size_t g = 1; g < c.capacities.size(); ++g) {
      for (; added < c.capacities[g - 1]; ++added) ASSERT_EQ(a.Add(added * 3), added);
      EXPECT_EQ(Capacity(a), c.capacities[g - 1]) << c.step;  // full, not grown yet
      ASSERT_EQ(a.Add(added * 3), added);
      ++added;
      EXPECT_EQ(Capacity(a), c.capacities[g]) << c.step;
    }
    for (int i = 0; i < added; ++i) ASSERT_EQ(a.GetAt(i), i * 3) << c.step;
  }
}

TEST(EArrayTest, AddOfOwnElementWhileGrowing) {
  EArray<int> a(2);
  a.Add(10);
  a.Add(20);
  EXPECT_EQ(a.Add(a.GetData()[1]), 2);  // the source lies in the buffer being replaced
  EXPECT_EQ(a.GetAt(2), 20);
}

TEST(EArrayTest, RemoveAt) {
  struct Case {
    int i, n;
    std::vector<int> expected;
  } cases[] = {
      {2, 3, {0, 1, 5, 6, 7, 8, 9}},
      {8, 5, {0, 1, 2, 3, 4, 5, 6, 7}},
      {9, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {0, 10, {}},
      {10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {3, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {3, -2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {-1, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    EArray<int>* a = Filled(16, 10);
    a->RemoveAt(c.i, c.n);
    std::vector<int> got(a->GetData(), a->GetData() + a->GetCount());
    EXPECT_EQ(got, c.expected) << c.i << " " << c.n;
    delete a;
  }
}

TEST(EArrayTest, SetSizeGrowsToCountPlusStepAndKeepsTheStep) {
  EArray<int> a(4);
  a.Add(1);
  a.Add(2);
  a.Add(3);
  EXPECT_EQ(a.SetSize(10), 10);
  EXPECT_EQ(Capacity(a), 14);
  std::vector<int> got(a.GetData(), a.GetData() + a.GetCount());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
  for (int i = 10; i < 14; ++i) a.Add(i);
  EXPECT_EQ(Capacity(a), 14);
  a.Add(14);
  EXPECT_EQ(Capacity(a), 18);  // grown by the step 4, not by 10

  int* buffer = a.GetData();
  EXPECT_EQ(a.SetSize(0), 0);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetData(), buffer);
  EXPECT_EQ(a.SetSize(-5), 0);
  EXPECT_EQ(a.SetSize(3), 3);  // within the capacity: former bytes show again
  EXPECT_EQ(a.GetAt(2), 3);
}

TEST(EArrayTest, ClearKeepsBufferAndBytes) {
  EArray<int>* a = Filled(8, 5);
  int* buffer = a->GetData();
  a->Clear();
  EXPECT_EQ(a->GetCount(), 0);
  EXPECT_TRUE(a->IsEmpty());
  EXPECT_EQ(a->GetData(), buffer);
  EXPECT_EQ(buffer[4], 4);
  EXPECT_EQ(a->Add(77), 0);
  EXPECT_EQ(buffer[0], 77);
  delete a;
}

TestOrderRecord Pattern(unsigned char value) {
  TestOrderRecord r;
  std::memset(r.bytes, value, sizeof r.bytes);
  return r;
}

// The order list never shows a former element's bytes: Add and GetAt start from a zeroed record
// and apply the merge rule.
TEST(EArrayTest, OrderRecordCopiesStartZeroed) {
  EArray<TestOrderRecord> list(4);
  ASSERT_EQ(list.Add(Pattern(0xEE)), 0);
  list.Clear();

  TestOrderRecord source = Pattern(0x11);
  source.bytes[64] = 0;    // bytes 64-127 count as empty
  source.bytes[246] = 0;   // bytes 246-277 likewise
  double price = 0;
  std::memcpy(source.bytes + 200, &price, sizeof price);  // price 0 with type 0x11: not copied
  ASSERT_EQ(list.Add(source), 0);

  const unsigned char* slot = list.GetData()[0].bytes;
  struct Range {
    int begin, end;
    bool fromSource;
  } ranges[] = {
      {0, 64, true},      {64, 128, false},   {128, 197, true},  {197, 198, false},
      {198, 200, false},  {200, 208, false},  {208, 216, true},  {216, 220, false},
      {220, 246, true},   {246, 278, false},  {278, 287, true},  {287, 288, false},
  };
  for (const Range& r : ranges) {
    for (int i = r.begin; i < r.end; ++i) {
      ASSERT_EQ(slot[i], r.fromSource ? 0x11 : 0) << "byte " << i;  // never the former 0xEE
    }
  }

  // GetAt: bytes the rule never copies come out zero, whatever the element holds.
  list.GetData()[0] = Pattern(0x22);
  TestOrderRecord copy = list.GetAt(0);
  for (int i : {198, 199, 216, 219, 287}) EXPECT_EQ(copy.bytes[i], 0) << "byte " << i;
  for (int i : {0, 7, 64, 127, 197, 200, 246, 278, 286}) EXPECT_EQ(copy.bytes[i], 0x22) << i;
}

// A member with a copy rule of its own, as an instrument handle has: each copy says so.
struct Stamped {
  int value = 0;
  int copies = 0;
  Stamped() = default;
  Stamped(const Stamped& other) : value(other.value), copies(other.copies + 1) {}
  Stamped& operator=(const Stamped& other) {
    value = other.value;
    copies = other.copies + 1;
    return *this;
  }
};
struct RecordWithStamp {
  char name[8];
  Stamped stamp;
};

TEST(EArrayTest, MembersWithACopyRuleAreCopiedByIt) {
  EArray<RecordWithStamp> list(1);
  RecordWithStamp r{};
  r.stamp.value = 7;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(list.Add(r), i);  // in place and while growing
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.GetData()[i].stamp.value, 7);
    EXPECT_EQ(list.GetData()[i].stamp.copies, 1) << i;
  }
}

}  // namespace
