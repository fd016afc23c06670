#include "client/mainframe/mframe_tradekeys.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "platform/win32/input.h"

namespace {

using C = TradeControl;

// What a rule does with a key: leave it, consume it, move the focus to the first enabled
// control of a list whose last entry is taken as it is, or move it to one control only when
// that is enabled; a move consumes the key either way.
struct Act {
  enum Kind { kPass, kEat, kMove, kMoveIfEnabled } kind = kPass;
  C to[3] = {C::kNone, C::kNone, C::kNone};
};
constexpr Act Pass() { return {}; }
constexpr Act Eat() { return {Act::kEat, {}}; }
constexpr Act To(C a, C b = C::kNone, C c = C::kNone) { return {Act::kMove, {a, b, c}}; }
constexpr Act ToIfEnabled(C a) { return {Act::kMoveIfEnabled, {a}}; }

// A focus row: the control and its actions for each of up to four keys.
struct Row {
  C focus;
  Act keys[4];
};

class Stage {
 public:
  Stage(TradeKeyPanel& p, HWND focus, WPARAM& key, bool repeat)
      : p_(p), focus_(focus), key_(key), repeat_(repeat), at_(p.Focused(focus)) {}

  void Run();

 private:
  bool Inside(C panel) const { return p_.FocusInside(focus_, panel); }
  void Consume() { key_ = 0; }
  void Apply(const Act& a);
  // The action of the focus's row for key column col; otherwise for a focus without a row.
  void ApplyTable(std::initializer_list<Row> rows, int col, const Act& otherwise);
  void FunctionTree();
  void OrderEntry();
  void OrderEntryDigits();
  void QuickLayout();
  void LoginPage();
  void QuickDeal();
  // The edit's integer plus step times the spinner's increment, limited to the spinner's maximum
  // and then its minimum, written to the edit and the spinner; the value.
  int StepQuantity(C edit, C spinner, int step);
  // A key that sends, cancels or asks: only a new press does it; a held key's repeats are
  // taken without it.
  template <class F>
  void Press(F act) {
    if (!repeat_) act();
  }

  TradeKeyPanel& p_;
  HWND focus_;
  WPARAM& key_;
  bool repeat_;
  C at_;
};

void Stage::Apply(const Act& a) {
  switch (a.kind) {
    case Act::kPass: return;
    case Act::kEat: break;
    case Act::kMove: {
      int n = 0;
      while (n < 3 && a.to[n] != C::kNone) ++n;
      for (int i = 0; i < n; ++i) {
        if (i == n - 1 || p_.Enabled(a.to[i])) {
          p_.SetFocusTo(a.to[i]);
          break;
        }
      }
      break;
    }
    case Act::kMoveIfEnabled:
      if (p_.Enabled(a.to[0])) p_.SetFocusTo(a.to[0]);
      break;
  }
  Consume();
}

void Stage::ApplyTable(std::initializer_list<Row> rows, int col, const Act& otherwise) {
  for (const Row& r : rows) {
    if (r.focus == at_) {
      Apply(r.keys[col]);
      return;
    }
  }
  Apply(otherwise);
}

int Stage::StepQuantity(C edit, C spinner, int step) {
  int increment = 1, minimum = 0, maximum = 0;
  p_.SpinnerRange(spinner, &increment, &minimum, &maximum);
  int value = std::atoi(p_.Text(edit).c_str()) + step * increment;
  value = std::max(std::min(value, maximum), minimum);
  p_.SetText(edit, std::to_string(value));
  p_.SetSpinnerPosition(spinner, value);
  return value;
}

void Stage::FunctionTree() {
  int node;
  if (key_ >= VK_F1 && key_ <= VK_F6) node = static_cast<int>(key_ - VK_F1);
  else if (key_ == VK_F7) node = p_.TreeSelected();
  else if (key_ == VK_F8) node = 6;
  else if (key_ == VK_F9) node = 7;
  else return;
  if (node < 0 || node >= p_.TreeNodeCount()) return;
  Consume();
  if (node != p_.TreeSelected() && p_.TreeChanging(node)) p_.TreeChange(node);
}

// Enter, Up and Down, then Left and Right, then the digit and sign keys.
void Stage::OrderEntry() {
  const int col = key_ == VK_RETURN ? 0 : key_ == VK_UP ? 1 : key_ == VK_DOWN ? 2 : -1;
  if (col >= 0) {
    const Act priceOrType = To(C::XPEdit2, C::ComboBox5);
    const Act queryOrCancel = To(C::XPButton39, C::XPButton38);
    const Act afterType = To(C::XPEdit2, C::XPButton39, C::XPButton38);
    ApplyTable({{C::ComboBox1, {To(C::XPEdit1), Eat(), To(C::XPEdit1)}},
                {C::XPEdit1, {priceOrType, To(C::ComboBox1), priceOrType}},
                {C::ComboBox5, {afterType, To(C::XPEdit1), afterType}},
                {C::XPEdit2, {queryOrCancel, To(C::XPEdit1), queryOrCancel}},
                {C::XPButton33, {Pass(), priceOrType, To(C::XPButton32)}},
                {C::XPButton34, {Pass(), priceOrType, To(C::XPButton2)}},
                {C::XPButton37, {Pass(), priceOrType, To(C::XPButton35)}},
                {C::XPButton32, {Pass(), To(C::XPButton33), To(C::XPButton38)}},
                {C::XPButton2, {Pass(), To(C::XPButton34), queryOrCancel}},
                {C::XPButton35, {Pass(), To(C::XPButton37), queryOrCancel}},
                {C::XPButton38, {Pass(), To(C::XPButton32), Eat()}},
                {C::XPButton39, {Pass(), To(C::XPButton2), Eat()}},
                {C::XPEdit6, {To(C::ComboBox1), To(C::ComboBox1), To(C::ComboBox1)}},
                {C::ComboBox1001, {To(C::ComboBox1002), Eat(), To(C::ComboBox1002)}},
                {C::ComboBox1002, {To(C::XPEdit1001), To(C::ComboBox1001), To(C::XPEdit1001)}},
                {C::XPEdit1001, {To(C::ComboBox1005), To(C::ComboBox1002), To(C::ComboBox1005)}},
                {C::ComboBox1005, {To(C::XPEdit1002, C::XPButton1032), To(C::XPEdit1001), To(C::XPEdit1002, C::XPButton1032)}},
                {C::XPEdit1002, {To(C::XPButton1032), To(C::ComboBox1005), To(C::XPButton1032)}},
                {C::XPButton1032, {Pass(), To(C::XPEdit1002, C::ComboBox1005), To(C::XPButton1033)}},
                {C::XPButton1033, {Pass(), To(C::XPButton1032), Eat()}}},
               col, col == 0 ? Pass() : Eat());
    return;
  }
  if (key_ == VK_LEFT || key_ == VK_RIGHT) {
    const int step = key_ == VK_LEFT ? -1 : 1;
    switch (at_) {
      case C::XPEdit1: StepQuantity(C::XPEdit1, C::UpDown1, step); Consume(); return;
      case C::XPEdit1001: StepQuantity(C::XPEdit1001, C::UpDown1001, step); Consume(); return;
      case C::XPEdit2: p_.StepPrice(C::XPUpDown3, true, step, 0); Consume(); return;
      case C::XPEdit1002: p_.StepPrice(C::XPUpDown1003, true, step, 0); Consume(); return;
      default: break;
    }
    const int col = step < 0 ? 0 : 1;
    ApplyTable({{C::XPButton37, {To(C::XPButton34), Eat()}},
                {C::XPButton34, {To(C::XPButton33), To(C::XPButton37)}},
                {C::XPButton35, {To(C::XPButton2), Eat()}},
                {C::XPButton2, {To(C::XPButton32), To(C::XPButton35)}},
                {C::XPButton39, {To(C::XPButton38), Eat()}},
                {C::XPButton33, {Eat(), To(C::XPButton34)}},
                {C::XPButton32, {Eat(), To(C::XPButton2)}},
                {C::XPButton38, {Eat(), ToIfEnabled(C::XPButton39)}},
                {C::ComboBox1, {Pass(), Pass()}}},
               col, Eat());
    return;
  }
  OrderEntryDigits();
}

int DigitOf(WPARAM key) {
  if (key >= '0' && key <= '9') return static_cast<int>(key - '0');
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return static_cast<int>(key - VK_NUMPAD0);
  return -1;
}

void Stage::OrderEntryDigits() {
  const bool keyboardKeys = p_.KeyboardLayoutFlag() && Inside(C::OwnerDrawPanel1);
  auto select = [&](C combo, const char* item) {
    if (p_.Selected(combo) != item) p_.Select(combo, item);
  };
  if (key_ == VK_ADD || key_ == VK_OEM_PLUS) {
    if (!p_.KeyboardLayoutFlag()) return;
    Apply(Inside(C::OwnerDrawPanel1) ? To(C::ComboBox1) : To(C::XPButton39, C::XPButton38));
    return;
  }
  if (key_ == VK_DECIMAL || key_ == VK_OEM_PERIOD) {
    if (!keyboardKeys) return;
    Press([&] { p_.QueryOpenable(C::XPButton39); });
    Consume();
    return;
  }
  switch (DigitOf(key_)) {
    case 1:
      if (at_ == C::ComboBox5) {
        select(C::ComboBox5, "1.限价");
        p_.ComboChange(C::ComboBox5);
      } else if (at_ == C::ComboBox1005) {
        select(C::ComboBox1005, "限价");
        p_.ComboChange(C::ComboBox1005);
      } else if (at_ == C::ComboBox1002) {
        select(C::ComboBox1002, "1.订立");
        p_.UpdateOrderButtons();
      } else if (at_ == C::XPButton1033) {
        p_.SetFocusTo(C::XPButton1032);
      } else if (keyboardKeys) {
        Press([&] { p_.OrderButtonClick(C::XPButton32); });
      } else {
        return;
      }
      break;
    case 2:
      if (at_ == C::ComboBox1002) {
        select(C::ComboBox1002, "2.转今");
        p_.UpdateOrderButtons();
      } else if (keyboardKeys) {
        Press([&] { p_.OrderButtonClick(C::XPButton2); });
      } else {
        return;
      }
      break;
    case 3:
      if (at_ == C::ComboBox5 || at_ == C::ComboBox1005) {
        // Neither typed nor taken as the market price.
      } else if (at_ == C::ComboBox1002) {
        select(C::ComboBox1002, "3.转让");
        p_.UpdateOrderButtons();
      } else if (at_ == C::XPButton1032) {
        p_.SetFocusTo(C::XPButton1033);
      } else if (keyboardKeys) {
        Press([&] { p_.OrderButtonClick(C::XPButton35); });
      } else {
        return;
      }
      break;
    case 4: if (!keyboardKeys) return; Press([&] { p_.OrderButtonClick(C::XPButton33); }); break;
    case 5: if (!keyboardKeys) return; Press([&] { p_.OrderButtonClick(C::XPButton34); }); break;
    case 6: if (!keyboardKeys) return; Press([&] { p_.OrderButtonClick(C::XPButton37); }); break;
    case 8: if (!keyboardKeys) return; Press([&] { p_.ConditionOrder(C::XPButton58); }); break;
    case 0: if (!keyboardKeys) return; Press([&] { p_.CancelAllOrders(C::XPButton38); }); break;
    default: return;
  }
  Consume();
}

void Stage::QuickLayout() {
  if (p_.Checked(C::XPCheckBoxF4) || Inside(C::PanelF22)) {
    const int col = key_ == VK_RETURN ? 0 : key_ == VK_LEFT ? 1 : key_ == VK_RIGHT ? 2
                  : (key_ == VK_UP || key_ == VK_DOWN) ? 3 : -1;
    const int step = key_ == VK_UP ? 1 : -1;
    if (col == 3 && at_ == C::XPPriceEditF7) {
      p_.StepPrice(C::XPUpDownF12, false, step, 0);
      Consume();
    } else if (col == 3 && at_ == C::XPEditF19) {
      StepQuantity(C::XPEditF19, C::XPUpDownF13, step);
      Consume();
    } else if (col >= 0) {
      const Act backFromQuery = To(p_.Visible(C::PanelF24) ? C::XPButtonF53 : C::XPButtonF55);
      ApplyTable({{C::XPComboBoxF1, {To(C::XPComboBoxF9), Pass(), To(C::XPComboBoxF9), Pass()}},
                  {C::XPComboBoxF9, {To(C::XPComboBoxF10), To(C::XPComboBoxF1), To(C::XPComboBoxF10), Pass()}},
                  {C::XPComboBoxF10, {To(C::XPPriceEditF7), To(C::XPComboBoxF9), To(C::XPPriceEditF7), Pass()}},
                  {C::XPPriceEditF7, {To(C::XPEditF19), To(C::XPComboBoxF10), To(C::XPEditF19), Pass()}},
                  {C::XPEditF19, {To(C::XPButtonF53), To(C::XPPriceEditF7), To(C::XPButtonF53), Pass()}},
                  {C::XPButtonF53, {Pass(), To(C::XPEditF19), To(C::XPButtonF54), Pass()}},
                  {C::XPButtonF54, {Pass(), backFromQuery, Pass(), Pass()}}},
                 col, Pass());
    }
  }
  // With the quote keys blocked the views get no other key, and no hotkey runs.
  if (key_ && p_.Checked(C::XPCheckBoxF4) && !Inside(C::Panel7)) {
    switch (key_) {
      case VK_ESCAPE: case VK_RETURN: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      case VK_PRIOR: case VK_NEXT:
        break;
      default: Consume(); break;
    }
  }
}

void Stage::LoginPage() {
  const int col = key_ == VK_RETURN ? 0 : key_ == VK_UP ? 1 : key_ == VK_DOWN ? 2 : -1;
  if (col < 0) return;
  ApplyTable({{C::XPEdit5, {To(C::XPEditSK1), To(C::XPComboBox1), To(C::XPEditSK1)}},
              {C::XPEditSK1, {Pass(), To(C::XPEdit5), Eat()}},
              {C::XPComboBox1, {Pass(), Eat(), To(C::XPEdit5)}}},
             col, col == 0 ? Pass() : Eat());
}

void Stage::QuickDeal() {
  const int col = key_ == VK_RETURN ? 0 : key_ == VK_LEFT ? 1 : key_ == VK_RIGHT ? 2 : -1;
  if (col >= 0) {
    const Act priceOrBuy = To(C::XPPriceEdit2, C::XPButton42);
    ApplyTable({{C::XPComboBox8, {To(C::XPEdit12), Eat(), To(C::XPEdit12)}},
                {C::XPEdit12, {priceOrBuy, To(C::XPComboBox8), priceOrBuy}},
                {C::XPPriceEdit2, {To(C::XPButton42), To(C::XPEdit12), To(C::XPButton42)}},
                {C::XPButton42, {Pass(), To(C::XPPriceEdit2, C::XPEdit12), To(C::XPButton45)}},
                {C::XPButton45, {Pass(), To(C::XPButton42), To(C::XPButton47)}},
                {C::XPButton47, {Pass(), To(C::XPButton45), To(C::XPButton43)}},
                {C::XPButton43, {Pass(), To(C::XPButton47), To(C::XPButton44)}},
                {C::XPButton44, {Pass(), To(C::XPButton43), To(C::XPButton46)}},
                {C::XPButton46, {Pass(), To(C::XPButton44), Eat()}}},
               col, col == 0 ? Pass() : Eat());
    return;
  }
  if (key_ == VK_UP || key_ == VK_DOWN) {
    const int step = key_ == VK_UP ? 1 : -1;
    const bool keyboard = p_.Layout() == 1;
    if (at_ == C::XPEdit12) {
      const int v = StepQuantity(keyboard ? C::XPEdit1 : C::XPEdit1001, keyboard ? C::UpDown1 : C::UpDown1001, step);
      p_.SetText(C::XPEdit12, std::to_string(v));
      p_.SetSpinnerPosition(C::XPUpDown1, v);
      Consume();
    } else if (at_ == C::XPPriceEdit2) {
      p_.StepPrice(keyboard ? C::XPUpDown3 : C::XPUpDown1003, false, step, 0);
      p_.SetText(C::XPPriceEdit2, p_.Text(keyboard ? C::XPEdit2 : C::XPEdit1002));
      Consume();
    } else if (at_ != C::XPComboBox8) {
      Consume();
    }
    return;
  }
  // Digits walk the bar's buttons; they never press one.
  static constexpr C kButtons[] = {C::XPButton42, C::XPButton45, C::XPButton47,
                                   C::XPButton43, C::XPButton44, C::XPButton46};
  const int d = DigitOf(key_);
  if (d >= 1 && d <= 6 && std::find(std::begin(kButtons), std::end(kButtons), at_) != std::end(kButtons)) {
    p_.SetFocusTo(kButtons[d - 1]);
    Consume();
  }
}

void Stage::Run() {
  const bool locked = p_.Locked();
  const bool loggedIn = p_.PageId() >= 12;
  const int layout = p_.Layout();
  if (!locked && loggedIn && Inside(C::Panel7)) FunctionTree();
  if (key_ && !locked && loggedIn) {
    if ((layout == 1 && Inside(C::Panel12)) || (layout == 0 && Inside(C::Panel1012))) {
      OrderEntry();
    } else if (layout == 2) {
      QuickLayout();
    } else if ((layout == 0 || layout == 1) && Inside(C::PanelQuickDeal)) {
      // The bar shows only after a trading login: its rules hold there too.
      QuickDeal();
    }
    return;
  }
  if (!key_) return;
  if (Inside(C::Panel11)) LoginPage();
  else if (!locked && (layout == 0 || layout == 1) && Inside(C::PanelQuickDeal)) QuickDeal();
}

}  // namespace

void RunTradePanelKeys(TradeKeyPanel& panel, HWND focus, WPARAM& key, bool repeat) {
  if (!key) return;
  Stage(panel, focus, key, repeat).Run();
}
