#include "client/pages/multi_view_main.h"

#include <cstdio>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/menu_bar.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/pages/child_view.h"
#include "client/pages/drag_line.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/page_file.h"
#include "client/pages/page_messages.h"
#include "client/pages/pane_lookup.h"
#include "client/pages/view_history.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

bool (*TMultiViewMain::LoadPageFile)(TMultiViewMain* page) = LoadPageOfOpenMode;
constinit TrendViewCalls TMultiViewMain::TrendCalls;
std::function<bool(TMultiViewChild* pane, char* url, int size)> TMultiViewMain::AskWebAddress;
std::function<void(TMultiViewChild* pane, VIEW_ATTR_15* attr)> TMultiViewMain::BoardPagingList;

namespace {

TTranspWnd* g_overlay = nullptr;

bool IsBoardPane(const TMultiViewChild* p) { return p->ViewType == kViewQuoteBoard; }
bool TickMode(const VIEW_ATTR_15& a) { return (a.modeBits & kViewModeTick) != 0; }

struct AttrOps {
  uint16_t TypeOf(const VIEW_ATTR_15& a) const { return a.viewType; }
  bool TickOf(const VIEW_ATTR_15& a) const { return TickMode(a); }
};

std::string SkinFolder() {
  char dir[64];
  std::snprintf(dir, sizeof dir, ".\\skin\\%i\\%i\\", SkinLayout, SkinNumber);
  return dir;
}

void FrameWith(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

bool IsPaneMessage(UINT msg) {
  return (msg >= UM_PANE_ZOOM && msg <= UM_PANE_BACK) || msg == UM_PANE_PREV ||
         msg == UM_PANE_NEXT || msg == UM_PANE_SHOW_OPTIONBOARD;
}

// The main window's "自动保存页面(&A)".
bool AutoSaveOn() { return MainForm() && MainForm()->AutoSavesPages(); }

void PostResubscribe() {
  if (HWND form = MainFormWindow()) PostMessageA(form, UM_RESUBSCRIBE, 0, 0);
}

}  // namespace

// ---- the tree's host ----

TMultiViewChild* TMultiViewMain::Host::CreateEmptyPane(PaneNode* node) {
  return new TMultiViewChild(page_, node, nullptr, nullptr);
}

void TMultiViewMain::Host::LinkPane(TMultiViewChild* pane, PaneNode* node) { pane->Node = node; }

void TMultiViewMain::Host::PlacePane(TMultiViewChild* pane, int x, int y, int width, int height) {
  if (HWND w = pane->PaneWindow())
    SetWindowPos(w, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void TMultiViewMain::Host::EnsureShown(TMultiViewChild* pane) {
  if (pane->Shown) return;
  if (HWND w = pane->PaneWindow()) PostMessageA(w, UM_PANE_SHOWN, 0, 0);
}

void TMultiViewMain::Host::ShowPane(TMultiViewChild* pane, bool show) {
  if (HWND w = pane->PaneWindow()) ShowWindow(w, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void TMultiViewMain::Host::DestroyPane(TMultiViewChild* pane) {
  // History and pane data go with the pane, whichever view made them.
  ViewHistory* history = pane->History();
  MVCDATA_16* data = pane->PaneData();
  pane->HandOverHistoryAndData();
  page_->tree.ForgetPane(pane);
  if (pane->HandleAllocated()) SendMessageA(pane->PaneWindow(), WM_CLOSE, 0, 0);
  delete pane;
  delete history;
  delete data;
}

void TMultiViewMain::Host::SetPaneActive(TMultiViewChild* pane, bool active) {
  pane->Active = active;
  if (active) pane->OnActivate();
  else pane->OnDeactivate();
}

void TMultiViewMain::Host::SetPaneZoomed(TMultiViewChild* pane, bool zoomed) {
  pane->Zoomed = zoomed;
  if (TMVCmdBox* box = pane->CommandBox()) {
    if (zoomed) box->SwitchButton(kCmdZoom, kCmdRestore);
    else box->SwitchButton(kCmdRestore, kCmdZoom);
  }
}

void TMultiViewMain::Host::ActivatePane(TMultiViewChild* pane) { pane->Activate(); }

void TMultiViewMain::Host::DrawPaneFrame(PaneNode* node, bool active) {
  HWND w = page_->PageHandle();
  if (!w || !node) return;
  const PageFrameColors& c = page_->frameColors;
  HDC dc = GetDC(w);
  if (active) {
    FrameWith(dc, FrameRing(node, 0), c.active);
    FrameWith(dc, FrameRing(node, 1), c.active);
  } else {
    FrameWith(dc, FrameRing(node, 0), c.inactive);
    const bool board = node->pane && IsBoardPane(node->pane);
    FrameWith(dc, FrameRing(node, 1), board ? c.inner : ColorTable[0]);
  }
  ReleaseDC(w, dc);
}

void TMultiViewMain::Host::DrawZoomedFrame() {
  HWND w = page_->PageHandle();
  if (!w) return;
  const RECT client = page_->Client();
  HDC dc = GetDC(w);
  for (int i = 0; i < 2; ++i)
    FrameWith(dc, RECT{client.left + i, client.top + i, client.right - i, client.bottom - i},
              page_->frameColors.active);
  ReleaseDC(w, dc);
}

void TMultiViewMain::Host::FocusPane(TMultiViewChild* pane) {
  HWND w = pane->PaneWindow();
  if (!w) return;
  if (!IsWindowVisible(w)) ShowWindow(w, SW_SHOWNOACTIVATE);
  // A view that names the control with its keys (the option board's grid) gets them there: its
  // window itself answers no key.
  TWinControl* keys = pane->HandleAllocated() && pane->Handle() == w ? pane->ActiveControl() : nullptr;
  if (keys && keys->HandleAllocated() && IsWindowVisible(keys->Handle()) && IsWindowEnabled(keys->Handle()))
    ::SetFocus(keys->Handle());
  else
    ::SetFocus(w);
}

void TMultiViewMain::Host::Repaint() {
  if (HWND w = page_->PageHandle()) InvalidateRect(w, nullptr, FALSE);
}

void TMultiViewMain::Host::XorDragLine(PaneNode* node, int edge, int pos) {
  // On the overlay while it is up (it lies exactly over the page's client area), else on the
  // page itself.
  HWND w = g_overlay && g_overlay->HandleAllocated() && IsWindowVisible(g_overlay->Handle())
               ? g_overlay->Handle()
               : page_->PageHandle();
  if (!w) return;
  HDC dc = GetDC(w);
  DrawDragLine(dc, node, edge, pos);
  ReleaseDC(w, dc);
}

void TMultiViewMain::Host::HideDragOverlay() {
  if (g_overlay) g_overlay->HideOverlay();
}

// ---- the page ----

TMultiViewMain::TMultiViewMain() : TForm(nullptr), panes(20) {}

TMultiViewMain::TMultiViewMain(TComponent* owner, int mode, const char* path)
    : TForm(owner), panes(20) {
  Name = "MultiViewMain";
  SetBorderStyle(bsNone);
  SetBorderIcons(TBorderIcons{});
  SetFormStyle(fsMDIChild);
  SetWindowState(wsMaximized);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-12);
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnPaint = [this](TObject* s) { FormPaint(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  frameColors = ReadPageFrameColors(SkinFolder());
  StartPage(mode, path);
  if (!g_overlay) {
    auto* main = dynamic_cast<TWinControl*>(owner);
    g_overlay = new TTranspWnd(main ? owner : nullptr);
  }
  hasWindow_ = true;
  HandleNeeded();
  Show();
}

TMultiViewMain::~TMultiViewMain() { tree.Reset(true); }

void TMultiViewMain::StartPage(int mode, const char* path) {
  openMode = mode;
  pagePath = mode == 2 ? "Default" : path ? path : "";
}

HWND TMultiViewMain::PageHandle() const {
  return hasWindow_ && HandleAllocated() ? handle_ : nullptr;
}

RECT TMultiViewMain::Client() const {
  RECT r = {0, 0, 0, 0};
  if (HWND w = PageHandle()) GetClientRect(w, &r);
  return r;
}

void TMultiViewMain::FormCreate(TObject*) {
  if (openMode != 1 && LoadPageFile && LoadPageFile(this)) return;
  VIEW_ATTR_15 empty;
  TMultiViewChild* pane = SplitPane(tree.Root(), &empty, 0, 1.0f);
  LayoutAll();
  if (pane) pane->Activate();
}

void TMultiViewMain::FormClose(TObject*, TCloseAction& Action) {
  if (AutoSaveOn()) SavePage(2);
  tree.Reset(true);
  Action = caFree;
}

void TMultiViewMain::FormResize(TObject*) {
  LayoutAll();
  Invalidate();
}

void TMultiViewMain::FormPaint(TObject*) {
  HDC dc = Canvas()->Handle();
  const RECT client = Client();
  HBRUSH back = CreateSolidBrush(ColorTable[0]);
  FillRect(dc, &client, back);
  DeleteObject(back);
  for (const FrameRingPaint& ring : PageFrameRings(tree, frameColors, IsBoardPane, client))
    FrameWith(dc, ring.rect, ring.colour);
}

void TMultiViewMain::LayoutAll() {
  const RECT client = Client();
  tree.LayoutAll(client.right, client.bottom);
}

void TMultiViewMain::OpenPage(const char* path, int kind) {
  if (kind != 1 && AutoSaveOn()) SavePage(2);
  tree.Reset(true);
  StartPage(kind == 2 ? 2 : 0, path);
  FormCreate(this);
  FormResize(this);
}

void TMultiViewMain::SetActiveChild(TMultiViewChild* pane) {
  if (pane) tree.SetActiveChild(pane, pane->Node);
}

TMultiViewChild* TMultiViewMain::SplitPane(PaneNode* node, const VIEW_ATTR_15* attr, int direction,
                                           float ratio) {
  const uint16_t type = attr ? attr->viewType : 0;
  return tree.SplitPane(node, direction, ratio, [&](PaneNode* leaf) -> TMultiViewChild* {
    if (ViewTypeName(type)) return CreateViewByType(type, this, attr, nullptr, nullptr, leaf, 1);
    return new TMultiViewChild(this, leaf, nullptr, nullptr);
  });
}

void TMultiViewMain::ClosePane(TMultiViewChild* pane) {
  if (pane) tree.ClosePane(pane, pane->Node);
}

void TMultiViewMain::ZoomPane(TMultiViewChild* pane, bool on) {
  if (pane) tree.ZoomPane(pane, pane->Node, on);
}

TChildView* TMultiViewMain::ShowView(PaneNode* node, VIEW_ATTR_15* attr, int collectOldState,
                                     int newsMode, int activateMainWindow) {
  TMultiViewChild* old = node ? node->pane : nullptr;
  if (!old || !attr) return nullptr;
  if (collectOldState) CollectPaneData(old);
  const uint16_t type = attr->viewType;
  const bool holds = HoldsPagingList(type) && attr->pagingList;
  if (holds) HoldPagingList(attr->pagingList);
  if (TMultiViewChild* active = ActivePane(); active && NewViewTakesProperty(type, true)) {
    attr->LoadProperty();
    attr->property = PropertyForNewView(attr->property, active->ViewType, active->Attr.property);
    attr->SaveProperty();
  }
  const bool known = ViewTypeName(type) != nullptr;
  TChildView* view =
      CreateViewByType(known ? type : kViewQuoteBoard, this, known ? attr : nullptr,
                       old->PaneData(), old->History(), node, newsMode);
  if (!view) {
    // The old pane stays; the hold taken for the new view goes again.
    if (holds) ReleasePagingList(attr->pagingList);
    return nullptr;
  }
  view->Follow = old->Follow;
  view->PaneSerial = old->PaneSerial;
  node->pane = view;
  view->Node = node;
  if (old == ActivePane()) view->Activate();
  if (old == ZoomedPane()) {
    tree.MoveZoom(old, view);
    LayoutAll();
  } else {
    tree.LayoutNode(node, true, true);
  }
  // The rings may change with the view (a board's inner ring).
  if (HWND w = PageHandle()) InvalidateRect(w, nullptr, FALSE);
  if (old->HandleAllocated()) SendMessageA(old->PaneWindow(), WM_CLOSE, 0, 0);
  ViewHistory* history = old->History();
  VIEW_ATTR_15 left = old->Attr;
  left.pagingList = nullptr;  // the entry never holds the list
  RecordLeftView(*history, left, AttrOps{});
  tree.ForgetPane(old);
  old->HandOverHistoryAndData();
  delete old;
  if (activateMainWindow && MainFormWindow()) MainForm()->BringFormToFront();
  std::memcpy(view->Attr.webUrl, attr->webUrl, sizeof view->Attr.webUrl);
  return view;
}

TMultiViewChild* TMultiViewMain::GoBack(TMultiViewChild* pane) {
  if (!pane || !pane->Node || !pane->History()) return pane;
  PaneNode* node = pane->Node;
  struct Ops : AttrOps {
    TMultiViewMain* page;
    TMultiViewChild* pane;
    PaneNode* node;
    void ShowDefaultBoard() {
      VIEW_ATTR_15 a;
      InitDefaultViewAttr(static_cast<int16_t>(kViewQuoteBoard), &a);
      a.stk = pane->Attr.stk;
      a.blockId = pane->Attr.blockId;
      page->ShowView(node, &a, 1, 1, 1);
    }
    void Adjust(VIEW_ATTR_15& e) {
      const VIEW_ATTR_15& own = pane->Attr;
      if (e.viewType == kViewQuoteBoard && e.stk.market == own.stk.market) {
        e.stk = own.stk;
        e.blockId = TBlockGroup::FindBlockOfStk(own.stk);
      } else if (e.viewType == kViewOptionBoard) {
        e.stk = own.stk;
      } else if (HoldsPagingList(e.viewType) && HoldsPagingList(own.viewType) && own.pagingList) {
        e.pagingList = own.pagingList;
        e.pagingPos = own.pagingPos;
      }
    }
    bool Show(const VIEW_ATTR_15& e) {
      VIEW_ATTR_15 copy = e;
      return page->ShowView(node, &copy, 1, 1, 1) != nullptr;
    }
  } ops;
  ops.page = this;
  ops.pane = pane;
  ops.node = node;
  GoBackInHistory(*pane->History(), pane->ViewType, ops);
  return node->pane;
}

namespace {
PaneAccess PaneFields() {
  return PaneAccess{[](const TMultiViewChild* p) { return p->ViewType; },
                    [](const TMultiViewChild* p) { return p->Follow; }};
}
}  // namespace

TMultiViewChild* TMultiViewMain::FindChildByType(uint16_t typeCode, bool any) {
  return ::FindChildByType(panes, ActivePane(), typeCode, any, PaneFields());
}

int TMultiViewMain::BroadcastInstrument(const VIEW_ATTR_15* attr, bool zoomFirst) {
  if (!attr) return 0;
  return ::BroadcastInstrument(
      panes, ZoomedPane(), zoomFirst, PaneFields(),
      [&](TMultiViewChild* p) {
        p->OnNotify(kNotifyShowInstrument, attr->stk, static_cast<int>(attr->blockId),
                    reinterpret_cast<intptr_t>(attr));
      },
      [&] { HoldPagingList(attr->pagingList); },
      [&](TMultiViewChild* p) {
        if (HWND w = PageHandle()) PostMessageA(w, UM_PANE_ZOOM, 0, p->PaneIdentity());
      });
}

void TMultiViewMain::CollectPaneData(TMultiViewChild* pane) {
  MVCDATA_16* d = pane ? pane->PaneData() : nullptr;
  if (!d) return;
  const VIEW_ATTR_15& a = pane->Attr;
  switch (a.viewType) {
    case kViewIntraday:
    case kViewKLine:
      d->property = a.property;
      if (a.viewType == kViewKLine) d->blockId = a.blockId;
      break;
    case kViewQuoteBoard: {
      const int tabs = a.tabCount < 0 ? 0 : a.tabCount > kViewMaxTabs ? kViewMaxTabs : a.tabCount;
      d->tabCount = static_cast<uint32_t>(tabs);
      std::memcpy(d->tabs, a.tabs, sizeof d->tabs);
      d->blockId = a.blockId;
      d->columnCount = a.columnCount;
      std::memcpy(d->columns, a.columns, sizeof d->columns);
      d->fixedColumns = a.fixedColumns;
      d->sortColumn = a.sortColumn;
      break;
    }
    default: break;
  }
  d->follow = pane->Follow ? 1 : 0;
}

// ---- messages ----

void TMultiViewMain::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_SYSCOMMAND: {
      const WPARAM command = m.WParam & 0xFFF0;
      if (command == SC_RESTORE || command == SC_MINIMIZE) {
        m.Result = 0;
        return;
      }
      break;
    }
    case WM_SETFOCUS:
      // Given the focus (the trading panel put away), the page passes it on to its active view.
      TForm::WndProc(m);
      if (TMultiViewChild* active = ActivePane(); active && active->PaneWindow() &&
          IsWindowVisible(active->PaneWindow()) && GetFocus() == PageHandle())
        host.FocusPane(active);
      return;
    case WM_KEYDOWN:
      if (TMultiViewChild* active = ActivePane(); active && active->PaneWindow())
        PostMessageA(active->PaneWindow(), WM_KEYDOWN, m.WParam, m.LParam);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: MouseMessage(m); break;
    default:
      if (IsPaneMessage(m.Msg)) {
        m.Result = 0;
        // The pane is found again among the live ones: a message that outlived it does nothing.
        if (TMultiViewChild* pane = FindPaneByIdentity(this, m.LParam)) OnPaneMessage(m, pane);
        return;
      }
      break;
  }
  TForm::WndProc(m);
}

void TMultiViewMain::OnPaneMessage(TMessage& m, TMultiViewChild* pane) {
  switch (m.Msg) {
    case UM_PANE_ZOOM:
      ZoomPane(pane, true);
      PostResubscribe();
      break;
    case UM_PANE_RESTORE:
      ZoomPane(pane, false);
      PostResubscribe();
      break;
    case UM_PANE_SPLIT_H:
    case UM_PANE_SPLIT_V: SplitMessage(m.Msg, pane); break;
    case UM_PANE_CLOSE:
      if (!pane->Zoomed) ClosePane(pane);
      break;
    case UM_PANE_SHOW_WEB: ShowWebPage(pane); break;
    case UM_PANE_BACK: GoBack(pane); break;
    case UM_PANE_PREV:
    case UM_PANE_NEXT: {
      WORD key = static_cast<WORD>(PaneArrowKey(m.Msg, pane->ViewType, TickMode(pane->Attr)));
      if (key && pane->OnKeyDown) pane->OnKeyDown(pane, key, TShiftState{ssShift});
      break;
    }
    default: ChangeView(m.Msg, m.WParam, pane); break;
  }
}

void TMultiViewMain::SplitMessage(UINT msg, TMultiViewChild* pane) {
  PaneNode* node = pane->Node;
  if (ZoomedPane() || !node) return;
  if (!SplitAllowed(PageHandle(), msg, node->width, node->height)) return;
  VIEW_ATTR_15 empty;
  SplitPane(node, &empty, msg == UM_PANE_SPLIT_H ? 1 : 2, 0.5f);
  pane->Activate();
  tree.LayoutNode(node, true, true);
}

void TMultiViewMain::ChangeView(UINT msg, WPARAM wParam, TMultiViewChild* pane) {
  const ViewChange change = DecideViewChange(msg, pane->ViewType, TickMode(pane->Attr));
  if (change == ViewChange::Nothing) return;
  if (change == ViewChange::ToggleTrendMode) {
    TrendCalls.toggleMode(pane);
    return;
  }
  ShowNewView(msg, wParam, pane, 1, nullptr);
}

TChildView* TMultiViewMain::ShowNewView(UINT msg, WPARAM wParam, TMultiViewChild* pane,
                                        int newsMode, const char* webUrl) {
  const uint16_t wanted = RequestedViewType(msg);
  VIEW_ATTR_15 attr;
  bool fromHistory = false;
  if (ViewHistory* h = pane->History()) {
    for (int i = h->GetCount() - 1; i >= 0; --i) {
      if (h->GetData()[i].viewType == wanted) {
        attr = h->GetData()[i];
        fromHistory = true;
        break;
      }
    }
  }
  if (!fromHistory) InitDefaultViewAttr(static_cast<int16_t>(wanted), &attr);
  attr.pagingList = nullptr;
  if (pane->ViewType != 0) {
    attr.stk = pane->Attr.stk;
    attr.blockId = pane->Attr.blockId;
  }
  if (HoldsPagingList(pane->ViewType) && pane->Attr.pagingList) {
    attr.pagingList = pane->Attr.pagingList;
    attr.pagingPos = pane->Attr.pagingPos;
  } else if (IsBoardType(pane->ViewType) && BoardPagingList) {
    BoardPagingList(pane, &attr);
  }
  if (webUrl) {
    std::memset(attr.webUrl, 0, sizeof attr.webUrl);
    std::strncpy(attr.webUrl, webUrl, sizeof attr.webUrl - 1);
  }
  TChildView* view = ShowView(pane->Node, &attr, 1, newsMode, 1);
  if (!view) return nullptr;
  if (wanted == kViewIntraday) {
    view->Attr.modeBits &= ~0x10u;
    const bool tick = TickMode(view->Attr);
    if ((msg == UM_PANE_SHOW_TREND && tick) || (msg == UM_PANE_SHOW_TICK && !tick)) {
      if (HWND w = PageHandle()) PostMessageA(w, msg, 0, view->PaneIdentity());
    }
    if (msg == UM_PANE_SHOW_TREND && wParam != 0) TrendCalls.loadRecallDay(view, wParam);
  }
  return view;
}

void TMultiViewMain::ShowWebPage(TMultiViewChild* pane) {
  if (pane->ViewType == kViewNews) return;
  if (ConfigureMgr::GetInstance()->GetInt(4, "Option", "EnableCreateWebPage", 0) != 1) return;
  if (webDialogOpen_) return;
  char url[kViewUrlSize] = {};
  bool ok = false;
  webDialogOpen_ = true;
  ModalDialogShowing = true;
  if (AskWebAddress) ok = AskWebAddress(pane, url, sizeof url);
  ModalDialogShowing = false;
  webDialogOpen_ = false;
  if (ok) {
    std::memset(pane->Attr.webUrl, 0, sizeof pane->Attr.webUrl);
    std::memcpy(pane->Attr.webUrl, url, strnlen(url, sizeof pane->Attr.webUrl - 1));
  }
  ShowNewView(UM_PANE_SHOW_WEB, 0, pane, ok ? 0 : 1, ok ? url : nullptr);
}

void TMultiViewMain::MouseMessage(TMessage& m) {
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  HWND page = PageHandle();
  if (!page) return;
  if (m.Msg == WM_LBUTTONUP) {
    // Ends a drag whatever happened meanwhile, so the capture never stays.
    if (!tree.Dragging()) return;
    // The line goes on the overlay while it is still up; the tree hides it before the layout.
    const RECT client = Client();
    tree.EndDrag(client.right, client.bottom);
    ReleaseCapture();
    Invalidate();
    return;
  }
  if (ZoomedPane()) {
    SetCursor(crDefault);
    return;
  }
  if (m.Msg == WM_MOUSEMOVE) {
    if (!tree.Dragging()) {
      int edge = kEdgeNone;
      tree.HitTestBorder(x, y, &edge);
      SetCursor(edge == kEdgeLeft || edge == kEdgeRight   ? crHSplit
                : edge == kEdgeTop || edge == kEdgeBottom ? crVSplit
                                                          : crDefault);
    } else if ((m.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL)) ==
               MK_LBUTTON) {
      tree.DragSplitter(x, y);
    }
    return;
  }
  int edge = kEdgeNone;
  if (tree.Dragging() || !tree.HitTestBorder(x, y, &edge) || edge == kEdgeNone) return;
  if (g_overlay) {
    // The page's client area in the main form's client coordinates.
    const RECT client = Client();
    POINT origin = {0, 0};
    ::ClientToScreen(page, &origin);
    if (auto* main = dynamic_cast<TWinControl*>(g_overlay->Owner()))
      ::ScreenToClient(main->Handle(), &origin);
    g_overlay->ShowOver(RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom},
                        page, panes);
  }
  if (tree.BeginDrag(x, y)) SetCapture(page);
}

// ---- the drag overlay ----

TTranspWnd::TTranspWnd(TComponent* owner) : TForm(owner) {
  Name = "TranspWnd";
  SetBorderStyle(bsNone);
  SetBorderIcons(TBorderIcons{});
  visible_ = false;
  OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
}

TTranspWnd::~TTranspWnd() {
  if (g_overlay == this) g_overlay = nullptr;
}

void TTranspWnd::CreateParams(TCreateParams& p) {
  TForm::CreateParams(p);
  p.Style = WS_CHILD | WS_CLIPSIBLINGS;
  p.ExStyle = 0;
  auto* main = dynamic_cast<TWinControl*>(Owner());
  p.WndParent = main ? main->Handle() : nullptr;
  if (!p.WndParent) p.Style = WS_POPUP;
}

void TTranspWnd::WndProc(TMessage& m) {
  if (m.Msg == WM_ERASEBKGND) {
    m.Result = 1;
    return;
  }
  if (m.Msg == WM_PAINT) {
    // Nothing of its own to paint: what was copied from beneath stays.
    PAINTSTRUCT ps;
    BeginPaint(Handle(), &ps);
    EndPaint(Handle(), &ps);
    m.Result = 0;
    return;
  }
  TForm::WndProc(m);
}

void TTranspWnd::ShowOver(const RECT& r, HWND page, const EArray<TMultiViewChild*>& panes) {
  HWND w = Handle();
  if (!w) return;
  SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE | SWP_NOREDRAW | SWP_SHOWWINDOW);
  // The layer's windows each keep their own picture: the overlay takes a copy of the page and
  // its panes (with their command boxes), so what lies beneath stays visible under the line.
  HDC dst = GetDC(w);
  auto copy = [&](HWND from) {
    if (!from || !IsWindowVisible(from)) return;
    RECT fr;
    GetClientRect(from, &fr);
    POINT o = {0, 0};
    MapWindowPoints(from, page, &o, 1);
    HDC src = GetDC(from);
    BitBlt(dst, o.x, o.y, fr.right, fr.bottom, src, 0, 0, SRCCOPY);
    ReleaseDC(from, src);
  };
  copy(page);
  for (int i = 0; i < panes.GetCount(); ++i) {
    TMultiViewChild* p = panes.GetAt(i);
    copy(p->PaneWindow());
    if (TMVCmdBox* box = p->CommandBox()) copy(box->hwnd);
  }
  ReleaseDC(w, dst);
}

void TTranspWnd::HideOverlay() {
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

TTranspWnd* DragOverlay() { return g_overlay; }

void CloseDragOverlay() {
  delete g_overlay;
  g_overlay = nullptr;
}

void TrendViewCalls::FlipTickBit(TMultiViewChild* trend) { trend->Attr.modeBits ^= kViewModeTick; }
