// A field of a packed record as a value. gtest takes its arguments by reference, and a reference
// bound to a misaligned field is undefined behaviour; a by-value parameter copies the field out
// instead: EXPECT_EQ(Val(rec.price), 100).
#pragma once

namespace kwin::testing {

template <class T>
T Val(T field) {
  return field;
}

}  // namespace kwin::testing
