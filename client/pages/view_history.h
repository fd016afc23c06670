// A pane's view history: the attributes of the views it showed before, oldest first, and the
// back command that steps through them. Written over any attribute record R with a view type and
// a tick-mode bit, so that the rules hold for the stored attributes and for test records alike.
#pragma once

#include <cstdint>

#include "client/foundation/earray.h"

constexpr int kViewHistoryLimit = 20;
constexpr int kViewHistoryDrop = 5;

constexpr uint16_t kHistoryIntraday = 0x1001;
constexpr uint16_t kHistoryQuoteBoard = 0x2001;
constexpr uint16_t kHistoryOptionBoard = 0x2006;

inline bool IsBoardType(uint16_t type) {
  return type == kHistoryQuoteBoard || type == kHistoryOptionBoard;
}

// Ops: uint16_t TypeOf(const R&), bool TickOf(const R&).
// The view with attributes left was replaced: its older entry of the same kind goes (never a
// board kept as the oldest entry; a trend only of the same mode), the oldest five go when the
// history is full, and left is appended.
template <class R, class Ops>
void RecordLeftView(EArray<R>& history, const R& left, const Ops& ops) {
  const uint16_t type = ops.TypeOf(left);
  for (int i = history.GetCount() - 1; i >= 0; --i) {
    const R& e = history.GetData()[i];
    if (ops.TypeOf(e) != type) continue;
    if (i == 0 && IsBoardType(type)) continue;
    if (type == kHistoryIntraday && ops.TickOf(e) != ops.TickOf(left)) continue;
    history.RemoveAt(i, 1);
    break;
  }
  if (history.GetCount() >= kViewHistoryLimit) history.RemoveAt(0, kViewHistoryDrop);
  history.Add(left);
}

// After back showed an entry: the view just left and the entry shown leave the history, except
// that a board kept as the oldest entry stays.
template <class R, class Ops>
void TrimAfterBack(EArray<R>& history, const Ops& ops) {
  const int d = history.GetCount();
  int drop = 2;
  if ((d == 1 || d == 2) && IsBoardType(ops.TypeOf(history.GetData()[0]))) drop = d - 1;
  drop = drop < d ? drop : d;
  if (drop > 0) history.RemoveAt(d - drop, drop);
}

// The back command on a pane showing paneType. Ops besides TypeOf and TickOf:
//   void ShowDefaultBoard()   a quote board of the pane's instrument and block;
//   void Adjust(R&)           the entry takes the pane's instrument, block or paging list;
//   bool Show(const R&)       shows the entry in the pane (updating the history); false when
//                             no view could be made.
// Returns whether the pane's view changed.
template <class R, class Ops>
bool GoBackInHistory(EArray<R>& history, uint16_t paneType, Ops& ops) {
  if (history.IsEmpty()) {
    if (IsBoardType(paneType)) return false;
    ops.ShowDefaultBoard();
    if (!history.IsEmpty()) history.RemoveAt(history.GetCount() - 1, 1);
    return true;
  }
  R e = history.GetAt(history.GetCount() - 1);
  if (history.GetCount() == 1 && ops.TypeOf(e) == paneType) return false;
  if (ops.TypeOf(e) == 0 && IsBoardType(paneType)) {
    history.RemoveAt(history.GetCount() - 1, 1);
    return false;
  }
  ops.Adjust(e);
  if (!ops.Show(e)) return false;
  TrimAfterBack(history, ops);
  return true;
}

// Views that page through a shared instrument list and hold it while they show.
inline bool HoldsPagingList(uint16_t type) {
  return type == 0x1001 || type == 0x1002 || type == 0x2004;
}

// A new view other than a board takes the property bits of the settings, with bit 15 as the
// active pane decides: set under a quote board, or under any view but an option board that has
// it set itself.
inline bool NewViewTakesProperty(uint16_t newType, bool hasActivePane) {
  return hasActivePane && !IsBoardType(newType);
}
inline uint32_t PropertyForNewView(uint32_t settingsBits, uint16_t activeType, uint32_t activeBits) {
  const bool set =
      activeType == kHistoryQuoteBoard || (activeType != kHistoryOptionBoard && (activeBits & 0x8000u));
  return set ? settingsBits | 0x8000u : settingsBits & ~0x8000u;
}
