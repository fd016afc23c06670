// The pane messages: posted to the page container (or to a pane itself) by the pane menu, the
// command box, the main form and the views. lParam names the pane by its serial, so a message
// that outlives its pane finds nothing.
#pragma once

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
constexpr UINT UM_TOGGLE_INFO_PANEL = 2553;
constexpr UINT UM_PERIOD_MENU = 2554;
constexpr UINT UM_PANE_SHOW_OPTIONBOARD = 2849;
