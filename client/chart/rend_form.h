// TRendForm: the intraday chart view (view type 0x1001) of one instrument: the minute trend of
// today or of several recalled days over one shared scale, with its volume pane, drawn off
// screen from the multi-day store and copied to the window. Data of the chart agents only mark
// the view dirty; a 250 ms timer turns any number of them into one redraw. GUI thread only.
#pragma once

#include <cstdint>

#include "client/chart/chart_view.h"
#include "client/chart/trend_store.h"
#include "platform/vcl/extctrls.h"

// Mode bits of the view attributes: the tick list page, the distribution page, the tick trend,
// and the switch to the tick trend after the first show.
constexpr uint32_t kTrendModeTickList = 2;
constexpr uint32_t kTrendModeDistribution = 4;
constexpr uint32_t kTrendModeTickTrend = 8;
constexpr uint32_t kTrendModeTickAfterShow = 0x10;

constexpr int kTrendTitleHeight = 18;
constexpr int kTrendAxisHeight = 16;

class TRendForm : public TDrawView, public TrendViewHost, public TrendRecallSource {
 public:
  TRendForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
            ViewHistory* history, PaneNode* node);
  ~TRendForm() override;

  // ---- View protocol ----
  void AfterCreate() override;
  void OnActivate() override;
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void ReloadData() override;
  void CollectSubscription(EArray<STKMS>* subscription) override;
  void RestoreBoardBlocks() override;
  // After changed display properties: whether the trade marks are shown, or the result of the
  // full redraw when that switch changed.
  bool ApplyViewAttr();
  void WndProc(TMessage& Message) override;

  // ---- Multi-day store services ----
  HWND Window() const override;
  void ReloadToday() override;
  void LoadHistory(_TickData& day) override;

  // Mode 0 opens the agents of the current instrument, mode 1 reloads the open ones.
  void OpenAgents(int mode);
  // Measures the axis labels and lays the days out; false when no layout can be made.
  bool LayoutTrend();
  // Redraws the view in its mode; 0 when the minute layout failed.
  int RedrawAll(bool rebuild);
  void PaintMinuteTrend();
  // The tick chart and the tick pages show the view's name until their painters exist.
  void PaintModeName();
  void PaintDeliveryMark(HDC dc, _TickData& day, int unit);
  // The order and position marks of the newest day, in the instrument's own price divisor.
  void PaintTradeMarks(HDC dc, _TickData& day, int unit);
  // The basis of an index future against its index after the title at x; the next x.
  int PaintBasis(HDC dc, int x, int y);
  void DrawStatusLine(int x, HDC dc);
  void SetLoadPercent(int percent);
  void DrawLoadProgress(HDC dc);

  void Timer1Timer(TObject* Sender);
  void TrendFormResize(TObject* Sender);
  void TrendFormPaint(TObject* Sender);
  void TrendFormClose(TObject* Sender, TCloseAction& Action);

  TTimer* Timer1 = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* N8 = nullptr;

  uint32_t& ModeBits;
  int PaneCount = 2;
  double PaneRatios[2] = {0.7, 0.3};
  RECT PaneRects[2] = {};
  char CodeText[21] = {};
  bool SplitLineShown = false;
  int SplitLineY = 0;
  int MouseX = -1, MouseY = -1;
  int StatusLineX = 0, StatusLineY = 0;
  int StatusSpace = 0;
  HBITMAP OffscreenBitmap = nullptr;
  int LoadPercent = 100;
  bool RedrawPending = false;
  bool OverlayBusy = false;
  SIZE PercentLabelSize{};
  int CrossHairX = 0, CrossHairY = 0;
  CMultiTrend MultiTrend;

 private:
  bool shown_ = false;
};

// Installs the view's factory for its type code.
void RegisterIntradayView();
