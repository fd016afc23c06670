/*
 * Checks MergeOrderRecord byte by byte against a table that gives each byte range of the record
 * one rule. Source and slot start with different byte patterns, so each byte of the result shows
 * whether it was copied, zeroed or left alone. One test merges separate records over mixes of
 * filled ranges and prices, the other merges a record into itself.
 */
#include "client/foundation/order_record_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum class Rule { Always, IfFirstByte, Never, Zeroed, Price };

struct Range {
  int begin, end;
  Rule rule;
};

// Ends are exclusive and each range starts where the one before it ends, from 0 to 288, so no byte
// escapes the check.
const Range kTable[] = {
    {0, 8, Rule::IfFirstByte},     {8, 64, Rule::Always},        {64, 128, Rule::IfFirstByte},
    {128, 197, Rule::Always},      {197, 198, Rule::Price},      {198, 200, Rule::Never},
    {200, 208, Rule::Price},       {208, 216, Rule::Always},     {216, 220, Rule::Zeroed},
    {220, 228, Rule::Always},      {228, 237, Rule::IfFirstByte}, {237, 246, Rule::IfFirstByte},
    {246, 278, Rule::IfFirstByte}, {278, 287, Rule::IfFirstByte}, {287, 288, Rule::Never},
};

struct Record {
  unsigned char b[kOrderRecordSize];
};

Record Filled(unsigned char v) {
  Record r;
  std::memset(r.b, v, sizeof r.b);
  return r;
}

void SetPrice(Record& r, double price, char type) {
  std::memcpy(r.b + 200, &price, sizeof price);
  r.b[197] = static_cast<unsigned char>(type);
}

// Checks every byte of the merged slot against the table: where the rule copies, the source's
// byte; where it does not, the slot's former 0xEE; 216-219 zero.
void ExpectMerged(const Record& slot, const Record& source, bool filled, bool priceCopied) {
  for (const Range& r : kTable) {
    bool copied = false;
    switch (r.rule) {
      case Rule::Always: copied = true; break;
      case Rule::IfFirstByte: copied = filled; break;
      case Rule::Price: copied = priceCopied; break;
      case Rule::Never: case Rule::Zeroed: break;
    }
    for (int i = r.begin; i < r.end; ++i) {
      unsigned char expected = r.rule == Rule::Zeroed ? 0 : copied ? source.b[i] : 0xEE;
      // A failed ASSERT leaves only this helper; the caller goes on with its next case.
      ASSERT_EQ(slot.b[i], expected) << "byte " << i;
    }
  }
}

TEST(OrderRecordMergeTest, ByteTable) {
  struct Case {
    bool filled;  // first bytes of the conditional ranges set
    double price;
    char type;
    bool priceCopied;
  } cases[] = {
      {true, 12.5, '0', true},   {false, 12.5, '0', true}, {true, 0, '1', true},
      {true, 0, '2', false},     {false, -1, '1', false},  {true, NAN, '1', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.filled << " " << c.price << " " << c.type);
    Record source = Filled(0x11);
    // i | 1 is odd, so no source byte is 0 (256 gives 1) and none equals the slot's 0xEE before
    // the price is set.
    for (int i = 0; i < kOrderRecordSize; ++i) source.b[i] = static_cast<unsigned char>(i | 1);
    if (!c.filled) {
      // Only the first bytes are cleared; the rest stay non-zero, so a merge that looked further
      // would fail.
      for (int first : {0, 64, 228, 237, 246, 278}) source.b[first] = 0;
    }
    SetPrice(source, c.price, c.type);
    Record slot = Filled(0xEE);
    MergeOrderRecord(&slot, &source);
    ExpectMerged(slot, source, c.filled, c.priceCopied);
  }
}

TEST(OrderRecordMergeTest, InPlaceOnlyZeroesTheCleanedField) {
  Record r = Filled(0x33);
  Record before = r;
  MergeOrderRecord(&r, &r);
  for (int i = 0; i < kOrderRecordSize; ++i) {
    ASSERT_EQ(r.b[i], i >= 216 && i < 220 ? 0 : before.b[i]) << "byte " << i;
  }
}

}  // namespace
