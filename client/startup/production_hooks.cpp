// The program's wiring of the main form's hooks: the one place that includes every view to
// fill what the main form calls in them. The main routine installs it before the main form
// is made; the main form's room itself starts with its own live-data hooks only.
#include "client/startup/production_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/board/block_editor.h"
#include "client/board/column_tables.h"
#include "client/board/display_settings.h"
#include "client/board/hotkey_dialogs.h"
#include "client/board/keyboard_wizard.h"
#include "client/board/market_list.h"
#include "client/board/report.h"
#include "client/board/stk_drag.h"
#include "client/board/stock_picker.h"
#include "client/chart/chart_view.h"
#include "client/chart/cycle_order_dialog.h"
#include "client/chart/line_dialogs.h"
#include "client/chart/line_toolbox.h"
#include "client/chart/rend_form.h"
#include "client/chart/screen_capture.h"
#include "client/chart/tech_form.h"
#include "client/chart/zone_stat_dialog.h"
#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/formula/index_manager_dlg.h"
#include "client/foundation/menu_bar.h"
#include "client/foundation/modal_flags.h"
#include "client/info/alarm_dialogs.h"
#include "client/info/alarm_wiring.h"
#include "client/info/msg_form.h"
#include "client/info/news_wiring.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_tradekeys.h"
#include "client/mainframe/mframe_web.h"
#include "client/market/data_agent.h"
#include "client/market/data_center.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/options/option_board.h"
#include "client/options/option_columns.h"
#include "client/options/option_filter.h"
#include "client/pages/child_view.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "client/trade/condition_orders.h"
#include "client/trade/link_port.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/about_page.h"
#include "client/tradepanel/bank_page.h"
#include "client/tradepanel/cfmmc_form.h"
#include "client/tradepanel/command_buttons.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/list_interaction.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_entry_timer.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_procs.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/position_commands.h"
#include "client/tradepanel/position_grouping.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/trade_queries.h"
#include "platform/vcl/buttons.h"
#include "platform/win32/input.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

MFrameHooks ProductionHooks() {
  MFrameHooks h;
  // The pane hooks the pages serve already.
  h.applySkin = [](TMultiViewChild* p) { if (p) p->ApplySkin(); };
  h.afterCreate = [](TMultiViewChild* p) { if (p) p->AfterCreate(); };
  h.followFlag = [](TMultiViewChild* p) { return p && p->Follow; };
  // The K-line chart: redraw after trading changes, the bar-width buttons, and a followed
  // chart's instrument (notification 1 with the sender's instrument and block).
  h.redrawKLine = [](TMultiViewChild* p) {
    if (auto* chart = dynamic_cast<TTechForm*>(p); chart && chart->Loaded) {
      chart->DrawChart();
      chart->Repaint(0);
    }
  };
  h.setBarWidthLevel = [](TMultiViewChild* p, int level) {
    if (auto* chart = dynamic_cast<TTechForm*>(p)) chart->SetBarWidthLevel(level);
  };
  // The chart commands of the dispatcher and the menus go to the active chart view.
  h.changePeriod = [](TMultiViewChild* p, int period) {
    if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->ChangePeriod(period);
  };
  h.showDetailPage = [](TMultiViewChild* p, int code) {
    if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->ShowDetailPage(code);
  };
  h.chartCommand = [](TMultiViewChild* p, ChartCommand command, int arg) {
    if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->RunChartCommand(command, arg);
  };
  h.chartState = [](TMultiViewChild* p, ChartState state) {
    auto* chart = dynamic_cast<TDrawView*>(p);
    return chart ? chart->ChartStateOf(state) : 0;
  };
  h.addIndicator = [](TMultiViewChild* p, const char* name, int flag) {
    if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->AddIndicator(name, flag);
  };
  h.recallHistory = [](TMultiViewChild* p, int tag) {
    if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->RecallHistory(tag);
  };
  h.followInstrument = [](TMultiViewChild* target, TMultiViewChild* sender) {
    if (target && sender)
      target->OnNotify(kNotifyShowInstrument, sender->Attr.stk, static_cast<int>(sender->Attr.blockId), 0);
  };
  // The quote boards' reactions to a deleted block and to new view properties.
  h.blockDeleted = [](TMultiViewChild* p, int id) {
    if (auto* board = dynamic_cast<TReport*>(p)) board->OnBlockDeleted(id);
  };
  h.applyViewAttr = [](TMultiViewChild* p) {
    if (auto* board = dynamic_cast<TReport*>(p)) board->ApplyViewAttr();
    else if (auto* options = dynamic_cast<TReportTStl*>(p)) options->ApplyViewAttr();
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
  // The quote clients' socket window goes last, when no client is left to use it.
  h.destroySockWindow = [] { DestroySockWnd(); };
  h.createTradingDialogs = [] { CreateTradingDialogs(); };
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
  // The link port listens once the terminal may go on; its failure leaves the terminal as it
  // is, without a companion program.
  h.startLinkPort = [] { if (MFrame) LinkPortStart(MFrame->Handle()); };

  // The connection indicator, the server's text and the help menu's system messages.
  h.setLinkState = [](int tag, const char* hint) { if (MFrame) MFrame->SetLinkIndicator(tag, hint); };
  h.serverMessageText = [] {
    TNormalClnt* client = GetNormalClnt();
    return client ? std::string(client->errorText) : std::string();
  };
  h.systemMessageClick = [] { if (MFrame) MFrame->N52Click(nullptr); };
  h.toolButton1Click = [](TObject* sender) { if (MFrame) MFrame->ToolButton1Click(sender); };

  // After a reconnection a board's earlier ranking replies no longer count.
  h.requestBoardSort = [](TMultiViewChild* p) {
    if (auto* board = dynamic_cast<TReport*>(p)) {
      ++board->RequestSeq;
      board->RequestSort(true);
    }
  };
  h.setBoardDisplay = [](int selectedRowParam, int zoomSetting, double rowFactor) {
    SelectedRowStyle = selectedRowParam;
    BoardZoomSetting = zoomSetting;
    BoardRowScale = static_cast<float>(rowFactor);
  };

  // The one-second timer's rescue of a disabled window in front: its owner takes over, the
  // window below it that belongs to this program.
  h.activeWindow = [] { return GetActiveWindow(); };
  h.activateNextWindow = [](HWND stuck) {
    HWND below = GetParent(stuck);
    if (below && IsWindowVisible(below) && IsWindowEnabled(below)) SetActiveWindow(below);
  };

  // The page index, the trade log and the condition orders are built.
  h.loadPageIndex = [] { LoadPageIndex(); };
  h.pageListCount = [] { return PageCount; };
  h.pageListPath = [](int i) {
    if (!PageList || i < 0 || i >= PageCount) return std::string();
    return std::string(PageList[i].path, strnlen(PageList[i].path, sizeof PageList[i].path));
  };
  h.tradeLog = [](int code, const char* text) { GetTradeLogBook().TradeLog(code, text); };
  h.clearConditionOrders = [] { GetConditionOrders().Clear(); };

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

  // The trading panel's contract table is built.
  h.buildContractTable = [](int market) { BuildContractTable(market); };
  h.freeContractTable = [] { FreeContractTable(); };

  // The news views, the ticker's look-up, the message pop-up and the news feed.
  InstallNewsHooks(h);

  // The keyboard wizard lives as long as the main form; the page command's choice is its page.
  h.createKeyboardWizard = [] { CreateKeyboardWizard(nullptr); };
  h.deleteKeyboardWizard = [] { DeleteKeyboardWizard(); };
  h.setWizardChosenPage = [](int page) { if (SmartKB) SmartKB->resultIndex = page; };
  // A picker being shown when the block table was reloaded lists the new table.
  h.fillPickerTree = [](int block) { if (ActiveInstrumentPicker) ActiveInstrumentPicker->FillTree(block); };
  // The quote strip's block: the user blocks list in its picking mode.
  h.pickQuoteStripBlock = [](const char* caption, int* blockId) {
    TEdtBlk list(MFrame, 2, kBlockUser, kBlockUser);
    list.SetCaption(caption);
    if (list.ShowModal() != mrOk || !list.picked) return false;
    *blockId = list.pickedId;
    return true;
  };

  // The chart base's positions-and-orders page reads the link port's caches.
  h.fetchPositionsAndOrders = [](TMultiViewChild* p) {
    if (auto* chart = dynamic_cast<TDrawView*>(p)) chart->FetchPositionsAndOrders();
  };

  // The main form's own commands, message hook and captions.
  h.installAppHooks = [] { if (MFrame) MFrame->InstallAppHooks(); };
  h.updateHotkeyCaptions = [] { if (MFrame) MFrame->UpdateHotkeyCaptions(); };
  h.showViewCommands = [](int group, bool show) { if (MFrame) MFrame->ShowViewCommands(show, group); };
  h.cycleTrendClick = [](TObject* s) { if (MFrame) MFrame->CycleTrendClick(s); };
  h.toolButton3Click = [](TObject* s) { if (MFrame) MFrame->ToolButton3Click(s); };
  h.toolButton5Click = [](TObject* s) { if (MFrame) MFrame->ToolButton5Click(s); };
  h.toolButton14Click = [](TObject*) { if (MFrame) MFrame->RunCommand(46); };
  h.toolButton9Click = [](TObject* s) { if (MFrame) MFrame->ToolButton9Click(s); };
  h.toolButton6Click = [](TObject* s) { if (MFrame) MFrame->ToolButton6Click(s); };
  h.toolButton7Click = [](TObject* s) { if (MFrame) MFrame->ToolButton7Click(s); };
  h.lineBtnClick = [](TObject* s) { if (MFrame) MFrame->LineBtnClick(s); };
  h.toolButton19Click = [](TObject* s) { if (MFrame) MFrame->L1Click(s); };
  h.runIndicatorManager = [] {
    TIndexManagerDlg dialog(MFrame);
    dialog.ShowModal();
  };

  // The alert engine, its file and its windows.
  InstallAlarmHooks(h);

  // The intraday view redraws itself; its tick/minute switch (the page's trend call) redraws too.
  h.redrawTrend = [](TMultiViewChild* p) {
    if (auto* trend = dynamic_cast<TRendForm*>(p)) trend->RedrawAll(true);
  };

  // The commands reach the alert windows, the board's column editor and, from the keyboard
  // wizard, the hotkeys' commands.
  h.showAlertSettings = [] { ShowAlarmSettings(); };
  h.showAlertList = [] { ShowAlarmList(); };
  h.boardColumnEditor = [](TMultiViewChild* p) {
    if (auto* board = dynamic_cast<TReport*>(p)) board->N10Click(nullptr);
  };
  WizardCommandRunner = [](int command) { if (MFrame) MFrame->RunCommand(command); };

  // The option T-boards' shared column table goes back to the settings when the window closes.
  h.saveOptionColumnDefs = [] { SaveOptionColumnDefs(); };
  // The message hook's keyboard wizard and picker, and the news view's headline list. The
  // wizard sets the modal flags around its own loop; the hook acts on its choice.
  h.runKeyboardWizard = [](const MSG& typed, uint16_t, KeyboardWizardResult* r) {
    *r = KeyboardWizardResult{};
    TSmartKB* kb = SmartKB;
    if (!ShowKeyboardWizard(static_cast<char>(typed.wParam)) || !kb || !kb->chosen) return;
    r->chosen = true;
    switch (kb->resultKind) {
      case 1:
        if (kb->entryKind == kWizardIndicator) {
          r->kind = 2;
          std::memcpy(r->indicator, kb->viewAttr.indicators[0],
                      std::min(sizeof r->indicator - 1, sizeof kb->viewAttr.indicators[0]));
        } else {
          r->kind = 1;
          r->stk = kb->viewAttr.stk;
        }
        break;
      case 2: r->subKind = 2; break;
      default:
        r->subKind = 3;
        r->hotkeyIndex = kb->resultIndex;
        break;
    }
  };
  h.keyboardWizardVisible = [] { return SmartKB && SmartKB->Visible(); };
  h.closeKeyboardWizard = [] { if (SmartKB) SmartKB->Close(); };
  h.pickerChoose = [](STKPTR stk) {
    if (TSelStockDlg* picker = ActiveInstrumentPicker) {
      picker->instrument = stk;
      picker->Button1Click(nullptr);
    }
  };
  h.newsHeadlines = [](TMultiViewChild* p) {
    if (auto* news = dynamic_cast<TMsgForm*>(p)) news->N8Click(nullptr);
  };
  // The trading panel's keys and its price edits under the wheel, over the panel that took the
  // keys (none until the panel is built).
  h.tradePanelKeys = [](MSG& key, HWND focus) {
    if (TradeKeys) RunTradePanelKeys(*TradeKeys, focus, key.wParam, (key.lParam & (1 << 30)) != 0);
  };
  h.tradePriceEdit = [](HWND focus) {
    if (!TradeKeys) return 0;
    const TradeControl c = TradeKeys->Focused(focus);
    return c == TradeControl::XPEdit1002 ? 1 : c == TradeControl::XPEdit2 ? 2 : 0;
  };
  h.stepTradePrice = [](int edit, int delta) {
    if (edit != 1 && edit != 2) return;
    bool allow = false;
    const short step = delta > 0 ? 1 : -1;
    const TUpDownDirection direction = delta > 0 ? updUp : updDown;
    if (edit == 1) TMFrame::XPUpDown1003ChangingEx(nullptr, allow, step, direction);
    else TMFrame::XPUpDown3ChangingEx(nullptr, allow, step, direction);
  };
  // The board's block commands, the block list, the display settings, the wheel's hold on the
  // boards' resubscription and the block-tree menu builder.
  h.boardBlockEditor = [](TMultiViewChild* p) {
    if (auto* board = dynamic_cast<TReport*>(p)) board->N1Click(nullptr);
  };
  h.pickUserBlock = [](const char* caption) {
    TEdtBlk list(MFrame, 0, kBlockUser, kBlockUser);
    list.SetCaption(caption);
    return list.ShowModal() == mrOk && list.picked ? static_cast<int>(list.pickedId) : -1;
  };
  h.runBlockEditor = [] {
    TEdtBlk list(MFrame, 1, kBlockUser, kBlockUser);
    ModalDialogScope modal;
    list.ShowModal();
  };
  h.runOptionsDialog = [] { return RunMainOptionsDialog(); };
  h.setWheelScroll = [](TMultiViewChild* p) {
    if (auto* board = dynamic_cast<TReport*>(p)) board->WheelScroll = 1;
  };
  h.clearWheelScroll = [](TMultiViewChild* p) {
    if (auto* board = dynamic_cast<TReport*>(p)) board->WheelScroll = 0;
  };
  h.releaseBlockTree = [] { CBlockTreeMgr::Release(); };
  // The period buttons and items: a newly active pane starts from all raised and unchecked;
  // a K-line chart then presses its own period.
  h.resetCycleButtons = [] {
    TMFrame* f = MFrame;
    if (!f) return;
    for (TToolButton* b : {f->CycleReport, f->CycleTrend, f->CycleTick})
      if (b) b->SetDown(false);
    for (TToolButton* b : f->CycleButtons)
      if (b) b->SetDown(false);
    for (TMenuItem* item : {f->N28, f->N31, f->N29, f->MenuItem122, f->MenuItem123, f->MenuItem124,
                            f->MenuItem125, f->MenuItem119, f->MenuItem120, f->MenuItem121, f->N23,
                            f->N27, f->N1201, f->N241})
      if (item) item->SetChecked(false);
    if (f->ToolBar1) f->ToolBar1->Invalidate();
  };
  h.showBoardCycle = [reset = h.resetCycleButtons] {
    reset();
    if (MFrame && MFrame->CycleReport) MFrame->CycleReport->SetDown(true);
  };
  // The display settings on their status-bar page alone.
  h.runStatusBarSettings = [] {
    TQuoteOptionDlg dialog(MFrame);
    dialog.SelectPage(3);
    dialog.SetPageListVisible(false, 0);
    dialog.LoadSettings(false);
    ModalDialogScope modal;
    return dialog.ShowModal() == mrOk;
  };
  // The K-line charts reload their display properties with the boards.
  h.applyViewAttr = [boards = h.applyViewAttr](TMultiViewChild* p) {
    if (boards) boards(p);
    if (auto* chart = dynamic_cast<TTechForm*>(p)) chart->ApplyViewAttr();
  };
  // The block, trade-system, page, help and web menus and the trading entry points are the main
  // form's own; the trading panel's set-up binds the seat's trade library.
  h.buildBlockMenu = [] { if (MFrame) MFrame->BuildBlockMenu(); };
  h.buildTradeSystemMenu = [] { if (MFrame) MFrame->BuildTradeSystemMenu(); };
  h.rebuildPageMenus = [](int current) { if (MFrame) MFrame->RebuildPageMenus(current); };
  RebuildPageMenus = [](int current) { if (MFrame) MFrame->RebuildPageMenus(current); };
  h.openPageClick = [] { if (MFrame) MFrame->OpenPageClick(nullptr); };
  h.toolButton4Click = [](TObject* s) { if (MFrame) MFrame->ToolButton4Click(s); };
  h.sysPageClick = [](TObject* s) { if (MFrame) MFrame->SysPageClick(s); };
  h.savePageAs = [] {
    if (TMultiViewMain* page = GetMainViewContainer()) page->SavePage(1);
  };
  h.showHelpItems = [] { if (MFrame) MFrame->ShowHelpItems(); };
  h.buildWebMenus = [] { if (MFrame) MFrame->BuildWebMenus(); };
  TMultiViewMain::AskWebAddress = [](TMultiViewChild*, char* url, int size) {
    TTSetNewsUrlForm dialog(MFrame);
    int result = 0;
    {
      ModalDialogScope modal;
      result = dialog.ShowModal();
    }
    if (result != mrOk) return false;
    std::snprintf(url, static_cast<size_t>(size), "%s", dialog.Url);
    return true;
  };
  h.toolButton17Click = [] { if (MFrame) MFrame->ToolButton17Click(MFrame->ToolButton17); };
  h.n64Click = [] { if (MFrame) MFrame->N64Click(nullptr); };
  h.orderProgramClick = [](int tag) { if (MFrame) MFrame->OrderProgram(tag - 1); };
  h.tradeLibraryBound = [] { return g_TradeApi.TradeInitialize != nullptr; };
  h.saveTradePanel = [](const char* investor) { SaveTradePanelGeometry(investor); };

  // The hotkey windows of the help menu and the test tools' market selection.
  h.toggleHotkeyWindow = [] { ToggleHotkeyDescription(); };
  h.runHotkeySettings = [] { return RunHotkeySettings(); };
  h.runMarketSelect = [] {
    TMarketSelectDlg dialog(MFrame);
    return dialog.ShowModal() == mrOk ? static_cast<int>(dialog.Result) : -1;
  };
  // The trading panel: its pages on the docked panel, its set-up and account load, every
  // result of the trade library, and the trading work of the one-second tick.
  h.installTradePanelProcs = [] {
    if (!MFrame) return;
    InstallTradeLoginPage(MFrame->Panel7, MFrame->Handle(), MFrame->Splitter2);
    if (TTradeLoginPage* page = GetTradeLoginPage()) {
      page->OnClearAccounts = [] {
        if (MFrame) MFrame->Label1Click(nullptr);
        LoadTradePanelSettingsAndPage(0);
      };
      page->OnOpenAccountWeb = [] { if (MFrame) MFrame->XPButton28Click(nullptr); };
      page->OnDisclaimer = [] { if (MFrame) MFrame->N63Click(nullptr); };
      page->OnHidePanel = [] { if (MFrame) MFrame->ToolButton17Click(MFrame->ToolButton17); };
    }
  };
  h.loadTradePanelSettings = [](int mode) { LoadTradePanelSettingsAndPage(mode); };
  h.tradeEvent = [](WPARAM w, LPARAM l) { OnTradeEvent(w, l); };
  h.tradeTimer = [] { OnTradeTimer(); };
  // The drawing tool palette: one per main form, made on first use; a new text
  // line asks for its text.
  TextLineDialog = RunTextLineDialog;
  h.makeLineToolBox = [] {
    if (!MFrame) return false;
    if (!MFrame->LineToolBox) {
      auto* palette = new TLineToolBox(MFrame);
      MFrame->LineToolBox = palette;
      palette->PlaceIn(MFrame, MFrame->Width() - 204, 52, 83);
    }
    return true;
  };
  h.placeLineToolBox = [](int left, int top, int width) {
    if (TLineToolBox* palette = MainLineToolBox()) palette->PlaceIn(MFrame, left, top, width);
  };
  h.closeLineToolBox = [] {
    TLineToolBox* palette = MainLineToolBox();
    if (!palette) return;
    palette->ShowPalette(false);
    delete palette;
  };
  h.lineToolBoxVisible = [] {
    TLineToolBox* palette = MainLineToolBox();
    return palette && palette->Visible();
  };
  h.showLineToolBox = [](bool show) {
    if (TLineToolBox* palette = MainLineToolBox()) palette->ShowPalette(show);
  };
  h.releaseLineTool = [] {
    if (TLineToolBox* palette = MainLineToolBox()) palette->ReleaseTool();
  };
  h.showLineTools = [](bool klineView) {
    if (!MFrame) return;
    if (MFrame->MenuItem128) MFrame->MenuItem128->SetVisible(klineView);
    if (TLineToolBox* palette = MainLineToolBox())
      palette->ShowPalette(klineView && MFrame->LineBtn && MFrame->LineBtn->Down());
  };
  h.lineToolButton = [](int n, bool down) {
    TLineToolBox* palette = MainLineToolBox();
    if (TSpeedButton* b = palette ? palette->Button(n) : nullptr) b->SetDown(down);
  };
  h.lineToolButtonDown = [](int n) {
    TLineToolBox* palette = MainLineToolBox();
    TSpeedButton* b = palette ? palette->Button(n) : nullptr;
    return b ? (b->Down() ? 1 : 0) : -1;
  };
  h.runCaptureDialog = [] { RunCaptureDialog(); };
  h.runCycleOrderDialog = [] { RunCycleOrderDialog(); };
  // Option screening.
  h.showOptionFilter = [] { ShowOptionFilter(); };

  // The add-to-block hotkey on a chart adds the chart's instrument; "区间统计" on a
  // K-line chart opens the range statistics of its visible bars.
  h.chartCommand = [viewCommand = h.chartCommand](TMultiViewChild* p, ChartCommand command, int arg) {
    auto* chart = dynamic_cast<TDrawView*>(p);
    if (chart && command == ChartCommand::kAddToBlock) {
      chart->AddCurrentToBlock(arg);
      return;
    }
    if (command == ChartCommand::kRangeStats) {
      if (auto* kline = dynamic_cast<TTechForm*>(p)) {
        ShowKLineZoneStats(kline);
        return;
      }
    }
    if (viewCommand) viewCommand(p, command, arg);
  };

  // The trading login page: the soft keyboard follows the focus that left its password box.
  h.focusLeft = [](LPARAM control, HWND focused) {
    TTradeLoginPage* page = GetTradeLoginPage();
    if (page && control == reinterpret_cast<LPARAM>(page->XPEdit5)) page->FocusLeft(focused);
  };

  // The trading panel's lists: the order, trade and position views in the logged-in page below
  // its heading, the notice page's links, and the position list's captions of the trade system.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    TTradeLoginPage* page = GetTradeLoginPage();
    if (!MFrame || !page) return;
    InstallTradeListArea(page->PanelTrading, MFrame->XPListView1, MFrame->XPListView2, MFrame->XPListView3,
                         kStdOrderPanelWidth);
    InstallNoticeLinkProc(page->Panel13, page->XPRichEdit1);
  };
  h.captionPositionColumns = [] { CaptionPositionColumns(); };
  // The intraday view's tick zoom from the display settings.
  h.setTickZoom = [](TMultiViewChild* p, int level) {
    if (auto* trend = dynamic_cast<TRendForm*>(p)) trend->SetTickZoom(static_cast<unsigned>(level));
  };

  // The order entry: the standard panel left of the lists on the trading page (the account load
  // resets it itself), the contract the other views hand over, and the price lines that follow
  // the quotes.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    if (TTradeLoginPage* page = GetTradeLoginPage()) InstallOrderEntry(page->PanelTrading);
    if (MFrame) InstallQuickDealBar(MFrame);
  };
  h.setOrderContract = [](STKPTR stk, bool announce) { SetOrderContract(stk, announce); };
  h.setOrderContractAndPrice = [](STKPTR stk, double price) { SetOrderContractAndPrice(stk, price); };
  h.orderFromChart = [] { OrderFromChart(); };
  h.orderEntryLayout = [] { return OrderEntryLayout(); };
  h.orderEntryPriceText = [] { return OrderEntryPriceText(); };
  h.refreshOrderEntryPrice = [](STKPTR stk, const REALDATA* quote) { RefreshOrderEntryPrice(stk, quote); };
  // The keyboard layout's grid loses its tint only once the focus has left all its buttons.
  h.focusLeft = [left = h.focusLeft](LPARAM control, HWND focused) {
    if (left) left(control, focused);
    TKbdOrderPanel* k = GetKbdOrderPanel();
    if (k && control == reinterpret_cast<LPARAM>(k->GridButton[7])) k->GridFocusLeft(focused);
  };
  // The trading panel's page and whether it floats while logged in (the idle rules, the close).
  h.tradePanelPageId = [] { return GetTradePanelState().page; };
  h.tradePanelFloatsLoggedIn = [] {
    return MFrame && MFrame->Panel7 && MFrame->Panel7->Align() != alBottom && IsLoggedInPage(GetTradePanelState().page);
  };
  // The query page on the logged-in page (page 16), its history queries held back while the
  // futures markets trade; the position page's refresh and quick close, reverse and lock.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    TTradeLoginPage* page = GetTradeLoginPage();
    if (!page) return;
    if (TQueryPage* q = InstallQueryPage(page->PanelTrading))
      q->FuturesMarketOpen = [] { return MFrame && MFrame->IsFuturesMarketOpen(); };
    if (TradePanelParts* parts = GetTradePanelParts()) InstallPositionCommands(parts->Panel16);
  };
  // The lists' clicks and double-clicks, cancel and modify of the order list, the password page.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    TTradeLoginPage* page = GetTradeLoginPage();
    if (!MFrame || !page) return;
    InstallListActions(page->PanelTrading, MFrame->XPListView1, MFrame->XPListView2, MFrame->XPListView3);
  };
  // The bank-transfer and funds pages of page 17 in the logged-in pages, the position grouping
  // buttons at the right of the position pane's strip, and the account box's Enter.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    TTradeLoginPage* page = GetTradeLoginPage();
    if (!page) return;
    InstallBankTransferPage(page->PanelTrading);
    if (TradePanelParts* parts = GetTradePanelParts()) InstallPositionGroupingButtons(parts->Panel16);
    InstallAccountBoxEnter(page);
  };
  // The command strip at the panel's right edge and the link state on the splitter; the lock,
  // the hide and the keyboard layout's focus that the main form's rules call, and the idle time
  // from the platform's input tracking.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    if (!MFrame) return;
    InstallTradeCommandButtons(MFrame->Panel7);
    MFrame->Splitter2->OnPaint = [](TObject* s) { Splitter2Paint(dynamic_cast<TSplitter*>(s)); };
    // The panel's one layout, its floating frame and its non-client answers, from now on.
    InstallPanel7Procs(MFrame->Panel7);
    Panel7Resize(nullptr);
  };
  h.tradePanelFolded = [] { return TradePanelCollapsed(); };
  // The about area's labels and the hedge boxes from the user settings; the login page's
  // account box emptied with the saved accounts; the keyboard layout's focus after the
  // trading command.
  h.setUpAboutArea = [] { SetUpAboutArea(); };
  h.clearAccountBox = [] {
    if (TTradeLoginPage* page = GetTradeLoginPage()) {
      page->XPComboBox1->Items()->Clear();
      page->XPComboBox1->SetText("");
    }
  };
  h.focusKeyboardOrderPanel = [] {
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->PanelClick();
  };
  h.lockTradePanel = [] {
    TTradeCommandStrip* strip = GetTradeCommandStrip();
    OnTradeLockClick(strip ? strip->XPButtonCmdLock : nullptr);
  };
  h.hideTradePanel = [] {
    TTradeCommandStrip* strip = GetTradeCommandStrip();
    OnTradeHideClick(strip ? strip->XPButtonCmdMinimize : nullptr);
  };
  h.tradePanelAutoHide = [] { return GetTradingParams().FloatUIAutoHide; };
  h.lastInputTick = [] {
    LASTINPUTINFO info{sizeof(LASTINPUTINFO), 0};
    return GetLastInputInfo(&info) ? info.dwTime : GetTickCount();
  };
  h.keyboardEntryWaiting = [] { return KeyboardEntryWaiting(); };
  h.clickKeyboardEntry = [] { ClickKeyboardEntry(); };
  // The charts mark the account's own positions and orders of their contract while the panel
  // is logged in, the companion program's otherwise.
  h.contractPositionsAndOrders = [](const char* code, const char* altCode, ChartPositionMark* positions,
                                    int positionCapacity, ChartOrderMark* orders, int orderCapacity, STKPTR stk) {
    GetContractPositionsAndOrders(code, altCode, positions, positionCapacity, orders, orderCapacity, stk);
  };
  // The login page's "免责条款": the set-up's trading advertisement in the system message
  // window, else the help menu's disclaimer.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    ShowDisclaimer = [] { if (MFrame) MFrame->N63Click(nullptr); };
    ShowTradeAdvert = [](const char* caption) { ShowSystemMessageDialog('d', caption); };
    if (TTradeLoginPage* page = GetTradeLoginPage()) page->OnDisclaimer = [] { Label27Click(); };
  };
  // The funds password prompt of the bank node, owned by the main form; the floating panel's
  // tab strip that takes the focus off the trading pages; "全部转让" beside the position page's
  // commands; the about page's lines; the grey placeholder of the standard and keyboard
  // contract boxes; the orders filter's "全部", which the quick layout's trading page leaves out.
  h.installTradePanelProcs = [install = h.installTradePanelProcs] {
    if (install) install();
    GetTradePageHooks().promptFundsPassword = [](SecretText<64>& password) {
      return PromptFundsPassword(MFrame, password);
    };
    GetTradePageHooks().showOrdersAllButton = [](bool shown) {
      TradePanelParts* parts = GetTradePanelParts();
      if (!parts || parts->XPPushRadioButton4->Visible() == shown) return;
      parts->XPPushRadioButton4->SetVisible(shown);
      OwnerDrawPanel2Resize();
    };
    FloatingTabStrip = [] { return static_cast<TWinControl*>(GetTradeTabStrip()); };
    TTradeLoginPage* page = GetTradeLoginPage();
    if (!page) return;
    if (TradePanelParts* parts = GetTradePanelParts()) InstallCloseAllButton(parts->Panel16);
    InstallTradeAboutPage(TradePageBody(kPageAbout));
    if (TStdOrderPanel* p = GetStdOrderPanel()) InstallContractBoxPlaceholder(p->ComboBox1001->EditHandle());
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) InstallContractBoxPlaceholder(k->ComboBox1->EditHandle());
  };
  return h;
}

void InstallProductionHooks() { Hooks() = ProductionHooks(); }
