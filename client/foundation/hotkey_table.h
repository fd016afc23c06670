// The hotkey table: the terminal's 83 keyboard commands bound to key texts ("F5", "CTRL+P",
// "61+ENTER"). Built-in defaults, overridden per user in HotKey.ini of the user folder ([HotKey]
// h1..h83, one layer, read and written with the profile functions directly).
//
// A key combination (a special key or one character, with modifiers) fires at once and is matched
// by FindHotKeyCommand; a typed code (characters then ENTER) is matched by the keyboard wizard on
// its text and never here.
#pragma once

#include <cstdint>

// Flag bits of HotKeyEntry::flags.
enum : uint32_t {
  HKF_CTRL = 0x1,
  HKF_SHIFT = 0x2,
  HKF_ALT = 0x4,
  HKF_ENTER = 0x8,  // ends a typed code, or CTRL/ALT/SHIFT with ENTER
  HKF_TAB = 0x10,
  HKF_BACKSPACE = 0x20,
  HKF_INSERT = 0x40,
  HKF_DELETE = 0x80,
  HKF_HOME = 0x100,
  HKF_END = 0x200,
  HKF_PAGEUP = 0x400,
  HKF_PAGEDOWN = 0x800,
  HKF_UP = 0x1000,
  HKF_LEFT = 0x2000,
  HKF_DOWN = 0x4000,
  HKF_RIGHT = 0x8000,
  HKF_SPACE = 0x10000,
  HKF_F1 = 0x20000,  // F1..F12: HKF_F1 << (n - 1)
  HKF_F12 = 0x10000000,
  // Known to formatting and matching only: no key text parses to it, so nothing binds ESC.
  HKF_ESC = 0x20000000,
  // Bits 4 to 29: at most one is set, and then the key text is empty and ENTER is clear.
  HKF_SPECIAL_MASK = 0x3FFFFFF0,
};

constexpr int kHotKeyCommandCount = 83;
constexpr int kHotKeyTableSize = 128;

struct HotKeyEntry {
  int16_t listPos;   // place 0..82 of the command in the listing order
  uint16_t command;  // 1..83; 0 for an empty entry (ends the table)
  uint32_t flags;    // HKF_* bits
  char key[16];      // character part of the key text, upper case, zero-terminated
  char name[16];     // display name, GBK, zero-terminated
};
static_assert(sizeof(HotKeyEntry) == 40);

// Entries 0..82 hold commands 1..83 once loaded; the rest stay zero.
extern HotKeyEntry HotKeyTable[kHotKeyTableSize];

// Clears the table and fills commands 1..83 from the user's HotKey.ini, each missing key taking
// the command's built-in default and an empty value meaning no key. Needs UserPath.
void LoadHotKeys();

// Sets the entry's flags and key text from text; text is normalised in place (upper-cased, all
// but letters, digits and `-=\[];',./*+ removed). Null or empty text gives no key.
void ParseHotKey(HotKeyEntry* entry, char* text);

// Writes the entry's key text form into out (at least 32 bytes); modifiers in the order CTRL,
// ALT, SHIFT. ParseHotKey of the output gives the same flags and key text back.
void FormatHotKey(const HotKeyEntry* entry, char* out);

// Writes h<command>=<FormatHotKey> for every entry up to the first empty one into the user's
// HotKey.ini, all in one replacement of the file; a command without a key is written with an
// empty value. When the write fails the file keeps every old binding (and a log line says so).
void SaveHotKeys();

// The command bound to a key press (virtual-key code), or 0. Reads CTRL, SHIFT and ALT (must
// equal the entry's modifiers) and NUM LOCK (keypad digits are digits when on, navigation keys
// when off; keypad 5 then gives 0) from the key-state table. Entries are tried in listing order.
int FindHotKeyCommand(int virtualKey);

// The listing order: command numbers by listing position 0..82.
extern const uint16_t HotKeyListingOrder[kHotKeyCommandCount];
