// Track bars, up-down buttons and progress bars: windowed controls drawn by the layer. Their
// stepping and dragging is the controls' own message handling, so a class that handles a mouse
// message first and then passes it on keeps that behaviour.
#pragma once

#include <algorithm>

#include "platform/vcl/controls.h"

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto };

class TTrackBar : public TCustomControl {
 public:
  explicit TTrackBar(TComponent* AOwner);
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation o);
  int Min() const { return min_; }
  void SetMin(int v) { SetRange(v, std::max(max_, v)); }
  int Max() const { return max_; }
  void SetMax(int v) { SetRange(std::min(min_, v), v); }
  void SetRange(int min, int max);
  int Position() const { return position_; }
  // Clamped to Min..Max; OnChange when it moved.
  void SetPosition(int v);
  int Frequency() const { return frequency_; }
  void SetFrequency(int v);
  int LineSize() const { return lineSize_; }
  void SetLineSize(int v) { lineSize_ = v; }
  int PageSize() const { return pageSize_; }
  void SetPageSize(int v) { pageSize_ = v; }
  TTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TTickMark t);
  TTickStyle TickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle t);
  // The thumb's rectangle and the channel's, in client coordinates.
  TRect ThumbRect();
  TRect ChannelRect();

  TNotifyEvent OnChange;
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  virtual void Changed();
  // The position at a point along the channel.
  int PositionAt(int x, int y);
  int Along(int pos);  // the thumb centre for a position
  TTrackBarOrientation orientation_ = trHorizontal;
  int min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, lineSize_ = 1, pageSize_ = 2;
  TTickMark tickMarks_ = tmBottomRight;
  TTickStyle tickStyle_ = tsAuto;
  bool dragging_ = false;
  int grab_ = 0;  // where in the thumb it was taken
};

enum TUDAlignButton { udLeft, udRight };
enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext, btPrev };
enum TUpDownDirection { updNone, updUp, updDown };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
using TUDChangingEventEx =
    std::function<void(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction)>;

// Two spin buttons. With an Associate the up-down sits against that control (which gives up
// the room) and shows Position as its text; before each step the position is read back from
// the text, so a number typed there is where the step starts.
class TUpDown : public TCustomControl {
 public:
  explicit TUpDown(TComponent* AOwner);
  ~TUpDown() override;
  TWinControl* Associate() const { return associate_; }
  void SetAssociate(TWinControl* c);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = v; }
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation o);
  TUDAlignButton AlignButton() const { return alignButton_; }
  void SetAlignButton(TUDAlignButton a);
  bool Wrap() const { return wrap_; }
  void SetWrap(bool on) { wrap_ = on; }
  // Thousands separators in the associate's text.
  bool Thousands() const { return thousands_; }
  void SetThousands(bool on);
  // One step as a press on that button makes it.
  void Step(TUDBtnType button);

  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;
  TUDChangingEventEx OnChangingEx;
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void PlaceAtAssociate();
  void ShowInAssociate();
  void ReadAssociate();
  // Which button a client point is on.
  TUDBtnType ButtonAt(int x, int y);
  TWinControl* associate_ = nullptr;
  int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
  TUDOrientation orientation_ = udVertical;
  TUDAlignButton alignButton_ = udRight;
  bool wrap_ = false;
  bool thousands_ = true;
  int pressed_ = 0;  // 0 none, 1 next, 2 previous
  bool repeating_ = false;
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TCustomControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Step() const { return step_; }
  void SetStep(int v) { step_ = v; }
  void StepIt() { StepBy(step_); }
  // Past the end it starts again at Min, as the system's bar does.
  void StepBy(int delta);
  TProgressBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TProgressBarOrientation o);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool on);
  TColor BarColor() const { return barColor_; }
  void SetBarColor(TColor c);
  // The filled part, in client coordinates.
  TRect BarRect();

 protected:
  void Paint() override;
  int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
  TProgressBarOrientation orientation_ = pbHorizontal;
  bool smooth_ = false;
  TColor barColor_ = clHighlight;
};
