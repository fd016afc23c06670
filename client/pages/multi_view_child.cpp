/*
 * Implements the life of a pane, from joining its page's list to leaving it, with the menu,
 * command box, hint and activation that views share. Menu clicks are posted to the page window
 * with the pane's serial, and FindPaneByIdentity turns the serial back into a pane, or null if it
 * has gone. Window messages arrive in WndProc, which activates the pane, runs its first show and
 * keeps the command box in place. The main form is reached through the hooks and posted messages,
 * and the main container is a single global pointer.
 */
#include "client/pages/multi_view_child.h"

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

int32_t PaneSerialCounter = 1;

namespace {
TMultiViewMain* g_mainContainer = nullptr;

bool IsChart(uint16_t t) { return t == kViewKLine || t == kViewIntraday; }

TMenuItem* AddPaneItem(TMultiViewChild* pane, TMenuItem* parent, const char* name,
                       const char* caption, UINT msg) {
  auto* item = new TMenuItem(pane);
  item->Name = name;
  item->SetCaption(caption);
  parent->Add(item);
  // A msg of 0 leaves the item without a handler, as for submenu headings and for the zoom item,
  // which gets its own. Posting lets the click finish before the page acts, which may well remove
  // this pane.
  if (msg) {
    item->OnClick = [pane, msg](TObject*) {
      if (HWND page = pane->ContainerWindow()) PostMessageA(page, msg, 0, pane->PaneIdentity());
    };
  }
  return item;
}

void AddLine(TMultiViewChild* pane, TMenuItem* parent) {
  auto* line = new TMenuItem(pane);
  line->SetCaption("-");
  parent->Add(line);
}

}  // namespace

TMultiViewChild::TMultiViewChild(TMultiViewMain* container, PaneNode* node, ViewHistory* history,
                                 MVCDATA_16* paneData)
    : TForm(nullptr), PaneSerial(PaneSerialCounter), Node(node), container_(container) {
  // The container destroys its panes itself (with their history and data), so it is no VCL
  // owner of them.
  SetBorderStyle(bsNone);
  SetBorderIcons(TBorderIcons{});
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnPaint = [this](TObject* s) { FormPaint(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  MakePaneMenu();
  // The serials run 1, 17, 33 and so on, so 0 stays free to mean no pane in FindPaneByIdentity.
  PaneSerialCounter += 16;
  history_ = history;
  // A history or pane data passed in stays the caller's; only what is made here is marked as owned
  // and deleted by the destructor.
  if (!history_) {
    history_ = new ViewHistory(20);
    ownsHistory_ = true;
  }
  paneData_ = paneData;
  if (!paneData_) {
    paneData_ = new MVCDATA_16();
    FillNewPaneData(paneData_);
    ownsPaneData_ = true;
  }
  Follow = paneData_->follow != 0;
  Attr.LoadProperty();
  paneData_->property = Attr.property;
  // Loading fills the attributes with defaults, but the pane starts with no view. A derived view
  // sets its type afterwards.
  Attr.viewType = 0;
  if (container_) container_->panes.Add(this);
  if (container_ && container_->PageHandle()) {
    SetBounds(0, 0, 0, 0);
    // The window is created while this constructor still runs, so virtual calls made meanwhile
    // reach this class's versions, not those of a derived view.
    HandleNeeded();
    ShowWindow(TWinControl::Handle(), SW_SHOWNA);
    visible_ = true;
    const int32_t zoom[] = {kCmdZoom};
    MakeCommandBox(zoom, 1);
  }
}

// The box goes first, while the pane it points to is still whole. The container must outlive its
// panes, since the pane takes itself out of the list here.
TMultiViewChild::~TMultiViewChild() {
  cmdBox_.reset();
  // The list's lifetime follows the pane that holds it.
  if (ViewKeepsPagingList(Attr.viewType) && Attr.pagingList) {
    ReleasePagingList(Attr.pagingList);
    Attr.pagingList = nullptr;
  }
  if (ownsHistory_) delete history_;
  if (ownsPaneData_) delete paneData_;
  if (!container_) return;
  EArray<TMultiViewChild*>& panes = container_->panes;
  for (int i = 0; i < panes.GetCount(); ++i) {
    if (panes.GetAt(i) == this) {
      panes.RemoveAt(i, 1);
      break;
    }
  }
}

void TMultiViewChild::CreateParams(TCreateParams& p) {
  TForm::CreateParams(p);
  // The style is replaced, not extended, so no caption or border bits from TForm remain.
  // WS_CLIPCHILDREN keeps the pane from painting over its child windows.
  p.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  p.ExStyle = 0;
  p.WndParent = container_ ? container_->PageHandle() : nullptr;
}

void TMultiViewChild::MakePaneMenu() {
  MVCPM1 = new TPopupMenu(this);
  MVCPM1->Name = "MVCPM1";
  MVCPM1->OnPopup = [this](TObject* s) { MVCPM1Popup(s); };
  TMenuItem* root = MVCPM1->Items();
  NMVCShift = AddPaneItem(this, root, "NMVCShift", "变换画面(&P)", 0);
  NMVCReport = AddPaneItem(this, NMVCShift, "NMVCReport", "报价画面(&P)", UM_PANE_SHOW_BOARD);
  N1TStlReport =
      AddPaneItem(this, NMVCShift, "N1TStlReport", "期权报价(&O)", UM_PANE_SHOW_OPTIONBOARD);
  AddLine(this, NMVCShift);
  NMVCTick = AddPaneItem(this, NMVCShift, "NMVCTick", "闪电图(&T)", UM_PANE_SHOW_TICK);
  NMVCMin = AddPaneItem(this, NMVCShift, "NMVCMin", "分时图(&M)", UM_PANE_SHOW_TREND);
  NMVCDay = AddPaneItem(this, NMVCShift, "NMVCDay", "K线图(&K)", UM_PANE_SHOW_KLINE);
  AddLine(this, NMVCShift);
  NMVCBG = AddPaneItem(this, NMVCShift, "NMVCBG", "背景资料(&B)", UM_PANE_SHOW_TEXT);
  NMVCNEWS = AddPaneItem(this, NMVCShift, "NMVCNEWS", "新闻画面(&N)", UM_PANE_SHOW_NEWS);
  NMVCWeb = AddPaneItem(this, NMVCShift, "NMVCWeb", "Web页面(&W)", UM_PANE_SHOW_WEB);
  AddLine(this, root);
  NMVCZoom = AddPaneItem(this, root, "NMVCZoom", "放大          F7", 0);
  // Zoomed is read at the click, so one item serves for both zooming and restoring.
  NMVCZoom->OnClick = [this](TObject*) {
    if (HWND page = ContainerWindow())
      PostMessageA(page, Zoomed ? UM_PANE_RESTORE : UM_PANE_ZOOM, 0, PaneIdentity());
  };
  NMVCZoom->SetVisible(false);
  NMVCSplit = AddPaneItem(this, root, "NMVCSplit", "切分窗口(&D)", 0);
  NHMVCSplit = AddPaneItem(this, NMVCSplit, "NHMVCSplit", "横切(&H)", UM_PANE_SPLIT_H);
  NVMVCSplit = AddPaneItem(this, NMVCSplit, "NVMVCSplit", "竖切(&V)", UM_PANE_SPLIT_V);
  NMVCClose = AddPaneItem(this, root, "NMVCClose", "关闭窗口      Ctrl+F4", UM_PANE_CLOSE);
  SetPopupMenu(MVCPM1);
}

// Only detaches the menu. The pane still owns it and its items, so the NMVC pointers remain valid.
void TMultiViewChild::DropPaneMenu() { SetPopupMenu(nullptr); }

void TMultiViewChild::MVCPM1Popup(TObject*) {
  NMVCZoom->SetCaption(Zoomed ? "还原" : "放大");
  // Read at each popup, so a changed setting shows the next time the menu opens. A missing entry
  // counts as 0 and hides the item.
  const bool web = ConfigureMgr::GetInstance()->GetInt(4, "Option", "EnableCreateWebPage", 0) == 1;
  NMVCWeb->SetVisible(web);
  NMVCWeb->SetEnabled(web);
}

void TMultiViewChild::FormClose(TObject*, TCloseAction& Action) {
  DestroyCommandBox();
  Action = caFree;
}

void TMultiViewChild::FormResize(TObject*) { Invalidate(); }

void TMultiViewChild::FormPaint(TObject*) {
  // Other view types paint themselves; this picture is for the empty pane only.
  if (Attr.viewType != 0) return;
  HDC dc = Canvas()->Handle();
  RECT client = {0, 0, ClientWidth(), ClientHeight()};
  const COLORREF back = ColorTable[0];
  const COLORREF ink = back ^ 0xFFFFFF;
  HBRUSH fill = CreateSolidBrush(back);
  FillRect(dc, &client, fill);
  DeleteObject(fill);
  HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  // A client 100 wide gives a right edge of 70; from 180 on it stays at 150. The first DrawTextA
  // only measures and sets the bottom for the wrapped text, which the frame below needs too.
  RECT r = {15, 15, client.right <= 180 ? client.right - 30 : 150, 15};
  DrawTextA(dc, kEmptyPaneHint, -1, &r, DT_WORDBREAK | DT_CALCRECT);
  DrawTextA(dc, kEmptyPaneHint, -1, &r, DT_WORDBREAK);
  SelectObject(dc, oldFont);
  RECT frame = {r.left - 5, r.top - 5, r.right + 5, r.bottom + 5};
  HBRUSH framing = CreateSolidBrush(ink);
  FrameRect(dc, &frame, framing);
  DeleteObject(framing);
}

void TMultiViewChild::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEMOVE:
      // TrackMouseEvent reports a single leave and then stops, so tracking is requested again on
      // the first move after each WM_MOUSELEAVE.
      if (!MouseInside) {
        MouseInside = true;
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = PaneWindow();
        TrackMouseEvent(&track);
      }
      break;
    case WM_LBUTTONDOWN: Activate(); break;
    case WM_MOUSELEAVE: MouseInside = false; break;
    case WM_MOVE:
    case WM_SIZE:
      if (cmdBox_) PlaceCommandBox();
      break;
    case UM_PANE_SHOWN:
      OnFirstShown();
      m.Result = 0;
      return;
    default: break;
  }
  TForm::WndProc(m);
}

HWND TMultiViewChild::PaneWindow() const {
  // Reads the handle without creating a window, which Handle() would do. The result can be null,
  // so callers test it.
  return HandleAllocated() ? handle_ : StandInWindow;
}

void TMultiViewChild::HandOverHistoryAndData() {
  ownsHistory_ = false;
  ownsPaneData_ = false;
}

HWND TMultiViewChild::ContainerWindow() const {
  return container_ ? container_->PageHandle() : nullptr;
}

void TMultiViewChild::ApplySkin() {
  if (cmdBox_) {
    cmdBox_->UpdateColors();
    cmdBox_->Redraw();
  }
  // The test matters: InvalidateRect with a null window would repaint every window on the desktop.
  if (HWND w = PaneWindow()) InvalidateRect(w, nullptr, TRUE);
}

void TMultiViewChild::PublishInstrument() { CallHook(PaneHooksOf().setOrderContract, Attr.stk, true); }

void TMultiViewChild::ResetCycleButtons() { CallHook(PaneHooksOf().resetCycleButtons); }

namespace {

// The view takes the keyboard focus (its ActiveControl when it names one, else the pane) unless
// one of its controls has it or a modal dialog runs: the dialog's close gives the keys back to
// the window that had them.
void GiveViewTheKeys(TMultiViewChild* view) {
  HWND pane = view->PaneWindow();
  if (!pane || !IsWindowVisible(pane)) return;
  // Climbs through child windows only. For a top-level window GetParent could return its owner,
  // which would carry the walk into another window.
  auto up = [](HWND w) { return (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr; };
  // A modal dialog disables its owner, so a disabled window anywhere above the pane means the keys
  // must stay where they are.
  for (HWND w = pane; w; w = up(w))
    if (!IsWindowEnabled(w)) return;
  for (HWND f = GetFocus(); f; f = up(f))
    if (f == pane) return;
  if (view->HandleAllocated() && pane == view->Handle()) view->SetFocus();
  else ::SetFocus(pane);
}

}  // namespace

void TMultiViewChild::Activate() {
  const uint16_t t = Attr.viewType;
  if (Active) {
    // Already active: the chart's instrument again and the keys, nothing reset.
    if (IsChart(t)) PublishInstrument();
  } else {
    if (container_) container_->SetActiveChild(this);
    // For a K-line view groups 0 and 2 and the line tools are switched on and group 3 off; for the
    // quote board groups 2 and 3 are on, the rest off.
    PaneHooks& h = PaneHooksOf();
    CallHook(h.showViewCommands, 0, t == kViewKLine);
    CallHook(h.showViewCommands, 3, t == kViewQuoteBoard);
    CallHook(h.showLineTools, t == kViewKLine);
    CallHook(h.showViewCommands, 2,
             t == kViewQuoteBoard || t == kViewOptionBoard || IsChart(t));
    ResetCycleButtons();
    if (IsChart(t) || t == kViewQuoteBoard || t == kViewOptionBoard) PublishInstrument();
  }
  // The active view has the keys at once, whatever the publishing above focused.
  GiveViewTheKeys(this);
  ModalDialogOpen = false;
}

void TMultiViewChild::OnFirstShown() {
  if (Shown) return;
  // Set before anything else, so a second UM_PANE_SHOWN handled during the work below returns at
  // once.
  Shown = true;
  if (HWND page = ContainerWindow()) {
    RECT none = {0, 0, 0, 0};
    RedrawWindow(page, &none, nullptr, RDW_FRAME | RDW_UPDATENOW);
  }
  if (container_) {
    const EArray<TMultiViewChild*>& panes = container_->panes;
    for (int i = panes.GetCount() - 1; i >= 0; --i) {
      TMultiViewChild* other = panes.GetAt(i);
      // UpdateWindow paints straight away, so the other panes are up to date before AfterCreate
      // runs.
      if (other != this && other->PaneWindow()) UpdateWindow(other->PaneWindow());
    }
  }
  AfterCreate();
  if (HWND form = MainFormWindow()) PostMessageA(form, UM_RESUBSCRIBE, 0, 0);
}

void TMultiViewChild::PlaceCommandBox() {
  if (!cmdBox_) return;
  RECT client = {0, 0, 0, 0};
  if (HWND w = PaneWindow()) GetClientRect(w, &client);
  // In a client 300 wide a box of 20 lands at x 280, y 1.
  cmdBox_->MoveTo(client.right - cmdBox_->totalWidth, client.top + 1);
}

void TMultiViewChild::MakeCommandBox(const int32_t* codes, int count) {
  // The new box is constructed before the assignment destroys the old one, so for a moment both
  // exist.
  cmdBox_ = std::make_unique<TMVCmdBox>(this, codes, count);
  cmdBox_->UpdateColors();
  cmdBox_->Redraw();
}

void TMultiViewChild::DestroyCommandBox() { cmdBox_.reset(); }

TMultiViewChild* FindPaneByIdentity(const TMultiViewMain* container, LPARAM identity) {
  if (!container || identity == 0) return nullptr;
  for (int i = 0; i < container->panes.GetCount(); ++i) {
    TMultiViewChild* pane = container->panes.GetAt(i);
    if (pane && pane->PaneIdentity() == identity) return pane;
  }
  return nullptr;
}

TMultiViewMain* GetMainViewContainer() { return g_mainContainer; }
void SetMainViewContainer(TMultiViewMain* container) { g_mainContainer = container; }

const EArray<TMultiViewChild*>& MainFormPanes() {
  // One shared empty list, so callers can loop over the result without a null test.
  static const EArray<TMultiViewChild*> none(1);
  return g_mainContainer ? g_mainContainer->panes : none;
}
