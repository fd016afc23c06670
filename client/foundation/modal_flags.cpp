/*
 * Holds the two shared flags, both clear until a dialog's scope sets them.
 */
#include "client/foundation/modal_flags.h"

bool ModalDialogOpen = false;
bool ModalDialogShowing = false;
