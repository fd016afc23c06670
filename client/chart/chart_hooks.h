// The charts' hooks: the chart views' commands, redraws and block tabs, the drawing-tool palette
// and the chart dialogs the main form reaches; filled by the program's wiring.
#pragma once

#include <functional>

#include "client/foundation/hook_call.h"

class TMultiViewChild;
enum class ChartCommand : int;
enum class ChartState : int;

struct ChartHooks {
  // The bar-width buttons of a K-line chart; the intraday view's tick zoom.
  std::function<void(TMultiViewChild*, int)> setBarWidthLevel;
  std::function<void(TMultiViewChild*, int)> setTickZoom;
  // Charts after the trading positions or orders changed: the chart fetches them, then a trend
  // redraws everything, a K-line chart draws and repaints.
  std::function<void(TMultiViewChild*)> fetchPositionsAndOrders;
  std::function<void(TMultiViewChild*)> redrawTrend;
  std::function<void(TMultiViewChild*)> redrawKLine;
  // A chart records the block tabs of its newest board entry by name before the block table is
  // rebuilt and maps them back after it (and after a reconnection); its information page and
  // price-volume strip repainted.
  std::function<void(TMultiViewChild*)> saveBoardBlockNames;
  std::function<void(TMultiViewChild*)> restoreBoardBlocks;
  std::function<void(TMultiViewChild*)> paintInfoPage;
  // A chart view: its period (3 and 12 ask for the number), a detail or indicator page by
  // command code, one of its menu commands, a state it shows, an indicator added, a day of the
  // history recalled (the item's Tag).
  std::function<void(TMultiViewChild*, int period)> changePeriod;
  std::function<void(TMultiViewChild*, int command)> showDetailPage;
  std::function<void(TMultiViewChild*, ChartCommand, int arg)> chartCommand;
  std::function<int(TMultiViewChild*, ChartState)> chartState;
  std::function<void(TMultiViewChild*, const char* name, int flag)> addIndicator;
  std::function<void(TMultiViewChild*, int tag)> recallHistory;
  // The drawing-tool palette: made (false when it cannot be), placed in the form, shown or
  // hidden, its tool released, closed; its button n (1 to 29) pressed or released, and whether
  // it is down (1), up (0), or there is no palette (-1).
  std::function<bool()> makeLineToolBox;
  std::function<void(int left, int top, int width)> placeLineToolBox;
  std::function<bool()> lineToolBoxVisible;
  std::function<void(bool show)> showLineToolBox;
  std::function<void()> releaseLineTool;
  std::function<void()> closeLineToolBox;
  std::function<void(int n, bool down)> lineToolButton;
  std::function<int(int n)> lineToolButtonDown;
  // The screen-capture, period-order and indicator manager dialogs, run modally.
  std::function<void()> runCaptureDialog;
  std::function<void()> runCycleOrderDialog;
  std::function<void()> runIndicatorManager;
};

inline ChartHooks& ChartHooksOf() { return HookGroupTable<ChartHooks>::Get(); }
