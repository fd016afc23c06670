// The check box of the terminal's look: a drawn 13 x 13 box with a green check mark, or one
// picture of an image list per state, checked or not.
#pragma once

#include <string>

#include "client/controls/control_pack.h"
#include "platform/vcl/stdctrls.h"

namespace xpc {
// The text broken into lines (line feeds) that fit the width: after blanks, or between
// double-byte characters.
std::string WrapText(HDC dc, const std::string& gbk, int width);
}  // namespace xpc

class TXPCheckBox : public TCheckBox {
 public:
  explicit TXPCheckBox(TComponent* AOwner);
  ~TXPCheckBox() override;

  TImageList* Images() const { return images_.Images(); }
  void SetImages(TImageList* list);
  int ImageNormal() const { return images[kNormal]; }
  void SetImageNormal(int index) { SetImage(kNormal, index); }
  int ImageHover() const { return images[kHover]; }
  void SetImageHover(int index) { SetImage(kHover, index); }
  int ImageDown() const { return images[kDown]; }
  void SetImageDown(int index) { SetImage(kDown, index); }
  int ImageDisable() const { return images[kDisable]; }
  void SetImageDisable(int index) { SetImage(kDisable, index); }
  int ImageChecked() const { return images[kChecked + kNormal]; }
  void SetImageChecked(int index) { SetImage(kChecked + kNormal, index); }
  int ImageCheckedHover() const { return images[kChecked + kHover]; }
  void SetImageCheckedHover(int index) { SetImage(kChecked + kHover, index); }
  int ImageCheckedDown() const { return images[kChecked + kDown]; }
  void SetImageCheckedDown(int index) { SetImage(kChecked + kDown, index); }
  int ImageCheckedDisable() const { return images[kChecked + kDisable]; }
  void SetImageCheckedDisable(int index) { SetImage(kChecked + kDisable, index); }

  bool Hot() const { return state_.Hot; }
  bool Pressed() const { return state_.Pressed; }
  bool FocusLook() const { return focusLook_; }

  void WndProc(TMessage& Message) override;

 protected:
  void DrawNormal(HDC dc);
  void DrawHot(HDC dc);
  void DrawPressed(HDC dc);
  void DrawDisabled(HDC dc);
  void DrawImage(HDC dc, int index);
  void DrawCheckMarker(HDC dc);
  void DrawCaption(HDC dc);
  void OnPaint(HDC dc);
  void CreateHandleDone() override;
  void OnFocusChange(bool focused);
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  enum { kNormal, kHover, kDown, kDisable, kChecked };
  void SetImage(int slot, int index);
  // The state's picture or drawn box, the check mark, then the caption.
  void DrawState(HDC dc, int slot);

  xpc::HoverPress state_;
  xpc::ImageListLink images_;
  int images[8] = {};
  bool focusLook_ = false;
};

void RegisterXPCheckBox();
