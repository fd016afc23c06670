#pragma once

// Set around every modal dialog's loop: while ModalDialogOpen is set the application hook opens
// no keyboard wizard and runs no hotkeys; the alert window reads ModalDialogShowing.
extern bool ModalDialogOpen;
extern bool ModalDialogShowing;
