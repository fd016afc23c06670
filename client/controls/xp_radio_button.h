// The radio button of the terminal's look: an anti-aliased circle with a shaded disc and a green
// dot when checked.
#pragma once

#include "client/controls/control_pack.h"
#include "platform/vcl/stdctrls.h"

namespace xpc {
// A line with blended edges (both end points set in the colour); horizontal, vertical and
// diagonal lines are set pixel by pixel.
void AntiAliasedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour);
// A circle of twelve anti-aliased segments.
void DrawRadioCircle(HDC dc, int cx, int cy, int radius, COLORREF colour);
}  // namespace xpc

class TXPRadioButton : public TRadioButton {
 public:
  explicit TXPRadioButton(TComponent* AOwner) : TRadioButton(AOwner) {}

  bool Hot() const { return state_.Hot; }
  bool Pressed() const { return state_.Pressed; }

  void WndProc(TMessage& Message) override;

 protected:
  void DrawNormal(HDC dc);
  void DrawHot(HDC dc);
  void DrawPressed(HDC dc);
  void DrawDisabled(HDC dc);
  void DrawCheckMarker(HDC dc);
  void DrawCaption(HDC dc);
  void OnPaint(HDC dc);
  void CreateHandleDone() override;

 private:
  enum class Look { Normal, Hot, Pressed };
  void DrawEnabled(HDC dc, Look look);

  xpc::HoverPress state_;
};

void RegisterXPRadioButton();
