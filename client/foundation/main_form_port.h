// What the rooms below the main form ask of it: its window, for the messages they post or send it,
// and a few named queries and commands. The main form registers itself when it is made and leaves
// when it is freed; below it, nothing includes the main form's own headers. GUI thread only.
#pragma once

#include "platform/win32/types.h"

class TComponent;
class TObject;
class TPanel;
class TSplitter;

class MainFormPort {
 public:
  // The form's window; 0 until its window is made.
  virtual HWND Window() = 0;
  // Set once the form begins to close: views stop posting work to it.
  virtual bool IsClosing() const = 0;

  // -- what the engines ask (net, formula, pages, trade)

  // -- what the quote boards and the option board ask

  // -- what the charts ask

  // -- what the trading panel and the information views ask

  // The owner of the dialogs they make (the alert settings, the message pop-up, the margin
  // page): they go with the form.
  virtual TComponent* DialogOwner() = 0;
  // The panel the trading panel lives in (docked while aligned to the bottom) and the splitter
  // above it; never null once the form is made.
  virtual TPanel* TradePanelHost() = 0;
  virtual TSplitter* TradePanelSplitter() = 0;
  // Puts the docked panel and its splitter back above the bars at the bottom.
  virtual void PlaceDockedTradePanel() = 0;
  // The trading command of the menu: shows or hides the trading panel.
  virtual void RunTradingCommand(TObject* sender) = 0;
  // The alert-settings command of the menu (it asks to switch alerts on when they are off).
  virtual void RunAlertSettingsCommand() = 0;
  // Whether an intraday view opens as the tick chart rather than the minute trend.
  virtual bool TickChartFirst() = 0;
  // A view stopped following the others: the form's follow item loses its check mark.
  virtual void ClearFollowCheck() = 0;

 protected:
  ~MainFormPort() = default;
};

// The main form, or null before it is made and after it is freed.
MainFormPort* MainForm();
void SetMainForm(MainFormPort* form);
// The main form's window, or 0 while there is none: post to it only when this is not 0 (a message
// posted to window 0 would go to the thread's own queue).
HWND MainFormWindow();
