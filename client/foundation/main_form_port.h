// What the rooms below the main form ask of it: its window, for the messages they post or send it,
// and a few named queries and commands. The main form registers itself when it is made and leaves
// when it is freed; below it, nothing includes the main form's own headers. GUI thread only.
#pragma once

#include "platform/win32/types.h"

class TForm;
struct STKPTR;

class MainFormPort {
 public:
  // The form's window; 0 until its window is made.
  virtual HWND Window() = 0;
  // Set once the form begins to close: views stop posting work to it.
  virtual bool IsClosing() const = 0;

  // -- what the engines ask (net, formula, pages, trade)

  // -- what the quote boards and the option board ask
  // The form itself: the owner of the dialogs the boards open, and the frame the keyboard
  // wizard is placed in.
  virtual TForm* OwnerForm() = 0;
  // Whether a chart opened from a board is the minute trend rather than the K-line chart
  // ("trend chart first" in the view menu).
  virtual bool TrendChartFirst() const = 0;
  // Whether quote boards draw grid lines ("quote grid" in the view menu); the boards' own
  // setting while the menu has no such item.
  virtual bool QuoteGridLines() const = 0;
  // A pane's follow flag went off: the main form's "follow" item is unchecked.
  virtual void UncheckFollow() = 0;
  // A user block changed (a member added to it, or its list saved): the panes are told.
  virtual void NotifyPanesOfBlockChange(STKPTR stk, int blockId) = 0;
  // The view fonts or board colours changed: the chart panes' side pages, or the boards, are
  // drawn again.
  virtual void RefreshChartViews() = 0;
  virtual void RefreshBoardViews() = 0;

  // -- what the charts ask

  // -- what the trading panel and the information views ask

 protected:
  ~MainFormPort() = default;
};

// The main form, or null before it is made and after it is freed.
MainFormPort* MainForm();
void SetMainForm(MainFormPort* form);
// The main form's window, or 0 while there is none: post to it only when this is not 0 (a message
// posted to window 0 would go to the thread's own queue).
HWND MainFormWindow();
