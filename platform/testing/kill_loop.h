// The child of a kill loop: it writes state after state until it is killed mid-write.
#pragma once

#include <functional>
#include <random>

namespace kwin::testing {

// A forked child writes state after state from first on (states of them at most) until it is
// killed at a random moment up to longestUs microseconds after it started: after its first whole
// state, or with early at once, so that the kill may fall before that state has ended. True when
// the child started and was killed; false when it could not be made or ended by itself.
bool KillWhileWriting(const std::function<void(int)>& write, int first, int states, bool early, int longestUs,
                      std::mt19937& random);

}  // namespace kwin::testing
