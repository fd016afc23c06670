#include "client/board/report.h"

TReport::TReport(TMultiViewMain* container) : TMultiViewChild(container) {
  ViewType = kViewQuoteBoard;
}

// No column scheme exists yet, so no board holds column 21.
void TReport::RepaintColumn21() {}
