// The strip along the foot of a form that is a page alone, holding the form's own 关闭 button:
// such a form is the program's window, so it must close without a window manager's × too.
// GUI thread only.
#pragma once

#include <functional>

class TForm;
class TPanel;
class TXPButton;

struct CloseStrip {
  TPanel* bar = nullptr;
  TXPButton* button = nullptr;  // "关闭", the form's cancel button
};

constexpr int kCloseStripHeight = 33;

// Adds the strip aligned to the form's bottom; the button calls close.
CloseStrip AddCloseStrip(TForm* form, std::function<void()> close);
