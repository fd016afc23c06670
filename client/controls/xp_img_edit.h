// The one-line box of the login windows: drawn wholly from an image list (one picture per state:
// normal, hot, disabled, editing), with the text, its password masking and its selection
// painted here over the picture.
#pragma once

#include "client/controls/control_pack.h"
#include "platform/vcl/stdctrls.h"

class TXPImgEdit : public TMemo {
 public:
  explicit TXPImgEdit(TComponent* AOwner);
  ~TXPImgEdit() override;

  TImageList* Images() const { return images_.Images(); }
  void SetImages(TImageList* list);
  int ImageNormal() const { return imageNormal_; }
  void SetImageNormal(int i);
  int ImageHover() const { return imageHover_; }
  void SetImageHover(int i);
  int ImageDisable() const { return imageDisable_; }
  void SetImageDisable(int i);
  int ImageEditting() const { return imageEditting_; }
  void SetImageEditting(int i);
  int ClientRectLeft() const { return clientRectLeft_; }
  void SetClientRectLeft(int v);
  int ClientRectTop() const { return clientRectTop_; }
  void SetClientRectTop(int v);
  // Shown for every character; the text itself stays as typed.
  char PasswordChar() const { return maskChar_; }
  void SetPasswordChar(char c);
  TColor HighlightTextColor() const { return highlightText_; }
  void SetHighlightTextColor(TColor c);
  TColor HighlightBKColor() const { return highlightBk_; }
  void SetHighlightBKColor(TColor c);

  bool Hot() const { return hot_; }
  bool Editing() const { return editing_; }

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Change() override;
  // The box raises OnEnter and OnExit from its own focus changes, once each.
  void DoEnter() override {}
  void DoExit() override {}

  void OnPaint(HDC dc);
  void DrawNormal(HDC dc);
  void DrawHot(HDC dc);
  void DrawDisabled(HDC dc);
  void DrawEditting(HDC dc);
  void DrawImage(HDC dc, int index);
  void DrawCaption(HDC dc);
  void OnFocusChange(bool focused);
  void OnMouseMoveI();
  void OnMouseLeaveI();

  xpc::ImageListLink images_;
  TCanvas canvas_;
  int imageNormal_ = 0, imageHover_ = 0, imageDisable_ = 0, imageEditting_ = 0;
  int clientRectLeft_ = 0, clientRectTop_ = 0;
  char maskChar_ = 0;
  TColor highlightText_ = clHighlightText;
  TColor highlightBk_ = clHighlight;
  bool hot_ = false;
  bool editing_ = false;
};

void RegisterXPImgEdit();
