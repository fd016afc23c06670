// What the rooms below the main form ask of it: its window, for the messages they post or send it,
// and a few named queries and commands. The main form registers itself when it is made and leaves
// when it is freed; below it, nothing includes the main form's own headers. GUI thread only.
#pragma once

#include "platform/win32/types.h"

class MainFormPort {
 public:
  // The form's window; 0 until its window is made.
  virtual HWND Window() = 0;
  // Set once the form begins to close: views stop posting work to it.
  virtual bool IsClosing() const = 0;

  // -- what the engines ask (net, formula, pages, trade)
  // "自动保存页面(&A)" is checked: a page is stored when it is left.
  virtual bool AutoSavesPages() const = 0;
  // Brings the form in front of the other windows.
  virtual void BringFormToFront() = 0;

  // -- what the quote boards and the option board ask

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
