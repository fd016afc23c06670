// The page-tab strip: sloped tabs drawn wholly by the control between two spin buttons that
// scroll the titles when they do not all fit. One title is active; a click on another makes it
// active and tells the owner through OnTitleChange. The setters draw at once on the canvas.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/string_list.h"

using TTitleChangeEvent = std::function<void(TObject* Sender, int TabIndex)>;

class TQXPageTab : public TCustomControl {
 public:
  static constexpr int kMaxTitles = 128;
  enum TPressedSpin { psNone, psLeft, psRight };

  explicit TQXPageTab(TComponent* AOwner);
  ~TQXPageTab() override;

  void SetColor(TColor c);
  void SetFont(TFont* font);
  TColor ActiveFontColor() const { return activeFontColor_; }
  void SetActiveFontColor(TColor c);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor c);
  TColor ArrowColor() const { return arrowColor_; }
  void SetArrowColor(TColor c);
  TColor ButtonColor() const { return buttonColor_; }
  void SetButtonColor(TColor c);
  TColor ActiveButtonColor() const { return activeButtonColor_; }
  void SetActiveButtonColor(TColor c);
  int Slope() const { return slope_; }
  void SetSlope(int s);
  // The titles in display order; at most kMaxTitles of them are shown.
  TStrings* Titles() { return titles_.get(); }
  // Copies the list (its first kMaxTitles) and starts again at the first title.
  void SetTitles(TStrings* list);
  TTitleChangeEvent OnTitleChange;

  void SetActiveTabItem(int n);
  void AddTitle(const char* text);
  void ClearTitle();
  // The text colour of the inactive titles.
  void SetFontColor(TColor c);

  // Layout state, as the last layout left it.
  int ActiveTitle() const { return active_; }
  int FirstTitle() const { return first_; }
  int EndTitle() const { return end_; }
  TPressedSpin PressedSpin() const { return pressedSpin_; }
  TRect TabRect(int i) const { return tabRects_[i]; }
  int TitleWidth(int i) const { return titleWidths_[i]; }
  TRect LeftSpinRect() const { return leftSpin_; }
  TRect RightSpinRect() const { return rightSpin_; }

  // Each channel moved toward white (lighten) or black by percent (0 to 100).
  static COLORREF ShadeColor(COLORREF colour, int percent, bool lighten);

  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  bool DoKeyUp(WORD& key, TShiftState shift) override;
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift) {}

  void PaintSpinButtons();
  void CalculateTitlesWidth();
  void CalculateTabRects();
  void PaintTitles();
  void PaintActiveTitle();

 private:
  class Drawing;
  int Count() const;
  void LayoutSpinButtons();
  // FirstTitle for the active title brought into view.
  void BringActiveIntoView();
  // Whether the last laid-out tab reaches past the right spin button by the margin.
  bool LastTabOverruns(int margin) const;
  void DrawTitle(int i, TColor colour, int x);

  std::unique_ptr<TStringList> titles_;
  TColor activeFontColor_ = clBlue;
  TColor borderColor_ = clGray;
  TColor arrowColor_ = clBlack;
  TColor buttonColor_ = clSilver;
  TColor activeButtonColor_ = clBlack;
  int slope_ = 4;
  int titleWidths_[kMaxTitles] = {};
  TRect tabRects_[kMaxTitles];
  int first_ = 0, end_ = 0, active_ = 0;
  TPressedSpin pressedSpin_ = psNone;
  TRect leftSpin_, rightSpin_;
  POINT leftArrow_[2][3] = {}, rightArrow_[2][3] = {};  // normal and pressed
};

void RegisterQXPageTab();
