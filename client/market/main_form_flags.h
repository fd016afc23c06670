// Check states of two menu items of the main form that the chart data agents read. The main form
// owns them (its click handlers only toggle them); they live here so that the market model does
// not depend on the main form.
#pragma once

// "K线仅历史数据": bar agents merge no data of the current day into their series.
inline bool MainFormT2Checked = false;
// "K线根数折半": bar agents report half of the bars they built, counted from the oldest.
inline bool MainFormKH1Checked = false;
