#include "client/mainframe/mframe_hooks.h"

#include "client/pages/child_view.h"

MFrameHooks& Hooks() {
  // The pane hooks the pages serve already.
  static MFrameHooks hooks = [] {
    MFrameHooks h;
    h.applySkin = [](TMultiViewChild* p) { if (p) p->ApplySkin(); };
    h.afterCreate = [](TMultiViewChild* p) { if (p) p->AfterCreate(); };
    h.followFlag = [](TMultiViewChild* p) { return p && p->Follow; };
    h.createViewFonts = [] { TChildView::CreateViewFonts(); };
    return h;
  }();
  return hooks;
}
