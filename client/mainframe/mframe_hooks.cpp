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
    h.activePane = [] {
      TMultiViewMain* page = GetMainViewContainer();
      return page ? page->ActivePane() : nullptr;
    };
    h.pagePath = [] {
      TMultiViewMain* page = GetMainViewContainer();
      return page ? page->pagePath : std::string();
    };
    h.closeDragOverlay = [] { CloseDragOverlay(); };
    h.repaintPageContainer = [] {
      TMultiViewMain* page = GetMainViewContainer();
      if (page && page->PageHandle()) page->Invalidate();
    };
    return h;
  }();
  return hooks;
}
