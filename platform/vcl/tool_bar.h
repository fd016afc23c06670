// Tool bars: rows of tool buttons that the bar arranges and draws, with the custom-draw events
// through which an owner paints the bar, or single buttons, itself. The buttons have no window:
// the bar hands them their mouse messages, so hints, enter and leave work as for any graphic
// control.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/listview.h"  // TCustomDrawState

enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TTBCustomDrawFlag { tbNoEdges, tbHiliteHotTrack, tbNoOffset, tbNoMark, tbNoEtchedEffect };
using TTBCustomDrawFlags = Set<TTBCustomDrawFlag, tbNoEdges, tbNoEtchedEffect>;
// Separators and dividers take their own Width; the others the bar's button size (or their
// caption's, with AutoSize).
enum TToolButtonStyle { tbsButton, tbsCheck, tbsSeparator, tbsDivider };

class TToolBar;
class TToolButton;

using TTBAdvancedCustomDrawEvent = std::function<void(TToolBar* Sender, const TRect& ARect,
                                                      TCustomDrawStage Stage, bool& DefaultDraw)>;
using TTBAdvancedCustomDrawBtnEvent =
    std::function<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                       TCustomDrawStage Stage, TTBCustomDrawFlags& Flags, bool& DefaultDraw)>;

class TToolButton : public TGraphicControl {
 public:
  explicit TToolButton(TComponent* AOwner);
  ~TToolButton() override;
  // A tool bar as parent makes it the bar's last button.
  void SetParent(TWinControl* parent) override;
  // The bar places its buttons: only a separator's width is kept.
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;

  TToolBar* ToolBar() const { return bar_; }
  // Position among the bar's buttons, -1 when on none.
  int Index() const;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int i);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle s);
  // Shown pressed (checked); any style may be set down, a check button also toggles on click.
  bool Down() const { return down_; }
  void SetDown(bool on);
  // The next button starts a new row.
  bool Wrap() const { return wrap_; }
  void SetWrap(bool on);
  // As wide as its caption in the bar's font needs (and at least the bar's button width);
  // else the bar's button width.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  // The mouse is over it, and the left button is held on it.
  bool Hot() const { return hot_; }
  bool Pressed() const { return pressed_; }
  // The state the custom-draw events are given.
  TCustomDrawState DrawState() const;

  void Click() override;
  void WndProc(TMessage& Message) override;

 protected:
  friend class TToolBar;
  void Paint() override {}
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Changed();
  TToolBar* bar_ = nullptr;
  int imageIndex_ = -1;
  TToolButtonStyle style_ = tbsButton;
  bool down_ = false;
  bool wrap_ = false;
  bool autoSize_ = false;
  bool hot_ = false;
  bool pressed_ = false;
};

class TToolBar : public TCustomControl {
 public:
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int index) const;
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int w);
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int h);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  // The default drawing writes the captions under the images.
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool on);
  // The bar fits its rows: its width when aligned left or right, else its height.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);

  // Whole bar: cdPreErase/cdPostErase around the erase, cdPrePaint before the buttons (no
  // default drawing there skips the buttons and cdPostPaint), cdPostPaint after them. Each
  // visible button: cdPrePaint, and cdPostPaint after its default drawing.
  TTBAdvancedCustomDrawEvent OnAdvancedCustomDraw;
  TTBAdvancedCustomDrawBtnEvent OnAdvancedCustomDrawButton;

  void WndProc(TMessage& Message) override;

 protected:
  friend class TToolButton;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Left to right in button order, a new row after a wrapping button; hidden buttons take no
  // room. Buttons past the right edge stay in their row.
  void ArrangeButtons();
  // The width the bar gives a button that is not a separator.
  int WidthOf(const TToolButton* b);
  void AddButton(TToolButton* b);
  void RemoveButton(TToolButton* b);
  virtual void DefaultDrawButton(TToolButton* b, TCustomDrawState state, TTBCustomDrawFlags flags);
  std::vector<TToolButton*> buttons_;
  int buttonWidth_ = 23;
  int buttonHeight_ = 22;
  TImageList* images_ = nullptr;
  bool showCaptions_ = false;
  bool autoSize_ = false;
  bool arranging_ = false;
  bool tracking_ = false;
};
