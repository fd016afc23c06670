/*
 * Turns a pane message and the pane's state into an answer: whether it may be split, which view it
 * should show, which arrow key it gets. Only SplitAllowed has an effect outside its result, a
 * message box. DecideViewChange rests on RequestedViewType, so a new view message needs a case
 * there first.
 */
#include "client/pages/page_messages.h"

#include "platform/win32/messagebox.h"

namespace {
constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;
}  // namespace

// A size equal to the minimum still passes: a pane 100 high may be split, one 99 high may not.
bool SplitTooSmall(UINT msg, int width, int height) {
  if (msg == UM_PANE_SPLIT_H) return height < kMinSplitHeight;
  if (msg == UM_PANE_SPLIT_V) return width < kMinSplitWidth;
  return false;
}

bool SplitAllowed(HWND page, UINT msg, int width, int height) {
  if (!SplitTooSmall(msg, width, height)) return true;
  MessageBoxA(page, kPaneTooSmallText, kPaneTooSmallTitle, MB_ICONERROR | MB_TOPMOST);
  return false;
}

uint16_t RequestedViewType(UINT msg) {
  switch (msg) {
    case UM_PANE_SHOW_BOARD: return 0x2001;
    case UM_PANE_SHOW_TICK:
    case UM_PANE_SHOW_TREND: return 0x1001;
    case UM_PANE_SHOW_KLINE: return 0x1002;
    case UM_PANE_SHOW_TEXT: return 0x2004;
    case UM_PANE_SHOW_NEWS:
    case UM_PANE_SHOW_WEB: return 0x2003;
    case UM_PANE_SHOW_OPTIONBOARD: return 0x2006;
    default: return 0;
  }
}

ViewChange DecideViewChange(UINT msg, uint16_t paneType, bool tickMode) {
  const uint16_t wanted = RequestedViewType(msg);
  if (wanted == 0) return ViewChange::Nothing;
  if (wanted != paneType) return ViewChange::NewView;
  // Tick and trend share type 0x1001, so only tickMode tells them apart.
  if (msg == UM_PANE_SHOW_TICK && !tickMode) return ViewChange::ToggleTrendMode;
  if (msg == UM_PANE_SHOW_TREND && tickMode) return ViewChange::ToggleTrendMode;
  return ViewChange::Nothing;
}

int PaneArrowKey(UINT msg, uint16_t paneType, bool tickMode) {
  const bool next = msg == UM_PANE_NEXT;
  if (!next && msg != UM_PANE_PREV) return 0;
  if (paneType == 0x1002 || (paneType == 0x1001 && tickMode)) return next ? kVkRight : kVkLeft;
  if (paneType == 0x1001) return next ? kVkUp : kVkDown;
  return 0;
}
