/*
 * Builds a bottom-aligned panel with one button in it and returns pointers to both, which stay
 * owned by the form and the panel.
 */
#include "client/controls/close_strip.h"

#include "client/controls/xp_button.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

CloseStrip AddCloseStrip(TForm* form, std::function<void()> close) {
  CloseStrip strip;
  strip.bar = new TPanel(form);
  strip.bar->SetParent(form);
  strip.bar->SetAlign(alBottom);
  strip.bar->SetHeight(kCloseStripHeight);
  strip.bar->SetBevelOuter(bvNone);
  strip.button = new TXPButton(strip.bar);
  strip.button->SetParent(strip.bar);
  // 87 is the 75-pixel button plus 12 to its right; 4 + 25 leaves 4 below in 33.
  strip.button->SetBounds(strip.bar->Width() - 87, 4, 75, 25);
  strip.button->SetAnchors(TAnchors() << akRight << akTop);
  strip.button->SetCaption("关闭");
  strip.button->SetCancel(true);
  strip.button->OnClick = [close = std::move(close)](TObject*) { close(); };
  return strip;
}
