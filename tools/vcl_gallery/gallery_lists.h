#pragma once

#include "platform/vcl/forms.h"

// The gallery's lists, combo boxes, scroll bars and bars.
class TListsGalleryForm : public TForm {
 public:
  explicit TListsGalleryForm(TComponent* owner);
};
