// The private messages the main form routes. Numbers that other directories define already are
// guarded, so either header may come first.
#pragma once

#include "platform/win32/types.h"

#ifndef UM_DATA_NOTIFY
#define UM_DATA_NOTIFY 2026
#endif
#ifndef UM_LINK_CLOSED
#define UM_LINK_CLOSED 2527
#endif
#ifndef UM_SERVER_MESSAGE
#define UM_SERVER_MESSAGE 2533
#endif
#ifndef UM_TRADE_UPDATE
#define UM_TRADE_UPDATE 2565
#endif
#ifndef UM_MARKET_EVENT
#define UM_MARKET_EVENT 2624
#endif
#ifndef UM_CLIENT_CALLBACK
#define UM_CLIENT_CALLBACK 2625
#endif

constexpr UINT UM_SUPPORT_CLIENT_QUIT = 1538;
constexpr UINT UM_INDEX_CHANGED = 2125;
constexpr UINT UM_INDEX_PARAM_CHANGED = 2126;
constexpr UINT UM_OPTIONS_CHANGED = 2128;
constexpr UINT UM_OPEN_TRADE_PANEL = 2129;
constexpr UINT UM_REQUEST_MESSAGES = 2526;
constexpr UINT UM_ALARM_POPUP = 2530;
constexpr UINT UM_MENUBAR_BUTTON = 2531;
constexpr UINT UM_INFO_LINE = 2548;
constexpr UINT UM_FOLLOW_INSTRUMENT = 2551;
constexpr UINT UM_OVERLAY_ERROR = 2556;
constexpr UINT UM_TRADE_RESULT = 2566;
constexpr UINT UM_FOCUS_LEFT = 2567;
constexpr UINT UM_RESUBSCRIBE = 2626;
constexpr UINT UM_BLOCK_DELETED = 2627;
constexpr UINT UM_CHART_RELAYOUT = 2629;
constexpr UINT UM_VIEW_PROPERTY_CHANGED = 2630;
#ifndef UM_RELOGIN_DONE
#define UM_RELOGIN_DONE 2733
#endif
