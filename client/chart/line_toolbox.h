// TLineToolBox ("画线"): the drawing tool palette of the K-line chart. Its buttons choose the
// line type the next gesture places; the chosen type is the main form's LineToolIndex, which
// the palette sets and the chart reads.
#pragma once

#include "platform/vcl/forms.h"

class TSpeedButton;
class TXPCheckBox;

class TLineToolBox : public TForm {
 public:
  static constexpr int kButtons = 29;
  explicit TLineToolBox(TComponent* owner);
  ~TLineToolBox() override;

  // A tool button was clicked (every button but B28): the main form's tool follows its state;
  // B19 asks and deletes the active K-line chart's lines.
  void BClick(TObject* sender);
  // B28: the active K-line chart's spiral calendar follows the button.
  void B28Click(TObject* sender);
  void XPCheckBox1Click(TObject* sender);
  // Puts the current tool's button up; the main form's tool is left as it is.
  void ReleaseTool();
  // Hidden with its tool released and cleared, so a hidden palette places nothing; the main
  // form's button goes up and the K-line charts of the page uncheck their item.
  void FormClose(TObject* sender, TCloseAction& action);
  // Shows or hides; hiding drops the tool as the close box does, the main form's button aside.
  void ShowPalette(bool show);

  // Placed at (left, top) of the form's window, width wide. Forms are top-level windows here,
  // so the palette floats above the main form at that spot instead of living inside it.
  void PlaceIn(TForm* form, int left, int top, int width);

  // Button n (1 to 29).
  TSpeedButton* Button(int n) const { return n >= 1 && n <= kButtons ? B[n - 1] : nullptr; }
  bool SnapOn() const;

  TSpeedButton* B[kButtons] = {};
  TXPCheckBox* XPCheckBox1 = nullptr;
  TSpeedButton* CloseButton = nullptr;  // "关闭"

 protected:
  void WndProc(TMessage& message) override;

 private:
  void DropTool();
};

// The palette of the main form, null until it is first made.
TLineToolBox* MainLineToolBox();
