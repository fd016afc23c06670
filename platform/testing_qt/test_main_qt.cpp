// The main of the Qt test executables: the offscreen platform, one QApplication made on the
// main thread (so the tests run on the GUI thread), one device pixel per GDI pixel, and a
// recorder that answers every message box and common dialog so that no test blocks, and one
// that keeps every test from changing the machine's clock or zone; the temporary folder is the
// program's own, and saves do not wait for the disk. Each test starts with the pointer, its
// clip and capture and the keys as the program started with them.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/testing/temp_tree.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/disk_sync.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/system_clock.h"
#include "platform/win32/window.h"

namespace {

// What one test leaves of the input state is the layer's, not the test's: a pointer left over
// another window makes the next test's window start with the mouse outside it, a clip or a
// capture holds the next test's pointer, a key left down is read as held.
class FreshInput : public testing::EmptyTestEventListener {
 public:
  FreshInput() { GetCursorPos(&start_); }
  void OnTestStart(const testing::TestInfo&) override {
    ReleaseCapture();
    ClipCursor(nullptr);
    kwin::testing::ResetKeyStates();
    SetCursorPos(start_.x, start_.y);
  }

 private:
  POINT start_{};
};

}  // namespace

int main(int argc, char** argv) {
  kwin::testing::RunTempFolder temp;
  kwin::testing::SkipDiskSyncs(true);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  kwin::testing::MessageBoxRecorder boxes;
  kwin::testing::DialogRecorder dialogs;
  kwin::testing::SystemTimeRecorder clock;
  testing::UnitTest::GetInstance()->listeners().Append(new FreshInput);
  return RUN_ALL_TESTS();
}
