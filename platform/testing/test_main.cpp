// The main of every test executable: no test may block on a message box, so one recorder
// answers every box of the run (a test may put its own in front of it).
#include <gtest/gtest.h>

#include "platform/win32/messagebox.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kwin::testing::MessageBoxRecorder boxes;
  return RUN_ALL_TESTS();
}
