// The private window messages of the system, in number order: which room posts or sends each,
// and to whom, is written beside it. The numbers are fixed (other programs and the trade
// library post some of them). A window's messages to itself stay with that window.
#pragma once

#include "platform/win32/types.h"

constexpr UINT UM_SOCK_EVENT = 883;             // socket layer -> socket window: a socket event
constexpr UINT UM_NEWS_OPEN = 1025;             // -> news view: open news item wParam
constexpr UINT UM_SUPPORT_CLIENT_QUIT = 1538;   // main form -> online-support client's windows: quit
constexpr UINT UM_DATA_NOTIFY = 2026;           // -> main form: view request, market clock and state, quote update (sent), restart demand
constexpr UINT UM_INDEX_CHANGED = 2125;         // -> main form -> K-line views: an indicator definition changed
constexpr UINT UM_INDEX_PARAM_CHANGED = 2126;   // -> main form -> K-line views: an indicator's parameters changed
constexpr UINT UM_OPTIONS_CHANGED = 2128;       // -> main form: display settings applied (lParam 2 to 5 one page, 0 or 1 all)
constexpr UINT UM_OPEN_TRADE_PANEL = 2129;      // main form -> itself: once after creation, toggle the trading panel when a trade library is bound
constexpr UINT UM_REQUEST_MESSAGES = 2526;      // main form -> itself: first show, request the system and real-time messages
constexpr UINT UM_LINK_CLOSED = 2527;           // -> main form: wParam 0 a quote link closed (lParam 0 request, 1 push), 1 reconnection gave up, 2 the server ended it
constexpr UINT UM_RANK_FILE_READY = 2529;       // request client -> boards, ranking, option board and filter: result file wParam ready, lParam the requester
constexpr UINT UM_ALARM_POPUP = 2530;           // alerts -> main form: show the triggered-alert window
constexpr UINT UM_MENUBAR_BUTTON = 2531;        // menu bar, main form -> main form: wParam 0 the online-support command, 1 the trading-panel toggle
constexpr UINT UM_MENUBAR_COMMAND = UM_MENUBAR_BUTTON;  // the same message, by the name the menu bar posts it
constexpr UINT UM_BOARD_SORT = 2532;            // main form -> quote and option boards: sort by column wParam
constexpr UINT UM_SERVER_MESSAGE = 2533;        // request client -> main form: show the server's message text
constexpr UINT UM_PANE_ZOOM = 2534;             // -> page container: zoom the pane (lParam names the pane by its serial, here and below)
constexpr UINT UM_PANE_RESTORE = 2535;          // -> page container: restore the zoomed pane
constexpr UINT UM_PANE_SPLIT_H = 2536;          // -> page container: split the pane horizontally
constexpr UINT UM_PANE_SPLIT_V = 2537;          // -> page container: split the pane vertically
constexpr UINT UM_PANE_CLOSE = 2538;            // -> page container: close the pane
constexpr UINT UM_PANE_SHOW_BOARD = 2539;       // -> page container: show the quote board (0x2001)
constexpr UINT UM_PANE_SHOW_TICK = 2540;        // -> page container: show the tick chart
constexpr UINT UM_PANE_SHOW_TREND = 2541;       // -> page container: show the minute trend (0x1001; wParam a day to recall, or 0)
constexpr UINT UM_PANE_SHOW_KLINE = 2542;       // -> page container: show the K-line view (0x1002)
constexpr UINT UM_PANE_SHOW_TEXT = 2543;        // -> page container: show the text view (0x2004)
constexpr UINT UM_PANE_SHOW_NEWS = 2544;        // -> page container: show the news view (0x2003)
constexpr UINT UM_PANE_SHOW_WEB = 2545;         // -> page container: show a web page
constexpr UINT UM_PANE_BACK = 2546;             // -> page container: back to the previous view of the pane's history
constexpr UINT UM_PANE_SHOWN = 2547;            // page container -> pane: first show of a pane
constexpr UINT UM_INFO_LINE = 2548;             // -> main form: append a text to the status-bar ticker
constexpr UINT UM_PANE_PREV = 2549;             // pane command box -> page container: left key to a chart pane
constexpr UINT UM_PANE_NEXT = 2550;             // pane command box -> page container: right key to a chart pane
constexpr UINT UM_FOLLOW_INSTRUMENT = 2551;     // charts -> main form: followed chart panes switch to the sender's instrument
constexpr UINT UM_DROP_INSTRUMENTS = 2552;      // drop target -> its view: dropped instrument list ready in a numbered file
constexpr UINT UM_TOGGLE_INFO_PANEL = 2553;     // pane command box -> chart view: show or hide the side panel
constexpr UINT UM_PERIOD_MENU = 2554;           // pane command box -> chart view: pop up the period menu
constexpr UINT UM_ZONE_CHANGED = 2555;          // range statistics dialog -> K-line view: new range ends (wParam, lParam)
constexpr UINT UM_OVERLAY_ERROR = 2556;         // K-line view -> main form: overlay refused
constexpr UINT UM_AGENT_DATA = 2559;            // chart data agent -> subscribed views (sent): new series data, lParam the agent index
constexpr UINT UM_TRADE_UPDATE = 2565;          // link port, trading panel -> main form: 0 orders or positions changed, 1 a contract to show, 2 peer list changed
constexpr UINT UM_TRADE_RESULT = 2566;          // trade-interface library -> main form: trade results
constexpr UINT UM_FOCUS_LEFT = 2567;            // trading panel -> main form: a control lost the focus (lParam the control)
constexpr UINT UM_MARKET_EVENT = 2624;          // request client -> main form: reply command in the high word of wParam, lParam instrument or market
constexpr UINT UM_CLIENT_CALLBACK = 2625;       // request client -> main form: finish a client request on the GUI thread
constexpr UINT UM_RESUBSCRIBE = 2626;           // views, dialogs, page container -> main form: rebuild the quote subscription
constexpr UINT UM_BLOCK_DELETED = 2627;         // boards -> main form: user block wParam was deleted
constexpr UINT UM_CHART_RELAYOUT = 2629;        // chart side panel -> main form: re-lay the active chart pane
constexpr UINT UM_VIEW_PROPERTY_CHANGED = 2630; // views -> main form: every pane reloads its view settings
constexpr UINT UM_LOGIN_ERROR = 2725;           // -> login window: login or data loading failed (wParam a new[] error text or 0)
constexpr UINT UM_LOGIN_SYNC = 2726;            // -> login window: synchronising market lParam (wParam the market count)
constexpr UINT UM_LOGIN_DONE = 2727;            // -> login window: login and data loading finished
constexpr UINT UM_LOGIN_CONNECTING = 2728;      // -> login window: trying a server (wParam 0 the configured address, 1 DirectIP)
constexpr UINT UM_LOGIN_CONNECTED = 2729;       // -> login window: connecting again to a redirected server
constexpr UINT UM_LOGIN_VERSION = 2730;         // -> login window: version check state (wParam 0 checking, 1 updater started, 2 failed)
constexpr UINT UM_LOGIN_DOWNLOAD = 2731;        // -> login window: download step lParam
constexpr UINT UM_SPEED_TEST = 2732;            // speed-test thread -> its dialog: wParam mean delay in ms (-1 failed), lParam the server
constexpr UINT UM_RELOGIN_DONE = 2733;          // re-login thread -> main form: reconnection finished; login thread -> login window: login accepted
constexpr UINT UM_LOGIN_ABORT = 2734;           // -> login window: give up the current connection attempt
constexpr UINT UM_TRY_NEXT_SERVER = 2735;       // login window -> itself: try the next server
constexpr UINT UM_DATA_INIT = 2736;             // data engine -> login window: data initialisation step wParam (0 start, 1 options, 2 status bar)
constexpr UINT UM_PANE_SHOW_OPTIONBOARD = 2849; // -> page container: show the option board (0x2006)
