// The pane commands that reach the page container as posted messages, and the decisions the container takes on them before it touches any window.
#pragma once

#include <cstdint>

#include "client/pages/pane_message_ids.h"
#include "platform/win32/types.h"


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
