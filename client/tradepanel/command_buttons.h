// The trading panel's command strip: four small buttons at its right edge that close the
// trading session, float or dock the panel, hide it and lock it behind the trading password;
// the link-state text on the splitter above the docked panel; and what the main form's idle
// rules ask of the panel. GUI thread only.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/win32/types.h"

class TImageList;
class TObject;
class TSplitter;
class TWinControl;
class TXPButton;

class TTradeCommandStrip {
 public:
  explicit TTradeCommandStrip(TWinControl* parent);

  TPanel* PanelCmdBtn = nullptr;  // 21 pixels wide
  TImageList* ImageListCmdButton = nullptr;  // 15 x 15: close, float, hide, lock
  // Each button's Tag is the index of its picture.
  TXPButton* XPButtonCmdClose = nullptr;
  TXPButton* XPButtonCmdFloat = nullptr;
  TXPButton* XPButtonCmdMinimize = nullptr;
  TXPButton* XPButtonCmdLock = nullptr;
};

// The strip, made by InstallTradeCommandButtons inside the parent it is given; the panel's
// layout places and shows it on the pages that carry it. Null until then and once the parent
// is gone.
TTradeCommandStrip* GetTradeCommandStrip();
void InstallTradeCommandButtons(TWinControl* parent);
void RemoveTradeCommandButtons();

// Float or dock. From the button (a sender) the float setting is switched and saved; without
// one a floating panel docks and the setting stays.
void OnTradeFloatClick(TObject* sender);
// The main window's trading command, which hides the panel.
void OnTradeHideClick(TObject* sender);
// The panel goes to its login page, where only the trading password unlocks it.
void OnTradeLockClick(TObject* sender);
// A button's picture (its Tag) at (3, 3) of its face.
void XPButtonCmdCloseDrawCaption(TXPButton* button, HDC dc, TRect rect);

// The text of a lost trade link (a negative state); null while the link stands.
const char* ConnectionStateText(int state);
// A lost link is told in white on a red band (contrast 7:1): red text on the splitter's blue
// or the floating title's could hardly be read.
constexpr COLORREF kLinkLostBand = 0x0000B0;  // RGB(176, 0, 0)
constexpr COLORREF kLinkLostText = 0xFFFFFF;
// The state text drawn on the splitter above the docked panel while the link is lost.
void Splitter2Paint(TSplitter* splitter);

// The idle rules: the keyboard layout waits for the focus (its layout in use, the panel shown
// and its entry not collapsed, the main window active, the focus outside the button grid); the
// click that gives the grid the focus.
bool KeyboardEntryWaiting();
void ClickKeyboardEntry();
