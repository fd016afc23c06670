// What the trading panel and the information views ask of the main form.
#include "client/mainframe/mframe.h"

#include "client/controls/owner_draw_panel.h"

TComponent* TMFrame::DialogOwner() { return this; }

TPanel* TMFrame::TradePanelHost() { return Panel7; }

TSplitter* TMFrame::TradePanelSplitter() { return Splitter2; }

void TMFrame::PlaceDockedTradePanel() { PlaceTradePanelDocked(); }

void TMFrame::RunTradingCommand(TObject* sender) { N37Click(sender); }

void TMFrame::RunAlertSettingsCommand() { S1Click(nullptr); }

bool TMFrame::TickChartFirst() { return T1 && T1->Checked(); }
