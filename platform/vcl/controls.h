// Controls: TControl (bounds, alignment, anchors, text, font, colour, mouse), TWinControl (a
// window of the layer, created on demand, whose messages pass WndProc), TCustomControl (a canvas
// and Paint) and TGraphicControl (painted by its parent, no window of its own).
// Properties are getter and setter pairs (Caption() / SetCaption()); events are plain members.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/vcl_messages.h"
#include "platform/win32/input.h"

class TWinControl;
class TPopupMenu;  // the menus build it; a control only keeps the pointer

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// Which way a scroll bar runs (the stand-alone bar and the bars of a scrolling box).
enum TScrollBarKind { sbHorizontal, sbVertical };
using TFormBorderStyle = TBorderStyle;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// What CreateParams fills in before the window is made.
struct TCreateParams {
  AnsiString Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  AnsiString WinClassName;  // a predefined class ("EDIT") is wrapped and subclassed
  UINT ClassStyle = CS_DBLCLKS;
};

// The shift state of a key message (from the key-state table) and of a mouse message's flags.
TShiftState KeyboardShiftState();
TShiftState MouseShiftState(WPARAM keys);

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.left, r.top, r.Width(), r.Height()); }
  // The client area in the control's own coordinates.
  virtual TRect ClientRect();
  int ClientWidth() { return ClientRect().Width(); }
  int ClientHeight() { return ClientRect().Height(); }
  void SetClientWidth(int w) { SetWidth(width_ - ClientWidth() + w); }
  void SetClientHeight(int h) { SetHeight(height_ - ClientHeight() + h); }
  TPoint ClientToScreen(const TPoint& p);
  TPoint ScreenToClient(const TPoint& p);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent visible (and a window that is shown).
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // Caption and Text are one GBK text, as in the VCL.
  AnsiString Caption() { return GetText(); }
  void SetCaption(const AnsiString& s) { SetText(s); }
  virtual AnsiString GetText();
  AnsiString Text() { return GetText(); }
  virtual void SetText(const AnsiString& text);

  TFont* Font() { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool on);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool on);

  AnsiString Hint() const { return hint_; }
  void SetHint(const AnsiString& hint) { hint_ = hint; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool on);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }
  TCursor Cursor() const { return cursor_; }
  virtual void SetCursor(TCursor cursor);

  // Sends the message to this control's WndProc at once and returns its result.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual void WndProc(TMessage& Message);
  // What a message nobody handled gets: nothing here, the window's own procedure for windows.
  virtual void DefaultHandler(TMessage& Message);

  virtual void Invalidate();
  virtual void Update();
  void Repaint() { Invalidate(); Update(); }
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // Shows the popup menu at a screen point; the menus install it.
  static std::function<void(TControl* control, TPopupMenu* menu, TPoint screen)> PopupHandler;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;

  virtual void Click();

 protected:
  friend class TWinControl;
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void Resize();
  // The default colour when none was set (the VCL's per-class default).
  virtual bool IsWindowed() const { return false; }
  // Records the anchor distances from the parent's current client size.
  void UpdateAnchorRules();
  // Placed by the parent's alignment or anchors: the anchor rules stay.
  void PlaceBy(int left, int top, int width, int height);
  virtual void BoundsChanged(bool sized) {}
  void FontChanged();
  void MouseMessage(TMessage& m);

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  bool visible_ = true;
  bool enabled_ = true;
  AnsiString text_;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  AnsiString hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TPopupMenu* popupMenu_ = nullptr;
  TCursor cursor_ = crDefault;
  bool mouseInside_ = false;
  bool placing_ = false;
  bool fontSync_ = false;
  // Anchor rules: the bounds and the parent's client size they were set against.
  TRect anchorBounds_;
  TSize anchorParent_;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The window, created (with its parents' and its children's) on first use.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  // The control of a window made by the layer, or nullptr.
  static TWinControl* FindControl(HWND hwnd);

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  TRect ClientRect() override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  AnsiString GetText() override;
  void SetText(const AnsiString& text) override;
  void SetCursor(TCursor cursor) override;
  void Invalidate() override;
  void Update() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const;
  // The visible child at a client point (the topmost), or nullptr.
  TControl* ControlAtPos(const TPoint& p, bool allowDisabled = false);
  bool ContainsControl(TControl* control) const;

  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool on);
  int TabOrder() const;
  void SetTabOrder(int order);
  // The windowed descendants in tab order.
  void GetTabOrderList(std::vector<TWinControl*>& list);
  // Moves the focus to the next (or previous) control after current that can take it.
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                               bool checkParent);

  bool Focused();
  virtual bool CanFocus();
  virtual void SetFocus();

  TBrush* Brush() { return brush_.get(); }
  void Realign() { AlignControls(); }
  void DisableAlign() { ++alignLock_; }
  void EnableAlign();
  // Sends the message to every child control.
  void Broadcast(TMessage& message);

  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

 protected:
  friend class TControl;
  friend class TCustomForm;
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  // After the window exists: the state kept while there was none goes to it.
  virtual void CreateHandleDone() {}
  void DestroyHandle();
  void RecreateWnd();
  bool IsWindowed() const override { return true; }
  // Painting of the client area and the graphic children.
  virtual void PaintWindow(HDC dc);
  void PaintControls(HDC dc);
  virtual void AlignControls();
  // A child came, went, moved, was sized, shown or hidden.
  virtual void ControlBoundsChanged(TControl* control) {}
  void BoundsChanged(bool sized) override;
  // Key handling: true when the key was consumed.
  virtual bool DoKeyDown(WORD& key, TShiftState shift);
  virtual bool DoKeyUp(WORD& key, TShiftState shift);
  virtual bool DoKeyPress(char& key);
  virtual void DoEnter();
  virtual void DoExit();
  // A window of this control's class: the style bits of CreateParams that can change after
  // creation are applied through these.
  void ApplyStyle(DWORD setBits, DWORD clearBits, bool ex = false);
  // Reflects WM_COMMAND, WM_DRAWITEM and WM_CTLCOLOR* to the child they are about.
  bool ReflectToChild(TMessage& m);
  void UpdateBoundsFromWindow();

  std::vector<TControl*> controls_;   // z-order, bottom first
  std::vector<TWinControl*> tabList_;  // tab order
  HWND handle_ = nullptr;
  WNDPROC defWndProc_ = nullptr;
  bool tabStop_ = false;
  int alignLock_ = 0;
  bool creating_ = false;
  std::unique_ptr<TBrush> brush_;
  TControl* mouseControl_ = nullptr;  // the graphic child under a pressed button
  TControl* hoverControl_ = nullptr;  // the graphic child the mouse is over

 private:
  friend // The procedure of every window a control made; the first message of a window of one of the
// controls' own classes goes to InitWndProc, which ties the window to its control.
LRESULT CALLBACK ObjectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK InitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  friend LRESULT CALLBACK InitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void AddControl(TControl* c);
  void RemoveControl(TControl* c);
};

// The procedure of every window a control made; the first message of a window of one of the
// controls' own classes goes to InitWndProc, which ties the window to its control.
LRESULT CALLBACK ObjectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK InitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A windowed control that paints itself on its Canvas in Paint.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* Canvas() { return canvas_.get(); }

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;
  std::unique_ptr<TCanvas> canvas_;
};

// A control without a window: its parent paints it (Paint on Canvas, over the parent's DC) and
// hands it the mouse messages over its bounds.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() { return canvas_.get(); }
  void WndProc(TMessage& Message) override;

 protected:
  friend class TWinControl;
  virtual void Paint() {}
  // Whether the control covers its bounds completely (no erase beneath it needed).
  virtual bool Opaque() const { return false; }
  std::unique_ptr<TCanvas> canvas_;
};

namespace kvcl {
// Qt's cursor for a window (controls_qt.cpp).
void ApplyCursor(HWND hwnd, TCursor cursor);
// The GBK text of a window.
AnsiString WindowText(HWND hwnd);
}  // namespace kvcl
