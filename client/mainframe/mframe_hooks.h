// Calls of the main form into other subsystems and into its own later commands. The program's
// wiring, Hooks(), fills every hook whose target is built; a hook whose target is not built yet
// stays empty (does nothing, answers the neutral value). Tests of call order fill them with
// recorders. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/market/market_types.h"
#include "platform/win32/types.h"

class TMultiViewChild;
class TObject;
struct ChartOrderMark;
struct ChartPositionMark;
struct LinkContractRecord;
struct LinkSubscriptionRecord;
struct REALDATA;
struct NEWSHEAD;
struct KeyboardWizardResult;
struct tagMSG;
enum class ChartCommand : int;
enum class ChartState : int;

struct MFrameHooks {
  // Quote updates, market events, client callbacks, trade updates and results.
  std::function<void(WPARAM, LPARAM)> dataNotify;
  std::function<void(WPARAM, LPARAM)> marketEvent;
  std::function<void(WPARAM, LPARAM)> clientCallback;
  std::function<void(WPARAM, LPARAM)> tradeUpdate;
  std::function<void(WPARAM, LPARAM)> tradeEvent;
  // Pane operations by view.
  std::function<void(TMultiViewChild*)> applySkin;
  std::function<void(TMultiViewChild*, int)> setBarWidthLevel;
  std::function<void(TMultiViewChild*, int)> setTickZoom;
  std::function<void(TMultiViewChild*)> applyViewAttr;
  std::function<void(TMultiViewChild*)> afterCreate;
  std::function<void(TMultiViewChild*, int)> blockDeleted;
  std::function<bool(TMultiViewChild*)> followFlag;
  // OnNotify (code, the sender's instrument and block, 0) of a following chart.
  std::function<void(TMultiViewChild* target, TMultiViewChild* sender)> followInstrument;
  std::function<int(TMultiViewChild*)> newsTypeFilter;
  std::function<void(TMultiViewChild*, const char* line, int itemId)> newsInsertLine;
  // Quote strip and subscription.
  std::function<void()> measureQuoteStrip;
  std::function<void(int)> layoutQuoteStrip;
  std::function<void(bool onlyWhenChanged)> updateQuoteSubscription;
  std::function<bool()> quoteStripVisible;
  // Commands of the trading panel, the support client and the connection.
  std::function<void()> toolButton17Click;
  std::function<void()> n64Click;
  std::function<void()> connectClick;
  std::function<void()> onReconnected;
  std::function<void(LPARAM control, HWND focused)> focusLeft;
  // The connection indicator Panel5: its Tag and Hint, repainted.
  std::function<void(int tag, const char* hint)> setLinkState;
  // Alerts.
  std::function<void()> alarmPopup;
  std::function<void()> closeAlerts;
  // The request client's server message text.
  std::function<std::string()> serverMessageText;
  std::function<void(int code, const char* text)> tradeLog;
  // Start-up: the boards' drag-and-drop source made before the forms and released after the
  // message loop; the trading panel's two hidden dialogs made after the error-report dialog.
  std::function<void()> createDropSource;
  std::function<void()> releaseDropSource;
  std::function<void()> createTradingDialogs;
  // The hotkey texts written into the menus and tool buttons, last step of the construction.
  std::function<void()> updateHotkeyCaptions;
  // The close order.
  std::function<bool()> tradePanelFloatsLoggedIn;
  std::function<void()> clearConditionOrders;
  std::function<void()> freeContractTable;
  std::function<void(const char* investor)> saveTradePanel;
  std::function<void()> deleteKeyboardWizard;
  std::function<void()> closeLineToolBox;
  std::function<void()> saveTableDefs;
  std::function<void()> saveOptionColumnDefs;
  std::function<std::string()> pagePath;
  std::function<void()> closeDragOverlay;
  std::function<void()> releaseBlockTree;
  std::function<void()> freeBoardTableBuffer;
  std::function<void()> destroySockWindow;
  // Page container: its active pane.
  std::function<TMultiViewChild*()> activePane;
  std::function<void()> savePageAs;
  // Display style and time zone: the shared view fonts made again, the page container
  // repainted, a quote board's grid repainted.
  std::function<void()> createViewFonts;
  std::function<void()> repaintPageContainer;
  std::function<void(TMultiViewChild*)> repaintBoardGrid;
  // A group of the tool bar's view commands shown or hidden (group 2: the periods).
  std::function<void(int group, bool show)> showViewCommands;
  // A pane became active: the drawing-tools menu item and palette for a K-line view; the order
  // entry's contract (announced); the period buttons released and period items unchecked.
  std::function<void(bool klineView)> showLineTools;
  std::function<void(STKPTR stk, bool announce)> setOrderContract;
  std::function<void()> resetCycleButtons;
  // A quote board became active: "报价" pressed, the other period buttons raised and the
  // period items unchecked.
  std::function<void()> showBoardCycle;
  // The drawing tool palette placed in the form.
  std::function<void(int left, int top, int width)> placeLineToolBox;
  // The page list: its entries' file paths; the keyboard wizard's chosen page; the command
  // that opens the wizard's chosen page.
  std::function<int()> pageListCount;
  std::function<std::string(int)> pageListPath;
  std::function<void(int)> setWizardChosenPage;
  std::function<void()> openPageClick;
  // The display settings dialog, run modally; true when it closed with OK.
  std::function<bool()> runOptionsDialog;
  // Tool-bar and page-bar commands; the sender is the button.
  std::function<void(TObject*)> toolButton1Click, cycleTrendClick, toolButton3Click;
  std::function<void(TObject*)> toolButton4Click, toolButton5Click, toolButton14Click;
  std::function<void(TObject*)> toolButton9Click, toolButton6Click, toolButton7Click;
  std::function<void(TObject*)> lineBtnClick;
  std::function<void(TObject*)> toolButton19Click, sysPageClick;

  // ---- Timers: what the one-second tick asks of the panes, the alerts, the trading panel and
  // the desktop ----
  // A notification to every shown pane (code, instrument, parameter, extra).
  std::function<void(int code, STKPTR stk, int param, intptr_t extra)> notifyPanesOfUpdate;
  // A quote board's wheel-scroll flag cleared.
  std::function<void(TMultiViewChild*)> clearWheelScroll;
  // The alert engine's tick, while the engine exists; the trading panel's work of the tick.
  std::function<void()> alarmTimer;
  std::function<void()> tradeTimer;
  // The active window of the desktop (null when none) and the activation of the window below it.
  std::function<HWND()> activeWindow;
  std::function<void(HWND)> activateNextWindow;
  // The trading panel's idle rules: its page id (12 and above once logged in to trading), the
  // tick of the user's last input, its lock, whether the keyboard order entry waits for the
  // focus (keyboard layout, panel shown and not folded, main window active, the focus
  // elsewhere) and the click that gives it the focus.
  std::function<int()> tradePanelPageId;
  std::function<DWORD()> lastInputTick;
  std::function<void()> lockTradePanel;
  std::function<bool()> keyboardEntryWaiting;
  std::function<void()> clickKeyboardEntry;

  // ---- Login, quote clients, creation and the set-up after the login ----
  // After a reconnection: a quote board asks for its sort again (its ranking-request number
  // raised first, so earlier replies are dropped); a chart maps its saved block names back.
  std::function<void(TMultiViewChild*)> requestBoardSort;
  std::function<void(TMultiViewChild*)> restoreBoardBlocks;
  // The chart panes' information page and price-volume strip repainted.
  std::function<void(TMultiViewChild*)> paintInfoPage;
  // The link port started once the terminal may go on.
  std::function<void()> startLinkPort;
  // Creation up to the login: the trading panel's window procedures and number-only edits; its
  // login state with the bound trade library (mode); the position list's column captions; the
  // one-second timer's notification periods; the keyboard wizard; the help menu's items; the
  // page index loaded.
  std::function<void()> installTradePanelProcs;
  std::function<void(int mode)> loadTradePanelSettings;
  std::function<void()> captionPositionColumns;
  std::function<void()> loadTimerPeriods;
  std::function<void()> createKeyboardWizard;
  std::function<void()> showHelpItems;
  std::function<void()> loadPageIndex;
  // After the login: the trade-system and block menus; the page menus with no current page; the
  // application's message hook and hint handler; the web menus; the alert engine; the boards'
  // display globals (SelectedRowParam, BSZoom2 and the row factor it gives).
  std::function<void()> buildTradeSystemMenu;
  std::function<void()> buildBlockMenu;
  std::function<void(int current)> rebuildPageMenus;
  std::function<void()> installAppHooks;
  std::function<void()> buildWebMenus;
  std::function<void()> createAlarm;
  std::function<void(int selectedRowParam, int zoomSetting, double rowFactor)> setBoardDisplay;

  // ---- The live data path: consumers of pushed quotes and sources of the subscription that
  // later subsystems own ----
  // The order entry: its layout (0 standard, 1 keyboard, 2 quick, 3 arbitrage), the text of the
  // standard layout's price box (null when none), the price refresh of its contract.
  std::function<int()> orderEntryLayout;
  std::function<const char*()> orderEntryPriceText;
  std::function<void(STKPTR stk, const REALDATA* quote)> refreshOrderEntryPrice;
  // Alerts: whether they are on (the menu's switch checked and the engine made); the per-quote
  // check; the trigger states cleared at the day's turn (false without an engine); the
  // instruments of the items not triggered yet, in order (empty without an engine).
  std::function<bool()> alertsOn;
  std::function<void(STKPTR stk, const REALDATA* quote)> checkAlertQuote;
  std::function<bool()> clearAlertTriggers;
  std::function<std::vector<STKPTR>()> pendingAlertInstruments;
  // The quote strip's cell of one instrument repainted.
  std::function<void(STKPTR stk)> repaintQuoteStripCell;
  // A trend view switched between the tick chart and the minute trend.
  std::function<void(TMultiViewChild*)> toggleTrendMode;

  // ---- Market events, client callbacks, trade updates and the market re-initialisation ----
  // The chart data agents of an instrument or of a market and type reloaded.
  std::function<void(STKPTR stk, int agentKind, uint32_t period, int progress, int flag)> refreshAgentsOfStk;
  std::function<void(int marketIndex, int typeIndex)> refreshAgents;
  // The option data centre and the status-bar instrument centre loaded again, without a window.
  std::function<void()> reloadOptionsCenter;
  std::function<void()> reloadStatusBarCenter;
  // A chart records the block tabs of its newest board entry by name, before the block table
  // is rebuilt (restoreBoardBlocks maps them back).
  std::function<void(TMultiViewChild*)> saveBoardBlockNames;
  // The alert list saved and loaded again, while the alert engine exists.
  std::function<void()> saveAlerts;
  std::function<void()> loadAlerts;
  // The open instrument picker's tree filled again (block), while a picker is open.
  std::function<void(int block)> fillPickerTree;
  // The trading panel's contract table of a market rebuilt.
  std::function<void(int marketIndex)> buildContractTable;
  // The server's message pop-up of a kind (2 or 3), made anew and brought to the front.
  std::function<void(int kind)> showMessagePopup;
  // The system-message dialog made anew in a mode ('u': .\update.txt) with a caption.
  std::function<void(int mode, const char* caption)> showSystemMessage;
  // The help menu's system-message command.
  std::function<void()> systemMessageClick;
  // Charts after the trading positions or orders changed: the chart fetches them, then a trend
  // redraws everything, a K-line chart draws and repaints.
  std::function<void(TMultiViewChild*)> fetchPositionsAndOrders;
  std::function<void(TMultiViewChild*)> redrawTrend;
  std::function<void(TMultiViewChild*)> redrawKLine;
  // A quote board selects an instrument's row.
  std::function<void(TMultiViewChild* board, STKPTR stk)> locateInstrument;
  // The contract the link-port peer named last (lParam of its message), copied under the
  // port's lock; the peer's subscription list (at most 64 records); a quote sent to it.
  std::function<void(LinkContractRecord* out, LPARAM message)> linkContract;
  std::function<int(LinkSubscriptionRecord* dest)> linkSubscriptions;
  std::function<void(STKPTR stk, const REALDATA* quote)> linkSendQuote;

  // ---- Status-bar panels and the quote strip ----
  // The news index's newest headline of any type whose key is the text; false when none.
  std::function<bool(const char* key, NEWSHEAD* out)> findNewsHeadline;
  // The block picker with its caption, run modally: true with the picked block's id.
  std::function<bool(const char* caption, int* blockId)> pickQuoteStripBlock;

  // ---- The trading panel's order entry as the charts use it ----
  // A price clicked on a chart's information page (display units) with the chart's contract:
  // the contract announced to the link-port peer and both put into the order entry.
  std::function<void(STKPTR stk, double price)> setOrderContractAndPrice;
  // A double-click on a chart price in the quick-order mode: the trading panel places the order
  // through its own confirmation; a chart never calls the trade library itself.
  std::function<void()> orderFromChart;
  // ---- Commands, the application message hook and the analysis menus: the views and dialogs
  // they reach in later subsystems ----
  // A chart view: its period (3 and 12 ask for the number), a detail or indicator page by
  // command code, one of its menu commands, a state it shows, an indicator added, a day of the
  // history recalled (the item's Tag).
  std::function<void(TMultiViewChild*, int period)> changePeriod;
  std::function<void(TMultiViewChild*, int command)> showDetailPage;
  std::function<void(TMultiViewChild*, ChartCommand, int arg)> chartCommand;
  std::function<int(TMultiViewChild*, ChartState)> chartState;
  std::function<void(TMultiViewChild*, const char* name, int flag)> addIndicator;
  std::function<void(TMultiViewChild*, int tag)> recallHistory;
  // The news view back to its headline list.
  std::function<void(TMultiViewChild*)> newsHeadlines;
  // A quote board's block editor, column editor; an instrument added to a block.
  std::function<void(TMultiViewChild*)> boardBlockEditor;
  std::function<void(TMultiViewChild*)> boardColumnEditor;
  // The block dialog in its pick mode with a caption, run modally: the block chosen, -1 none.
  std::function<int(const char* caption)> pickUserBlock;
  // The period-order dialog and the block editor, run modally.
  std::function<void()> runCycleOrderDialog;
  std::function<void()> runBlockEditor;
  // The order-program command with the Tag of its item; whether a trade library is bound.
  std::function<void(int tag)> orderProgramClick;
  std::function<bool()> tradeLibraryBound;
  // The keyboard order panel's click that gives it the focus, after the trading command.
  std::function<void()> focusKeyboardOrderPanel;
  // The keyboard wizard: shown modally for the typed character (the active view's type given)
  // with its choice; visible; closed.
  std::function<void(const tagMSG& typed, uint16_t viewType, KeyboardWizardResult* result)> runKeyboardWizard;
  std::function<bool()> keyboardWizardVisible;
  std::function<void()> closeKeyboardWizard;
  // The open instrument picker: an instrument put in and OK pressed.
  std::function<void(STKPTR stk)> pickerChoose;
  // The trading panel: its key stage (consumes a key by zeroing wParam); whether the focus is a
  // price edit (1 the standard layout's, 2 the keyboard layout's, 0 neither) and the price
  // stepped by one tick there; whether it hides on a click outside while floating; hidden.
  std::function<void(tagMSG& key, HWND focus)> tradePanelKeys;
  std::function<int(HWND focus)> tradePriceEdit;
  std::function<void(int edit, int delta)> stepTradePrice;
  std::function<bool()> tradePanelAutoHide;
  std::function<void()> hideTradePanel;
  // The drawing-tool palette: made (false when it cannot be), shown or hidden, its tool released.
  std::function<bool()> makeLineToolBox;
  std::function<bool()> lineToolBoxVisible;
  std::function<void(bool show)> showLineToolBox;
  std::function<void()> releaseLineTool;
  // The indicator manager dialog, run modally under the store's lock.
  std::function<void()> runIndicatorManager;
  // The alert settings window and the triggered-alerts window, made once and shown.
  std::function<void()> showAlertSettings;
  std::function<void()> showAlertList;
  // A quote board's wheel-scroll flag set: it holds off its re-subscription on each key-up.
  std::function<void(TMultiViewChild*)> setWheelScroll;

  // ---- The view, tool and test commands and the trading panel's keys: dialogs, forms and
  // panel controls that later subsystems build ----
  // The screen-capture dialog, run modally; the option screening form, made once and brought
  // to the front; the display settings on their status-bar page alone, run modally (true on
  // OK); the market selection dialog, run modally (the chosen market index, -1 none).
  std::function<void()> runCaptureDialog;
  std::function<void()> showOptionFilter;
  std::function<bool()> runStatusBarSettings;
  std::function<int()> runMarketSelect;
  // The drawing-tool palette's button n (1 to 29) pressed or released; whether it is down (1),
  // up (0), or there is no palette (-1).
  std::function<void(int n, bool down)> lineToolButton;
  std::function<int(int n)> lineToolButtonDown;
  // ---- The help, page and trading entry commands: what they reach of the trading panel and
  // the hotkey windows ----
  // Whether the trading panel's side part is folded away; its login panel's account box
  // emptied.
  std::function<bool()> tradePanelFolded;
  std::function<void()> clearAccountBox;
  // The hotkey description window toggled; the hotkey settings dialog run modally (true on OK).
  std::function<void()> toggleHotkeyWindow;
  std::function<bool()> runHotkeySettings;
  // The about area of the trading panel filled from the user settings.
  std::function<void()> setUpAboutArea;

  // ---- The charts' trade marks ----
  // The positions and orders of a contract (its exchange code, a short form or empty) for the
  // chart of instrument stk, into zeroed arrays of the capacities given.
  std::function<void(const char* code, const char* altCode, ChartPositionMark* positions, int positionCapacity,
                     ChartOrderMark* orders, int orderCapacity, STKPTR stk)>
      contractPositionsAndOrders;
};

// The hooks the main form calls: its own live-data hooks until the program's start installs its
// wiring (client/startup/production_hooks.h), or a test assigns others.
MFrameHooks& Hooks();
// The main form's own quote handling, pane broadcast and subscription as the hooks' defaults;
// tests that start from empty hooks put them back with this.
void InstallLiveDataHooks(MFrameHooks& h);

// Calls a hook when it is set; else returns the neutral value of its result.
template <class F, class... A>
auto CallHook(const F& hook, A&&... args) {
  using R = decltype(hook(std::forward<A>(args)...));
  if constexpr (std::is_void_v<R>) {
    if (hook) hook(std::forward<A>(args)...);
  } else {
    return hook ? hook(std::forward<A>(args)...) : R{};
  }
}
