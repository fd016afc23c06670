// Small handlers of the order entry beside its layouts: the condition-order button, closing
// every position through the order tasks, the caption bar with the investor's name, and the
// positions and orders of a contract that the charts mark. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/market/market_types.h"
#include "platform/win32/gdi.h"

class TWinControl;
class TXPButton;
struct ChartOrderMark;
struct ChartPositionMark;

// A box whose text the entry replaced while it holds the focus: the caret stands after the
// text, as the End key would put it.
void PutCaretAtEnd(TWinControl* box);

// "条件单" of the standard and keyboard layouts: the right, the entry checked, then a new
// condition order preset from the entry; after OK the entry is reset as after an order and
// the condition-order page shows.
void ConditionOrderClick();
// The condition-order page's list: its first tab refilled and focused once the page shows.
extern std::function<void()> ShowConditionOrderList;

// "全部转让": after the question, one order task per position with lots free to close.
void CloseAllPositions();
// The button "全部转让" (XPButton60) beside the position page's commands, inside parent at its
// top; shown while the position page lists positions.
TXPButton* InstallCloseAllButton(TWinControl* parent);
TXPButton* GetCloseAllButton();
void LayOutCloseAllButton();

// The investor's name as the caption bar draws it, one double-byte character per row: the text
// of each row and its top (bottom the bar's bottom; left layout: the side-by-side layout).
struct CaptionBarRow {
  std::string text;
  int y;
};
std::vector<CaptionBarRow> CaptionBarRows(const char* name, int bottom, bool leftLayout);
// The bar painted: white, the name's rows in dark grey.
void PaintCaptionBar(HDC dc, RECT bar, const char* name, bool leftLayout);
// The caption bar's text routine: up to length bytes of text from byte skip; a two-character
// text gives a blank for its middle row.
void strncopy(char* destination, const char* text, int length, int skip);

// The account's positions and open orders of a contract for a chart (capacities as given);
// without a trading login, the companion program's.
void GetContractPositionsAndOrders(const char* code, const char* altCode, ChartPositionMark* positions,
                                   int positionCapacity, ChartOrderMark* orders, int orderCapacity, STKPTR chart);
