// Market re-initialisation: a market whose name table was rebuilt, and the views over it.
#include "client/mainframe/mframe.h"

void TMFrame::ResetMarketViews(int marketIndex) {}

void TMFrame::RefreshStatusBarMarket(int marketIndex) {}

void TMFrame::ReinitMarket(int marketIndex) {}
