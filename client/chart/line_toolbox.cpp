#include "client/chart/line_toolbox.h"

#include "client/chart/chart_commands.h"
#include "client/chart/chart_hooks.h"
#include "client/chart/drawn_line.h"
#include "client/controls/xp_check_box.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/main_form_port.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/view_attr.h"
#include "platform/vcl/buttons.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

constexpr ConfigFileKind kDefUi = 6;
constexpr int kDeleteAll = 19, kSpiral = 28;
constexpr int kToolGroup = 1, kSpiralGroup = 2;

// Hint and face of each button, in tag order.
struct ToolFace {
  const char* hint;
  const char* face;
};
constexpr ToolFace kFaces[TLineToolBox::kButtons] = {
    {"两点直线", "／"},   {"两点线段", "—"},   {"平行线", "∥"},     {"正弦线", "∽"},
    {"黄金分割线", "黄"}, {"百分比线", "％"},   {"圆弧", "⌒"},       {"矩形", "□"},
    {"甘氏线", "甘"},     {"费波拉契周期", "费"}, {"周期线", "周"},  {"速阻线", "速"},
    {"线形回归带", "带"}, {"回归通道", "道"},   {"文字", "Ａ"},       {"上箭头", "↑"},
    {"下箭头", "↓"},     {"删除画线", "删"},   {"全部删除", "×"},   {"右下箭头", "↘"},
    {"左下箭头", "↙"},   {"右上箭头", "↗"},   {"左上箭头", "↖"},   {"水平线", "─"},
    {"垂直线", "│"},     {"上45度", "45"},    {"下45度", "-45"},   {"螺历", "螺"},
    {"复杂百分比", "％％"}};

constexpr int kFaceSize = 25, kColumns = 3;

TLineToolBox* g_palette = nullptr;

TMultiViewChild* ActiveKLine() {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* p = page ? page->ActivePane() : nullptr;
  return p && p->ViewType == kViewKLine ? p : nullptr;
}

bool SnapFromPalette() { return g_palette == nullptr || g_palette->SnapOn(); }

}  // namespace

TLineToolBox* MainLineToolBox() { return g_palette; }

TLineToolBox::TLineToolBox(TComponent* owner) : TForm(owner) {
  SetCaption("画线");
  SetBorderStyle(bsToolWindow);
  SetFormStyle(fsStayOnTop);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new TSpeedButton(this);
    b->SetParent(this);
    b->SetBounds(2 + (i % kColumns) * kFaceSize, 2 + (i / kColumns) * kFaceSize, kFaceSize - 1, kFaceSize - 1);
    b->SetFlat(true);
    b->Tag = i + 1;
    b->SetHint(kFaces[i].hint);
    b->SetShowHint(true);
    b->SetCaption(kFaces[i].face);
    const int tag = i + 1;
    // B19 is a plain command; B28 switches on its own.
    b->SetGroupIndex(tag == kDeleteAll ? 0 : tag == kSpiral ? kSpiralGroup : kToolGroup);
    b->SetAllowAllUp(true);
    b->OnClick = tag == kSpiral ? TNotifyEvent([this](TObject* s) { B28Click(s); })
                                : TNotifyEvent([this](TObject* s) { BClick(s); });
    B[i] = b;
  }
  const int rows = (kButtons + kColumns - 1) / kColumns;
  XPCheckBox1 = new TXPCheckBox(this);
  XPCheckBox1->SetParent(this);
  XPCheckBox1->SetBounds(4, 4 + rows * kFaceSize, 75, 17);
  XPCheckBox1->SetCaption("自动吸附");
  XPCheckBox1->SetChecked(ConfigureMgr::GetInstance()->GetInt(kDefUi, "UI", "LineSnap", 1) != 0);
  XPCheckBox1->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
  // Its own way out where no window manager draws the close box; Esc too while it has the keys.
  // A button without a window, as the tools are: the palette hands the activation back at once,
  // which would take a windowed button's press away before its release.
  CloseButton = new TSpeedButton(this);
  CloseButton->SetParent(this);
  CloseButton->SetBounds(4, XPCheckBox1->Top() + XPCheckBox1->Height() + 4, 2 + kColumns * kFaceSize - 6, 20);
  CloseButton->SetCaption("关闭");
  CloseButton->OnClick = [this](TObject*) { Close(); };
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };
  SetClientWidth(2 + kColumns * kFaceSize + 2);
  SetClientHeight(CloseButton->Top() + CloseButton->Height() + 4);
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  g_palette = this;
  LineSnapOption = SnapFromPalette;
}

TLineToolBox::~TLineToolBox() {
  if (g_palette == this) {
    g_palette = nullptr;
    LineSnapOption = nullptr;
  }
}

bool TLineToolBox::SnapOn() const { return XPCheckBox1->Checked(); }

void TLineToolBox::BClick(TObject* sender) {
  auto* b = dynamic_cast<TSpeedButton*>(sender);
  MainFormPort* main = MainForm();
  if (!b || !main) return;
  const int tag = static_cast<int>(b->Tag);
  // B19 is no tool: the pressed one goes up with the tool it stood for.
  if (tag == kDeleteAll) ReleaseTool();
  main->SetLineTool(b->Down() ? tag : -1);
  if (tag != kDeleteAll) return;
  TMultiViewChild* chart = ActiveKLine();
  if (!chart) return;
  if (MessageBoxA(HandleAllocated() ? Handle() : nullptr, "删除所有的自画线吗？  ", "确认",
                  MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES)
    CallHook(ChartHooksOf().chartCommand, chart, ChartCommand::kDeleteAllLines, 0);
}

void TLineToolBox::B28Click(TObject* sender) {
  auto* b = dynamic_cast<TSpeedButton*>(sender);
  TMultiViewChild* chart = ActiveKLine();
  if (!b || !chart) return;
  CallHook(ChartHooksOf().chartCommand, chart, ChartCommand::kSpiralCalendar, b->Down() ? 1 : 0);
}

void TLineToolBox::XPCheckBox1Click(TObject*) {
  ConfigureMgr::GetInstance()->SetInt(kDefUi, "UI", "LineSnap", XPCheckBox1->Checked() ? 1 : 0);
}

void TLineToolBox::ReleaseTool() {
  MainFormPort* main = MainForm();
  if (!main || main->LineTool() == -1) return;
  if (TSpeedButton* b = Button(main->LineTool())) {
    if (b->GroupIndex() == kToolGroup) b->SetDown(false);
  }
}

void TLineToolBox::DropTool() {
  ReleaseTool();
  if (MainFormPort* main = MainForm()) main->SetLineTool(-1);
}

void TLineToolBox::FormClose(TObject*, TCloseAction& action) {
  action = caHide;
  DropTool();
  MainFormPort* main = MainForm();
  if (!main) return;
  main->RaiseLineButton();
  TMultiViewMain* page = GetMainViewContainer();
  for (int i = 0; page && i < page->panes.GetCount(); ++i) {
    TMultiViewChild* p = page->panes.GetAt(i);
    if (p && p->ViewType == kViewKLine) CallHook(ChartHooksOf().chartCommand, p, ChartCommand::kDrawingLineMenu, 0);
  }
}

void TLineToolBox::PlaceIn(TForm* form, int left, int top, int width) {
  const int x = form ? form->Left() + left : left, y = form ? form->Top() + top : top;
  SetBounds(x, y, width, Height());
}

void TLineToolBox::ShowPalette(bool show) {
  if (!show) DropTool();
  SetVisible(show);
  if (show && HandleAllocated())
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TLineToolBox::WndProc(TMessage& m) {
  // The palette never keeps the activation or the focus: the chart keeps the keys.
  if (m.Msg == WM_MOUSEACTIVATE) {
    m.Result = 3;
    return;
  }
  TForm::WndProc(m);
  if (m.Msg != WM_ACTIVATE || LOWORD(m.WParam) == 0) return;
  if (HWND main = MainFormWindow()) {
    SetActiveWindow(main);
    // Activating the main form raised it; the palette stays above it.
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}
