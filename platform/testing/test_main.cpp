// The main of every test executable: no test may block on a message box, so one recorder
// answers every box of the run, and one every file or colour dialog (a test may put its own in
// front of them); no test may change the machine's clock or zone, so one more refuses that; the
// temporary folder is the program's own; saves do not wait for the disk; and a test labelled
// quick that starts a process, a server or a window fails.
#include <gtest/gtest.h>

#include "platform/testing/start_watch.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/disk_sync.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/system_clock.h"

int main(int argc, char** argv) {
  kwin::testing::RunTempFolder temp;
  kwin::testing::SkipDiskSyncs(true);
  testing::InitGoogleTest(&argc, argv);
  kwin::testing::HoldTestsToTheirLabel();
  kwin::testing::MessageBoxRecorder boxes;
  kwin::testing::DialogRecorder dialogs;
  kwin::testing::SystemTimeRecorder clock;
  return RUN_ALL_TESTS();
}
