// The main form's room: the main window with its menus, tool bar, page bar and status bar, the
// message router, the key and mouse hook and the command dispatcher; it implements the port the
// rooms below call.
//
// TMFrame: the terminal's main form and the hub every subsystem posts to. It holds the
// components and the state the main window's features share; the features' own logic lives in
// their directories and the members of their names forward to it. One instance, MFrame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/earray.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/menu_bar.h"
#include "client/foundation/modal_flags.h"
#include "client/mainframe/mframe_commands.h"
#include "client/market/market_types.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_records.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/tool_bar.h"
#include "tradelib/trade_api.h"

class TOwnerDrawPanel;
class TXPListView;

class TMultiViewMain;
class TDataIO;
class TBlockGroup;
class EToolTip;
class TLineToolBox;
class CommonCalculator;
class MyThread;
struct BLOCKINFO;
struct BLOCKITEM;

// One line of the status-bar ticker: one guarded-heap allocation of text length + 9 bytes.
struct InfoLine {
  InfoLine* next;
  int32_t width;
  char text[1];
};

// The skin.ini [Color] colours of the bars.
struct SkinColorSet {
  COLORREF ToolBarTop, ToolBarBottom, ToolBarMask;
  COLORREF PageBarTop, PageBarBottom, PageBarSelectedTop, PageBarSelectedBottom;
  COLORREF PageBarNormalTop, PageBarNormalBottom, PageBarText, PageBarHotText;
  COLORREF StatusCol, StatusText, StatusTextRed, StatusTextGreen, StatusTextYellow;
  COLORREF Splitter, HotBackground, CtrlBorder;
};

class QuoteLogin;
class TRealDataClnt;
class TClientRight;


class TMFrame : public TForm, public MainFormPort {
 public:
  explicit TMFrame(TComponent* AOwner);
  ~TMFrame() override;

  // The port the rooms below reach the form through.
  HWND Window() override { return HandleAllocated() ? Handle() : nullptr; }
  bool IsClosing() const override { return Closing; }
  // -- what several rooms ask
  TComponent* DialogOwner() override;
  bool TrendChartFirst() const override;
  void UncheckFollow() override;
  // -- the quote boards and the option board
  TForm* OwnerForm() override;
  bool QuoteGridLines() const override;
  void NotifyPanesOfBlockChange(STKPTR stk, int blockId) override;
  void RefreshChartViews() override;
  void RefreshBoardViews() override;
  // Fills, when the form is made, what the boards call in the rooms above them.
  static void FillBoardCallbacks();

  // -- what the charts ask (mframe_port_charts.cpp)
  int LineTool() const override { return LineToolIndex; }
  void SetLineTool(int tool) override { LineToolIndex = tool; }
  bool HasLineToolBox() const override { return LineToolBox != nullptr; }
  bool LineToolBoxShown() const override;
  void ClickLineButton() override { LineBtnClick(nullptr); }
  void RaiseLineButton() override;
  int AveragePriceRule() const override;
  void ReleaseCycleButtons(bool tickTrend) override;
  void PressCycle(int period) override;
  void CheckAxisKind(int kind) override;
  EToolTip* MadeHintTip() override;
  void HideHintTip() override;
  // -- the trading panel and the information views
  TPanel* TradePanelHost() override;
  TSplitter* TradePanelSplitter() override;
  void PlaceDockedTradePanel() override;
  void RunTradingCommand(TObject* sender) override;
  void RunAlertSettingsCommand() override;
  bool TickChartFirst() override;
  // -- the engines
  bool AutoSavesPages() const override;
  void BringFormToFront() override;

  // Components.
  TMainMenu* MainMenu1;
  TPanel* Panel9;
  TToolBar* ToolBar1;
  TPanel* PagePanel;
  TToolBar* PageBar;
  TOwnerDrawPanel* PageLeftPanel;
  TDrawGrid* DrawGrid1;
  TSplitter* Splitter1;
  TPanel* StatusBar;
  TOwnerDrawPanel* Panel1;
  TOwnerDrawPanel* Panel2;
  TOwnerDrawPanel* Panel3;
  TOwnerDrawPanel* Panel5;
  TOwnerDrawPanel* Panel6;
  TOwnerDrawPanel* Panel7;
  TSplitter* Splitter2;
  TPanel* PanelQuickDeal;
  TXPListView* XPListView1;
  TXPListView* XPListView2;
  TXPListView* XPListView3;
  TXPListView* XPListViewConditionOrder;
  TXPListView* XPListView5;
  TPopupMenu* PopupMenu1;
  TPopupMenu* PopupMenu2;
  TPopupMenu* PopupMenu3;
  TTimer* Timer1;
  TTimer* Timer2;
  TTimer* Timer3;
  TImageList* ImageList1;
  TImageList* ImageList3;
  TImageList* ImageList4;
  TImageList* ImageListSmall;
  TImageList* ImageListCmdButton;
  TImageList* ImageListCO;
  // ToolBar1's buttons, in their order on the bar.
  TToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton14;
  TToolButton *ToolButton9, *ToolButton6, *ToolButton7, *ToolButton15, *ToolButton23, *LineBtn;
  TToolButton *ToolButton19, *ToolButton18, *ToolButton17;
  // PageBar's buttons: the system pages, then the user's pages.
  TToolButton *Page1, *Page2, *Page3, *Page4, *Page5, *Page6, *Page7, *Page8, *Page9, *Page10;
  TToolButton *Page11, *Page12, *Page13, *PageOther;

  // Menu items the main window's features name.
  TMenuItem *N1, *N7, *N2, *MenuItem117, *N18, *N70, *N92, *N91, *N90, *N50, *N93, *N25;
  TMenuItem *MenuItem142, *MenuItem143, *MenuItem166;
  TMenuItem *MenuItem92, *MenuItem94, *T1, *N51, *MenuItem95, *MenuItem100, *MenuItem103, *Q1;
  TMenuItem *N17, *N37, *N61, *N49, *N33, *TestTool, *N64;
  TMenuItem* O2;
  TMenuItem *N4, *N5, *N6, *C3;

  // Members, in the form's order.
  int TradeServerIndex = 0;
  std::string TradeAccount;
  std::string TradePassword;
  bool CycleQuotes = false;
  bool Closing = false;
  // The after-login set-up has read the window's place and the menus' states.
  bool SetUpRun = false;
  uint32_t BoardScrollTick = 0;
  std::string TitleText;
  int ReconnectTries = -1;
  SkinColorSet SkinColors{};
  COLORREF FrameColor1 = 0, FrameColor2 = 0, FrameColor3 = 0;
  HBITMAP ToolBarBitmap = nullptr;
  HBITMAP StatusBarBitmap = nullptr;
  int ToolBarImageWidth = 0, ToolBarImageHeight = 0;
  InfoLine* InfoLines = nullptr;
  int TickerOffset = 0;
  char PageCaption[32] = {};
  TDataIO* DataIO = nullptr;
  EMenuBar MenuBar;
  int TradeLogHandle = 0;
  // The trading panel's own lock flag and list-area shares, so what the form reads and saves is
  // what the panel uses.
  bool& TradePanelLocked;
  // The order entry's instrument, the one every layout of the trading panel shares.
  STKPTR& OrderContract;
  int& TradePanelPercent;
  int& TradePanelPercentWidth;
  EArray<CKorlanOrderField> OrderList{128};
  EArray<Trade_Lite> TradeList{256};
  EArray<OrderScript> OrderScripts{32};
  std::vector<orvo::CKorlanInstrumentField> ContractsReceiving;
  std::vector<orvo::CKorlanInstrumentField> Contracts;
  TMultiViewMain* PageContainer = nullptr;
  EToolTip* HintTip = nullptr;
  TLineToolBox* LineToolBox = nullptr;
  int LineToolIndex = -1;
  MyThread* ReLogin = nullptr;
  char QuoteUser[16] = {};
  char QuotePassword[16] = {};
  int MarketClock = 0;
  int OrderEntryDefault1 = 0, OrderEntryDefault2 = 0;
  TBlockGroup* BlockGroup = nullptr;
  CommonCalculator* CommonCalc = nullptr;
  bool RestartDemanded = false;

  // Creation: the preparations, the quote login and, when the terminal may go on, the set-up.
  void FormCreate(TObject* Sender);
  // Showing and closing.
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender) {}
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);

  // The message map and the router.
  void Dispatch(TMessage& Message);
  void WndProc(TMessage& Message) override;
  void WMActivate(TMessage& Message);
  void WMNCMouseMove(TMessage& Message);

  // Layout and skin of the bars.
  void ApplyLayout();
  void LoadSkin();
  void StatusBarResize(TObject* Sender);
  void ToolBar1AdvancedCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                  bool& DefaultDraw);
  void ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button,
                                        TCustomDrawState State, TCustomDrawStage Stage,
                                        TTBCustomDrawFlags& Flags, bool& DefaultDraw);
  void PageBarAdvancedCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                 bool& DefaultDraw);
  void DrawPageButton(HDC dc, TToolButton* button, bool highlighted);
  void PageLeftPanelDraw(HDC dc, const RECT& area);
  // The status panels' backgrounds: their slice of the status bar's bitmap.
  void StatusPanelDraw(TOwnerDrawPanel* panel, HDC dc, const RECT& area);
  // The tools menu's "选项(&O)": the display settings, then a new layout or skin when chosen.
  void O2Click(TObject* Sender);

  // Resizing, display styles, the reference time zone and page cycling.
  void FormResize(TObject* Sender);
  void Panel9Resize(TObject* Sender);
  void ColorClick(TObject* Sender);
  void ToolButton15Click(TObject* Sender);
  void ReferZoneClick(TObject* Sender);
  void ToolButton23Click(TObject* Sender);
  // "后退": Esc to the active pane's focused control, or to the pane when none has the focus.
  void ToolButton1Click(TObject* Sender);
  // "系统消息(&S)": the server's system page in the system-message window, when it has one.
  void N52Click(TObject* Sender);

 private:
  void OnLinkClosed(WPARAM wParam, LPARAM lParam);
  void OnInfoLine(LPARAM lParam);
  void OnOptionsChanged(LPARAM lParam);
  void OnBlockDeleted(int id);
  void GetMinMaxInfo(TMessage& m);
  void PaintFrame();
  void FreeInfoLines();
  void WriteParameterKeys();
  void WriteLastPage();
  void BuildStyleMenus();
  void CreateMenuBarWindow();
  void ApplyStyle(int scheme);
  void ReloadStyle(int scheme, bool onlyChangedSubscription);
  void MakeToolBar();
  void MakePageBar();

  // ---- The quote login: the login thread's two steps, forwarded to client/net ----
 public:
  // The login steps and the market-set loader they keep; made on first use, which must be on the
  // GUI thread (the login window is given it before its thread starts).
  QuoteLogin* QuoteLoginSteps();
  // On the login thread: a new global request client, connected and logged in (first login:
  // version check and start-up downloads; again: the market states). 0 or the error code.
  int LoginInfoServer(HWND window, BYTE again);
  // On the login thread after LoginInfoServer: on a first login the market set (DataIO) and the
  // data centres; a new unconnected push client; the request client asynchronous. 1 or 0.
  int CreateQuoteClient(TClientRight* window);

 private:
  std::unique_ptr<QuoteLogin> quoteLogin_;

  // ---- Timers and reconnection; the quote-account password change ----
 public:
  // Timer1 (1 s): keep-alives, name-table refreshes, the connection indicator, reconnection,
  // the panes' periodic notifications, the trading panel's idle rules. Timer2 (30 ms): the
  // re-subscription after wheel scrolling and the ticker. Timer3: one attempt's watchdog.
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void Timer3Timer(TObject* Sender);
  // Setting.ini [Parameter] SortTime, PageTime and RefreshTime, in ticks of Timer1.
  void LoadTimerPeriods();
  // The tools menu's "修改密码(&P)".
  void N73Click(TObject* Sender);

  TMenuItem* N73 = nullptr;
  uint32_t MainTimerTicks = 0;
  // The push link open but silent in trading hours past what a live server allows: the status
  // bar and the link indicator show the quotes as stale until records come again.
  bool QuotesStale = false;
  SYSTEMTIME QuotesStaleSince{};  // local time of the last record before the silence
  // Per market index: ticks left until its name table is requested again; 0 none pending.
  int NameTableCountdown[256] = {};
  bool ForceNameTableRefresh = false;
  uint32_t SortTime = 30, PageTime = 15, RefreshTime = 30;
  uint32_t SortStamp = 0, PageStamp = 0, RefreshStamp = 0;

 private:
  void StepLinkIndicator(bool congested);
  void WatchQuoteFeed(const TRealDataClnt& push, DWORD now);
  void EndQuoteStaleness();
  void StepReconnection();
  void StartReconnectAttempt();
  void StopReconnectAttempt();
  void NotifyPanesPeriodically();
  void ScheduleNameTables(DWORD seed);
  void RunTradePanelIdleRules();

  // ---- Login dialog, connect and disconnect, reconnection follow-up, creation ----
 public:
  // The system menu's connect/disconnect item and its zoom item.
  TMenuItem *C1 = nullptr, *N54 = nullptr;
  // The login window while its modal loop runs, else null.
  TClientRight* LoginWindow = nullptr;
  // Shows the login window (again = 1 from the connect command); 1 when the terminal may go on
  // (logged in or browsing offline), 0 otherwise (at start-up the form is then closing).
  int RunLoginDialog(BYTE again);
  void C1Click(TObject* Sender);
  void N1Click(TObject* Sender);
  // After a reconnection (and a successful connect command): new trading day, agents reloaded,
  // boards' sorts and charts' blocks renewed, the subscription rebuilt.
  void OnReconnected();
  void RefreshChartPanes();
  void RefreshQuoteBoards();
  // Panel5: its Tag and hint, repainted.
  void SetLinkIndicator(int tag, const char* hint);

 private:
  void CreateUpToLogin();
  void SetUpAfterLogin();
  // Connects and logs in the push client on the GUI thread; false (client deleted) on failure.
  bool ConnectPushClient();

  // ---- Status-bar panels ----
 public:
  // The panels' paint and mouse events, set where the form builds them.
  void WireStatusPanels();
  void Panel2Draw(TObject* Sender, HDC dc, RECT* area);
  // One index slot (0 to 2) of Panel2.
  void DrawIndexSlot(int slot, HDC dc);
  void Panel2DblClick(TObject* Sender);
  void Panel1Draw(TObject* Sender, HDC dc, RECT* area);
  void Panel1DblClick(TObject* Sender);
  void Panel5Draw(TObject* Sender, HDC dc, RECT* area);
  void Panel6Draw(TObject* Sender, HDC dc, RECT* area);
  void Panel3Draw(TObject* Sender, HDC dc, RECT* area);
  void Panel3Click(TObject* Sender);
  void Panel3ContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);

  // ---- Quote strip ----
 public:
  TMenuItem *N34 = nullptr, *DispCol = nullptr, *N110 = nullptr, *N210 = nullptr;
  TMenuItem *N310 = nullptr, *N41 = nullptr;
  // The grid, its splitter and PopupMenu3's items, set up where the form builds them.
  void WireQuoteStrip();
  void MeasureQuoteStrip();
  void LayoutQuoteStrip(bool fit);
  void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  // Draws the first shown card of the instrument at once; nothing when none shows it.
  void RepaintQuoteStripCell(STKPTR stk);
  void DrawGrid1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PopupMenu3Popup(TObject* Sender);
  void N34Click(TObject* Sender);
  void N110Click(TObject* Sender);
  void Q1Click(TObject* Sender);
  void N41Click(TObject* Sender);
  void Splitter1Moved(TObject* Sender);
  void DrawGrid1Click(TObject* Sender);
  void DrawGrid1DblClick(TObject* Sender);

 private:
  void DrawQuoteCard(HDC dc, int col, int row, const RECT& cell, const BLOCKITEM& member);

  // ---- The live data path: pushed quotes, market clock and state, the subscription ----
 public:
  // UM_DATA_NOTIFY: view records, the market clock, market states, quote updates (sent, lParam
  // a QuoteUpdateRing slot) and the server's restart demand.
  void OnDataNotify(WPARAM wParam, LPARAM lParam);
  // Per market index: a new trading day the push link announced and the form has not handled;
  // a full re-subscription of the market left to the one-second timer.
  bool MarketNewDay[256] = {};
  bool ResubscribePending[256] = {};
  // A view-protocol notification to every pane that has been shown.
  void NotifyPanesOfUpdate(int code, STKPTR stk, int param, intptr_t extra);
  // Collects every instrument that needs live quotes (at most 256) and hands the set to the
  // push client; with onlyWhenChanged nothing is sent when the set equals the current one.
  void UpdateQuoteSubscription(bool onlyWhenChanged);
  // Appends the instrument's key unless the set holds it already; no rights test, no limit.
  static void AddToSubscription(EArray<STKMS>* set, const STKPTR& stk);
  // The instrument of the code in the market, when the market and the code exist.
  static void AddCodeToSubscription(EArray<STKMS>* set, int marketIndex, const char* code);

  // ---- Market re-initialisation, market events, client callbacks, trade updates ----
 public:
  // A market's views after its data changed: its charts reset, every board's display redone.
  void ResetMarketViews(int marketIndex);
  // The status bar's index slots of one market refreshed.
  void RefreshStatusBarMarket(int marketIndex);
  // A market's name table was rebuilt: data, blocks, options and every view that held one of
  // its instruments or blocks mapped back by code and by name.
  void ReinitMarket(int marketIndex);
  // UM_MARKET_EVENT, UM_CLIENT_CALLBACK and UM_TRADE_UPDATE, from the router.
  void OnMarketEvent(WPARAM wParam, LPARAM lParam);
  void OnClientCallback(WPARAM wParam, LPARAM lParam);
  void OnTradeUpdate(WPARAM wParam, LPARAM lParam);

 private:
  // Kind 120, low word 1: the version note after a first run or an upgrade.
  void ShowVersionNote();

  // ---- Keyboard commands, the application message hook, views, periods and tool-bar
  // commands, the analysis and special-feature menus, news, alert, view and test commands ----
 public:
  // Command codes 1 to 83; any other code does nothing.
  void RunCommand(int code);
  // The block in a quote board (the active one, another of the page, or a new one in the active
  // pane); the board's pane, null when none could be made.
  TMultiViewChild* ShowQuoteBoard(int block);
  // Periods 0 (tick chart) to 14 for the active pane.
  void SwitchCycle(int code);
  void CycleClick(TObject* Sender);
  void MenuItem119Click(TObject* Sender);
  void CycleReportClick(TObject* Sender);
  void CycleTrendClick(TObject* Sender);
  void ToolButton3Click(TObject* Sender);
  void ToolButton5Click(TObject* Sender);
  void ToolButton6Click(TObject* Sender);
  void ToolButton7Click(TObject* Sender);
  void ToolButton9Click(TObject* Sender);
  void MenuItem95Click(TObject* Sender);
  void ShowViewCommands(bool show, int group);
  // The message hook and the hint handler of the application, installed after the login.
  void AppMessage(MSG& Msg, bool& Handled);
  void AppHint(TObject* Sender);
  void InstallAppHooks();
  // The hotkey texts in the menu captions and tool-button hints, then each pane's own.
  void UpdateHotkeyCaptions();
  // "分析" and "特色功能" on opening; their commands.
  void MenuItem117Click(TObject* Sender);
  void G1Click(TObject* Sender);
  void N70Click(TObject* Sender);
  void RefreshIndex(TObject* Sender);
  void HistoryRecall(TObject* Sender);
  void LineBtnClick(TObject* Sender);
  void N81Click(TObject* Sender);
  // The alert commands.
  void S1Click(TObject* Sender);
  void L1Click(TObject* Sender);
  // "循环报价": the page-cycle time asked, cycling on or off.
  void N55Click(TObject* Sender);
  // Whether any domestic futures market is in a trading period now.
  bool IsFuturesMarketOpen();
  // The view, tool and test commands: tool bar and status bar switches, block settings, user
  // information, grid lines, screen capture, the configuration program, the user folder, option
  // screening and board, status-bar settings, a market's simulated opening and its clock one day
  // back, the average-price rules, the latency file and a deliberate fault; the drawing-tool
  // menu of K-line charts; the trading panel's key stage.
  void MenuItem100Click(TObject* Sender);
  void MenuItem103Click(TObject* Sender);
  void MenuItem144Click(TObject* Sender);
  void MenuItem170Click(TObject* Sender);
  void N51Click(TObject* Sender);
  void N71Click(TObject* Sender);
  void N67Click(TObject* Sender);
  void N30Click(TObject* Sender);
  void OptionFiltClick(TObject* Sender);
  void T5Click(TObject* Sender);
  void C3Click(TObject* Sender);
  void O3Click(TObject* Sender);
  void N111Click(TObject* Sender);
  void N84Click(TObject* Sender);
  void OnAvgCalcModeClick(TObject* Sender);
  void V3Click(TObject* Sender);
  void E1Click(TObject* Sender);
  void LineClick(TObject* Sender);
  void Line28Click(TObject* Sender);
  void MenuItem128Click(TObject* Sender);
  TMenuItem *MenuItem144 = nullptr, *N71 = nullptr, *N67 = nullptr, *N30 = nullptr, *OptionFilt = nullptr, *T5 = nullptr;
  TMenuItem *O3 = nullptr, *N111 = nullptr, *N84 = nullptr, *N86 = nullptr, *N87 = nullptr;
  TMenuItem *N88 = nullptr, *KH1 = nullptr, *T2 = nullptr, *R4 = nullptr, *V3 = nullptr, *E1 = nullptr;
  TMenuItem* LineItems[30] = {};  // Line1..Line29 at their number

  // "分析" and "特色功能" items, the news, tools, test and view items of these commands, and the
  // period buttons of the tool bar.
  TMenuItem *N65 = nullptr, *D1 = nullptr, *R1 = nullptr, *R2 = nullptr, *A1 = nullptr;
  TMenuItem *Q2 = nullptr, *V1 = nullptr, *P1 = nullptr, *L2 = nullptr, *G1 = nullptr;
  TMenuItem *CtrlR1 = nullptr, *S2 = nullptr, *MenuItem127 = nullptr, *R3 = nullptr;
  TMenuItem *N39 = nullptr, *N40 = nullptr, *N42 = nullptr, *N43 = nullptr, *I1 = nullptr;
  TMenuItem *N81 = nullptr, *MenuItem128 = nullptr, *N82 = nullptr, *HR = nullptr;
  TMenuItem *HRItems[11] = {}, *N75 = nullptr, *N76 = nullptr, *N77 = nullptr, *N78 = nullptr;
  TMenuItem *N26 = nullptr, *F101 = nullptr, *N161 = nullptr, *N44 = nullptr, *N45 = nullptr;
  TMenuItem *N52 = nullptr, *MenuItem165 = nullptr, *O1 = nullptr, *S1 = nullptr, *L1 = nullptr;
  TMenuItem *N57 = nullptr, *N58 = nullptr, *N59 = nullptr, *N55 = nullptr, *MenuItem109 = nullptr;
  TMenuItem *N22 = nullptr, *MenuItem90 = nullptr, *N14 = nullptr, *TICK1 = nullptr;
  TMenuItem *N15 = nullptr, *N16 = nullptr, *MenuItem145 = nullptr, *Y1 = nullptr;
  TMenuItem *S3 = nullptr, *T4 = nullptr, *V2 = nullptr;
  // Period menu items (Tag the period), in the hotkey captions' order.
  TMenuItem *MenuItem119 = nullptr, *MenuItem120 = nullptr, *MenuItem121 = nullptr;
  TMenuItem *N23 = nullptr, *N27 = nullptr, *N28 = nullptr, *N31 = nullptr, *N29 = nullptr;
  TMenuItem *MenuItem122 = nullptr, *MenuItem123 = nullptr, *MenuItem124 = nullptr;
  TMenuItem *MenuItem125 = nullptr, *N1201 = nullptr, *N241 = nullptr;
  TToolButton *ToolButton16 = nullptr, *CycleReport = nullptr, *CycleTrend = nullptr;
  TToolButton* CycleTick = nullptr;
  TToolButton* CycleButtons[15] = {};  // Cycle1..Cycle14 at their number
  // Full-screen mode: the window state and bounds before it.
  int FullScreenState = 0;
  RECT FullScreenBounds{};

 private:
  void MakeCommandMenus();
  void MakeCycleButtons();
  // A pane of the type (found), else a new view of the attributes in the active pane.
  TMultiViewChild* BringUpView(uint16_t type, VIEW_ATTR_15* attr, bool any, bool* found);
  TMultiViewChild* ShowViewInActivePane(VIEW_ATTR_15* attr);
  // A trend chart's tick or minute mode made to agree with "闪电图优先".
  void AlignTrendTicks(TMultiViewChild* trend);
  // The zoom moved to the pane when another pane of the page is zoomed.
  void MoveZoomTo(TMultiViewChild* pane);
  // A chart of the type for the active pane's instrument, with its paging list; a found chart is
  // told the instrument. The chart's pane, null when none.
  TMultiViewChild* ShowChartFromActive(uint16_t type, int period, bool activateFound);
  void ZoomActive(int step);
  void IndexTrend(const char* code, int marketId);
  void ChartSwitch();
  void ShowUserBlock();
  void StepCycle(bool forward);
  void ShowNews();
  void ShowCompanyInfo();
  void ShowExchangeInfo(int block);
  void ShowRanking(int typeBlock);
  void AddToUserBlock();
  void ShowMinuteTrend();
  void PostToContainer(UINT message);
  void RebuildIndicatorMenu(TMenuItem* menu);
  void ShowChartThenWait(bool kline);
  bool HandleKeyDown(MSG& Msg);
  bool HandleChar(MSG& Msg);
  void HandleWheel(MSG& Msg, bool& Handled);
  void HandleWizardChoice(const KeyboardWizardResult& r, bool& Handled);

  // ---- The block and trade-system menus, the page commands, the help menu, the web menus, the
  // tool launchers and the trading entry points ----
 public:
  // The menus of these commands, made once by the constructor.
  void MakeMainWindowMenus();
  // 板块: the market tree, the downloaded and system blocks, then the user blocks; built once
  // after the login, only "自选板块" again afterwards.
  void BuildBlockMenu();
  void BuildUserBlockMenu();
  void BuildTradeSystemMenu();
  void NClick(TObject* Sender);
  void OnBlockTreeClick(TObject* Sender);
  // The block in a quote board of the page, else in a new board in the active pane.
  void ShowBlockOnBoard(int blockId);
  bool BlockMenuBuilt = false;

  // 页面 and the page bar.
  void ToolButton4Click(TObject* Sender);
  void N10Click(TObject* Sender);
  void N12Click(TObject* Sender);
  void N19Click(TObject* Sender);
  void N53Click(TObject* Sender);
  void N17Click(TObject* Sender);
  void N11Click(TObject* Sender);
  void OpenPageClick(TObject* Sender);
  void SysPageClick(TObject* Sender);
  void RebuildPageMenus(int current);
  TMenuItem *N10 = nullptr, *N12 = nullptr, *N19 = nullptr, *N53 = nullptr, *N8 = nullptr;
  TMenuItem* N11 = nullptr;

  // 帮助 and the hotkey settings.
  void ShowHelpItems();
  void N66Click(TObject* Sender);
  void N47Click(TObject* Sender);
  void N63Click(TObject* Sender);
  void F1Click(TObject* Sender);
  void N72Click(TObject* Sender);
  void N35Click(TObject* Sender);
  TMenuItem *MenuItem167 = nullptr, *N66 = nullptr, *N47 = nullptr, *N62 = nullptr, *N63 = nullptr;
  TMenuItem *MenuItem170 = nullptr, *N68 = nullptr, *F1 = nullptr, *N72 = nullptr, *N35 = nullptr;

  // The six web menus.
  void BuildWebMenus();
  void WebClick(TObject* Sender);
  void WebMenuClick(int number);
  // The six top-level web menus' clicks: WebMenuClick of "Wap1" to "Wap6".
  void N92Click(TObject* Sender);
  void N91Click(TObject* Sender);
  void N90Click(TObject* Sender);
  void N50Click(TObject* Sender);
  void N93Click(TObject* Sender);
  void N25Click(TObject* Sender);
  // The price spinners of the keyboard and the standard order layouts: one tick per step
  // (NewValue +1 or -1), the change itself always refused so the spinner keeps no position.
  // Without a sender (the wheel, the keys) the step comes from the main form. They work on the
  // panel that took the keys, so they need no form.
  static void XPUpDown3ChangingEx(TObject* Sender, bool& AllowChange, short NewValue,
                                  TUpDownDirection Direction);
  static void XPUpDown1003ChangingEx(TObject* Sender, bool& AllowChange, short NewValue,
                                     TUpDownDirection Direction);
  // An address in the program's browser window.
  void OpenWebAddress(const char* address);

  // Tools and the user manual.
  void N21Click(TObject* Sender);
  void MenuItemNetDetectClick(TObject* Sender);
  void N24Click(TObject* Sender);
  void MenuItem167Click(TObject* Sender);
  TMenuItem *N21 = nullptr, *MenuItemNetDetect = nullptr, *N24 = nullptr;

  // Trading entry points.
  void ToolButton17Click(TObject* Sender, const char* endedInvestor = nullptr);
  // Stacks the docked trading panel and its splitter above the page bar and the status bar.
  void PlaceTradePanelDocked();
  void N37Click(TObject* Sender);
  void MenuItem142Click(TObject* Sender);
  void OrderProgram(int index);
  void N64Click(TObject* Sender);
  void Label1Click(TObject* Sender);
  void XPButton28Click(TObject* Sender);

 private:
  // The unsaved-page question and the empty-pane check; false stops the command.
  bool AskToSaveUnsavedPage();
  bool NoEmptyPane();
};

extern TMFrame* MFrame;

// The quote strip's block, -1 / null when none.
extern int QuoteStripBlockId;
extern BLOCKINFO* QuoteStripBlock;
// Set once each, by the first placement and by the first restore from the system menu.
extern bool PlacementInitialised;
extern bool RestoredBySystemMenu;

// Asks a running online-support client to quit.
void StopSupportClient();
// The trading panel's placement for the investor in the investor's Consign.ini (and, docked, its
// height in the user folder's).
void SaveTradePanelGeometry(const char* investor);

// The system temporary folder (at most 240 characters, empty when longer), read by the main
// form's creation; ranking result files go there.
extern char TempFolder[241];

// Bit 0: the request client exists; bit 1: the push client exists.
int GetConnectionState();
// The market clock of the previous clock notification (minutes of the day), 0 at start.
extern int PreviousClock;

// The one system-message dialog, made anew in a mode with a caption, shown in front.
void ShowSystemMessageDialog(int mode, const char* caption);
// The boxes the login brings and the alert list placed over the main form, clear of each other;
// alertListShown when the alert list has just been shown.
void PlaceLoginBoxes(bool alertListShown = false);
