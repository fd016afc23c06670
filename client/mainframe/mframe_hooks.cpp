#include "client/mainframe/mframe_hooks.h"

#include <cstdio>

#include "client/board/column_tables.h"
#include "client/board/report.h"
#include "client/board/stk_drag.h"
#include "client/chart/chart_view.h"
#include "client/foundation/menu_bar.h"
#include "client/mainframe/mframe.h"
#include "client/pages/child_view.h"
#include "client/market/data_agent.h"
#include "client/options/data_center.h"
#include "client/trade/link_port.h"

MFrameHooks& Hooks() {
  // The pane hooks the pages serve already.
  static MFrameHooks hooks = [] {
    MFrameHooks h;
    h.applySkin = [](TMultiViewChild* p) { if (p) p->ApplySkin(); };
    h.afterCreate = [](TMultiViewChild* p) { if (p) p->AfterCreate(); };
    h.followFlag = [](TMultiViewChild* p) { return p && p->Follow; };
    // The quote boards' reactions to a deleted block and to new view properties.
    h.blockDeleted = [](TMultiViewChild* p, int id) {
      if (auto* board = dynamic_cast<TReport*>(p)) board->OnBlockDeleted(id);
    };
    h.applyViewAttr = [](TMultiViewChild* p) {
      if (auto* board = dynamic_cast<TReport*>(p)) board->ApplyViewAttr();
    };
    h.locateInstrument = [](TMultiViewChild* p, STKPTR stk) {
      if (auto* board = dynamic_cast<TReport*>(p)) board->LocateInstrument(stk);
    };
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
    h.toggleTrendMode = [](TMultiViewChild* trend) { TMultiViewMain::TrendCalls.toggleMode(trend); };
    InstallLiveDataHooks(h);
    h.repaintPageContainer = [] {
      TMultiViewMain* page = GetMainViewContainer();
      if (!page || !page->PageHandle()) return;
      // The frame colours follow the skin, which may have changed.
      char dir[64];
      std::snprintf(dir, sizeof dir, ".\\skin\\%i\\%i\\", SkinLayout, SkinNumber);
      page->frameColors = ReadPageFrameColors(dir);
      page->Invalidate();
    };
    // Market events, client callbacks and trade updates are the main form's own; the market
    // data, the data centres, the boards and the link port are built.
    h.marketEvent = [](WPARAM w, LPARAM l) { if (MFrame) MFrame->OnMarketEvent(w, l); };
    h.clientCallback = [](WPARAM w, LPARAM l) { if (MFrame) MFrame->OnClientCallback(w, l); };
    h.tradeUpdate = [](WPARAM w, LPARAM l) { if (MFrame) MFrame->OnTradeUpdate(w, l); };
    h.refreshAgentsOfStk = [](STKPTR stk, int kind, uint32_t period, int progress, int flag) {
      RefreshAgentsOfStk(stk, kind, period, progress, flag);
    };
    h.refreshAgents = [](int market, int type) { RefreshAgents(market, type); };
    h.reloadOptionsCenter = [] {
      if (CommonDataCenter* c = DataCenter::GetInstance()->GetCenter(1)) c->Load(nullptr);
    };
    h.reloadStatusBarCenter = [] {
      if (CommonDataCenter* c = DataCenter::GetInstance()->GetCenter(2)) c->Load(nullptr);
    };
    h.repaintBoardGrid = [](TMultiViewChild* p) {
      if (auto* board = dynamic_cast<TReport*>(p); board && board->DrawGrid1) board->DrawGrid1->Invalidate();
    };
    h.showSystemMessage = [](int mode, const char* caption) { ShowSystemMessageDialog(mode, caption); };
    h.linkContract = [](LinkContractRecord* out, LPARAM) { GetLinkPort().GetLastContract(out); };
    h.linkSubscriptions = [](LinkSubscriptionRecord* dest) {
      int count = 0;
      LinkPortGetSubscriptions(dest, &count);
      return count;
    };
    h.linkSendQuote = [](STKPTR stk, const REALDATA* quote) { LinkPortSendQuote(stk, quote); };
    // The chart base keeps its board entry's block tabs by name across a block-table rebuild
    // and repaints its information page.
    h.saveBoardBlockNames = [](TMultiViewChild* p) {
      if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->SaveBoardBlockNames();
    };
    h.restoreBoardBlocks = [](TMultiViewChild* p) {
      if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->RestoreBoardBlocks();
    };
    h.paintInfoPage = [](TMultiViewChild* p) {
      if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->PaintInfoPage();
    };
    return h;
  }();
  return hooks;
}

void InstallLiveDataHooks(MFrameHooks& h) {
  h.dataNotify = [](WPARAM w, LPARAM l) { if (MFrame) MFrame->OnDataNotify(w, l); };
  h.notifyPanesOfUpdate = [](int code, STKPTR stk, int param, intptr_t extra) {
    if (MFrame) MFrame->NotifyPanesOfUpdate(code, stk, param, extra);
  };
  h.updateQuoteSubscription = [](bool onlyWhenChanged) {
    if (MFrame) MFrame->UpdateQuoteSubscription(onlyWhenChanged);
  };
}
