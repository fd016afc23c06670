// TZoneStatDlg ("区间统计"): the figures of the K-line bars between two times, either end moved
// bar by bar with its spinner. The K-line view that opens it hears of every new range through
// UM_ZONE_CHANGED (wParam and lParam point to the first and last bar's time, valid while the
// dialog is open) and marks it on its chart.
#pragma once

#include <cstdint>
#include <string>

#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/forms.h"

struct KLINEREC;
class TTechForm;
class TLabel;
class TXPEdit;
class TXPPriceEdit;
class TXPUpDown;
class TXPButton;

// The amount text of the statistics: "%.2f万亿", "%.2f亿", "%.2f万" from 1e12, 1e8 and 1e4 on,
// else "%8.2f".
std::string ZoneAmountText(double amount);

class TZoneStatDlg : public TForm {
 public:
  // start and end in the reference time zone; bars, their count and the time axis are the
  // view's and must outlive the dialog (the ends move along the bars' own times, since the axis
  // may hold slots of overlaid instruments). seriesKind: 6 minute bars, 7 day bars, 8 week,
  // 9 month, 10 quarter.
  TZoneStatDlg(TWinControl* view, STKPTR stk, const int* barCount, PackedTime end, PackedTime start,
               const KLINEREC* bars, const PackedTime* times, int seriesKind);

  // The start (1) or end (2) spinner: up one bar later, down one bar earlier, never onto or past
  // the other end or outside the bars. The spinners themselves do not move.
  void XPUpDown1ChangingEx(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction);
  void XPUpDown2ChangingEx(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction);
  // Finds the bars of the two times, posts the range to the view and fills the figures.
  void Recalculate();

  TXPEdit *XPEdit1 = nullptr, *XPEdit2 = nullptr;
  TXPUpDown *XPUpDown1 = nullptr, *XPUpDown2 = nullptr;
  // 期初价, 最高价, 最低价, 期末价, 成交量, 成交额 (or 仓差), 加权均价, 区间涨幅, 区间振幅, 区间换手.
  TXPPriceEdit* XPPriceEdit[10] = {};
  TLabel *Label8 = nullptr, *Label12 = nullptr, *Label13 = nullptr, *Label14 = nullptr;
  TXPButton* XPButton1 = nullptr;

  // Reference-zone times shown; bar indexes (-1 for none); the bars' own times (market time).
  PackedTime StartTime = 0, EndTime = 0;
  int StartIndex = -1, EndIndex = -1;
  PackedTime StartBarTime = 0, EndBarTime = 0;

 private:
  void Clear();
  TWinControl* view_;
  STKPTR stk_;
  const int* count_;
  const KLINEREC* bars_;
  const PackedTime* times_;
  int kind_;
};

// Runs the dialog modally for the view, one at a time; false when one is open already.
bool ShowZoneStatDlg(TWinControl* view, STKPTR stk, const int* barCount, PackedTime start, PackedTime end,
                     const KLINEREC* bars, const PackedTime* times, int seriesKind);

// "区间统计" of the K-line view: the range from its first visible bar to its newest; after the
// dialog the view's zone is cleared. False when the view has no bars or a dialog is open.
bool ShowKLineZoneStats(TTechForm* view);
// The same for the slots of a zone dragged on the chart (held to the time axis).
bool ShowKLineZoneStats(TTechForm* view, int firstSlot, int lastSlot);
