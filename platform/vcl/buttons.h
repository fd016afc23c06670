// Speed buttons (drawn by the layer, no window) and bitmap buttons (owner-drawn push buttons
// painted through CN_DRAWITEM).
#pragma once

#include <memory>

#include "platform/vcl/stdctrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TSpeedButton : public TGraphicControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;
  TBitmap* Glyph() { return glyph_.get(); }
  void SetGlyph(TBitmap* b);
  bool Flat() const { return flat_; }
  void SetFlat(bool on);
  // Buttons of one parent with the same GroupIndex (not 0) stay down one at a time.
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int g) { groupIndex_ = g; }
  bool Down() const { return down_; }
  void SetDown(bool on);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool on) { allowAllUp_ = on; }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout l);
  void Click() override;
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  std::unique_ptr<TBitmap> glyph_;
  bool flat_ = false;
  int groupIndex_ = 0;
  bool down_ = false;
  bool allowAllUp_ = false;
  bool pressed_ = false;
  bool hot_ = false;
  TButtonLayout layout_ = blGlyphLeft;
};

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry,
                   bkIgnore, bkAll };

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;
  TBitmap* Glyph() { return glyph_.get(); }
  void SetGlyph(TBitmap* b);
  // Sets the caption, ModalResult, Default or Cancel of the kind.
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind k);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout l);
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void DrawItem(const DRAWITEMSTRUCT& item);
  std::unique_ptr<TBitmap> glyph_;
  TBitBtnKind kind_ = bkCustom;
  TButtonLayout layout_ = blGlyphLeft;
};

namespace kvcl {
// Draws a button face with glyph and caption on canvas in r (raised, or sunk when down).
void DrawButtonFace(TCanvas* canvas, TRect r, TBitmap* glyph, const AnsiString& caption,
                    TFont* font, bool down, bool enabled, bool flat, TButtonLayout layout);
}  // namespace kvcl
