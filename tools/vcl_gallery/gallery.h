#pragma once

#include "platform/vcl/forms.h"

// The gallery form: every basic control of the layer.
class TGalleryForm : public TForm {
 public:
  explicit TGalleryForm(TComponent* owner);
};

// The gallery's grids form (--form grids): grids, tabs, pages, the rich edit and a dialog.
class TGridsGalleryForm : public TForm {
 public:
  explicit TGridsGalleryForm(TComponent* owner);
};

// Generates a market set with its blocks in a fresh temporary run tree (named after tag) and
// loads it as the terminal does; false when that fails.
bool LoadGeneratedGalleryMarkets(const char* tag);
