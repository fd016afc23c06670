// The two buttons that list the positions by contract ("按品种") or by open order ("按单子"),
// and the login page's account box that hands the focus on to the password. GUI thread only.
#pragma once

class TTradeLoginPage;
class TWinControl;
class TXPRadioButton;

// "按单子": the ticket columns (13 "建仓日期", 14 "建仓单号") widened to 90, the positions
// emptied and asked for by open order. "按品种": the columns hidden again, the positions asked
// for by contract, waiting. Neither keeps the query interval; a refused request shows nothing.
void XPRadioButton2Click();
void XPRadioButton1Click();

struct PositionGroupingButtons {
  TXPRadioButton* XPRadioButton1 = nullptr;  // 按品种
  TXPRadioButton* XPRadioButton2 = nullptr;  // 按单子
};
// The buttons at the right of the strip above the lists, shown while [Option]
// Queryclassification of Trading.ini is set; "按品种" checked.
PositionGroupingButtons* InstallPositionGroupingButtons(TWinControl* parent);
PositionGroupingButtons* GetPositionGroupingButtons();
// The loading's "按品种" checked without its click (no query of its own), the ticket columns
// hidden.
void CheckPositionsByVariety();
// Keeps them at the strip's right edge.
void LayOutPositionGroupingButtons(TWinControl* parent);

// Enter released in the account box with an account typed moves the focus to the password.
void InstallAccountBoxEnter(TTradeLoginPage* page);
