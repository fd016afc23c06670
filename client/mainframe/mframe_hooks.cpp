#include "client/mainframe/mframe_hooks.h"

#include "client/mainframe/mframe.h"
#include "client/tradepanel/trade_key_panel.h"

MFrameHooks& Hooks() {
  // What the main form provides of its own; the program's start installs the rest.
  static MFrameHooks hooks = [] {
    MFrameHooks h;
    InstallLiveDataHooks(h);
    return h;
  }();
  // The rooms below read their groups from here from now on, whatever is assigned to the table.
  [[maybe_unused]] static const bool registered = [] {
    HookGroupTable<PaneHooks>::Register(hooks);
    HookGroupTable<BoardHooks>::Register(hooks);
    HookGroupTable<ChartHooks>::Register(hooks);
    HookGroupTable<TradingHooks>::Register(hooks);
    return true;
  }();
  return hooks;
}

void InstallLiveDataHooks(MFrameHooks& h) {
  h.dataNotify = [](WPARAM w, LPARAM l) { if (MFrame) MFrame->OnDataNotify(w, l); };
  h.notifyPanesOfUpdate = [](int code, STKPTR stk, int param, intptr_t extra) {
    if (MFrame) MFrame->NotifyPanesOfUpdate(code, stk, param, extra);
  };
  h.updateQuoteSubscription = [](bool onlyWhenChanged) {
    if (MFrame) MFrame->UpdateQuoteSubscription(onlyWhenChanged);
  };
}

namespace {

int DirectionStep(TUpDownDirection direction) {
  return direction == updUp ? 1 : direction == updDown ? -1 : 0;
}

}  // namespace

void TMFrame::XPUpDown3ChangingEx(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction) {
  AllowChange = false;
  if (TradeKeys) TradeKeys->StepPrice(TradeControl::XPUpDown3, Sender != nullptr, NewValue, DirectionStep(Direction));
}

void TMFrame::XPUpDown1003ChangingEx(TObject* Sender, bool& AllowChange, short NewValue,
                                     TUpDownDirection Direction) {
  AllowChange = false;
  if (TradeKeys)
    TradeKeys->StepPrice(TradeControl::XPUpDown1003, Sender != nullptr, NewValue, DirectionStep(Direction));
}
