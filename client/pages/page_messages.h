// The pane commands that reach the page container as posted messages (lParam: the pane), and
// the decisions the container takes on them before it touches any window.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

constexpr UINT UM_PANE_ZOOM = 2534;
constexpr UINT UM_PANE_RESTORE = 2535;
constexpr UINT UM_PANE_SPLIT_H = 2536;
constexpr UINT UM_PANE_SPLIT_V = 2537;
constexpr UINT UM_PANE_CLOSE = 2538;
constexpr UINT UM_PANE_SHOW_BOARD = 2539;
constexpr UINT UM_PANE_SHOW_TICK = 2540;
constexpr UINT UM_PANE_SHOW_TREND = 2541;
constexpr UINT UM_PANE_SHOW_KLINE = 2542;
constexpr UINT UM_PANE_SHOW_TEXT = 2543;
constexpr UINT UM_PANE_SHOW_NEWS = 2544;
constexpr UINT UM_PANE_SHOW_WEB = 2545;
constexpr UINT UM_PANE_BACK = 2546;
constexpr UINT UM_PANE_SHOWN = 2547;
constexpr UINT UM_PANE_PREV = 2549;
constexpr UINT UM_PANE_NEXT = 2550;
constexpr UINT UM_PANE_SHOW_OPTIONBOARD = 2849;

// Smallest pane that may still be split: 100 pixels high top/bottom, 200 wide left/right.
constexpr int kMinSplitHeight = 100;
constexpr int kMinSplitWidth = 200;
constexpr const char* kPaneTooSmallText = "已有窗口太小，无法切分。  ";
constexpr const char* kPaneTooSmallTitle = "提示";

// True when a node of that size is too small for the split message.
bool SplitTooSmall(UINT msg, int width, int height);
// False, after telling the user, when the node is too small for the split message.
bool SplitAllowed(HWND page, UINT msg, int width, int height);

// The view type a view-change message asks for; 0 for other messages.
uint16_t RequestedViewType(UINT msg);

enum class ViewChange { Nothing, ToggleTrendMode, NewView };
// What a view-change message does to a pane showing paneType (tickMode: the trend's tick bit).
ViewChange DecideViewChange(UINT msg, uint16_t paneType, bool tickMode);

// The arrow key a chart pane gets for the previous/next message (with Shift); 0 for none.
int PaneArrowKey(UINT msg, uint16_t paneType, bool tickMode);
