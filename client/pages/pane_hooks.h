// The panes' and the page container's hooks: what the main form asks of every pane and what the
// panes and views ask of the main form when one becomes active; filled by the program's wiring.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/foundation/hook_call.h"
#include "client/market/market_types.h"

class TMultiViewChild;

struct PaneHooks {
  // Pane operations by view.
  std::function<void(TMultiViewChild*)> applySkin;
  std::function<void(TMultiViewChild*)> afterCreate;
  std::function<bool(TMultiViewChild*)> followFlag;
  // OnNotify (code, the sender's instrument and block, 0) of a following chart.
  std::function<void(TMultiViewChild* target, TMultiViewChild* sender)> followInstrument;
  // A notification to every shown pane (code, instrument, parameter, extra).
  std::function<void(int code, STKPTR stk, int param, intptr_t extra)> notifyPanesOfUpdate;
  // Page container: its active pane and its page file.
  std::function<TMultiViewChild*()> activePane;
  std::function<void()> savePageAs;
  std::function<std::string()> pagePath;
  // Display style and time zone: the shared view fonts made again, the page container repainted.
  std::function<void()> createViewFonts;
  std::function<void()> repaintPageContainer;
  // A group of the tool bar's view commands shown or hidden (group 2: the periods).
  std::function<void(int group, bool show)> showViewCommands;
  // A pane became active: the drawing-tools menu item and palette for a K-line view; the order
  // entry's contract (announced); the period buttons released and period items unchecked.
  std::function<void(bool klineView)> showLineTools;
  std::function<void(STKPTR stk, bool announce)> setOrderContract;
  std::function<void()> resetCycleButtons;
  // A quote board selects an instrument's row.
  std::function<void(TMultiViewChild* board, STKPTR stk)> locateInstrument;
  // A trend view switched between the tick chart and the minute trend.
  std::function<void(TMultiViewChild*)> toggleTrendMode;
  // The page index loaded; the page list: its entries' file paths.
  std::function<void()> loadPageIndex;
  std::function<int()> pageListCount;
  std::function<std::string(int)> pageListPath;
};

inline PaneHooks& PaneHooksOf() { return HookGroupTable<PaneHooks>::Get(); }
