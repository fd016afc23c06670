/*
 * Exercises an indicator definition through its public interface, with parameter records built by
 * hand and formulas compiled in place. The table test fills parameters and reference lines to
 * capacity. The copy test carries one compiled source into several targets and shows what travels
 * as raw text and what exists only after compiling. The remaining tests check default colours,
 * value storage by output kind and access to the output list.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/formula/indicator_def.h"

namespace {

// The record starts zeroed, so fields not set here are 0; name is copied without a length check
// and must fit the record's name field.
CQxIndexParam Param(const char* name, double value) {
  CQxIndexParam p{};
  std::strcpy(p.name, name);
  p.step = 1;
  p.defaultValue = p.value = value;
  return p;
}

TEST(IndicatorDef, ParameterAndReferenceLineTablesRefuseDuplicatesAndOverflow) {
  CQxIndex index;
  EXPECT_TRUE(index.AddParam(Param("N", 5)));
  EXPECT_FALSE(index.AddParam(Param("n", 9)));  // names compare case-insensitively
  // N holds index 0, so each P name lands at the index equal to its number, and P15 takes the last
  // of the 16 places.
  for (int i = 1; i < 16; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "P%d", i);
    EXPECT_TRUE(index.AddParam(Param(name, i)));
  }
  EXPECT_FALSE(index.AddParam(Param("EXTRA", 0)));
  EXPECT_EQ(index.FindParam("p15"), 15);
  // Only the first 2 bytes count, so "P3X" is looked up as "P3".
  EXPECT_EQ(index.FindParamSpan("P3X", 2), 3);
  EXPECT_EQ(index.FindParamSpan("N", 32), -1);
  EXPECT_EQ(index.GetParam(16), nullptr);

  for (int i = 0; i < 16; ++i) EXPECT_TRUE(index.AddRefLine(i * 10.0, 0));
  // 50 was stored at index 5 by the loop above. The search for an equal value has to come before
  // the capacity test, or the full table would refuse it.
  EXPECT_TRUE(index.AddRefLine(50.0, 3));  // present: true, nothing changes
  EXPECT_EQ(index.refLineCount, 16u);
  EXPECT_EQ(index.refLines[5].decimals, 0);
  EXPECT_FALSE(index.AddRefLine(1000.0, 0));
  EXPECT_EQ(index.GetRefLine(16), nullptr);
}

TEST(IndicatorDef, AssignCopiesTheDefinitionButNotReferenceLines) {
  CQxIndex source;
  std::strcpy(source.name, "KD");
  std::strcpy(source.description, "desc");
  source.flags = 0x11;
  source.AddParam(Param("N", 9));
  ASSERT_TRUE(source.Compile("REFLINE:20,80;K:CLOSE", true));
  source.SetUsage("usage text");

  CQxIndex copy;
  // A stale error is planted so that the empty errorText below proves Assign cleared it.
  copy.SetError("old", 3, 4);
  copy.Assign(source);
  EXPECT_STREQ(copy.name, "KD");
  EXPECT_STREQ(copy.description, "desc");
  EXPECT_EQ(copy.flags, 0x11u);
  EXPECT_EQ(copy.paramCount, 1u);
  EXPECT_STREQ(copy.formula, "REFLINE:20,80;K:CLOSE");
  EXPECT_STREQ(copy.usage, "usage text");
  // Only the formula text was copied, so nothing that compiling produces is present in the copy.
  EXPECT_EQ(copy.refLineCount, 0u);
  EXPECT_EQ(copy.outputs, nullptr);
  EXPECT_EQ(copy.errorText[0], 0);

  CQxIndex compiled;
  compiled.AssignAndCompile(source);
  // Both lines come from compiling the REFLINE statement again, not from copying the source's
  // table. REFLINE adds no output, which leaves K at index 0.
  EXPECT_EQ(compiled.refLineCount, 2u);
  EXPECT_EQ(compiled.FindOutput("K"), 0);

  // An empty source formula empties the target's old text.
  CQxIndex empty;
  // No formula was ever set in this source, so its pointer is still null; the target must end up
  // with an empty string rather than keep its old text.
  copy.Assign(empty);
  EXPECT_STREQ(copy.formula, "");
}

TEST(IndicatorDef, AssignLineColorsCyclesSlotsThreeToTenOverPlainDrawnLines) {
  // Each slot gets a distinct colour, so a line's colour reveals which slot it took.
  for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = 0x100 + i;
  CQxIndex index;
  ASSERT_TRUE(index.Compile(
      "A1:C;A2:C;V:=C;A3:C;A4:C,COLORRED;A5:C,VOLSTICK;A6:C;A7:C;A8:C;A9:C;A10:C;A11:C;A12:C,"
      "CIRCLEDOT",
      true))
      << index.errorText;
  const struct {
    const char* name;
    uint32_t colour;
  } want[] = {{"A1", 0x103}, {"A2", 0x104}, {"V", 0},      {"A3", 0x105}, {"A4", 0x0000FF},
              {"A5", 0},     {"A6", 0x106}, {"A7", 0x107}, {"A8", 0x108}, {"A9", 0x109},
              {"A10", 0x10A}, {"A11", 0x103}, {"A12", 0x104}};
  // Ten lines take a slot: V, the explicitly coloured A4 and the VOLSTICK A5 use none up. A1 to
  // A10 thus fill slots 3 to 10, A11 wraps to 3, A12 takes 4, and 5 is next.
  EXPECT_EQ(index.AssignLineColors(3), 5);
  int i = 0;
  for (const CQxIndexVariable* v = index.outputs; v; v = v->next, ++i) {
    ASSERT_LT(i, 13);
    EXPECT_STREQ(v->name, want[i].name);
    EXPECT_EQ(v->colour, want[i].colour) << v->name;
  }
  EXPECT_EQ(i, 13);
}

TEST(IndicatorDef, ValuesOfNonDoubleKindsReadAsZero) {
  CQxIndexVariable v;
  v.values = HeapAllocGuarded(4 * 48);
  for (uint8_t kind : {0, 4, 5, 6, 7, 8, 11, 12}) {
    v.kind = kind;
    v.SetValue(1, 2.5);
    // Kinds 0 to 3 and 8 to 11 store doubles; for the others the write must leave a value that
    // reads back as 0.
    const bool doubles = kind <= 3 || (kind >= 8 && kind <= 11);
    EXPECT_EQ(v.GetValue(1), doubles ? 2.5 : 0.0) << int(kind);
  }
  v.flags = kVarColorIsSlot;
  v.colour = 0;
  EXPECT_TRUE(v.HasDefaultColor());
}

TEST(IndicatorDef, GetOutputWalksTheListAndMinusOneGivesCurrent) {
  CQxIndex index;
  ASSERT_TRUE(index.Compile("A:C;B:O", true));
  EXPECT_STREQ(index.GetOutput(1)->name, "B");
  EXPECT_EQ(index.GetOutput(2), nullptr);
  // Once compiling has finished there is no current output, so -1 gives null here.
  EXPECT_EQ(index.GetOutput(-1), nullptr);
  EXPECT_EQ(index.GetOutput(-2), nullptr);  // not the first output
  EXPECT_EQ(index.FindOutputSpan("BXYZ", 1), 1);
  EXPECT_EQ(index.FindOutputSpan("A", 16), -1);
}

}  // namespace
