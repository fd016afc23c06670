#pragma once

// Set around every modal dialog's loop: while ModalDialogOpen is set the application hook opens
// no keyboard wizard and runs no hotkeys; the alert window reads ModalDialogShowing.
extern bool ModalDialogOpen;
extern bool ModalDialogShowing;

// Both flags set for one dialog's run, and on leaving the values found on entry: a dialog opened
// from another modal dialog must not clear them while the outer one is still shown.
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
