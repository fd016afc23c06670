#pragma once

#include "platform/vcl/forms.h"

// The gallery form: every basic control of the layer.
class TGalleryForm : public TForm {
 public:
  explicit TGalleryForm(TComponent* owner);
};
