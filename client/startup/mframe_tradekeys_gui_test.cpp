// The trading panel's key rules on a recording panel: focus orders, steps, digit orders and the
// keys they swallow, by layout, lock and login state; and the main form's wiring that runs them.
#include "client/mainframe/mframe_tradekeys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/startup/production_hooks.h"
#include "platform/win32/input.h"
#include "platform/win32/messages.h"

namespace {

using C = TradeControl;

// The panel that contains each control (kNone at the top).
C ParentOf(C c) {
  // The range tests below compare enumerator values, so they depend on TradeControl declaring each
  // panel's controls as one unbroken run. A control inserted into the middle of a run silently
  // gets that run's parent.
  const int i = static_cast<int>(c);
  // Both ends count as inside the range.
  auto in = [i](C first, C last) { return i >= static_cast<int>(first) && i <= static_cast<int>(last); };
  if (c == C::Panel11 || c == C::Panel12 || c == C::Panel1012 || c == C::PanelF22 || c == C::PanelQuickDeal)
    return C::Panel7;
  if (in(C::XPComboBox1, C::XPEditSK1)) return C::Panel11;
  if (in(C::XPButton32, C::XPButton39)) return C::OwnerDrawPanel1;
  if (in(C::ComboBox1, C::XPButton58)) return C::Panel12;
  if (in(C::ComboBox1001, C::XPButton1033)) return C::Panel1012;
  if (in(C::PanelF24, C::XPButtonF55)) return C::PanelF22;
  if (in(C::XPComboBox8, C::XPButton47)) return C::PanelQuickDeal;
  // Whatever no rule above matches is treated as top level, which is also what ends the climb in
  // FocusInside.
  return C::kNone;
}

// Stands in for the real panel: the questions are answered from public fields that a test sets
// beforehand, and the actions are appended to one log string. Comparing that string therefore
// checks the order of the calls as well as their arguments, and an unexpected extra call fails the
// test too.
class RecordingPanel : public TradeKeyPanel {
 public:
  bool Locked() const override { return locked; }
  int PageId() const override { return page; }
  int Layout() const override { return layout; }
  // Derived from the layout so the two cannot disagree: true for layout 1 only, false for 0 and 2.
  bool KeyboardLayoutFlag() const override { return layout == 1; }
  C Focused(HWND) const override { return focus; }
  bool FocusInside(HWND, C panel) const override {
    // Climbs from the focused control through its parents, so a panel counts as containing the
    // focus when it is focused itself. A focus on Panel12 is inside Panel12 and Panel7; with kNone
    // the loop never runs and no panel contains the focus.
    for (C c = focus; c != C::kNone; c = ParentOf(c))
      if (c == panel) return true;
    return false;
  }
  // Tests list the exceptions only, so with empty sets every control is enabled and visible.
  bool Enabled(C c) const override { return !disabled.count(c); }
  bool Visible(C c) const override { return !hidden.count(c); }
  bool Checked(C c) const override { return checked.count(c) > 0; }
  // Logs the move but leaves the focus field alone, so a test that sends several keys must set the
  // next focus itself.
  void SetFocusTo(C c) override { Log(std::string("focus ") + TradeControlName(c)); }
  std::string Text(C edit) const override {
    // A lookup with find rather than the index operator, which would insert a missing entry and is
    // not allowed in a const method. A control without a seeded text reads as empty.
    auto it = texts.find(edit);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(C edit, const std::string& text) override {
    // The text is stored as well as logged, so a later Text call during the same key sees the new
    // value.
    texts[edit] = text;
    Log(std::string(TradeControlName(edit)) + "=" + text);
  }
  // Every spinner gets the same step of 5 and limits of 1 to 100. The quantity rows rest on these:
  // 10 steps down to 5 or up to 15, and 3 stepped down would be -2, so it stops at 1.
  void SpinnerRange(C, int* increment, int* minimum, int* maximum) const override {
    *increment = 5;
    *minimum = 1;
    *maximum = 100;
  }
  void SetSpinnerPosition(C spinner, int position) override {
    Log(std::string(TradeControlName(spinner)) + "@" + std::to_string(position));
  }
  std::string Selected(C combo) const override {
    auto it = selected.find(combo);
    return it == selected.end() ? std::string() : it->second;
  }
  // Only logged: the selected map keeps its old entry, so Selected still returns the seeded choice
  // afterwards.
  void Select(C combo, const char* text) override { Log(std::string("select ") + TradeControlName(combo) + " " + text); }
  int TreeNodeCount() const override { return treeNodes; }
  // Node 0 is permanently the current one, which is why F1 in the table is swallowed without any
  // tree call.
  int TreeSelected() const override { return 0; }
  // The answer decides whether the change may go on; with allowChange false, no TreeChange entry
  // should follow this one.
  bool TreeChanging(int node) override {
    Log("tree changing " + std::to_string(node));
    return allowChange;
  }
  void TreeChange(int node) override { Log("tree change " + std::to_string(node)); }
  void ComboChange(C combo) override { Log(std::string("change ") + TradeControlName(combo)); }
  void UpdateOrderButtons() override { Log("buttons"); }
  void OrderButtonClick(C button) override { Log(std::string("press ") + TradeControlName(button)); }
  void QueryOpenable(C sender) override { Log(std::string("query ") + TradeControlName(sender)); }
  void ConditionOrder(C sender) override { Log(std::string("condition ") + TradeControlName(sender)); }
  void CancelAllOrders(C sender) override { Log(std::string("cancel all ") + TradeControlName(sender)); }
  // The sender flag shows up as an extra word in the log, so "step XPUpDown3 sender 1 0" and "step
  // XPUpDownF12 1 0" differ in more than the spinner. The last two numbers are the value and the
  // direction.
  void StepPrice(C spinner, bool withSender, int value, int direction) override {
    Log(std::string("step ") + TradeControlName(spinner) + (withSender ? " sender " : " ") +
        std::to_string(value) + " " + std::to_string(direction));
  }

  void Log(const std::string& s) { log += (log.empty() ? "" : "; ") + s; }

  // The defaults describe an unlocked panel on page 12 in the keyboard layout with nothing
  // focused; tests override only what they need.
  bool locked = false;
  int page = 12;
  // The tables use 0 for the standard layout, 1 for the keyboard layout and 2 for the quick
  // layout.
  int layout = 1;
  // Nodes count from 0, so eight nodes are just enough for F9, which picks node 7.
  int treeNodes = 8;
  bool allowChange = true;
  C focus = C::kNone;
  std::set<C> disabled, hidden, checked;
  std::map<C, std::string> texts, selected;
  std::string log;
};

// One key press and its outcome. The consumed flag and the expected log are independent: true with
// an empty log means the key was swallowed without effect, false with an empty log means it was
// left for others.
struct Case {
  const char* what;
  int layout;
  bool locked;
  int page;
  C focus;
  WPARAM key;
  std::set<C> disabled;
  bool consumed;
  const char* expected;
};

TEST(TradePanelKeys, TablesMoveStepPressAndSwallowByLayoutAndState) {
  const Case cases[] = {
      // The function tree, logged in and unlocked only.
      {"F2 picks the second page", 1, false, 12, C::ComboBox1, VK_F2, {}, true, "tree changing 1; tree change 1"},
      {"F1 on the page shown", 1, false, 12, C::ComboBox1, VK_F1, {}, true, ""},
      {"F7 swallowed", 1, false, 12, C::XPEdit1, VK_F7, {}, true, ""},
      {"F9 the eighth node", 0, false, 12, C::XPEdit1001, VK_F9, {}, true, "tree changing 7; tree change 7"},
      {"F2 locked", 1, true, 12, C::ComboBox1, VK_F2, {}, false, ""},
      {"F2 before the login", 1, false, 3, C::XPEdit5, VK_F2, {}, false, ""},
      // Order entry, keyboard layout.
      {"Enter to the price", 1, false, 12, C::XPEdit1, VK_RETURN, {}, true, "focus XPEdit2"},
      {"Enter past a disabled price", 1, false, 12, C::XPEdit1, VK_RETURN, {C::XPEdit2}, true, "focus ComboBox5"},
      {"Enter from the price type", 1, false, 12, C::ComboBox5, VK_RETURN, {C::XPEdit2, C::XPButton39}, true, "focus XPButton38"},
      {"Up in the contract eaten", 1, false, 12, C::ComboBox1, VK_UP, {}, true, ""},
      {"Down to the query", 1, false, 12, C::XPButton2, VK_DOWN, {}, true, "focus XPButton39"},
      {"Enter on a button passes", 1, false, 12, C::XPButton33, VK_RETURN, {}, false, ""},
      {"Up elsewhere eaten", 1, false, 12, C::XPButton58, VK_UP, {}, true, ""},
      {"Left steps the quantity", 1, false, 12, C::XPEdit1, VK_LEFT, {}, true, "XPEdit1=5; UpDown1@5"},
      {"Right steps the price", 1, false, 12, C::XPEdit2, VK_RIGHT, {}, true, "step XPUpDown3 sender 1 0"},
      {"Left moves the caret in the contract", 1, false, 12, C::ComboBox1, VK_LEFT, {}, false, ""},
      {"Right along the top row", 1, false, 12, C::XPButton33, VK_RIGHT, {}, true, "focus XPButton34"},
      {"Right on cancel-all, query disabled", 1, false, 12, C::XPButton38, VK_RIGHT, {C::XPButton39}, true, ""},
      {"1 on the buttons buys to open", 1, false, 12, C::XPButton33, '1', {}, true, "press XPButton32"},
      {"keypad 6 buys to close", 1, false, 12, C::XPButton39, VK_NUMPAD0 + 6, {}, true, "press XPButton37"},
      {"8 the condition order", 1, false, 12, C::XPButton32, '8', {}, true, "condition XPButton58"},
      {"0 cancels all", 1, false, 12, C::XPButton32, VK_NUMPAD0, {}, true, "cancel all XPButton38"},
      {"period queries", 1, false, 12, C::XPButton35, VK_DECIMAL, {}, true, "query XPButton39"},
      {"1 typed in the quantity", 1, false, 12, C::XPEdit1, '1', {}, false, ""},
      {"1 in the price type", 1, false, 12, C::ComboBox5, '1', {}, true, "select ComboBox5 1.限价; change ComboBox5"},
      {"3 in the price type does nothing", 1, false, 12, C::ComboBox5, '3', {}, true, ""},
      {"plus from the buttons", 1, false, 12, C::XPButton34, VK_ADD, {}, true, "focus ComboBox1"},
      {"plus from the fields", 1, false, 12, C::XPEdit1, VK_OEM_PLUS, {C::XPButton39}, true, "focus XPButton38"},
      // Order entry, standard layout.
      {"Left in the contract eaten", 0, false, 12, C::ComboBox1001, VK_LEFT, {}, true, ""},
      {"2 in the offset", 0, false, 12, C::ComboBox1002, '2', {}, true, "select ComboBox1002 2.转今; buttons"},
      {"3 from buy to sell", 0, false, 12, C::XPButton1032, '3', {}, true, "focus XPButton1033"},
      {"Up from buy to the type", 0, false, 12, C::XPButton1032, VK_UP, {C::XPEdit1002}, true, "focus ComboBox1005"},
      {"plus outside the keyboard layout", 0, false, 12, C::XPButton1033, VK_ADD, {}, false, ""},
      // Locked: only the login page's order.
      {"locked Enter in the entry", 1, true, 12, C::XPEdit1, VK_RETURN, {}, false, ""},
      {"login Up from the password", 1, true, 12, C::XPEdit5, VK_UP, {}, true, "focus XPComboBox1"},
      {"login Down from the code eaten", 1, false, 3, C::XPEditSK1, VK_DOWN, {}, true, ""},
      {"login Enter on the account", 1, false, 3, C::XPComboBox1, VK_RETURN, {}, false, ""},
      // Quick layout.
      {"quick Enter along", 2, false, 12, C::XPComboBoxF10, VK_RETURN, {}, true, "focus XPPriceEditF7"},
      {"quick Up steps the price", 2, false, 12, C::XPPriceEditF7, VK_UP, {}, true, "step XPUpDownF12 1 0"},
      {"quick Down steps the quantity", 2, false, 12, C::XPEditF19, VK_DOWN, {}, true, "XPEditF19=1; XPUpDownF13@1"},
      {"quick Up in the contract", 2, false, 12, C::XPComboBoxF1, VK_UP, {}, false, ""},
      // Quick-deal bar.
      {"bar Right along the buttons", 0, false, 12, C::XPButton42, VK_RIGHT, {}, true, "focus XPButton45"},
      {"bar Right at the end eaten", 1, false, 12, C::XPButton46, VK_RIGHT, {}, true, ""},
      {"bar 4 moves, never presses", 1, false, 12, C::XPButton45, '4', {}, true, "focus XPButton43"},
      {"bar 4 in the quantity", 1, false, 12, C::XPEdit12, '4', {}, false, ""},
      {"bar Up steps the entry's quantity", 1, false, 12, C::XPEdit12, VK_UP, {}, true,
       "XPEdit1=15; UpDown1@15; XPEdit12=15; XPUpDown1@15"},
      {"bar Down steps the standard price", 0, false, 3, C::XPPriceEdit2, VK_DOWN, {}, true,
       "step XPUpDown1003 -1 0; XPPriceEdit2=12.5"},
      {"bar Enter past a disabled price", 1, false, 3, C::XPEdit12, VK_RETURN, {C::XPPriceEdit2}, true, "focus XPButton42"},
      {"bar in the quick layout", 2, false, 3, C::XPButton42, VK_RIGHT, {}, false, ""},
      // Keys outside the panel stay the views'.
      {"letter over a board", 1, false, 12, C::kNone, 'A', {}, false, ""},
  };
  // Each row gets a fresh panel, so neither texts nor log entries carry over between rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPanel p;
    p.layout = c.layout;
    p.locked = c.locked;
    p.page = c.page;
    p.focus = c.focus;
    p.disabled = c.disabled;
    // Seeded in every row. The quick-deal bar's quantity, XPEdit12, starts empty, yet its Up row
    // expects 15 in both edits: the step is taken from this 10 and the result copied to the bar.
    p.texts[C::XPEdit1] = "10";
    p.texts[C::XPEditF19] = "3";
    // StepPrice on the recorder changes no text, so the bar's standard price row expects this 12.5
    // copied unchanged into XPPriceEdit2.
    p.texts[C::XPEdit1002] = "12.5";
    // With the third choice already selected, the row for 1 shows a real change, while the row for
    // 3 asks for what is there and expects no call.
    p.selected[C::ComboBox5] = "3.市价";
    // The key is passed by reference and overwritten with 0 when consumed, so a copy is needed to
    // keep the row intact.
    WPARAM key = c.key;
    // A null window is enough, because the recorder ignores the handle in both focus queries.
    RunTradePanelKeys(p, nullptr, key);
    EXPECT_EQ(key == 0, c.consumed);
    EXPECT_EQ(p.log, c.expected);
  }
}

// A held key's repeats walk and step as presses do, but never send an order, cancel, open the
// condition order or query; the program's wiring takes the repeat from the key-down's bit 30.
TEST(TradePanelKeys, RepeatsOfAHeldKeyNeverPressAnything) {
  // There is no consumed field here: every repeat in the table must be swallowed, including those
  // that do nothing.
  struct Repeat {
    const char* what;
    C focus;
    WPARAM key;
    const char* expected;
  } cases[] = {
      {"1 in the grid", C::XPButton33, '1', ""},
      {"keypad 6 in the grid", C::XPButton39, VK_NUMPAD0 + 6, ""},
      {"8 in the grid", C::XPButton32, '8', ""},
      {"0 in the grid", C::XPButton32, VK_NUMPAD0, ""},
      {"period in the grid", C::XPButton35, VK_DECIMAL, ""},
      {"Right along the top row", C::XPButton33, VK_RIGHT, "focus XPButton34"},
      {"Right in the price", C::XPEdit2, VK_RIGHT, "step XPUpDown3 sender 1 0"},
  };
  for (const Repeat& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPanel p;
    p.focus = c.focus;
    WPARAM key = c.key;
    // The last argument marks the key as a repeat; the table test above leaves it out and so tests
    // first presses.
    RunTradePanelKeys(p, nullptr, key, true);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(p.log, c.expected);
  }
  const MFrameHooks h = ProductionHooks();
  RecordingPanel p;
  p.focus = C::XPButton34;
  // The hook finds its panel through this global pointer, which now refers to a local object and
  // must be cleared before the test returns.
  TradeKeys = &p;
  MSG m{};
  m.message = WM_KEYDOWN;
  m.wParam = '1';
  // The low bits hold a repeat count of 1, and bit 30 says the key was already down before this
  // message.
  m.lParam = 1 | (1 << 30);
  h.tradePanelKeys(m, nullptr);
  EXPECT_EQ(m.wParam, 0u);
  EXPECT_EQ(p.log, "");
  TradeKeys = nullptr;
}

// "屏蔽行情快捷键": over the quote views only the navigation keys stay; a refused page change
// stops before its change handler; without the node the key is the hook's.
TEST(TradePanelKeys, BlockedQuoteKeysRefusedPagesAndMissingNodes) {
  RecordingPanel p;
  p.layout = 2;
  p.checked.insert(C::XPCheckBoxF4);
  // The focus is still kNone here, so the keys count as pressed over the quote views. The letter
  // and F5 must be zeroed, the other three must come through unchanged.
  for (WPARAM key : {WPARAM{'A'}, WPARAM{VK_F5}, WPARAM{VK_DOWN}, WPARAM{VK_NEXT}, WPARAM{VK_ESCAPE}}) {
    WPARAM k = key;
    RunTradePanelKeys(p, nullptr, k);
    EXPECT_EQ(k == 0, key == 'A' || key == VK_F5) << key;
  }
  // The same letter with the box unchecked passes, which shows that the check box alone was
  // blocking it.
  p.checked.clear();
  WPARAM letter = 'A';
  RunTradePanelKeys(p, nullptr, letter);
  EXPECT_EQ(letter, WPARAM{'A'});

  p.layout = 1;
  p.focus = C::XPEdit1;
  p.allowChange = false;
  WPARAM f3 = VK_F3;
  RunTradePanelKeys(p, nullptr, f3);
  EXPECT_EQ(f3, 0u);
  // The log was never cleared, so this also proves that the blocked and passed keys above made no
  // logged call.
  EXPECT_EQ(p.log, "tree changing 2");
  // Six nodes are numbered 0 to 5, too few for F8, so the key must keep its value instead of being
  // swallowed.
  p.treeNodes = 6;
  WPARAM f8 = VK_F8;
  RunTradePanelKeys(p, nullptr, f8);
  EXPECT_EQ(f8, WPARAM{VK_F8});
}

// The program's wiring runs the rules over the panel that took the keys, and the wheel steps its
// price edits by one tick in the wheel's direction; with no panel nothing happens.
TEST(TradePanelKeys, TheProgramsWiringRunsThemOverTheRegisteredPanel) {
  const MFrameHooks h = ProductionHooks();
  MSG m{};
  m.message = WM_KEYDOWN;
  m.wParam = '1';
  // Cleared explicitly, so the case without a panel does not depend on what ran earlier.
  TradeKeys = nullptr;
  h.tradePanelKeys(m, nullptr);
  EXPECT_EQ(m.wParam, WPARAM{'1'});
  EXPECT_EQ(h.tradePriceEdit(nullptr), 0);

  RecordingPanel p;
  p.focus = C::XPButton34;
  TradeKeys = &p;
  // The message still holds the '1' that passed through untouched above, and its zero lParam
  // leaves bit 30 clear, so this counts as a first press and does reach the button.
  h.tradePanelKeys(m, nullptr);
  EXPECT_EQ(m.wParam, 0u);
  EXPECT_EQ(p.log, "press XPButton32");
  // Emptied so that the final comparison sees the wheel steps only.
  p.log.clear();
  p.focus = C::XPEdit1002;
  EXPECT_EQ(h.tradePriceEdit(nullptr), 1);
  // The first argument is the number tradePriceEdit gave for the focused edit, and 120 is one
  // wheel notch forward. It is logged as value 1 and direction 1, whereas the arrow keys in the
  // table step with direction 0.
  h.stepTradePrice(1, 120);
  p.focus = C::XPEdit2;
  EXPECT_EQ(h.tradePriceEdit(nullptr), 2);
  h.stepTradePrice(2, -120);
  EXPECT_EQ(p.log, "step XPUpDown1003 1 1; step XPUpDown3 -1 -1");
  // The EXPECT checks do not leave the test when they fail, so this reset is reached and no later
  // test sees a pointer to the destroyed panel.
  TradeKeys = nullptr;
}

}  // namespace
