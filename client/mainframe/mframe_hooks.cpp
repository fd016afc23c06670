#include "client/mainframe/mframe_hooks.h"

#include <cstdio>

#include "client/board/column_tables.h"
#include "client/board/stk_drag.h"
#include "client/foundation/menu_bar.h"
#include "client/mainframe/mframe.h"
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
    // The boards' drag source lives from before the forms to after the message loop; their
    // column tables are written back at close and freed last.
    h.createDropSource = [] {
      OleInitialize(nullptr);
      CreateReportViewDropSource();
    };
    h.releaseDropSource = [] {
      ReleaseReportViewDropSource();
      OleUninitialize();
    };
    h.saveTableDefs = [] { SaveTableDefs(); };
    h.freeBoardTableBuffer = [] { FreeColumnTables(); };
    // The connect command and the reconnection follow-up are the main form's own.
    h.connectClick = [] { if (MFrame) MFrame->C1Click(nullptr); };
    h.onReconnected = [] { if (MFrame) MFrame->OnReconnected(); };
    h.loadTimerPeriods = [] { if (MFrame) MFrame->LoadTimerPeriods(); };
    // The quote strip is the main form's own.
    h.measureQuoteStrip = [] { if (MFrame) MFrame->MeasureQuoteStrip(); };
    h.layoutQuoteStrip = [](int fit) { if (MFrame) MFrame->LayoutQuoteStrip(fit != 0); };
    h.quoteStripVisible = [] { return MFrame && MFrame->DrawGrid1->Visible(); };
    h.repaintQuoteStripCell = [](STKPTR stk) { if (MFrame) MFrame->RepaintQuoteStripCell(stk); };
    h.repaintPageContainer = [] {
      TMultiViewMain* page = GetMainViewContainer();
      if (!page || !page->PageHandle()) return;
      // The frame colours follow the skin, which may have changed.
      char dir[64];
      std::snprintf(dir, sizeof dir, ".\\skin\\%i\\%i\\", SkinLayout, SkinNumber);
      page->frameColors = ReadPageFrameColors(dir);
      page->Invalidate();
    };
    return h;
  }();
  return hooks;
}
