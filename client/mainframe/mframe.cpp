#include "client/mainframe/mframe.h"

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_list_view.h"
#include "client/foundation/guarded_heap.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/board/pane_rankings.h"
#include "client/market/blocks.h"
#include "client/net/client_right.h"
#include "client/net/login_threads.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/panel_state.h"

TMFrame* MFrame = nullptr;
int QuoteStripBlockId = 0;
BLOCKINFO* QuoteStripBlock = nullptr;
bool PlacementInitialised = false;
bool RestoredBySystemMenu = false;

namespace {

TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char* name, const char* caption) {
  auto* item = new TMenuItem(owner);
  item->Name = name;
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

TPanel* AddPanel(TMFrame* form, const char* name, TAlign align, int size) {
  auto* panel = new TPanel(form);
  panel->Name = name;
  panel->SetBevelOuter(bvNone);
  panel->SetParent(form);
  if (align == alTop || align == alBottom) panel->SetHeight(size); else panel->SetWidth(size);
  panel->SetAlign(align);
  return panel;
}

TOwnerDrawPanel* AddDrawn(TMFrame* form, TWinControl* parent, const char* name, TAlign align,
                         int size) {
  auto* panel = new TOwnerDrawPanel(form);
  panel->Name = name;
  panel->SetBevelOuter(bvNone);
  panel->SetParent(parent);
  if (align == alTop || align == alBottom) panel->SetHeight(size); else panel->SetWidth(size);
  panel->SetAlign(align);
  return panel;
}

TXPListView* AddList(TMFrame* form, TWinControl* parent, const char* name) {
  auto* list = new TXPListView(form);
  list->Name = name;
  list->SetParent(parent);
  list->SetAlign(alClient);
  list->SetVisible(false);
  return list;
}

}  // namespace

TMFrame::TMFrame(TComponent* AOwner)
    : TForm(AOwner), MainMenu1(new TMainMenu(this)), MenuBar(MainMenu1),
      TradePanelLocked(GetTradePanelState().tradingLocked),
      OrderContract(OrderInstrument),
      TradePanelPercent(GetTradePanelState().pPercent),
      TradePanelPercentWidth(GetTradePanelState().pPercentWidth) {
  // The newest form answers the rooms below (a test may make a second one over the first).
  SetMainForm(this);
  FillBoardCallbacks();
  InstallRankingReceivers();
  Name = "MFrame";
  SetCaption("Korlan");
  // The form draws its own frame and answers the sizing border itself.
  SetBorderStyle(bsNone);
  // The page container is an MDI child in the area the bars leave.
  SetFormStyle(fsMDIForm);
  SetBounds(0, 0, 1024, 720);
  TMenuItem* root = MainMenu1->Items();
  N1 = AddItem(this, root, "N1", "系统");
  N7 = AddItem(this, root, "N7", "页面");
  N2 = AddItem(this, root, "N2", "板块");
  MenuItem117 = AddItem(this, root, "MenuItem117", "分析");
  N18 = AddItem(this, root, "N18", "新闻");
  N70 = AddItem(this, root, "N70", "特色功能");
  N92 = AddItem(this, root, "N92", "-");
  N91 = AddItem(this, root, "N91", "-");
  N90 = AddItem(this, root, "N90", "-");
  N50 = AddItem(this, root, "N50", "-");
  N93 = AddItem(this, root, "N93", "-");
  N25 = AddItem(this, root, "N25", "-");
  MenuItem142 = AddItem(this, root, "MenuItem142", "交易");
  MenuItem143 = AddItem(this, root, "MenuItem143", "工具");
  MenuItem166 = AddItem(this, root, "MenuItem166", "帮助");
  // The web menus are filled and shown by the web-menu settings; until then they stay hidden.
  for (TMenuItem* web : {N92, N91, N90, N50, N93, N25}) web->SetVisible(false);
  MenuItem92 = AddItem(this, N1, "MenuItem92", "视图(&V)");
  MenuItem94 = AddItem(this, MenuItem92, "MenuItem94", "走势图优先(&M)");
  T1 = AddItem(this, MenuItem92, "T1", "闪电图优先(&T)");
  N51 = AddItem(this, MenuItem92, "N51", "报价网格(&G)");
  MenuItem95 = AddItem(this, MenuItem92, "MenuItem95", "全屏显示      Ctrl+P");
  MenuItem100 = AddItem(this, MenuItem92, "MenuItem100", "工具栏(&O)");
  MenuItem103 = AddItem(this, MenuItem92, "MenuItem103", "状态栏(&S)");
  Q1 = AddItem(this, MenuItem92, "Q1", "报价排(&Q)");
  N17 = AddItem(this, N7, "N17", "自动保存页面(&A)");
  N37 = AddItem(this, MenuItem142, "N37", "Korlan交易  F12");
  N61 = AddItem(this, MenuItem142, "N61", "-");
  N49 = AddItem(this, MenuItem143, "N49", "时区设定(&Z)");
  N33 = AddItem(this, MenuItem143, "N33", "显示风格(&S)");
  TestTool = AddItem(this, MenuItem143, "TestTool", "测试工具");
  O2 = AddItem(this, MenuItem143, "O2", "选项(&O)");
  O2->OnClick = [this](TObject* s) { O2Click(s); };
  N73 = AddItem(this, MenuItem143, "N73", "修改密码(&P)");
  N73->OnClick = [this](TObject* s) { N73Click(s); };
  N64 = AddItem(this, MenuItem166, "N64", "Lumora服务(&Q)");
  // The system menu's connect/disconnect and zoom items; their captions follow the state each
  // time the menu opens.
  C1 = AddItem(this, N1, "C1", "连接主站(&C)");
  C1->OnClick = [this](TObject* s) { C1Click(s); };
  N54 = AddItem(this, N1, "N54", "窗口放大");
  N1->OnClick = [this](TObject* s) { N1Click(s); };

  PopupMenu1 = new TPopupMenu(this);
  N4 = AddItem(this, PopupMenu1->Items(), "N4", "全屏显示    Ctrl+P");
  N5 = AddItem(this, PopupMenu1->Items(), "N5", "工具栏(&T)");
  N6 = AddItem(this, PopupMenu1->Items(), "N6", "状态栏(&S)");
  C3 = AddItem(this, PopupMenu1->Items(), "C3", "自定义(&C)");
  PopupMenu2 = new TPopupMenu(this);
  PopupMenu3 = new TPopupMenu(this);

  // Top to bottom: menu bar host, tool bar, page area; from the bottom: status bar, page bar,
  // the docked trading panel's splitter, the quote strip with its splitter.
  Panel9 = AddPanel(this, "Panel9", alTop, 30);
  MakeToolBar();
  StatusBar = AddPanel(this, "StatusBar", alBottom, 22);
  // From the right edge: Panel6, Panel5, Panel3; Panel1 takes what Panel2 leaves.
  Panel6 = AddDrawn(this, StatusBar, "Panel6", alRight, 36);
  Panel5 = AddDrawn(this, StatusBar, "Panel5", alRight, 83);
  Panel5->SetHint("未联机");
  Panel5->SetShowHint(true);
  Panel3 = AddDrawn(this, StatusBar, "Panel3", alRight, 82);
  Panel3->SetVisible(false);
  Panel2 = AddDrawn(this, StatusBar, "Panel2", alLeft, 686);
  Panel1 = AddDrawn(this, StatusBar, "Panel1", alClient, 0);
  for (TOwnerDrawPanel* p : {Panel2, Panel1, Panel3, Panel5, Panel6})
    p->OnDraw = [this, p](TObject*, HDC dc, RECT* r) { StatusPanelDraw(p, dc, *r); };
  PagePanel = AddPanel(this, "PagePanel", alBottom, 24);
  PageLeftPanel = AddDrawn(this, PagePanel, "PageLeftPanel", alLeft, 0);
  PageLeftPanel->SetHeight(0);
  MakePageBar();
  PageLeftPanel->OnDraw = [this](TObject*, HDC dc, RECT* r) { PageLeftPanelDraw(dc, *r); };
  PanelQuickDeal = AddPanel(this, "PanelQuickDeal", alBottom, 0);
  PanelQuickDeal->SetVisible(false);
  // The docked trading panel and its lists stay hidden until the trading panel opens.
  Panel7 = AddDrawn(this, this, "Panel7", alBottom, 0);
  Panel7->SetVisible(false);
  XPListView1 = AddList(this, Panel7, "XPListView1");
  XPListView2 = AddList(this, Panel7, "XPListView2");
  XPListView3 = AddList(this, Panel7, "XPListView3");
  XPListViewConditionOrder = AddList(this, Panel7, "XPListViewConditionOrder");
  XPListView5 = AddList(this, Panel7, "XPListView5");
  Splitter2 = new TSplitter(this);
  Splitter2->Name = "Splitter2";
  Splitter2->SetParent(this);
  Splitter2->SetAlign(alBottom);
  Splitter2->SetHeight(3);
  Splitter2->MinSize = 218;  // the docked trading panel is never shorter than its login page
  Splitter2->SetVisible(false);
  DrawGrid1 = new TDrawGrid(this);
  DrawGrid1->Name = "DrawGrid1";
  DrawGrid1->SetParent(this);
  DrawGrid1->SetAlign(alBottom);
  DrawGrid1->SetVisible(false);
  Splitter1 = new TSplitter(this);
  Splitter1->Name = "Splitter1";
  Splitter1->SetParent(this);
  Splitter1->SetAlign(alBottom);
  Splitter1->SetVisible(false);

  Timer1 = new TTimer(this);
  Timer1->SetInterval(1000);
  Timer1->SetEnabled(false);
  Timer2 = new TTimer(this);
  Timer2->SetInterval(30);
  Timer3 = new TTimer(this);
  Timer3->SetInterval(4000);
  Timer3->SetEnabled(false);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
  Timer3->OnTimer = [this](TObject* s) { Timer3Timer(s); };
  ImageList1 = new TImageList(this);
  ImageList3 = new TImageList(this);
  ImageList4 = new TImageList(this);
  ImageListSmall = new TImageList(this);
  ImageListCmdButton = new TImageList(this);
  ImageListCO = new TImageList(this);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  Panel9->OnResize = [this](TObject* s) { Panel9Resize(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  StatusBar->OnResize = [this](TObject* s) { StatusBarResize(s); };
  WireStatusPanels();
  WireQuoteStrip();

  ApplyLayout();
  LoadSkin();
  // The invalid instrument: market 255, kind 255, code 0xFFFF.
  OrderContract.market = 255;
  OrderContract.kind = 255;
  OrderContract.code = 0xFFFF;
  MakeCycleButtons();
  MakeCommandMenus();
  MakeMainWindowMenus();
  // The form is not MFrame yet while it is made: its own captions, not through the hook.
  UpdateHotkeyCaptions();
}

TMFrame::~TMFrame() {
  // The components outlive the members; their last resizes must not reach the handlers.
  OnResize = nullptr;
  Panel9->OnResize = nullptr;
  // A reconnection attempt still running must not hand clients to a form that is gone.
  StopReconnectAttempt();
  FreeInfoLines();
  if (MFrame == this) MFrame = nullptr;
  if (MainForm() == this) SetMainForm(nullptr);
}

void TMFrame::FreeInfoLines() {
  for (InfoLine* node = InfoLines; node;) {
    InfoLine* next = node->next;
    HeapFreeGuarded(node);
    node = next;
  }
  InfoLines = nullptr;
}

void TMFrame::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_ACTIVATE) {
    WMActivate(Message);
  } else if (Message.Msg == WM_NCMOUSEMOVE) {
    WMNCMouseMove(Message);
  } else {
    TForm::WndProc(Message);
  }
}

void TMFrame::WMActivate(TMessage& Message) {
  // The layer's form does its activation step, with OnActivate and OnDeactivate, in its own
  // handling of the message.
  TForm::WndProc(Message);
  Message.Result = 1;
}

QuoteLogin* TMFrame::QuoteLoginSteps() {
  if (!quoteLogin_) quoteLogin_ = std::make_unique<QuoteLogin>(Handle());
  return quoteLogin_.get();
}

int TMFrame::LoginInfoServer(HWND window, BYTE again) {
  return QuoteLoginSteps()->LoginInfoServer(window, again);
}

int TMFrame::CreateQuoteClient(TClientRight* window) {
  if (!window) return 0;
  QuoteLogin* steps = QuoteLoginSteps();
  const bool ok = steps->CreateQuoteClient(window->Handle(), window->ReLoginMode());
  if (steps->DataIO()) DataIO = steps->DataIO();
  return ok ? 1 : 0;
}
