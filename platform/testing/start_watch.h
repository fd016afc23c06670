// What a test program has started so far that a test's label must own up to: child processes
// (label `processes`), server sockets (`servers`) and windows with a widget (`gui`). The test
// mains stand in front of the C library's calls that start them, so that a test calling them
// itself is counted as well as one going through the platform layer.
#pragma once

namespace kwin::testing {

struct Starts {
  long processes = 0;  // fork, vfork, posix_spawn, posix_spawnp, system, popen
  long servers = 0;    // listen, and bind of an IPv4 or IPv6 datagram socket
  long windows = 0;    // windows given a widget
};
Starts StartsSoFar();

// Under ctest the test's label is in KORLAN_TEST_LABEL: a test labelled `quick` that started
// any of these fails, saying which label it needs. Call after InitGoogleTest.
void HoldTestsToTheirLabel();

}  // namespace kwin::testing
