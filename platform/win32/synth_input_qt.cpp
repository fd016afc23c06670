// Synthesised key strokes: the same messages a typed key gives, to this process's focused window.
#include "platform/win32/input.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"
#include "platform/win32/window_record_qt.h"

namespace kwin {
namespace {

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The character a US layout gives for the key under the current Shift, Caps Lock and Ctrl; 0 for
// keys that type nothing.
int UsCharacter(int vk) {
  bool shift = Down(VK_SHIFT);
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (Down(VK_CONTROL)) return vk - 'A' + 1;
    return (shift != caps) ? vk : vk - 'A' + 'a';
  }
  if (Down(VK_CONTROL)) return 0;
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  struct Pair {
    int vk;
    char plain, shifted;
  };
  static const Pair kKeys[] = {
      {VK_SPACE, ' ', ' '},     {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},
      {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'},
      {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},
      {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'},
      {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},
      {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},     {VK_BACK, '\b', '\b'},
      {VK_TAB, '\t', '\t'},     {VK_RETURN, '\r', '\r'},   {VK_ESCAPE, 0x1B, 0x1B},
  };
  for (const Pair& k : kKeys) {
    if (k.vk == vk) return static_cast<unsigned char>(shift ? k.shifted : k.plain);
  }
  return 0;
}

void DeliverKey(int vk, int scan, DWORD flags) {
  bool down = (flags & KEYEVENTF_KEYUP) == 0;
  NoteUserInput();
  SetKeyDown(vk, down);
  HWND focus = GetFocus();
  if (!focus) return;
  DWORD lp = 1 | (static_cast<DWORD>(scan & 0xFF) << 16);
  if (flags & KEYEVENTF_EXTENDEDKEY) lp |= 1u << 24;
  if (!down) lp |= (1u << 30) | (1u << 31);
  LPARAM lParam = static_cast<LPARAM>(static_cast<LONG>(lp));
  bool sys = Down(VK_MENU) && !Down(VK_CONTROL);
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  DeliverInput(focus, message, static_cast<WPARAM>(vk), lParam);
  if (!down || sys) return;
  // The key's own procedure may have moved the focus; the character follows it, as a queued
  // WM_CHAR would.
  if (int ch = UsCharacter(vk); ch && (focus = GetFocus())) {
    DeliverInput(focus, WM_CHAR, static_cast<WPARAM>(ch), lParam);
  }
}

}  // namespace
}  // namespace kwin

void keybd_event(BYTE virtualKey, BYTE scan, DWORD flags, ULONG_PTR) {
  kwin::DeliverKey(virtualKey, scan, flags);
}

UINT SendInput(UINT count, LPINPUT inputs, int size) {
  if (!inputs || size != static_cast<int>(sizeof(INPUT))) return 0;
  UINT sent = 0;
  for (UINT i = 0; i < count; ++i) {
    if (inputs[i].type != INPUT_KEYBOARD) continue;
    kwin::DeliverKey(inputs[i].ki.wVk, inputs[i].ki.wScan, inputs[i].ki.dwFlags);
    ++sent;
  }
  return sent;
}
