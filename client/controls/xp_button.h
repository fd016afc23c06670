// The drawn push button of the terminal's look: normal, default, hot, pressed and disabled faces
// drawn line by line into an off-screen bitmap, or one picture of an image list per state.
#pragma once

#include <functional>

#include "client/controls/control_pack.h"
#include "platform/vcl/stdctrls.h"

// Draws a caption in place of the built-in one.
using TDrawCaptionEvent = std::function<void(TObject* Sender, HDC dc, TRect rect)>;

namespace xpc {

enum class PushLook { Normal, Default, Hot, Pressed, Disabled };

// The frame and face of a drawn push button of w x h on dc, which already holds the parent's
// brush: everything but the caption. face: nullptr for the built-in colours, else the flat colour
// that replaces every face colour. Buttons less than 11 pixels high get a flat face, as the
// gradients need more rows than that.
void DrawPushLook(HDC dc, int w, int h, PushLook look, const COLORREF* face);

// The caption of the drawn push buttons: one line centred in (4, 4, w - 4, h - 4), ellipsis when
// too long, in the window's font; OnDrawCaption, when set, draws it instead.
void DrawPushCaption(TWinControl* control, HDC dc, const TDrawCaptionEvent& custom);

// Paints through an off-screen bitmap of w x h copied in one block, or straight on dc when the
// bitmap cannot be made; draw gets the target and whether it is the bitmap.
void PaintBuffered(HDC dc, int w, int h, const std::function<void(HDC target, bool buffered)>& draw);

// The owner-draw style, given as soon as the window exists: the layer subclasses the system's
// button windows after their creation, so their WM_CREATE never reaches the control.
void TakeOverDrawing(TWinControl* control);

// The dotted focus rectangle: every other pixel of its edges inverted.
void DrawFocusDots(HDC dc, const RECT& r);

}  // namespace xpc

class TXPButton : public TButton {
 public:
  explicit TXPButton(TComponent* AOwner);
  ~TXPButton() override;

  TImageList* Images() const { return images_.Images(); }
  void SetImages(TImageList* list);
  int ImageNormal() const { return imageNormal_; }
  void SetImageNormal(int index);
  int ImageHover() const { return imageHover_; }
  void SetImageHover(int index);
  int ImageDown() const { return imageDown_; }
  void SetImageDown(int index);
  int ImageDisable() const { return imageDisable_; }
  void SetImageDisable(int index);
  // At clBtnFace (0x8000000F) the face is the built-in gradient; any other colour is a flat face.
  TColor FaceColor() const { return faceColor_; }
  void SetFaceColor(TColor color);
  TDrawCaptionEvent OnDrawCaption;

  bool Hot() const { return state_.Hot; }
  bool Pressed() const { return state_.Pressed; }
  // The focused look is shown (and OnEnter was raised for it).
  bool FocusLook() const { return focusLook_; }
  // True only while the click of a double-click's second press is being handled.
  bool ClickOfDoubleClick() const { return doubleClickPress_; }

  void WndProc(TMessage& Message) override;

 protected:
  virtual void DrawCaption(HDC dc);
  void DrawNormal(HDC dc);
  void DrawDefault(HDC dc);
  void DrawHot(HDC dc);
  void DrawPressed(HDC dc);
  void DrawDisabled(HDC dc);
  void DrawImage(HDC dc, int index);
  void OnPaint(HDC dc);
  void OnFocusChange(bool focused);
  void CreateHandleDone() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void DrawLook(HDC dc, xpc::PushLook look, int image);
  void RepaintImage(int& field, int index);

  xpc::HoverPress state_;
  xpc::ImageListLink images_;
  int imageNormal_ = 0, imageHover_ = 0, imageDown_ = 0, imageDisable_ = 0;
  TColor faceColor_ = clBtnFace;
  bool focusLook_ = false;
  bool doubleClickPress_ = false;
};

void RegisterXPButton();
