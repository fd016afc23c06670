// What the engines ask of the main form.
#include "client/mainframe/mframe.h"

bool TMFrame::AutoSavesPages() const { return N17 && N17->Checked(); }

void TMFrame::BringFormToFront() { BringToFront(); }
