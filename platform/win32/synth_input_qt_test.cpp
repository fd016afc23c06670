// Synthesised key strokes: what reaches the focused window, the US layout's characters under
// Shift and the tracked Caps Lock, and the edit's undo of what they typed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing_qt/window_testing.h"
#include "platform/win32/input.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"

namespace {

std::vector<std::pair<UINT, WPARAM>>* g_seen = nullptr;

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_seen && (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR)) g_seen->emplace_back(m, w);
  return DefWindowProcA(h, m, w, l);
}

class SynthInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kwin::testing::ResetKeyStates();
    WNDCLASSA wc{};
    wc.lpfnWndProc = &RecordingProc;
    wc.lpszClassName = "KwinSynthTest";
    RegisterClassA(&wc);
    top = CreateWindowExA(0, "KwinSynthTest", "", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                          nullptr, nullptr, nullptr);
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 260, 120, top,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    g_seen = &seen;
  }
  void TearDown() override {
    g_seen = nullptr;
    DestroyWindow(top);
    kwin::testing::ResetKeyStates();
  }
  void Stroke(BYTE vk, bool shift = false) {
    if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  }
  std::string Text() {
    char buffer[256] = {};
    GetWindowTextA(edit, buffer, sizeof buffer);
    return buffer;
  }
  DWORD Caret() {
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return from;
  }
  std::vector<std::pair<UINT, WPARAM>> seen;
  HWND top = nullptr, edit = nullptr;
};

TEST_F(SynthInputTest, KeysTypeTheUsLayoutsCharactersIntoTheFocusedEdit) {
  struct Case {
    const char* what;
    bool caps;
    BYTE vk;
    bool shift;
    const char* typed;
  } cases[] = {
      {"letter", false, 'M', false, "m"},
      {"letter under Caps Lock", true, 'M', false, "M"},
      {"shifted letter under Caps Lock", true, 'M', true, "m"},
      {"digit", false, '7', false, "7"},
      {"shift 9", false, '9', true, "("},
      {"shift 4", false, '4', true, "$"},
      {"keypad plus", false, VK_ADD, false, "+"},
      {"keypad divide", false, VK_DIVIDE, false, "/"},
      {"comma", false, VK_OEM_COMMA, false, ","},
      {"shift comma", false, VK_OEM_COMMA, true, "<"},
      {"shift semicolon", false, VK_OEM_1, true, ":"},
      {"quote", false, VK_OEM_7, false, "'"},
      {"shift quote", false, VK_OEM_7, true, "\""},
      {"shift minus", false, VK_OEM_MINUS, true, "_"},
      {"shift bracket", false, VK_OEM_6, true, "}"},
      {"space", false, VK_SPACE, false, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWindowTextA(edit, "");
    kwin::testing::ResetKeyStates();
    if (c.caps) Stroke(VK_CAPITAL);
    SetFocus(edit);
    Stroke(c.vk, c.shift);
    EXPECT_EQ(Text(), c.typed);
  }
}

TEST_F(SynthInputTest, ArrowsMoveTheCaretAndOneUndoTakesTheTypedRunBack) {
  SetWindowTextA(edit, "X");
  SendMessageA(edit, EM_SETSEL, 1, 1);
  SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  SetFocus(edit);
  for (BYTE vk : {BYTE('M'), BYTE('A')}) Stroke(vk);
  Stroke('9', true);
  Stroke(VK_OEM_COMMA);
  Stroke('0', true);
  Stroke(VK_LEFT);
  Stroke(VK_LEFT);
  EXPECT_EQ(Text(), "Xma(,)");
  EXPECT_EQ(Caret(), 4u);
  EXPECT_NE(SendMessageA(edit, EM_CANUNDO, 0, 0), 0);
  SendMessageA(edit, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(), "X");
}

TEST_F(SynthInputTest, MessagesGoToTheFocusedWindowOnlyAndSendInputCountsKeyEntries) {
  SetFocus(top);
  INPUT inputs[3] = {};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = 'Q';
  inputs[1].type = INPUT_MOUSE;
  inputs[2].type = INPUT_KEYBOARD;
  inputs[2].ki.wVk = 'Q';
  inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
  EXPECT_EQ(SendInput(3, inputs, sizeof(INPUT)), 2u);
  EXPECT_EQ(SendInput(1, inputs, 4), 0u);
  std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, 'Q'}, {WM_CHAR, 'q'}, {WM_KEYUP, 'Q'}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Text(), "");
  // With nothing focused the key state still follows, and no window hears of it.
  SetFocus(nullptr);
  seen.clear();
  keybd_event(VK_CAPITAL, 0, 0, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
}

// The last input is the tick of the last stroke, whatever window gets it; before any input the
// first query stands for it.
TEST_F(SynthInputTest, AStrokeStampsTheLastInputTick) {
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 3, 0, 5, 9, 0, 0, 0}, 480);
  LASTINPUTINFO info{};
  EXPECT_FALSE(GetLastInputInfo(&info));  // no size given
  info.cbSize = sizeof info;
  kwin::testing::SetLastInputTick(0);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(info.dwTime, GetTickCount());
  clock.Advance(5000);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(GetTickCount() - info.dwTime, 5000u);
  SetFocus(edit);
  Stroke('A');
  clock.Advance(1200);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(GetTickCount() - info.dwTime, 1200u);
  SetFocus(nullptr);
  clock.Advance(300);
  Stroke('B');  // no window takes it, yet the user typed
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(info.dwTime, GetTickCount());
}

}  // namespace
