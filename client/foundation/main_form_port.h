// What the rooms below the main form ask of it: its window, for the messages they post or send it,
// and a few named queries and commands. The main form registers itself when it is made and leaves
// when it is freed; below it, nothing includes the main form's own headers. GUI thread only.
#pragma once

#include "platform/win32/types.h"

class EToolTip;
class TComponent;
class TForm;
class TObject;
class TPanel;
class TSplitter;
struct STKPTR;

class MainFormPort {
 public:
  // The form's window; 0 until its window is made.
  virtual HWND Window() = 0;
  // Set once the form begins to close: views stop posting work to it.
  virtual bool IsClosing() const = 0;

  // -- what several rooms ask
  // The owner of the dialogs the views make: they go with the form.
  virtual TComponent* DialogOwner() = 0;
  // Whether a chart opened for an instrument is the minute trend rather than the K-line chart
  // ("trend chart first" in the view menu).
  virtual bool TrendChartFirst() const = 0;
  // A pane's follow flag went off: the main form's "follow" item is unchecked.
  virtual void UncheckFollow() = 0;

  // -- what the engines ask (net, formula, pages, trade)
  // "自动保存页面(&A)" is checked: a page is stored when it is left.
  virtual bool AutoSavesPages() const = 0;
  // Brings the form in front of the other windows.
  virtual void BringFormToFront() = 0;

  // -- what the quote boards and the option board ask
  // The form itself: the owner of the dialogs the boards open, and the frame the keyboard
  // wizard is placed in.
  virtual TForm* OwnerForm() = 0;
  // Whether quote boards draw grid lines ("quote grid" in the view menu); the boards' own
  // setting while the menu has no such item.
  virtual bool QuoteGridLines() const = 0;
  // A user block changed (a member added to it, or its list saved): the panes are told.
  virtual void NotifyPanesOfBlockChange(STKPTR stk, int blockId) = 0;
  // The view fonts or board colours changed: the chart panes' side pages, or the boards, are
  // drawn again.
  virtual void RefreshChartViews() = 0;
  virtual void RefreshBoardViews() = 0;

  // -- what the charts ask

  // The drawing-tool palette: its pressed tool (-1 none), whether the form has made it and
  // whether it is shown.
  virtual int LineTool() const = 0;
  virtual void SetLineTool(int tool) = 0;
  virtual bool HasLineToolBox() const = 0;
  virtual bool LineToolBoxShown() const = 0;
  // The form's line button: clicked (the palette opens or closes), or raised once the palette closed.
  virtual void ClickLineButton() = 0;
  virtual void RaiseLineButton() = 0;
  // The test tools' average-price rule for the trend chart (0, 1, 2), -1 for the market's own.
  virtual int AveragePriceRule() const = 0;
  // The period buttons and items: all released but the trend one (the tick one when tickTrend);
  // or the item and button of a K-line period (1..14) pressed.
  virtual void ReleaseCycleButtons(bool tickTrend) = 0;
  virtual void PressCycle(int period) = 0;
  // The axis item of the K-line price axis checked: 0 values, 1 percent, 2 logarithmic.
  virtual void CheckAxisKind(int kind) = 0;
  // The form's hint tip, made over its window on first use; null while the form has no window.
  virtual EToolTip* MadeHintTip() = 0;
  virtual void HideHintTip() = 0;

  // -- what the trading panel and the information views ask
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

 protected:
  ~MainFormPort() = default;
};

// The main form, or null before it is made and after it is freed.
MainFormPort* MainForm();
void SetMainForm(MainFormPort* form);
// The main form's window, or 0 while there is none: post to it only when this is not 0 (a message
// posted to window 0 would go to the thread's own queue).
HWND MainFormWindow();
