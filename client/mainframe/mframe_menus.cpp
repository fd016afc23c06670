// The main menu's analysis ("分析") and special-feature ("特色功能") menus, the news, alert, view,
// tool and test items that forward to other parts, the tool bar's period buttons, and the
// hotkey texts of the menus and tool buttons.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/report.h"
#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/string_trim.h"
#include "client/foundation/time_recorder.h"
#include "client/formula/index_store.h"
#include "client/formula/input_text_dlg.h"
#include "client/info/alarm.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/net/about_box.h"
#include "client/net/latency_log.h"
#include "client/net/real_data_clnt.h"
#include "client/net/user_rights.h"
#include "client/market/main_form_flags.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/process.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

// The container is tested first, so the hook is not called before the main view container exists.
// The result can be null, and callers test it before touching the pane.
TMultiViewChild* ActivePane() { return GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr; }
// Gives 0 when there is no active pane, so callers can compare view types without testing the pane
// themselves.
uint16_t ActiveType() {
  TMultiViewChild* p = ActivePane();
  return p ? p->ViewType : 0;
}

// Makes one item, hangs it under parent and, when field is given, stores the pointer there. The
// item is also returned, so a call can be chained with SetVisible or SetChecked, or kept as the
// parent of a submenu that has no field of its own.
TMenuItem* Item(TComponent* owner, TMenuItem* parent, TMenuItem** field, const char* name,
                const char* caption, TNotifyEvent click = nullptr, int tag = 0) {
  auto* item = new TMenuItem(owner);
  item->Name = name;
  item->SetCaption(caption);
  item->Tag = tag;
  item->OnClick = std::move(click);
  parent->Add(item);
  if (field) *field = item;
  return item;
}

// A K-line command of the active pane.
void KLineCommand(ChartCommand command, int arg = 0) {
  // The view type is tested at the moment of the click, so a K-line command chosen while another
  // view is active does nothing.
  TMultiViewChild* p = ActivePane();
  if (p && p->ViewType == kViewKLine) CallHook(Hooks().chartCommand, p, command, arg);
}

}  // namespace

// Fills the menus in code under top items such as MenuItem117, N70, N18, MenuItem143, TestTool, N1
// and N7, which must already exist. A submenu's own Item call has to come before those of its
// children, because the field it fills is then read as their parent: D1 is made before R1 and R2,
// N39 before N40.
void TMFrame::MakeCommandMenus() {
  // Turns a member function pointer into a click handler bound to this frame, so the frame must
  // outlive the items that hold it.
  auto on = [this](void (TMFrame::*handler)(TObject*)) {
    return [this, handler](TObject* s) { (this->*handler)(s); };
  };
  // 分析
  MenuItem117->OnClick = on(&TMFrame::MenuItem117Click);
  TMenuItem* a = MenuItem117;
  // The drawing tools, as the palette's buttons (Tag the line type).
  Item(this, a, &MenuItem128, "MenuItem128", "画线工具      Alt+F12", on(&TMFrame::MenuItem128Click));
  // Slot 0 is empty so that the index equals the line type: kLineTools[19], the delete-all entry,
  // becomes item Line19 in LineItems[19] with Tag 19. LineClick and Line28Click rely on these
  // numbers.
  static const char* const kLineTools[30] = {
      nullptr, "两点直线", "两点线段", "平行线", "正弦线", "黄金分割线", "百分比线", "圆弧", "矩形",
      "甘氏线", "费波拉契周期", "周期线", "速阻线", "线形回归带", "回归通道", "文字", "上箭头",
      "下箭头", "删除画线", "全部删除", "右下箭头", "左下箭头", "右上箭头", "左上箭头", "水平线",
      "垂直线", "上45度", "下45度", "螺历", "复杂百分比"};
  for (int n = 1; n <= 29; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "Line%d", n);
    Item(this, MenuItem128, &LineItems[n], name, kLineTools[n],
         n == 28 ? on(&TMFrame::Line28Click) : on(&TMFrame::LineClick), n);
  }
  // Left empty here. MenuItem117Click fills it from the indicator store when the analysis menu
  // opens, and N70Click does the same for N82.
  Item(this, a, &I1, "I1", "选择指标(&I)");
  Item(this, a, &MenuItem127, "MenuItem127", "指标参数(&P)", [](TObject*) { KLineCommand(ChartCommand::kIndicatorParams); });
  Item(this, a, &N81, "N81", "指标管理      Ctrl+F", on(&TMFrame::N81Click));
  Item(this, a, nullptr, "N38", "-");
  // Not sent through KLineCommand, because an overlay is accepted by the intraday chart as well as
  // by the K-line chart.
  Item(this, a, &N65, "N65", "商品叠加      Ctrl+O", [](TObject*) {
    TMultiViewChild* p = ActivePane();
    if (p && (p->ViewType == kViewKLine || p->ViewType == kViewIntraday))
      CallHook(Hooks().chartCommand, p, ChartCommand::kOverlay, 0);
  });
  Item(this, a, &D1, "D1", "叠加坐标(&D)");
  // The sender's Tag is the command's argument, so one handler serves both items: 0 for relative,
  // 1 for absolute.
  auto overlayScale = [](TObject* s) {
    if (auto* c = dynamic_cast<TComponent*>(s)) KLineCommand(ChartCommand::kOverlayScale, static_cast<int>(c->Tag));
  };
  Item(this, D1, &R1, "R1", "相对坐标(&R)", overlayScale, 0);
  Item(this, D1, &R2, "R2", "绝对坐标(&A)", overlayScale, 1);
  Item(this, a, &A1, "A1", "套利分析      Ctrl+A", [](TObject*) { KLineCommand(ChartCommand::kArbitrage); });
  Item(this, a, &Q2, "Q2", "区间统计(&Q)", [](TObject*) { KLineCommand(ChartCommand::kRangeStats); });
  // The same scheme with three values: 0 plain value, 1 percentage, 2 logarithmic. The logarithmic
  // item is created but hidden.
  auto axisKind = [](TObject* s) {
    if (auto* c = dynamic_cast<TComponent*>(s)) KLineCommand(ChartCommand::kAxisKind, static_cast<int>(c->Tag));
  };
  Item(this, a, &V1, "V1", "数值坐标(&V)", axisKind, 0);
  Item(this, a, &P1, "P1", "百分比坐标(&P)", axisKind, 1);
  Item(this, a, &L2, "L2", "对数坐标(&L)", axisKind, 2)->SetVisible(false);
  Item(this, a, &G1, "G1", "坐标反转(&E)", on(&TMFrame::G1Click));
  Item(this, G1, &CtrlR1, "CtrlR1", "启用          Ctrl+R", [](TObject*) { KLineCommand(ChartCommand::kReverseAxis); });
  Item(this, G1, &S2, "S2", "反转副图(&S)", [](TObject*) { KLineCommand(ChartCommand::kReverseSubCharts); });
  Item(this, a, &R3, "R3", "参考线(&R)", [](TObject*) { KLineCommand(ChartCommand::kReferenceLines); });
  Item(this, a, &N39, "N39", "除权状态(&W)");
  // The Tags 0, 1 and 2 are the same numbers that MenuItem117Click reads back from the chart to
  // set the check mark, so both places must change together.
  auto adjust = [](TObject* s) {
    if (auto* c = dynamic_cast<TComponent*>(s)) KLineCommand(ChartCommand::kAdjust, static_cast<int>(c->Tag));
  };
  Item(this, N39, &N40, "N40", "不除权(&R)", adjust, 0);
  Item(this, N39, &N42, "N42", "前复权      Ctrl+V", adjust, 1);
  Item(this, N39, &N43, "N43", "后复权      Ctrl+B", adjust, 2);
  // MenuItem117Click checks one of these three and does not uncheck the other two. It leaves that
  // to the radio setting made here.
  for (TMenuItem* r : {N40, N42, N43}) r->SetRadioItem(true);

  // 特色功能
  N70->OnClick = on(&TMFrame::N70Click);
  Item(this, N70, &HR, "HR", "历史回忆(&H)");
  static const char* const kRecall[11] = {"当日走势(&1)", "最近2日(&2)", "最近3日(&3)", "最近4日(&4)",
                                          "最近5日(&5)", "最近6日(&6)", "最近7日(&7)", "最近8日(&8)",
                                          "最近9日(&9)", "最近10日(&0)", "选择日期(&D)"};
  // The Tag is the zero-based choice passed on by HistoryRecall: HR1 has Tag 0 for the current
  // day, HR10 has Tag 9 for ten days, and HRD has Tag 10 for choosing a date.
  for (int i = 0; i < 11; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, i == 10 ? "HRD" : "HR%d", i + 1);
    Item(this, HR, &HRItems[i], name, kRecall[i], on(&TMFrame::HistoryRecall), i);
  }
  // Switches to the trend view first when another view is active. The pane is looked up again
  // afterwards, since the switch can change which pane is active, and the command is sent only if
  // that pane really is intraday.
  Item(this, N70, &N75, "N75", "价量分布(&V)", [this](TObject*) {
    if (ActiveType() != kViewIntraday) CycleTrendClick(CycleTrend);
    TMultiViewChild* p = ActivePane();
    if (p && p->ViewType == kViewIntraday) CallHook(Hooks().chartCommand, p, ChartCommand::kPriceVolume, 0);
  });
  // Either chart type will do for an overlay, so the K-line view is opened only when neither is
  // active. The work itself is left to N65's handler, which tests the view type once more.
  Item(this, N70, &N76, "N76", "商品叠加      Ctrl+O", [this](TObject*) {
    const uint16_t t = ActiveType();
    if (t != kViewKLine && t != kViewIntraday) ToolButton3Click(ToolButton3);
    N65->OnClick(N65);
  });
  Item(this, N70, &N77, "N77", "套利分析      Ctrl+A", [this](TObject*) {
    if (ActiveType() != kViewKLine) ToolButton3Click(ToolButton3);
    A1->OnClick(A1);
  });
  // The manager is opened through N81Click after the switch, without testing whether the K-line
  // view did come up, because that handler does not need a chart.
  Item(this, N70, &N78, "N78", "指标管理      Ctrl+F", [this](TObject*) {
    if (ActiveType() != kViewKLine) ToolButton3Click(ToolButton3);
    N81Click(N81);
  });
  Item(this, N70, &N82, "N82", "选择指标(&I)");

  // 新闻
  Item(this, N18, &N26, "N26", "即时新闻      F9", on(&TMFrame::ToolButton5Click));
  Item(this, N18, &F101, "F101", "背景资料      F10", [this](TObject*) { RunCommand(46); });
  Item(this, N18, &N161, "N161", "信息地雷      16", [](TObject*) {
    if (TMultiViewChild* p = ActivePane()) p->OnNotify(kNotifyInfoMine, STKPTR(0, 0, 0), 0, 0);
  })->SetVisible(false);
  Item(this, N18, &N44, "N44", "上证信息      71", [this](TObject*) { RunCommand(50); })->SetVisible(false);
  Item(this, N18, &N45, "N45", "深证信息      72", [this](TObject*) { RunCommand(51); })->SetVisible(false);
  Item(this, N18, &N52, "N52", "系统消息(&S)", on(&TMFrame::N52Click));

  // 工具: the alert submenu, the test tools' latency recorder.
  MenuItem143->OnClick = [this](TObject*) {
    // The column editor works on a quote board, so its item is shown only while one is active. The
    // null test is needed because this handler is set before MenuItem145 is created further down.
    if (MenuItem145) MenuItem145->SetVisible(ActiveType() == kViewQuoteBoard);
  };
  Item(this, MenuItem143, &MenuItem165, "MenuItem165", "行情预警(&W)");
  // The engine tests quotes while the switch is checked.
  Item(this, MenuItem165, &O1, "O1", "预警开关(&O)", [this](TObject*) {
    // The check mark and AlertsSwitchOn must agree. The places that change one change the other as
    // well: here, the starting state just below, and AskAlertsOn.
    O1->SetChecked(!O1->Checked());
    AlertsSwitchOn = O1->Checked();
  });
  O1->SetChecked(true);
  AlertsSwitchOn = true;
  Item(this, MenuItem165, &S1, "S1", "预警设置(&S)", on(&TMFrame::S1Click));
  Item(this, MenuItem165, &L1, "L1", "预警列表(&L)", on(&TMFrame::L1Click));
  // The view type is tested again at the click, although the item is hidden for other views when
  // the menu opens.
  Item(this, MenuItem143, &MenuItem145, "MenuItem145", "报价栏目(&E)", [](TObject*) {
    TMultiViewChild* p = ActivePane();
    if (p && p->ViewType == kViewQuoteBoard) CallHook(Hooks().boardColumnEditor, p);
  });
  Item(this, MenuItem143, &Y1, "Y1", "周期设置(&Y)", [](TObject*) { CallHook(Hooks().runCycleOrderDialog); });
  Item(this, MenuItem143, &MenuItem144, "MenuItem144", "板块设置(&B)", on(&TMFrame::MenuItem144Click));
  Item(this, MenuItem143, &N71, "N71", "屏幕截图(&B)", on(&TMFrame::N71Click));
  Item(this, MenuItem143, &N67, "N67", "颜色字体(&T)", on(&TMFrame::N67Click));
  Item(this, MenuItem143, &N30, "N30", "我的目录(&D)", on(&TMFrame::N30Click));
  Item(this, MenuItem143, &OptionFilt, "OptionFilt", "期权筛选(&O)", on(&TMFrame::OptionFiltClick));
  // 测试工具: the simulated market opening and clock, the average-price rules (the market's own
  // while "服务端优先" is checked), the bar agents' switches, the latency files, a fault.
  Item(this, TestTool, &O3, "O3", "模拟市场开盘(&O)", on(&TMFrame::O3Click));
  Item(this, TestTool, &N111, "N111", "市场时间-1", on(&TMFrame::N111Click));
  // Starts checked, which is why the three rule items below start disabled. N84Click keeps the two
  // opposite from then on.
  Item(this, TestTool, &N84, "N84", "服务端优先(&S)", on(&TMFrame::N84Click))->SetChecked(true);
  Item(this, TestTool, &N86, "N86", "采用金额(&O)", on(&TMFrame::OnAvgCalcModeClick))->SetChecked(true);
  Item(this, TestTool, &N87, "N87", "累计金额(&A)", on(&TMFrame::OnAvgCalcModeClick));
  Item(this, TestTool, &N88, "N88", "累计笔数(&T)", on(&TMFrame::OnAvgCalcModeClick));
  for (TMenuItem* rule : {N86, N87, N88}) {
    rule->SetRadioItem(true);
    rule->SetEnabled(false);
  }
  // The check mark is copied to a global flag, so code outside the frame can read the setting
  // without reaching the menu item. T2 below works in the same way.
  Item(this, TestTool, &KH1, "KH1", "K线根数折半(&H)", [this](TObject*) {
    KH1->SetChecked(!KH1->Checked());
    MainFormKH1Checked = KH1->Checked();
  });
  Item(this, TestTool, &T2, "T2", "K线仅历史数据(&K)", [this](TObject*) {
    T2->SetChecked(!T2->Checked());
    MainFormT2Checked = T2->Checked();
  });
  TMenuItem* latency = Item(this, TestTool, nullptr, "N89", "测速数据记录(&D)");
  Item(this, latency, &R4, "R4", "重新记录(&R)")->SetEnabled(false);
  Item(this, latency, &V3, "V3", "保存结果(&V)", on(&TMFrame::V3Click));
  Item(this, TestTool, &E1, "E1", "产生致命错误(&E)", on(&TMFrame::E1Click));
  TMenuItem* timing = Item(this, TestTool, nullptr, "N85", "程序计时(&T)");
  // Start, stop and save act on the one TimeRecorder instance. The save path is relative, so the
  // result depends on the current folder.
  Item(this, timing, &S3, "S3", "开始计时(&S)", [](TObject*) { TimeRecorder::Instance()->Start(); });
  Item(this, timing, &T4, "T4", "停止计时(&T)", [](TObject*) { TimeRecorder::Instance()->Stop(); });
  Item(this, timing, &V2, "V2", "保存结果(&V)", [](TObject*) { TimeRecorder::Instance()->SaveCsv(".\\SpeedTest"); });

  // 系统 and 页面: view items.
  Item(this, N1, &N14, "N14", "报价画面(&P)", [this](TObject*) { PostToContainer(UM_PANE_SHOW_BOARD); });
  Item(this, N1, &TICK1, "TICK1", "闪电图(&T)", [this](TObject*) { PostToContainer(UM_PANE_SHOW_TICK); });
  Item(this, N1, &N15, "N15", "分时图(&M)", [this](TObject*) { PostToContainer(UM_PANE_SHOW_TREND); });
  Item(this, N1, &N16, "N16", "K 线图(&K)", [this](TObject*) { PostToContainer(UM_PANE_SHOW_KLINE); });
  Item(this, N1, &T5, "T5", "期权报价(&O)", on(&TMFrame::T5Click));
  Item(this, N1, &N22, "N22", "数据刷新(&R)", on(&TMFrame::ToolButton9Click));
  Item(this, N1, &MenuItem90, "MenuItem90", "打印(&P)", [](TObject*) {
    if (TMultiViewChild* p = ActivePane()) p->Print();
  });
  Item(this, N1, &MenuItem109, "MenuItem109", "退出系统      Alt+F4", [this](TObject*) { Close(); });
  Item(this, N7, &N58, "N58", "横切(&H)", [this](TObject*) { PostToContainer(UM_PANE_SPLIT_H); });
  Item(this, N7, &N59, "N59", "竖切(&V)", [this](TObject*) { PostToContainer(UM_PANE_SPLIT_V); });
  Item(this, N7, &N57, "N57", "关闭窗口      Ctrl+F4", [this](TObject*) { PostToContainer(UM_PANE_CLOSE); });
  Item(this, N7, &N55, "N55", "循环报价      -", on(&TMFrame::N55Click));
  // MenuItem95 and N4 share one handler, as do MenuItem100 with N5 and MenuItem103 with N6. In the
  // last two pairs the handler copies the check mark across, so both items show the same state
  // whichever was clicked.
  MenuItem95->OnClick = on(&TMFrame::MenuItem95Click);
  N4->OnClick = on(&TMFrame::MenuItem95Click);
  MenuItem94->OnClick = [this](TObject*) { MenuItem94->SetChecked(!MenuItem94->Checked()); };
  T1->OnClick = [this](TObject*) { T1->SetChecked(!T1->Checked()); };
  N54->OnClick = [this](TObject*) { RunCommand(40); };
  N51->OnClick = on(&TMFrame::N51Click);
  MenuItem100->OnClick = on(&TMFrame::MenuItem100Click);
  N5->OnClick = on(&TMFrame::MenuItem100Click);
  MenuItem103->OnClick = on(&TMFrame::MenuItem103Click);
  N6->OnClick = on(&TMFrame::MenuItem103Click);
  C3->OnClick = on(&TMFrame::C3Click);

  // Period menu items, Tag the period, under the K-line chart's period menu of the analysis menu.
  TMenuItem* periods = Item(this, a, nullptr, "N24", "分析周期(&C)");
  // The Tag is the period number, which does not follow the menu order: the free minute period is
  // 3, between 3 and 5 minutes, while 120 and 240 minutes are 13 and 14. MakeCycleButtons uses the
  // same numbers. The table holds addresses of this frame's own fields, so it is built on each
  // call and not kept static.
  struct { TMenuItem** field; const char* name; const char* caption; int tag; } kPeriods[] = {
      {&N28, "N28", "1分钟", 1}, {&N31, "N31", "3分钟", 2}, {&MenuItem122, "MenuItem122", "5分钟", 4},
      {&MenuItem123, "MenuItem123", "15分钟", 5}, {&MenuItem124, "MenuItem124", "30分钟", 6},
      {&MenuItem125, "MenuItem125", "60分钟", 7}, {&N1201, "N1201", "120分钟", 13},
      {&N241, "N241", "240分钟", 14}, {&N29, "N29", "任意分", 3}, {&MenuItem119, "MenuItem119", "日线", 8},
      {&MenuItem120, "MenuItem120", "周线", 9}, {&MenuItem121, "MenuItem121", "月线", 10},
      {&N23, "N23", "季线", 11}, {&N27, "N27", "任意天", 12}};
  for (const auto& p : kPeriods) Item(this, periods, p.field, p.name, p.caption, on(&TMFrame::MenuItem119Click), p.tag);
}

// Creates the period buttons on ToolBar1, which must exist by then. The buttons start hidden, so
// other code has to show those that are wanted.
void TMFrame::MakeCycleButtons() {
  auto make = [this](const char* name, const char* caption, int tag, bool separator) {
    auto* b = new TToolButton(this);
    b->Name = name;
    b->SetCaption(caption);
    b->SetHint(caption);
    b->Tag = tag;
    b->SetImageIndex(-1);
    // No image: the button is as wide as its caption, which the bar's drawing writes whole.
    if (separator) b->SetStyle(tbsSeparator);
    else b->SetAutoSize(true);
    b->SetVisible(false);
    b->SetParent(ToolBar1);
    return b;
  };
  ToolButton16 = make("ToolButton16", "", 0, true);
  CycleReport = make("CycleReport", "报价", 0, false);
  CycleReport->OnClick = [this](TObject* s) { CycleReportClick(s); };
  CycleTrend = make("CycleTrend", "走势图", 0, false);
  CycleTrend->OnClick = [this](TObject* s) { CycleTrendClick(s); };
  CycleTick = make("CycleTick", "闪电图", 0, false);
  // Shares CycleClick with the period buttons but carries Tag 0, a number none of the periods
  // uses.
  CycleTick->OnClick = [this](TObject* s) { CycleClick(s); };
  // The number is the slot in CycleButtons and part of the name, while the tag is the period; the
  // two differ. The row {12, ..., 3} makes the button Cycle12, kept in CycleButtons[12] with Tag
  // 3. Slots 1 to 14 are filled and slot 0 is not touched.
  struct { int number; const char* caption; int tag; } kCycles[] = {
      {6, "1分钟", 1}, {7, "3分钟", 2}, {12, "任意分钟", 3}, {8, "5分钟", 4}, {9, "15分钟", 5},
      {10, "30分钟", 6}, {11, "60分钟", 7}, {13, "120分钟", 13}, {14, "240分钟", 14},
      {1, "日线", 8}, {2, "周线", 9}, {3, "月线", 10}, {4, "季线", 11}, {5, "任意天", 12}};
  for (const auto& c : kCycles) {
    char name[16];
    std::snprintf(name, sizeof name, "Cycle%d", c.number);
    CycleButtons[c.number] = make(name, c.caption, c.tag, false);
    CycleButtons[c.number]->OnClick = [this](TObject* s) { CycleClick(s); };
  }
}

// ---- 分析 and 特色功能 ----

void TMFrame::MenuItem117Click(TObject*) {
  // Hidden up front, so the adjustment submenu shows only when the K-line branch below turns it on
  // again.
  N39->SetVisible(false);
  TMultiViewChild* p = ActivePane();
  if (p && p->ViewType == kViewKLine) {
    // The pane's market index is checked against MarketCount before the lookup. An index out of
    // range gives null, which keeps N39 hidden.
    const TMarketData* market = p->Attr.stk.market < MarketCount ? GetMarketData(p->Attr.stk.market) : nullptr;
    N39->SetVisible(market && market->Info.marketKind == 0);
    // Read from the chart when the menu opens, so the check mark follows changes made elsewhere,
    // for example by a hotkey. 1 checks N42, 2 checks N43 and any other value checks N40.
    const int adjust = CallHook(Hooks().chartState, p, ChartState::kAdjust);
    (adjust == 1 ? N42 : adjust == 2 ? N43 : N40)->SetChecked(true);
    // The count is asked for only when the chart has an overlay set; otherwise it is taken as 0.
    const bool overlaySet = CallHook(Hooks().chartState, p, ChartState::kHasOverlaySet) != 0;
    const int overlays = overlaySet ? CallHook(Hooks().chartState, p, ChartState::kOverlayCount) : 0;
    if (overlays > 0) {
      D1->SetVisible(true);
      const bool absolute = CallHook(Hooks().chartState, p, ChartState::kOverlayAbsolute) != 0;
      R1->SetChecked(!absolute);
      R2->SetChecked(absolute);
    } else {
      D1->SetVisible(false);
    }
    // Without an overlay set, D1 is hidden and P1 shown. With a set of 2 overlays both are shown.
    // With a set that holds 0 overlays both are hidden.
    P1->SetVisible(!overlaySet || overlays > 0);
  }
  // Done for any view, not just the K-line chart, because RefreshIndex can open that chart itself
  // when an indicator is picked.
  RebuildIndicatorMenu(I1);
}

// The click handlers of CtrlR1 and S2 just send a command and leave their check marks alone. The
// marks are taken from the chart here, as the submenu opens.
void TMFrame::G1Click(TObject*) {
  TMultiViewChild* p = ActivePane();
  if (!p || p->ViewType != kViewKLine) return;
  CtrlR1->SetChecked(CallHook(Hooks().chartState, p, ChartState::kAxisReversed) != 0);
  S2->SetChecked(CallHook(Hooks().chartState, p, ChartState::kSubChartsReversed) != 0);
}

void TMFrame::N70Click(TObject*) { RebuildIndicatorMenu(N82); }

// Empties the menu and builds it anew from the indicator store, with one submenu per group. Groups
// are removed from the end, so the remaining indexes stay valid. The items are created without an
// owner, so a group is taken out of the menu and then deleted by hand; otherwise each opening of
// the menu would leak the old ones.
void TMFrame::RebuildIndicatorMenu(TMenuItem* menu) {
  while (menu->Count() > 0) {
    TMenuItem* group = menu->Items(menu->Count() - 1);
    group->Clear();
    menu->Delete(menu->Count() - 1);
    delete group;
  }
  // Held while the linked lists of groups and indicators are walked, so that code taking the same
  // lock cannot change them midway.
  EAutoLock lock(QxIndexManager.Lock());
  for (CQxIndexGroup* g = QxIndexManager.first; g; g = g->next) {
    auto* groupItem = new TMenuItem(nullptr);
    groupItem->SetCaption(g->name);
    menu->Add(groupItem);
    for (CQxIndex* x = g->first; x; x = x->next) {
      // The caption has fixed columns: the name in bytes 0 to 14, at least one space, and the
      // description from byte 16. A name "MA" is followed by 14 spaces. The longest description,
      // 111 bytes, ends at byte 126 and leaves byte 127 for the terminator. RefreshIndex cuts the
      // name out again by these widths, so both must change together.
      char caption[128];
      std::memset(caption, ' ', sizeof caption);
      const size_t nameLength = strnlen(x->name, 15);
      std::memcpy(caption, x->name, nameLength);
      const size_t descLength = strnlen(x->description, 111);
      std::memcpy(caption + 16, x->description, descLength);
      caption[16 + descLength] = '\0';
      auto* item = new TMenuItem(nullptr);
      item->SetCaption(caption);
      item->OnClick = [this](TObject* s) { RefreshIndex(s); };
      groupItem->Add(item);
    }
  }
}

// Opens the K-line or trend view and keeps the message loop running for about half a second. Other
// handlers can run in that time and may change the active pane, so callers must fetch the pane
// again afterwards.
void TMFrame::ShowChartThenWait(bool kline) {
  if (kline) ToolButton3Click(ToolButton3);
  else CycleTrendClick(CycleTrend);
  // The new view settles before it takes the command.
  const DWORD start = GetTickCount();
  // The unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFF00 and a
  // current value of 0x100 give 512, which ends the loop. Messages are handled at least once.
  do {
    Application->ProcessMessages();
  } while (GetTickCount() - start < 500);
}

// Adds the clicked indicator to the active K-line chart, opening that chart first if needed. If no
// K-line pane is active even after the wait, the click is dropped.
void TMFrame::RefreshIndex(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  if (ActiveType() != kViewKLine) ShowChartThenWait(true);
  TMultiViewChild* p = ActivePane();
  if (!p || p->ViewType != kViewKLine) return;
  char name[16];
  // The 16-byte buffer cuts the caption to its first 15 bytes, the name column laid out by
  // RebuildIndicatorMenu. Trimming then removes the padding, so "MA" followed by spaces becomes
  // "MA" again.
  std::snprintf(name, sizeof name, "%s", item->Caption().c_str());
  TrimSpaces(name);
  CallHook(Hooks().addIndicator, p, name, 1);
}

// Works like RefreshIndex, but for the trend view: switch, wait, fetch the pane again and test its
// type. The item's Tag tells the chart which choice was made.
void TMFrame::HistoryRecall(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  if (ActiveType() != kViewIntraday) ShowChartThenWait(false);
  TMultiViewChild* p = ActivePane();
  if (p && p->ViewType == kViewIntraday) CallHook(Hooks().recallHistory, p, static_cast<int>(item->Tag));
}

void TMFrame::LineBtnClick(TObject*) {
  // Read before the palette is made, so the button is set from the state before the click and the
  // click acts as a toggle.
  const bool wasVisible = CallHook(Hooks().lineToolBoxVisible);
  if (!CallHook(Hooks().makeLineToolBox)) return;
  LineBtn->SetDown(!wasVisible);
  TMultiViewChild* p = ActivePane();
  const bool kline = p && p->ViewType == kViewKLine;
  // The palette opens only over a K-line chart. In all other cases it is hidden and the selected
  // tool is released, and an active K-line chart is told that its drawing menu is off.
  if (kline && LineBtn->Down()) {
    CallHook(Hooks().showLineToolBox, true);
    CallHook(Hooks().chartCommand, p, ChartCommand::kDrawingLineMenu, 1);
  } else {
    CallHook(Hooks().showLineToolBox, false);
    CallHook(Hooks().releaseLineTool);
    if (kline) CallHook(Hooks().chartCommand, p, ChartCommand::kDrawingLineMenu, 0);
  }
}

// ---- Drawing tools of the K-line chart ----

namespace {
// The active K-line chart, else null.
TMultiViewChild* ActiveKLine() {
  TMultiViewChild* p = ActivePane();
  return p && p->ViewType == kViewKLine ? p : nullptr;
}
}  // namespace

void TMFrame::LineClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  TMultiViewChild* chart = ActiveKLine();
  if (!item || !chart) return;
  MFrameHooks& h = Hooks();
  // Opened, not toggled: the palette button pressed below must stay on a shown palette.
  if (!CallHook(h.lineToolBoxVisible)) LineBtnClick(nullptr);
  // Releases the button of the tool chosen before, so two do not stay pressed. A LineToolIndex of
  // 0 or less means there is none to release.
  if (LineToolIndex > 0) CallHook(h.lineToolButton, LineToolIndex, false);
  const int tag = static_cast<int>(item->Tag);
  // Deleting all lines is a one-time command and not a tool that stays selected. LineToolIndex
  // therefore goes to -1 whether or not the user confirms, and no palette button is pressed.
  if (tag == 19) {
    LineToolIndex = -1;
    if (MessageBoxA(Handle(), "删除所有的自画线吗？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES)
      CallHook(h.chartCommand, chart, ChartCommand::kDeleteAllLines, 0);
    return;
  }
  LineToolIndex = tag;
  CallHook(h.lineToolButton, tag, true);
}

// Type 28 is switched on and off instead of being selected, so it has its own handler.
// LineToolIndex is left alone, and the tool chosen before stays chosen.
void TMFrame::Line28Click(TObject*) {
  TMultiViewChild* chart = ActiveKLine();
  if (!chart || !LineItems[28]) return;
  MFrameHooks& h = Hooks();
  if (!CallHook(h.lineToolBoxVisible)) LineBtnClick(nullptr);
  LineItems[28]->SetChecked(!LineItems[28]->Checked());
  // The value after the flip goes to both the palette button and the chart, which keeps them in
  // step with the menu item's check mark.
  const bool on = LineItems[28]->Checked();
  CallHook(h.lineToolButton, 28, on);
  CallHook(h.chartCommand, chart, ChartCommand::kSpiralCalendar, on ? 1 : 0);
}

void TMFrame::MenuItem128Click(TObject*) {
  // A negative answer means the palette does not exist, 0 a raised button and a positive value a
  // pressed one. The hook is called directly here, so it is tested for being set first.
  const auto& down = Hooks().lineToolButtonDown;
  if (!down || down(1) < 0) return;  // no palette yet
  for (int n = 1; n <= 29; ++n)
    if (LineItems[n]) LineItems[n]->SetChecked(down(n) > 0);
}

void TMFrame::N81Click(TObject*) {
  // Held for as long as the manager dialog is open, so another thread that wants this lock waits
  // until the dialog closes.
  EAutoLock lock(QxIndexManager.Lock());
  ModalDialogScope modal;
  CallHook(Hooks().runIndicatorManager);
}

// ---- Alerts and page cycling ----

namespace {
// Offers to turn alerts on when they are off. Nothing is returned: the callers open their window
// even when the answer is no.
void AskAlertsOn(TMFrame* f) {
  if (f->O1->Checked()) return;
  if (MessageBoxA(f->Handle(), "预警功能已禁用。要启用吗?  ", "确认",
                  MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES) {
    f->O1->SetChecked(true);
    AlertsSwitchOn = true;
  }
}
}  // namespace

void TMFrame::S1Click(TObject*) {
  AskAlertsOn(this);
  CallHook(Hooks().showAlertSettings);
}

void TMFrame::L1Click(TObject*) {
  AskAlertsOn(this);
  CallHook(Hooks().showAlertList);
}

void TMFrame::N55Click(TObject*) {
  auto* dialog = new TInputTextDlg(this);
  dialog->Setup("循环报价时间设定", "请输入秒数:", nullptr, TInputTextDlg::kPlain, 10);
  // Side by side around the middle; the second button does not cancel.
  const int middle = dialog->ClientWidth() / 2;
  dialog->Button1->SetCaption("开始循环");
  // Leaves a gap of 4 pixels around the middle. With a client width of 300 and a button width of
  // 75, the first button runs from 73 to 148 and the second starts at 152.
  dialog->Button1->SetLeft(middle - 2 - dialog->Button1->Width());
  dialog->Button2->SetCaption("停止循环");
  dialog->Button2->SetLeft(middle + 2);
  dialog->Button2->SetCancel(false);
  char text[16];
  std::snprintf(text, sizeof text, "%u", PageTime);
  dialog->Edit1->SetText(text);
  bool ok;
  {
    ModalDialogScope modal;
    ok = dialog->ShowModal() == mrOk;
  }
  if (ok) {
    const std::string entered = dialog->Edit1->Text().c_str();
    // An empty field keeps the earlier time. Text that does not start with a number is read as 0,
    // and 0 turns the cycling off below even though the start button was pressed.
    if (!entered.empty()) PageTime = static_cast<uint32_t>(std::atoi(entered.c_str()));
    ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "PageTime", static_cast<int>(PageTime));
    CycleQuotes = PageTime != 0;
  } else {
    // Stopping leaves PageTime and its saved value as they were, so the dialog offers the same
    // number next time.
    CycleQuotes = false;
  }
  N55->SetChecked(CycleQuotes);
  // The frame owns the dialog, but it is deleted here so that repeated use does not pile up
  // dialogs until the frame closes.
  delete dialog;
}

bool TMFrame::IsFuturesMarketOpen() {
  // One market in session is enough. An id whose index is not below MarketCount is passed over
  // before the market data is read.
  for (int id : {2000, 2001, 2100, 2200, 2300}) {
    const int index = GetMarketIndex(id);
    if (index < MarketCount && IsInSession(*GetMarketData(index))) return true;
  }
  return false;
}

// ---- Hotkey texts ----

void TMFrame::UpdateHotkeyCaptions() {
  // A row names either a menu item or a tool button, and the other pointer is null. A menu item
  // gets the text as its caption, a button as its hint.
  struct Row { int entry; const char* format; TMenuItem* TMFrame::*item; TToolButton* TMFrame::*button; };
  // The entry is an index into HotKeyTable, and several rows may use the same one: 61 serves both
  // the refresh button and the refresh item. The format goes straight to snprintf with the key
  // text as its one argument, so it must hold exactly one %s.
  static const Row kRows[] = {
      {58, "全屏显示      %s", &TMFrame::MenuItem95, nullptr}, {58, "全屏显示      %s", &TMFrame::N4, nullptr},
      {75, "退出系统      %s", &TMFrame::MenuItem109, nullptr}, {59, "关闭窗口      %s", &TMFrame::N57, nullptr},
      {66, "商品叠加      %s", &TMFrame::N65, nullptr}, {67, "套利分析      %s", &TMFrame::A1, nullptr},
      {72, "启用          %s", &TMFrame::CtrlR1, nullptr}, {9, "日线      %s", &TMFrame::MenuItem119, nullptr},
      {10, "周线      %s", &TMFrame::MenuItem120, nullptr}, {11, "月线      %s", &TMFrame::MenuItem121, nullptr},
      {12, "季线      %s", &TMFrame::N23, nullptr}, {14, "任意天    %s", &TMFrame::N27, nullptr},
      {1, "1分钟     %s", &TMFrame::N28, nullptr}, {2, "3分钟     %s", &TMFrame::N31, nullptr},
      {3, "5分钟     %s", &TMFrame::MenuItem122, nullptr}, {4, "15分钟    %s", &TMFrame::MenuItem123, nullptr},
      {5, "30分钟    %s", &TMFrame::MenuItem124, nullptr}, {6, "60分钟    %s", &TMFrame::MenuItem125, nullptr},
      {7, "120分钟   %s", &TMFrame::N1201, nullptr}, {8, "240分钟   %s", &TMFrame::N241, nullptr},
      {13, "任意分    %s", &TMFrame::N29, nullptr}, {69, "前复权      %s", &TMFrame::N42, nullptr},
      {70, "后复权      %s", &TMFrame::N43, nullptr}, {68, "画线工具      %s", &TMFrame::MenuItem128, nullptr},
      {71, "指标管理      %s", &TMFrame::N81, nullptr}, {43, "即时新闻      %s", &TMFrame::N26, nullptr},
      {45, "背景资料      %s", &TMFrame::F101, nullptr}, {48, "信息地雷      %s", &TMFrame::N161, nullptr},
      {49, "上证信息      %s", &TMFrame::N44, nullptr}, {50, "深证信息      %s", &TMFrame::N45, nullptr},
      {47, "Korlan交易  %s", &TMFrame::N37, nullptr}, {57, "循环报价      %s", &TMFrame::N55, nullptr},
      {43, "新闻 %s", nullptr, &TMFrame::ToolButton5}, {45, "背景资料 %s", nullptr, &TMFrame::ToolButton14},
      {61, "数据刷新 %s", nullptr, &TMFrame::ToolButton9}, {61, "数据刷新      %s", &TMFrame::N22, nullptr},
      {60, "页面循环 %s", nullptr, &TMFrame::ToolButton23}, {68, "画线工具 %s", nullptr, &TMFrame::LineBtn},
      {47, "交易 %s", nullptr, &TMFrame::ToolButton17}, {80, "预警设置 %s", nullptr, &TMFrame::ToolButton19},
      {80, "预警设置    %s", &TMFrame::S1, nullptr},
  };
  for (const Row& r : kRows) {
    // Before the table is loaded the form's own texts stay.
    if (HotKeyTable[r.entry].command == 0) continue;
    // The shown form of the key: a typed code without its ENTER.
    char key[32] = {};
    FormatHotkeyText(&HotKeyTable[r.entry], key);
    char text[96];
    std::snprintf(text, sizeof text, r.format, key);
    if (r.item) {
      // Items or buttons not created yet are skipped, so they get their key text only from a later
      // call.
      if (TMenuItem* item = this->*r.item) item->SetCaption(text);
    } else if (TToolButton* b = this->*r.button) {
      b->SetHint(text);
    }
  }
  // The panes refresh their own texts even when table rows were skipped above.
  for (int i = MainFormPanes().GetCount() - 1; i >= 0; --i) MainFormPanes().GetData()[i]->UpdateHotkeyText();
}

// ---- View, tool and test commands ----

void TMFrame::MenuItem100Click(TObject*) {
  // The new state is taken from MenuItem100 whichever of the two items was clicked, then copied to
  // N5, applied to the bar and saved as 1 or 0.
  MenuItem100->SetChecked(!MenuItem100->Checked());
  N5->SetChecked(MenuItem100->Checked());
  ToolBar1->SetVisible(N5->Checked());
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "ToolBar", N5->Checked() ? 1 : 0);
}

void TMFrame::MenuItem103Click(TObject*) {
  MenuItem103->SetChecked(!MenuItem103->Checked());
  N6->SetChecked(MenuItem103->Checked());
  StatusBar->SetVisible(N6->Checked());
  // The alignment is set again after the bar is shown, so that it sits at the bottom edge.
  if (N6->Checked()) StatusBar->SetAlign(alBottom);
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "StatusBar", N6->Checked() ? 1 : 0);
}

void TMFrame::MenuItem144Click(TObject*) {
  {
    ModalDialogScope modal;
    CallHook(Hooks().runBlockEditor);
  }
  // Runs after the modal scope has ended and whatever the editor returned, so the block menu is
  // rebuilt even when nothing was changed.
  CallHook(Hooks().buildBlockMenu);
}

void TMFrame::MenuItem170Click(TObject*) {
  TAboutBox box(this);
  box.SetConnected(GetConnectionState());
  // One byte longer than QuoteUser and zeroed, because the name may fill that field to its end
  // without a terminator.
  char user[sizeof QuoteUser + 1] = {};
  std::memcpy(user, QuoteUser, sizeof QuoteUser);
  box.SetUserName(user);
  box.SetExpiryDate(static_cast<int>(CurrentUserRights.expiryDate));
  box.LoadUserInfo();
  ModalDialogScope modal;
  box.ShowModal();
}

void TMFrame::N51Click(TObject*) {
  N51->SetChecked(!N51->Checked());
  const bool on = N51->Checked();
  BoardGridLinesChecked = on;
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "ReportGridding", on ? 1 : 0);
  // The flag alone does not reach boards that are already open, so they are found among the panes
  // by type, given the new value and repainted.
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) {
    if (auto* board = dynamic_cast<TReport*>(panes.GetData()[i])) {
      board->ShowGridLines = on ? 1 : 0;
      if (board->DrawGrid1) board->DrawGrid1->Invalidate();
    }
  }
}

void TMFrame::N71Click(TObject*) {
  // The menu's own pixels leave the screen before the capture dialog takes it.
  Sleep(500);
  // Repaints at once instead of waiting for the message loop, so the area the menu covered is
  // drawn again before the capture.
  if (HandleAllocated()) UpdateWindow(Handle());
  ModalDialogScope modal;
  CallHook(Hooks().runCaptureDialog);
}

void TMFrame::N67Click(TObject*) {
  // The program folder is current, and the layer starts programs of that folder by bare name.
  char line[128];
  // The started program receives this window's handle and the message number on its command line.
  // Windows handles have 32 significant bits, so printing the handle as an int loses nothing.
  std::snprintf(line, sizeof line, "Quenwick.exe HWND:%d MSG:%d THEME:%d",
                static_cast<int>(reinterpret_cast<intptr_t>(Handle())), static_cast<int>(UM_OPTIONS_CHANGED),
                LastTheme);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    MessageBoxA(Handle(), "启动配置程序失败。  ", "错误", MB_ICONERROR | MB_TOPMOST);
    return;
  }
  // Closing the handles does not end the started program. The frame does not wait for it and would
  // leak both handles otherwise.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

void TMFrame::N30Click(TObject*) {
  // ShellExecute reports success with a value above 32, so 32 and below are errors.
  if (reinterpret_cast<intptr_t>(ShellExecuteA(Handle(), "open", UserPath, nullptr, nullptr, SW_SHOWDEFAULT)) <= 32)
    MessageBoxA(Handle(), "无法打开用户配置文件所在的目录。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::OptionFiltClick(TObject*) { CallHook(Hooks().showOptionFilter); }

void TMFrame::T5Click(TObject*) { PostToContainer(UM_PANE_SHOW_OPTIONBOARD); }

void TMFrame::C3Click(TObject*) {
  bool ok;
  {
    // The earlier value is put back instead of false, so a dialog that was already showing around
    // this one keeps its flag.
    const bool showing = ModalDialogShowing;
    ModalDialogShowing = true;
    ok = CallHook(Hooks().runStatusBarSettings);
    ModalDialogShowing = showing;
  }
  // The status bar and the quote subscription are refreshed only after the settings were accepted.
  if (!ok) return;
  CallHook(Hooks().reloadStatusBarCenter);
  CallHook(Hooks().updateQuoteSubscription, true);
  if (Panel2) Panel2->Invalidate();
}

namespace {
// The market chosen in the market selection dialog, run with the showing flag; null when none.
TMarketData* PickMarket(int* index) {
  // The index receives the dialog's raw result even when it is out of range. Callers must test the
  // returned pointer before using the index.
  const bool showing = ModalDialogShowing;
  ModalDialogShowing = true;
  const int m = CallHook(Hooks().runMarketSelect);
  ModalDialogShowing = showing;
  *index = m;
  return m >= 0 && m < MarketCount ? MarketTable[m] : nullptr;
}
}  // namespace

void TMFrame::O3Click(TObject*) {
  int m = -1;
  TMarketData* market = PickMarket(&m);
  if (!market) return;
  market->MarketState = 2;
  // The market index is placed above the low byte: index 3 gives 0x10302.
  PostMessageA(Handle(), UM_DATA_NOTIFY, 3, 0x10002 + m * 256);
  ForceNameTableRefresh = true;
}

void TMFrame::N111Click(TObject*) {
  int m = -1;
  TMarketData* market = PickMarket(&m);
  if (!market) return;
  // The change is made on a copy and handed to SetServerTime, so the market's clock is moved
  // through that function and not by writing the field here.
  DateTimeRec t = market->LastServerTime;
  t.PrevDay();
  SetServerTime(*market, t);
  ForceNameTableRefresh = true;
}

void TMFrame::N84Click(TObject*) {
  N84->SetChecked(!N84->Checked());
  // The rules can be chosen only while N84 is unchecked. Their check marks are kept, so the last
  // choice is still there when they are enabled again.
  for (TMenuItem* rule : {N86, N87, N88}) rule->SetEnabled(!N84->Checked());
}

void TMFrame::OnAvgCalcModeClick(TObject* Sender) {
  if (N84->Checked()) return;
  // Comparing with the sender checks the clicked rule and clears the other two in one pass.
  for (TMenuItem* rule : {N86, N87, N88}) rule->SetChecked(rule == Sender);
}

void TMFrame::V3Click(TObject*) {
  // Without a real-time data client no file is written.
  if (GetRealDataClnt()) WriteLatencyCsv();
}

void TMFrame::E1Click(TObject*) {
  // The crash path of the main routine: the fatal-signal handler writes the report.
  std::raise(SIGSEGV);
}
