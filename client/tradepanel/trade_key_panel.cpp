#include "client/tradepanel/trade_key_panel.h"

#include <iterator>

TradeKeyPanel* TradeKeys = nullptr;

namespace {

constexpr const char* kNames[] = {
    "", "Panel7", "Panel11", "XPComboBox1", "XPEdit5", "XPEditSK1", "Panel12", "ComboBox1", "XPEdit1",
    "UpDown1", "ComboBox5", "XPEdit2", "XPUpDown3", "XPEdit6", "OwnerDrawPanel1", "XPButton32",
    "XPButton33", "XPButton34", "XPButton2", "XPButton37", "XPButton35", "XPButton38", "XPButton39",
    "XPButton58", "Panel1012", "ComboBox1001", "ComboBox1002", "XPEdit1001", "UpDown1001",
    "ComboBox1005", "XPEdit1002", "XPUpDown1003", "XPButton1032", "XPButton1033", "PanelF22",
    "PanelF24", "XPCheckBoxF4", "XPComboBoxF1", "XPComboBoxF9", "XPComboBoxF10", "XPPriceEditF7",
    "XPUpDownF12", "XPEditF19", "XPUpDownF13", "XPButtonF53", "XPButtonF54", "XPButtonF55",
    "PanelQuickDeal", "XPComboBox8", "XPEdit12", "XPUpDown1", "XPPriceEdit2", "XPButton42",
    "XPButton43", "XPButton44", "XPButton45", "XPButton46", "XPButton47"};
static_assert(std::size(kNames) == static_cast<size_t>(TradeControl::kCount));

}  // namespace

const char* TradeControlName(TradeControl c) {
  const auto i = static_cast<size_t>(c);
  return i < std::size(kNames) ? kNames[i] : "";
}
