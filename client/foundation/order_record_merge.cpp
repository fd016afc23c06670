/*
 * Merges a source record into a slot by byte offset; both buffers need at least 287 bytes. Flagged
 * ranges are copied only when their first source byte is nonzero, so an empty one keeps the slot's
 * old bytes.
 */
#include "client/foundation/order_record_merge.h"

#include <cstring>

namespace {

struct Range {
  int begin;
  int end;  // exclusive
  bool whenFirstByteSet;
};

// Every byte range of the rule except the price and the zeroed field.
constexpr Range kRanges[] = {
    {0, 8, true},       {8, 64, false},     {64, 128, true},    {128, 197, false},
    {208, 216, false},  {220, 228, false},  {228, 237, true},   {237, 246, true},
    {246, 278, true},   {278, 287, true},
};

constexpr int kPriceType = 197;
constexpr int kPrice = 200;
constexpr int kZeroed = 216;

}  // namespace

void MergeOrderRecord(void* slot, const void* source) {
  auto* dst = static_cast<unsigned char*>(slot);
  const auto* src = static_cast<const unsigned char*>(source);
  for (const Range& r : kRanges) {
    if (!r.whenFirstByteSet || src[r.begin] != 0) {
      std::memmove(dst + r.begin, src + r.begin, static_cast<size_t>(r.end - r.begin));
    }
  }
  double price;
  std::memcpy(&price, src + kPrice, sizeof price);
  // With type '1' a price of 0 replaces an old 12.5; with another type, 0 keeps both the old price
  // and the old type, as a negative price does.
  if (price > 0 || (price == 0 && src[kPriceType] == '1')) {
    dst[kPriceType] = src[kPriceType];
    std::memmove(dst + kPrice, src + kPrice, sizeof price);
  }
  std::memset(dst + kZeroed, 0, 4);
}
