#include "client/chart/chart_utils.h"

#include <cstring>

namespace {

constexpr int kBarSize = 48;

uint32_t BarTime(const unsigned char* bars, int i) {
  uint32_t t;
  std::memcpy(&t, bars + static_cast<size_t>(i) * kBarSize, sizeof t);
  return t;
}

}  // namespace

int FindBarIndex(const void* bars, int count, uint32_t time) {
  if (!bars || count <= 0) return -1;
  const auto* p = static_cast<const unsigned char*>(bars);
  if (time < BarTime(p, 0) || time > BarTime(p, count - 1)) return -1;
  // The end checks above keep mid - 1 and mid + 1 inside the array: a key above time is never
  // the first, a key below it never the last.
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const uint32_t key = BarTime(p, mid);
    if (key == time) return mid;
    if (key > time) {
      if (BarTime(p, mid - 1) < time) return -1;
      hi = mid - 1;
    } else {
      if (BarTime(p, mid + 1) > time) return -1;
      lo = mid + 1;
    }
  }
  return -1;
}
