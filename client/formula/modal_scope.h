// Both modal-dialog flags set for one dialog, and on leaving the values found on entry: a dialog
// opened from another modal dialog must not clear them while the outer one is still shown.
#pragma once

#include "client/foundation/modal_flags.h"

class ModalDialogScope {
 public:
  ModalDialogScope() : open_(ModalDialogOpen), showing_(ModalDialogShowing) {
    ModalDialogOpen = ModalDialogShowing = true;
  }
  ~ModalDialogScope() {
    ModalDialogOpen = open_;
    ModalDialogShowing = showing_;
  }
  ModalDialogScope(const ModalDialogScope&) = delete;
  ModalDialogScope& operator=(const ModalDialogScope&) = delete;

 private:
  bool open_;
  bool showing_;
};
