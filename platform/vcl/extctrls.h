// Panels, bevels, shapes, splitters, paint boxes, images, scroll boxes and the timer. All of
// them are drawn by the layer itself.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/win32/window_lists.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/window_scroll.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// Draws a 3D frame of the given width on r and shrinks r by it.
void Frame3D(TCanvas* canvas, TRect& r, TColor topLeft, TColor bottomRight, int width);

class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* AOwner);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut b);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut b);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int w);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  // The client area less the bevels and the border width: where aligned children go.
  TRect ClientRect() override;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  int FrameWidth() const;
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  TAlignment alignment_ = taCenter;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
 public:
  explicit TBevel(TComponent* AOwner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape s);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle s);

 protected:
  void Paint() override;
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* AOwner);
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType s);
  TPen* Pen() { return pen_.get(); }
  TBrush* Brush() { return brush_.get(); }

 protected:
  void Paint() override;
  TShapeType shape_ = stRectangle;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
};

class TPaintBox : public TGraphicControl {
 public:
  explicit TPaintBox(TComponent* AOwner);
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture* Picture() { return picture_.get(); }
  // The picture's bitmap canvas.
  TCanvas* Canvas() { return picture_->Bitmap()->Canvas(); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  bool Center() const { return center_; }
  void SetCenter(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);

 protected:
  void Paint() override;
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool transparent_ = false;
  bool autoSize_ = false;
};

// Drags the control it is aligned against to resize it.
class TSplitter : public TGraphicControl {
 public:
  explicit TSplitter(TComponent* AOwner);
  int MinSize = 30;
  TNotifyEvent OnMoved;
  // After the bar is filled, drawing over it on Canvas().
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  TControl* FindControl();
  TControl* control_ = nullptr;
  TPoint downAt_;
  int startSize_ = 0;
  bool dragging_ = false;
};


class TScrollBox;


// One scroll bar of a scroll box. Range is the extent of the content (the children's, while
// the box scrolls automatically); the bar shows while Visible and the range exceeds the client
// extent, and Position (0 .. Range - client extent) is how far the content is scrolled.
class TControlScrollBar {
 public:
  TControlScrollBar(TScrollBox* box, TScrollBarKind kind) : box_(box), kind_(kind) {}
  TScrollBarKind Kind() const { return kind_; }
  int Position() const { return position_; }
  void SetPosition(int position);
  int Range() const { return range_; }
  void SetRange(int range);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // What one line step (an arrow, a wheel line) scrolls.
  int Increment() const { return increment_; }
  void SetIncrement(int increment) { increment_ = std::max(increment, 1); }
  bool IsScrollBarVisible() const { return shown_; }
  int Size() const { return 16; }

 private:
  friend class TScrollBox;
  TScrollBox* box_;
  TScrollBarKind kind_;
  int position_ = 0;
  int range_ = 0;
  int increment_ = 8;
  bool visible_ = true;
  bool shown_ = false;
};

// A container with a border whose children scroll: the bars sit in the non-client margin, their
// range follows the children, scrolling moves the children, and the wheel scrolls vertically.
class TScrollBox : public TWinControl {
 public:
  explicit TScrollBox(TComponent* AOwner);
  ~TScrollBox() override;
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  TControlScrollBar* HorzScrollBar() { return horz_.get(); }
  TControlScrollBar* VertScrollBar() { return vert_.get(); }
  // While on (the default), the ranges follow the children.
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool on);
  // Moves every child by (dx, dy).
  void ScrollBy(int dx, int dy);
  // Scrolls so that the child is inside the client area.
  void ScrollInView(TControl* control);
  void WndProc(TMessage& Message) override;

 protected:
  friend class TControlScrollBar;
  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  void AlignControls() override;
  void ControlBoundsChanged(TControl* control) override;
  // Ranges from the children, which bars show, positions kept in range.
  void UpdateScrollBars();
  void ScrollTo(TControlScrollBar* bar, int position);
  void ScrollMessage(TControlScrollBar* bar, int code, int thumb);
  // Hands a bar's range, page and position to the drawn bars.
  void ShowBar(TControlScrollBar* bar, int page);
  int ClientExtent(const TControlScrollBar* bar);

  TBorderStyle borderStyle_ = bsSingle;
  std::unique_ptr<TControlScrollBar> horz_, vert_;
  bool autoScroll_ = true;
  bool updating_ = false;
  kvcl::WindowScrollBars bars_;
};

// OnTimer every Interval ms on the GUI thread while Enabled.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  TNotifyEvent OnTimer;

 private:
  static void CALLBACK Tick(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
  void Update();
  bool enabled_ = true;
  unsigned interval_ = 1000;
  UINT_PTR id_ = 0;
};
