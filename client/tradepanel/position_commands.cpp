/*
 * Creates the row of command buttons, routes their clicks to the position actions and shows them
 * to suit the list. InstallPositionCommands makes the buttons hidden, and LayOutPositionCommands
 * must run before they appear. The one strip is shared through g_commands.
 */
#include "client/tradepanel/position_commands.h"

#include <memory>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/trade/stop_order_form.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_actions.h"
#include "client/tradepanel/trade_queries.h"

namespace {

std::unique_ptr<PositionCommands> g_commands;

TXPButton* Button(TWinControl* parent, int left, const char* caption) {
  TXPButton* b = xpc::Place<TXPButton>(parent, left, 1, 64, 20);
  b->SetCaption(caption);
  b->SetVisible(false);
  return b;
}

}  // namespace

PositionCommands* InstallPositionCommands(TWinControl* parent) {
  // A second call returns the existing strip, even for another parent; a null parent with no strip
  // gives null.
  if (g_commands || !parent) return g_commands.get();
  g_commands = std::make_unique<PositionCommands>();
  PositionCommands& c = *g_commands;
  // Buttons are 64 wide and start 68 apart, which leaves gaps of 4: 4, 72, 140, 208, 276.
  c.Refresh = Button(parent, 4, "刷新");
  c.XPButton22 = Button(parent, 72, "快捷转让");
  c.XPButton23 = Button(parent, 140, "快捷反手");
  c.XPButton24 = Button(parent, 208, "快捷锁仓");
  c.XPButton31 = Button(parent, 276, "止损止盈");
  c.Refresh->OnClick = [](TObject*) { OnPositionRefreshClick(true); };
  c.XPButton22->OnClick = [](TObject*) { OnPositionCloseClick(); };
  c.XPButton23->OnClick = [](TObject*) { OnPositionReverseClick(); };
  c.XPButton24->OnClick = [](TObject*) { OnPositionLockClick(); };
  c.XPButton31->OnClick = [](TObject*) { XPButton31Click(); };
  return g_commands.get();
}

PositionCommands* GetPositionCommands() { return g_commands.get(); }

// Frees only the struct of pointers; the buttons themselves are not deleted here.
void RemovePositionCommands() { g_commands.reset(); }

void LayOutPositionCommands() {
  if (!g_commands) return;
  const bool positions = GetTradeListModes().showPositions;
  g_commands->Refresh->SetVisible(true);
  g_commands->XPButton22->SetVisible(true);
  g_commands->XPButton23->SetVisible(positions);
  g_commands->XPButton24->SetVisible(positions);
  g_commands->XPButton31->SetVisible(positions);
}
