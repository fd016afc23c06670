// The hotkey text of a table entry, as menus and popup items show it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/board/report.h"
#include "client/foundation/hotkey_table.h"

namespace {

TEST(FormatHotkeyTextTest, ModifiersThenTheKeyNameOrTheKeyText) {
  constexpr uint32_t C = HKF_CTRL, S = HKF_SHIFT, A = HKF_ALT, E = HKF_ENTER;
  const struct {
    uint32_t flags;
    const char* key;
    const char* text;
  } cases[] = {
      {C, "M", "CTRL+M"},
      {0, "", ""},
      {E, "", "ENTER"},
      {E, "61", "61"},  // a typed code shows without its ENTER
      // A modifier with ENTER shows as the modifier alone, the key text left out.
      {C | E, "X", "CTRL"},
      {A | E, "X", "ALT"},
      {S | E, "X", "SHIFT"},
      {C | A | E, "", "CTRL+ALT"},
      {C | S | E, "", "CTRL+SHIFT"},
      {A | S | E, "", "ALT+SHIFT"},
      {C | S | A | E, "", "CTRL+ALT+SHIFT"},
      {C | A | S, "P", "CTRL+ALT+SHIFT+P"},
      {C | A, "P", "CTRL+ALT+P"},
      {S, "A", "SHIFT+A"},
      {C | HKF_PAGEDOWN, "", "CTRL+PAGEDOWN"},
      {A | S | HKF_F12, "", "ALT+SHIFT+F12"},
      {HKF_F1, "", "F1"},
      {HKF_F1 << 9, "", "F10"},
      {HKF_TAB, "", "TAB"},
      {HKF_BACKSPACE, "", "BACKSPACE"},
      {HKF_INSERT, "", "INSERT"},
      {HKF_DELETE, "", "DELETE"},
      {HKF_HOME, "", "HOME"},
      {HKF_END, "", "END"},
      {HKF_PAGEUP, "", "PAGEUP"},
      {HKF_UP, "", "UP"},
      {HKF_LEFT, "", "LEFT"},
      {HKF_DOWN, "", "DOWN"},
      {HKF_RIGHT, "", "RIGHT"},
      {HKF_SPACE, "", "SPACE"},
      {HKF_ESC, "", "ESC"},
      // Several key bits: the lowest names the key; a key bit wins over ESC and the key text.
      {HKF_TAB | HKF_BACKSPACE, "", "TAB"},
      {HKF_LEFT | HKF_DOWN, "", "LEFT"},
      {HKF_SPACE | HKF_F1, "", "SPACE"},
      {HKF_HOME | HKF_ESC, "", "HOME"},
      {HKF_F12, "Q", "F12"},
      {HKF_ESC, "Q", "ESC"},
      // The longest text fits the 32 bytes.
      {C | A | S, "ABCDEFGHIJKLMNO", "CTRL+ALT+SHIFT+ABCDEFGHIJKLMNO"},
  };
  for (const auto& c : cases) {
    HotKeyEntry entry{};
    entry.flags = c.flags;
    std::strncpy(entry.key, c.key, sizeof entry.key - 1);
    char text[32];
    std::memset(text, '#', sizeof text);
    FormatHotkeyText(&entry, text);
    EXPECT_EQ(std::string(text), c.text) << std::hex << c.flags << " " << c.key;
  }
  char text[32] = "stale";
  FormatHotkeyText(nullptr, text);
  EXPECT_STREQ(text, "");
}

}  // namespace
