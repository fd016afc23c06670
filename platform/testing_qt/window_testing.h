// Helpers of the GUI tests: a window's picture as it is shown, and input that goes the way real
// input goes (a Qt event to the window's widget, turned into messages by the layer). No Qt types
// here, so tests with GBK literals can use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/window.h"

namespace ktest {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows from the top
  // COLORREF (0x00BBGGRR) of a pixel; 0xFFFFFFFF outside.
  COLORREF At(int x, int y) const;
  // How many pixels of the rectangle have the colour.
  int Count(int left, int top, int right, int bottom, COLORREF color) const;
};

// The window with its margin and its visible children, pending painting done first.
Image Grab(HWND hwnd);

// A key press and release on the window's widget: WM_KEYDOWN, WM_CHAR for keys that type,
// WM_KEYUP. Shift and Ctrl are held for the key when asked.
void PressKey(HWND hwnd, WORD vk, bool shift = false, bool ctrl = false);
// A key press and release as the keyboard delivers it: to the focus widget of the window that has
// the input focus, or that window itself. Returns the window the key reached; nullptr when no
// window has the input focus and the key is lost.
HWND KeyboardKey(WORD vk);
// The window a key from the keyboard would reach now (nullptr when none has the input focus).
HWND KeyboardWindow();
// The top-level window made the active one as the toolkit makes it on a click when no window
// manager runs (whatever the window layer allows), its events served.
void ActivateWindow(HWND hwnd);
// How X reports the repeats of a held key: release and press pairs marked as repeats, unmarked
// presses alone (detectable repeat), or unmarked release and press pairs sharing a time stamp.
enum class Repeats { kMarkedPairs, kPresses, kStampedPairs };
// A key held down through `repeats` auto-repeats, as X delivers it: the press, the repeats, then
// the release, each to the window that has the focus by then (hwnd while none has it).
void HoldKey(HWND hwnd, WORD vk, int repeats, Repeats style = Repeats::kMarkedPairs);
// Typed GBK text, one key event per character, as a keyboard or an input method delivers it.
void TypeText(HWND hwnd, const char* gbk);
// A left click at a client point of the window (press and release through the widget).
void Click(HWND hwnd, int x, int y);
// A left double-click at a client point, as the window system delivers it: press, release, the
// second press as a double-click, release.
void DoubleClick(HWND hwnd, int x, int y);
// A mouse move at a client point.
void MoveMouse(HWND hwnd, int x, int y);
// A left-button drag through the widget: the press at (x0, y0), moves with the button held in
// `steps` even steps, the release at (x1, y1).
void Drag(HWND hwnd, int x0, int y0, int x1, int y1, int steps = 4);
// Puts the cursor on a client point of the window, where GetCursorPos reads it (no event).
void PlaceCursor(HWND hwnd, int x, int y);
// Serves Qt's events for about ms milliseconds.
void Pump(int ms);
// Serves events until done() or ms milliseconds have passed; returns done().
bool PumpUntil(bool (*done)(void*), void* context, int ms);

// Compares the image with the approved picture (a PNG file): passes when at most `allowed` pixels
// differ from it by more than `tolerance` in some channel. With KORLAN_APPROVE=1 in the
// environment the picture is written instead, so a changed look is approved by looking at the
// files; on a mismatch the image is written beside the build as "<name>.actual.png".
::testing::AssertionResult MatchesApproved(const Image& image, const std::string& pngPath,
                                           int tolerance = 16, int allowed = 0);

}  // namespace ktest
