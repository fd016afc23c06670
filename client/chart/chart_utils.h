// Small routines of the chart base that other subsystems share.
#pragma once

#include <cstdint>

// Index of the bar whose time (the first, unsigned 32-bit field of each 48-byte bar) equals time;
// -1 for no bars, a time outside the first and last bar's, or one that falls between two
// neighbours. Binary search: the times must ascend. Reads only.
int FindBarIndex(const void* bars, int count, uint32_t time);
