/*
 * Keeps one atomic byte per virtual key, plus the tick and the count of the user's input, and
 * answers the state queries from them. Presses and releases update a key's byte in a
 * compare-and-swap loop, so concurrent updates are not lost. Noting input is a separate step:
 * changing a key here does not touch the tick or the count. All accesses are relaxed, so no order
 * between different variables is promised.
 */
#include "platform/win32/input.h"

#include <atomic>

#include "platform/win32/time.h"

namespace {

// A key's byte holds only these two bits: 0x81 is down and toggled, 0x01 is up but still toggled.
constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

std::atomic<uint8_t> g_keys[256];
// 0 until the first input or query.
std::atomic<DWORD> g_lastInput{0};
std::atomic<unsigned long long> g_inputCount{0};

bool InRange(int vk) { return vk >= 0 && vk < 256; }

}  // namespace

SHORT GetKeyState(int virtualKey) {
  if (!InRange(virtualKey)) return 0;
  uint8_t s = g_keys[virtualKey].load(std::memory_order_relaxed);
  // Built as an unsigned 16-bit value and then cast, so a key that is down comes out negative:
  // 0x81 gives 0x8001, and 0x01 gives 1.
  uint16_t v = static_cast<uint16_t>(((s & kDown) ? 0x8000 : 0) | ((s & kToggled) ? 1 : 0));
  return static_cast<SHORT>(v);
}

SHORT GetAsyncKeyState(int virtualKey) {
  if (!InRange(virtualKey)) return 0;
  uint8_t s = g_keys[virtualKey].load(std::memory_order_relaxed);
  return static_cast<SHORT>((s & kDown) ? 0x8000 : 0);
}

namespace kwin {

void SetKeyDown(int virtualKey, bool down) {
  if (!InRange(virtualKey)) return;
  std::atomic<uint8_t>& key = g_keys[virtualKey];
  uint8_t old = key.load(std::memory_order_relaxed);
  uint8_t next;
  // A failed exchange reloads `old`, so `next` is worked out again from the current byte. From
  // 0x00 a press gives 0x81, a repeated press keeps 0x81, a release gives 0x01 and the next press
  // 0x80.
  do {
    if (down) {
      next = (old & kDown) ? old : static_cast<uint8_t>((old ^ kToggled) | kDown);
    } else {
      next = static_cast<uint8_t>(old & ~kDown);
    }
  } while (!key.compare_exchange_weak(old, next, std::memory_order_relaxed));
}

void NoteUserInput() {
  g_lastInput.store(GetTickCount(), std::memory_order_relaxed);
  g_inputCount.fetch_add(1, std::memory_order_relaxed);
}

unsigned long long UserInputCount() { return g_inputCount.load(std::memory_order_relaxed); }

}  // namespace kwin

BOOL GetLastInputInfo(PLASTINPUTINFO info) {
  // Checked before anything else, so a refused call neither starts the watch nor stamps a first
  // tick.
  if (!info || info->cbSize != sizeof(LASTINPUTINFO)) return FALSE;
  kwin::WatchApplicationInput();
  DWORD none = 0;
  // Before any input the first query stands for it, so no idle time is counted from the boot.
  g_lastInput.compare_exchange_strong(none, GetTickCount(), std::memory_order_relaxed);
  info->dwTime = g_lastInput.load(std::memory_order_relaxed);
  return TRUE;
}

namespace kwin::testing {

void SetKeyState(int virtualKey, bool down, bool toggled) {
  if (!InRange(virtualKey)) return;
  g_keys[virtualKey].store(static_cast<uint8_t>((down ? kDown : 0) | (toggled ? kToggled : 0)),
                           std::memory_order_relaxed);
}

void SetLastInputTick(DWORD tick) { g_lastInput.store(tick, std::memory_order_relaxed); }

void ResetKeyStates() {
  for (auto& key : g_keys) key.store(0, std::memory_order_relaxed);
}

}  // namespace kwin::testing
