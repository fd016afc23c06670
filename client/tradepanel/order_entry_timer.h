// The trading work of the main window's one-second tick: the order tasks' time limits, the
// positions a fill left stale asked for again, and the condition orders due at their time.
// GUI thread only.
#pragma once

// Ticks counted towards the next position re-query (0 to 2).
extern int PositionRequeryTick;

// Every third tick while logged in, each position whose prices or volume a fill left stale is
// asked for again (the answers refresh the rows).
void RequeryDuePositions();
void OnTradeTimer();

// A fill changed the account's funds. On a later tick, once the fill's positions were asked for,
// the order entry's funds figures are asked for anew: the standard line's openable volumes and
// funds (a line of closeable volumes is left alone), the keyboard and quick layouts' funds.
extern bool OrderEntryFundsDue;
void NoteOrderEntryFundsChanged();
void RefreshOrderEntryFunds();
// The standard layout's own openable-volume query found the library busy: it asks again on the
// next tick.
void AskOpenableAgain();
