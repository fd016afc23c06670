/*
 * Switches the position list between two groupings and keeps the radio buttons, ticket columns and
 * PositionsByVariety in step. A click sets the columns and the mode, empties the old positions and
 * only then asks the library for new ones. The buttons are reached through g_buttons, which a
 * helper component owned by the parent clears. The account box's Enter handling is separate and
 * shares none of this state.
 */
#include "client/tradepanel/position_grouping.h"

#include <memory>

#include "client/controls/control_pack.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_radio_button.h"
#include "client/foundation/configure_mgr.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/trade_dispatch.h"

namespace {

std::unique_ptr<PositionGroupingButtons> g_buttons;

// The buttons are the parent's: forgotten when it goes.
class ButtonsLifetime : public TComponent {
 public:
  ButtonsLifetime(TComponent* owner, PositionGroupingButtons* buttons) : TComponent(owner), buttons_(buttons) {}
  ~ButtonsLifetime() override {
    // If the buttons were installed again meanwhile, g_buttons holds a newer set, which must
    // survive the end of the older helper.
    if (g_buttons.get() == buttons_) g_buttons.reset();
  }

 private:
  PositionGroupingButtons* buttons_;
};

void SetTicketColumns(int width) {
  TXPListView* view = PositionListView3();
  if (!view) return;
  for (int column : {13, 14})
    if (column < view->Columns()->Count()) view->Columns()->Items(column)->SetWidth(width);
}

void EmptyPositions() {
  // Stops are released first, while the positions are still in the list.
  ReleaseAllStops();
  GetTradeLists().positions.Clear();
  if (TXPListView* view = PositionListView3()) view->Items()->Clear();
}

}  // namespace

void XPRadioButton2Click() {
  SetTicketColumns(90);
  PositionsByVariety = false;
  EmptyPositions();
  if (g_TradeApi.QueryInvestorPositionDetail) g_TradeApi.QueryInvestorPositionDetail();
}

void XPRadioButton1Click() {
  SetTicketColumns(0);
  PositionsByVariety = true;
  EmptyPositions();
  if (g_TradeApi.QueryInvestorPosition) g_TradeApi.QueryInvestorPosition(1);
}

PositionGroupingButtons* InstallPositionGroupingButtons(TWinControl* parent) {
  if (!parent) return nullptr;
  g_buttons = std::make_unique<PositionGroupingButtons>();
  g_buttons->XPRadioButton1 = xpc::Place<TXPRadioButton>(parent, 0, 2, 64, 18);
  g_buttons->XPRadioButton1->SetCaption("按品种");
  // Checked before OnClick is attached, so building the buttons starts no query.
  g_buttons->XPRadioButton1->SetChecked(true);
  g_buttons->XPRadioButton2 = xpc::Place<TXPRadioButton>(parent, 0, 2, 64, 18);
  g_buttons->XPRadioButton2->SetCaption("按单子");
  g_buttons->XPRadioButton1->OnClick = [](TObject*) { XPRadioButton1Click(); };
  g_buttons->XPRadioButton2->OnClick = [](TObject*) { XPRadioButton2Click(); };
  // Without the setting the buttons exist but stay hidden.
  const bool shown = ConfigureMgr::GetInstance()->GetInt(8, "Option", "Queryclassification", 0) != 0;
  g_buttons->XPRadioButton1->SetVisible(shown);
  g_buttons->XPRadioButton2->SetVisible(shown);
  LayOutPositionGroupingButtons(parent);
  // Not leaked: the parent owns the helper and destroys it along with its other components.
  new ButtonsLifetime(parent, g_buttons.get());
  return g_buttons.get();
}

void CheckPositionsByVariety() {
  SetTicketColumns(0);
  if (!g_buttons) return;
  // The handler is taken off while the button is checked, because XPRadioButton1Click would empty
  // the positions and send a query, and is put back afterwards.
  auto click = std::move(g_buttons->XPRadioButton1->OnClick);
  g_buttons->XPRadioButton1->SetChecked(true);
  g_buttons->XPRadioButton1->OnClick = std::move(click);
}

PositionGroupingButtons* GetPositionGroupingButtons() { return g_buttons.get(); }

void LayOutPositionGroupingButtons(TWinControl* parent) {
  if (!g_buttons || !parent) return;
  // For a parent 400 wide, right is 392, so the buttons start at 328 and 258. Each is 64 wide,
  // which leaves 6 between them.
  const int right = parent->Width() - 8;
  g_buttons->XPRadioButton2->SetLeft(right - 64);
  g_buttons->XPRadioButton1->SetLeft(right - 134);
}

void InstallAccountBoxEnter(TTradeLoginPage* page) {
  if (!page) return;
  // The earlier handler is moved into the new one and still runs first. It gets key by reference,
  // so it can change the key before the test for Enter (13).
  page->XPComboBox1->OnKeyUp = [page, previous = std::move(page->XPComboBox1->OnKeyUp)](TObject* sender, WORD& key,
                                                                                        TShiftState shift) {
    if (previous) previous(sender, key, shift);
    if (key == 13 && !page->XPComboBox1->Text().IsEmpty() && page->XPEdit5->CanFocus()) page->XPEdit5->SetFocus();
  };
}
