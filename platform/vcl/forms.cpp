#include "platform/vcl/forms.h"

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/form_focus.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {

// The control under a mouse message of one of the layer's windows: the window's control, or
// the graphic child under the point.
TControl* ControlUnderMouse(const MSG& msg) {
  TWinControl* w = TWinControl::FindControl(msg.hwnd);
  if (!w) return nullptr;
  TPoint p(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
  TControl* c = w->ControlAtPos(p, true);
  return c && !dynamic_cast<TWinControl*>(c) ? c : w;
}

bool AppFilter(MSG* msg) {
  if (Application) {
    switch (msg->message) {
      case WM_MOUSEMOVE: Application->HintMouseMessage(ControlUnderMouse(*msg)); break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_MOUSEWHEEL: Application->CancelHint(); break;
      default: break;
    }
  }
  if (!Application || !Application->OnMessage) return false;
  bool handled = false;
  Application->OnMessage(*msg, handled);
  return handled;
}

void AppQuit(int) {
  if (Application) Application->Terminate();
}

// The last window inside each top-level form that had the focus: one of its controls, or a
// window of another form placed inside it (a pane), which ActiveControl cannot name. A modal
// form's end and the form's activation give the focus back to it.
std::unordered_map<const TCustomForm*, HWND> g_lastFocus;

// The top-level window a window lies in; itself when it is one.
HWND TopLevelOf(HWND hwnd) {
  while (hwnd && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) {
    HWND parent = GetParent(hwnd);
    if (!parent) break;
    hwnd = parent;
  }
  return hwnd;
}

// Whether hwnd is a child window below outer (outer itself not counted).
bool LiesInside(HWND outer, HWND hwnd) {
  while (hwnd && hwnd != outer && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) {
    hwnd = GetParent(hwnd);
    if (hwnd == outer) return true;
  }
  return false;
}

}  // namespace

TCustomForm* GetParentForm(TControl* control) {
  TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(c);
}

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* AOwner)
    : TCustomControl(AOwner), icon_(std::make_unique<TIcon>()) {
  visible_ = false;
  width_ = 320;
  height_ = 240;
  Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
  if (OnDestroy) OnDestroy(this);
  auto& f = Screen->forms_;
  f.erase(std::remove(f.begin(), f.end(), this), f.end());
  if (Screen->activeForm_ == this) Screen->activeForm_ = nullptr;
  g_lastFocus.erase(this);
  if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
  if (mdiHost_) {
    auto& kids = mdiHost_->mdiChildren_;
    kids.erase(std::remove(kids.begin(), kids.end(), this), kids.end());
    mdiHost_ = nullptr;
  }
  for (TCustomForm* child : mdiChildren_) child->mdiHost_ = nullptr;
  mdiChildren_.clear();
  // The controls go while the form is still a form.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    RemoveControl(c);
    delete c;
  }
  activeControl_ = nullptr;
}

void TCustomForm::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style &= ~(WS_CHILD | WS_VISIBLE);
  p.WndParent = nullptr;
  // Only the sizeable styles carry WS_THICKFRAME: the others are fixed-size.
  TBorderIcons icons = borderIcons_;
  switch (borderStyle_) {
    case bsNone:
      p.Style |= WS_POPUP;
      icons.Clear();
      break;
    case bsSingle: p.Style |= WS_CAPTION; break;
    case bsSizeable: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      p.Style |= WS_POPUP | WS_CAPTION;
      p.ExStyle |= WS_EX_DLGMODALFRAME;
      icons *= TBorderIcons{biSystemMenu, biHelp};
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      p.Style |= WS_CAPTION | (borderStyle_ == bsSizeToolWin ? WS_THICKFRAME : 0);
      p.ExStyle |= WS_EX_TOOLWINDOW;
      icons *= TBorderIcons{biSystemMenu};
      break;
  }
  if (icons.Contains(biSystemMenu)) p.Style |= WS_SYSMENU;
  if (icons.Contains(biMinimize)) p.Style |= WS_MINIMIZEBOX;
  if (icons.Contains(biMaximize)) p.Style |= WS_MAXIMIZEBOX;
  if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  if (formStyle_ == fsMDIChild) {
    TCustomForm* host = FindMDIHost();
    if (host && host->clientHandle_) {
      p.Style = (p.Style & ~WS_POPUP) | WS_CHILD | WS_CLIPSIBLINGS;
      p.WndParent = host->clientHandle_;
      return;
    }
  }
  // A modal form stays above the form it was opened from.
  if (modal_ && Screen->activeForm_ && Screen->activeForm_ != this &&
      Screen->activeForm_->HandleAllocated()) {
    p.WndParent = Screen->activeForm_->handle_;
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  RecreateFrame();
}

void TCustomForm::RecreateFrame() {
  // A form's window is made hidden; a shown form stays shown in its new window.
  bool shown = handle_ && IsWindowVisible(handle_);
  RecreateWnd();
  if (shown && handle_) ShowWindow(handle_, SW_SHOW);
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  if (icons == borderIcons_) return;
  borderIcons_ = icons;
  RecreateFrame();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  TFormStyle was = formStyle_;
  formStyle_ = style;
  if (handle_ && (was == fsMDIChild || style == fsMDIChild)) {
    RecreateFrame();  // into or out of the MDI client
    return;
  }
  if (handle_ && style == fsMDIForm) {
    CreateMDIClient();
    AlignControls();
  } else if (was == fsMDIForm && clientHandle_) {
    for (TCustomForm* child : mdiChildren_) child->mdiHost_ = nullptr;
    mdiChildren_.clear();
    HWND client = clientHandle_;
    clientHandle_ = nullptr;
    if (IsWindow(client)) DestroyWindow(client);
  }
  if (handle_) {
    SetWindowPos(handle_, style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void TCustomForm::SetWindowState(TWindowState state) {
  if (mdiHost_) {
    if (windowState_ == wsNormal && state != wsNormal && handle_) {
      mdiNormalBounds_ = BoundsRect();
      mdiNormalKnown_ = true;
    }
    windowState_ = state;
    PlaceMDIChild();
    return;
  }
  windowState_ = state;
  if (handle_ && visible_) {
    ShowWindow(handle_, state == wsMaximized   ? SW_SHOWMAXIMIZED
                        : state == wsMinimized ? SW_MINIMIZE
                                               : SW_RESTORE);
  }
}

HWND TCustomForm::ClientHandle() {
  if (formStyle_ != fsMDIForm) return nullptr;
  if (!clientHandle_) Handle();
  return clientHandle_;
}

TCustomForm* TCustomForm::FindMDIHost() const {
  if (formStyle_ != fsMDIChild) return nullptr;
  auto* owner = dynamic_cast<TCustomForm*>(Owner());
  if (owner && owner != this && owner->formStyle_ == fsMDIForm) return owner;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (main && main != this && main->formStyle_ == fsMDIForm) return main;
  return nullptr;
}

void TCustomForm::CreateMDIClient() {
  if (clientHandle_ && IsWindow(clientHandle_)) return;
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_APPWORKSPACE));
    wc.lpszClassName = "MDIClient";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  TRect r = ClientRect();
  clientHandle_ = CreateWindowExA(0, "MDIClient", "", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                  r.left, r.top, r.Width(), r.Height(), handle_, nullptr, nullptr,
                                  nullptr);
  if (!clientHandle_) {
    kwin::Log("cannot create the MDI client of %s", Name.c_str());
    return;
  }
  // Under the form's own controls, which the client never overlaps.
  SetWindowPos(clientHandle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(clientHandle_, SW_SHOWNA);
}

void TCustomForm::CreateWnd() {
  // An MDI child's window needs its host's client window to be a child of.
  if (TCustomForm* host = FindMDIHost()) host->ClientHandle();
  TCustomControl::CreateWnd();
}

void TCustomForm::CreateHandleDone() {
  TCustomControl::CreateHandleDone();
  if (formStyle_ == fsMDIForm) {
    clientHandle_ = nullptr;  // went with the form's previous window, if any
    CreateMDIClient();
  }
  TCustomForm* host = FindMDIHost();
  if (host && host->clientHandle_ && GetParent(handle_) == host->clientHandle_) {
    if (mdiHost_ && mdiHost_ != host) {
      auto& old = mdiHost_->mdiChildren_;
      old.erase(std::remove(old.begin(), old.end(), this), old.end());
    }
    mdiHost_ = host;
    auto& kids = host->mdiChildren_;
    if (std::find(kids.begin(), kids.end(), this) == kids.end()) kids.push_back(this);
    PlaceMDIChild();
  } else if (mdiHost_) {
    auto& kids = mdiHost_->mdiChildren_;
    kids.erase(std::remove(kids.begin(), kids.end(), this), kids.end());
    mdiHost_ = nullptr;
  }
}

void TCustomForm::AlignControls() {
  TCustomControl::AlignControls();
  if (!clientHandle_ || !handle_) return;
  // The client takes what the aligned controls leave, as alClient would.
  TRect r = ClientRect();
  for (TControl* c : controls_) {
    if (!c->Visible()) continue;
    switch (c->Align()) {
      case alTop: r.top = std::max<LONG>(r.top, c->Top() + c->Height()); break;
      case alBottom: r.bottom = std::min<LONG>(r.bottom, c->Top()); break;
      case alLeft: r.left = std::max<LONG>(r.left, c->Left() + c->Width()); break;
      case alRight: r.right = std::min<LONG>(r.right, c->Left()); break;
      default: break;
    }
  }
  int w = std::max<int>(0, r.Width()), h = std::max<int>(0, r.Height());
  SetWindowPos(clientHandle_, nullptr, r.left, r.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  for (TCustomForm* child : std::vector<TCustomForm*>(mdiChildren_)) child->PlaceMDIChild();
}

void TCustomForm::PlaceMDIChild() {
  if (!mdiHost_ || !handle_ || !mdiHost_->clientHandle_) return;
  if (windowState_ == wsMaximized) {
    RECT r;
    GetClientRect(mdiHost_->clientHandle_, &r);
    SetBounds(0, 0, r.right, r.bottom);
  } else if (mdiNormalKnown_) {
    mdiNormalKnown_ = false;
    SetBoundsRect(mdiNormalBounds_);
  }
}

void TCustomForm::DoCreate() {
  if (created_) return;
  created_ = true;
  if (OnCreate) OnCreate(this);
}

void TCustomForm::PlaceOnShow() {
  if (shownOnce_) return;
  shownOnce_ = true;
  TRect area = kvcl::ScreenRect(false);
  TCustomForm* over = nullptr;
  if (position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
    over = Application ? Application->MainForm() : nullptr;
    if (position_ == poOwnerFormCenter) {
      if (auto* f = dynamic_cast<TCustomForm*>(Owner())) over = f;
    }
    if (over == this || (over && !over->Visible())) over = nullptr;
  }
  if (over) {
    SetBounds(over->Left() + (over->Width() - width_) / 2, over->Top() + (over->Height() - height_) / 2,
              width_, height_);
  } else if (position_ == poScreenCenter || position_ == poDesktopCenter ||
             position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
    SetBounds(area.left + (area.Width() - width_) / 2, area.top + (area.Height() - height_) / 2,
              width_, height_);
  }
}

void TCustomForm::SetVisible(bool visible) {
  if (visible == visible_) return;
  if (visible) {
    DoCreate();
    HWND h = Handle();
    if (!h) return;
    PlaceOnShow();
    visible_ = true;
    if (OnShow) OnShow(this);
    if (!visible_ || !handle_) return;
    if (mdiHost_) {
      PlaceMDIChild();
      ShowWindow(h, SW_SHOW);
    } else {
    ShowWindow(h, windowState_ == wsMaximized   ? SW_SHOWMAXIMIZED
                  : windowState_ == wsMinimized ? SW_SHOWMINIMIZED
                                                : SW_SHOW);
    }
    if (!activeControl_) {
      if (TWinControl* first = FindNextControl(nullptr, true, true, false)) activeControl_ = first;
    }
    if (activeControl_ && activeControl_->CanFocus()) {
      ::SetFocus(activeControl_->Handle());
    } else {
      ::SetFocus(h);
    }
    // The frame stays the active form: dialogs opened from a child are owned by the frame.
    Screen->activeForm_ = mdiHost_ ? mdiHost_ : this;
  } else {
    visible_ = false;
    if (OnHide) OnHide(this);
    if (handle_) ShowWindow(handle_, SW_HIDE);
    if (Screen->activeForm_ == this) Screen->activeForm_ = nullptr;
  }
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
}

int TCustomForm::ShowModal() {
  DoCreate();
  if (visible_ || modal_) return mrNone;
  TCustomForm* opener = Screen->activeForm_;
  // The window with the keys goes back to being the active one when the form closes, as the
  // VCL does: without a window manager nothing else would give the keyboard back.
  HWND activeBefore = GetActiveWindow();
  HWND focusBefore = GetFocus();
  modal_ = true;
  modalResult_ = mrNone;
  // Owned by the opener from now on; a window it already owns is kept.
  if (handle_ && opener && opener != this &&
      reinterpret_cast<HWND>(GetWindowLongPtrA(handle_, GWLP_HWNDPARENT)) != opener->handle_)
    RecreateWnd();
  std::vector<HWND> disabled;
  for (TCustomForm* f : Screen->forms_) {
    if (f == this || !f->handle_ || !IsWindowVisible(f->handle_) || !IsWindowEnabled(f->handle_)) continue;
    EnableWindow(f->handle_, FALSE);
    disabled.push_back(f->handle_);
  }
  Show();
  while (Application && !Application->Terminated()) {
    if (modalResult_ == mrNone) Application->HandleMessage();
    if (modalResult_ == mrNone) continue;
    TCloseAction action = caHide;
    if (!CloseQuery()) {
      modalResult_ = mrNone;
      continue;
    }
    if (OnClose) OnClose(this, action);
    if (action == caNone) {
      modalResult_ = mrNone;
      continue;
    }
    break;
  }
  int result = modalResult_ != mrNone ? modalResult_ : mrCancel;
  Hide();
  for (HWND h : disabled) {
    if (IsWindow(h)) EnableWindow(h, TRUE);
  }
  modal_ = false;
  const bool openerLives =
      opener && std::find(Screen->forms_.begin(), Screen->forms_.end(), opener) != Screen->forms_.end() &&
      opener->handle_;
  if (activeBefore == handle_ || !IsWindow(activeBefore) || !IsWindowVisible(activeBefore))
    activeBefore = openerLives && IsWindowVisible(opener->handle_) ? opener->handle_ : nullptr;
  if (activeBefore) SetActiveWindow(activeBefore);
  if (openerLives) Screen->activeForm_ = opener;
  // Disabled under the form, the window may have passed its focus on; the control that had it
  // has it again.
  if (activeBefore && focusBefore && IsWindow(focusBefore) && IsWindowVisible(focusBefore) &&
      IsWindowEnabled(focusBefore) && TopLevelOf(focusBefore) == activeBefore)
    ::SetFocus(focusBefore);
  else if (openerLives)
    RestoreFormFocus(opener);
  return result;
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close() {
  if (modal_) {
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  bool main = Application && Application->MainForm() == this;
  TCloseAction action = main ? caFree : caHide;
  // An MDI child minimises by default, or stays when it has no minimise button.
  if (formStyle_ == fsMDIChild && !main) action = borderIcons_.Contains(biMinimize) ? caMinimize : caNone;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (main) {
    Hide();
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TCustomForm::Release() {
  if (Handle()) PostMessageA(handle_, CM_RELEASE, 0, 0);
}

void TCustomForm::BringToFront() {
  if (handle_) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TCustomForm::SetFocus() {
  if (!handle_ || !visible_) return;
  if (activeControl_ && activeControl_->CanFocus()) {
    ::SetFocus(activeControl_->Handle());
  } else {
    ::SetFocus(handle_);
  }
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == this) control = nullptr;
  if (handle_ && visible_ && control && control->CanFocus()) {
    ::SetFocus(control->Handle());  // WM_SETFOCUS tells FocusChanged
  } else {
    activeControl_ = control;
    g_lastFocus.erase(this);  // the control chosen now goes before the window focused earlier
  }
}

void NoteFocusWithinForm(HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  if (!top || top == hwnd) return;
  if (auto* f = dynamic_cast<TCustomForm*>(TWinControl::FindControl(top))) g_lastFocus[f] = hwnd;
}

void RestoreFormFocus(TCustomForm* form) {
  HWND handle = form->HandleAllocated() ? form->Handle() : nullptr;
  if (!handle) return;
  if (LiesInside(handle, GetFocus())) return;
  auto it = g_lastFocus.find(form);
  HWND last = it != g_lastFocus.end() ? it->second : nullptr;
  TWinControl* active = form->ActiveControl();
  if (last && IsWindow(last) && LiesInside(handle, last) && IsWindowVisible(last) && IsWindowEnabled(last)) {
    ::SetFocus(last);
  } else if (active && active->CanFocus() && active->HandleAllocated()) {
    ::SetFocus(active->Handle());
  } else {
    ::SetFocus(handle);
  }
}

void TCustomForm::FocusControl(TWinControl* control) { SetActiveControl(control); }

void TCustomForm::FocusChanged(TWinControl* control) {
  if (control == activeControl_) return;
  TWinControl* old = activeControl_;
  activeControl_ = control;
  if (old) old->Perform(CM_EXIT);
  if (activeControl_ == control && control) control->Perform(CM_ENTER);
}

void TCustomForm::ControlRemoved(TControl* control) {
  if (!activeControl_) return;
  auto* w = dynamic_cast<TWinControl*>(control);
  if (control == activeControl_ || (w && w->ContainsControl(activeControl_))) activeControl_ = nullptr;
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

bool TCustomForm::DialogKey(WORD key) {
  switch (key) {
    case VK_TAB:
      if (GetKeyState(VK_CONTROL) < 0) return false;
      SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (!activeControl_ || !activeControl_->Parent()) return false;
      activeControl_->Parent()->SelectNext(activeControl_, key == VK_RIGHT || key == VK_DOWN, false);
      return true;
    default:
      return false;
  }
}

void TCustomForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      Close();
      m.Result = 0;
      return;
    case WM_ACTIVATE: {
      bool active = LOWORD(m.WParam) != WA_INACTIVE;
      active_ = active;
      if (active) {
        Screen->activeForm_ = this;
        RestoreFormFocus(this);
        if (OnActivate) OnActivate(this);
      } else if (OnDeactivate) {
        OnDeactivate(this);
      }
      return;
    }
    case CM_DIALOGKEY:
      if (DialogKey(static_cast<WORD>(m.WParam))) {
        m.Result = 1;
        return;
      }
      break;
    case CM_RELEASE:
      delete this;
      return;
    case WM_SYSCOMMAND:
      if (mdiHost_) {
        switch (m.WParam & 0xFFF0) {
          case SC_MAXIMIZE: SetWindowState(wsMaximized); m.Result = 0; return;
          case SC_MINIMIZE: SetWindowState(wsMinimized); m.Result = 0; return;
          case SC_RESTORE: SetWindowState(wsNormal); m.Result = 0; return;
          case SC_CLOSE: Close(); m.Result = 0; return;
          default: break;
        }
      }
      break;
    case WM_SIZE:
      TCustomControl::WndProc(m);
      // An MDI child's state is its own, not its window's (also while its window is made).
      if (mdiHost_ || (FindMDIHost() && FindMDIHost()->clientHandle_)) return;
      if (m.WParam == SIZE_MAXIMIZED) windowState_ = wsMaximized;
      else if (m.WParam == SIZE_MINIMIZED) windowState_ = wsMinimized;
      else windowState_ = wsNormal;
      return;
    default:
      break;
  }
  TCustomControl::WndProc(m);
}

// ---- THintWindow ----

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  visible_ = false;
  color_ = Application ? Application->HintColor : clInfoBk;
  brush_->SetColor(color_);
  font_->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP | WS_BORDER;
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  p.WndParent = nullptr;
}

TRect THintWindow::CalcHintRect(const AnsiString& text) {
  canvas_->SetHandle(nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_->Handle());
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), text.Length(), &r, DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The text, two pixels either side, and the border.
  return TRect(0, 0, r.right + 6, r.bottom + 4);
}

void THintWindow::ActivateHint(const TRect& r, const AnsiString& text) {
  SetText(text);
  SetBounds(r.left, r.top, r.Width(), r.Height());
  HWND h = Handle();
  if (!h) return;
  SetWindowPos(h, HWND_TOPMOST, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE);
  visible_ = true;
  ShowWindow(h, SW_SHOWNA);
  InvalidateRect(h, nullptr, TRUE);
}

void THintWindow::ReleaseHandle() {
  visible_ = false;
  if (handle_) ShowWindow(handle_, SW_HIDE);
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  canvas_->Brush()->SetColor(color_);
  canvas_->FillRect(r);
  canvas_->Brush()->SetStyle(bsClear);
  canvas_->Font()->SetColor(font_->Color());
  RECT box{r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
  AnsiString text = text_;
  HDC dc = canvas_->Handle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(font_->Color()));
  DrawTextA(dc, text.c_str(), text.Length(), &box, DT_LEFT | DT_NOPREFIX);
}

// ---- TApplication ----

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), icon_(std::make_unique<TIcon>()) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  kwin::SetQueuedMessageFilter(&AppFilter);
  kwin::SetQuitHandler(&AppQuit);
}

void TApplication::Run() {
  Initialize();
  terminated_ = false;
  if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (handle_) PostMessageA(handle_, WM_NULL, 0, 0);  // wakes a waiting loop
}

void TApplication::ProcessMessages() {
  for (int i = 0; i < 2 && kvcl::ServeEvents(false); ++i) {
  }
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  if (done && !terminated_) kvcl::ServeEvents(true);
}

void TApplication::HandleMessage() {
  Initialize();
  // Without an idle handler there is nothing to run between an empty queue and the wait: one
  // waiting pass serves what is there or waits for it, without a pass that finds nothing first
  // after every wake-up.
  if (!OnIdle && !terminated_) {
    kvcl::ServeEvents(true);
    return;
  }
  if (!kvcl::ServeEvents(false)) Idle();
}

HWND TApplication::Handle() {
  if (!handle_) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "TApplication";
    RegisterClassA(&wc);
    handle_ = CreateWindowExA(0, "TApplication", title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, nullptr, nullptr);
  }
  return handle_;
}

void TApplication::SetTitle(const AnsiString& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_, title.c_str());
}

void TApplication::SetHint(const AnsiString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) OnHint(this);
}

namespace {
bool CanShowHint(TControl* c) {
  return c && Application && Application->ShowHint && c->ShowHint() && !c->Hint().IsEmpty() &&
         c->Showing();
}
}  // namespace

void CALLBACK TApplication::HintTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (!Application) return;
  bool hide = Application->hintTimerHides_;
  Application->StopHintTimer();
  if (hide) {
    if (Application->hintWindow_) Application->hintWindow_->ReleaseHandle();
    Application->hintShown_ = false;
    return;
  }
  Application->ShowHintNow();
}

void TApplication::StartHintTimer(int ms, bool hide) {
  StopHintTimer();
  hintTimerHides_ = hide;
  hintTimer_ = SetTimer(nullptr, 0, static_cast<UINT>(std::max(ms, 1)), &TApplication::HintTimerProc);
}

void TApplication::StopHintTimer() {
  if (hintTimer_) KillTimer(nullptr, hintTimer_);
  hintTimer_ = 0;
}

void TApplication::ShowHintNow() {
  if (!CanShowHint(hintControl_)) return;
  if (!hintWindow_) hintWindow_ = new THintWindow(this);
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  AnsiString text = hintControl_->Hint();
  TRect r = hintWindow_->CalcHintRect(text);
  // Below the cursor, kept on the screen.
  TRect screen = kvcl::ScreenRect(false);
  int x = std::clamp<int>(cursor.x, screen.left, std::max(screen.left, screen.right - r.Width()));
  int y = cursor.y + 20;
  if (y + r.Height() > screen.bottom) y = std::max<int>(screen.top, cursor.y - r.Height() - 4);
  hintWindow_->ActivateHint(Bounds(x, y, r.Width(), r.Height()), text);
  hintShown_ = true;
  StartHintTimer(HintHidePause, true);
}

void TApplication::HintMouseMessage(TControl* control) {
  if (control == hintControl_) return;
  bool wasShown = hintShown_;
  if (hintShown_ && hintWindow_) hintWindow_->ReleaseHandle();
  hintShown_ = false;
  StopHintTimer();
  hintControl_ = control;
  if (CanShowHint(control)) StartHintTimer(wasShown ? HintShortPause : HintPause, false);
}

void TApplication::CancelHint() {
  StopHintTimer();
  if (hintShown_ && hintWindow_) hintWindow_->ReleaseHandle();
  hintShown_ = false;
  hintControl_ = nullptr;
}

void TApplication::HintControlLeft(TControl* control) {
  if (control && control == hintControl_) CancelHint();
}

void TApplication::Minimize() {
  for (TCustomForm* f : Screen->forms_) {
    if (f->HandleAllocated() && f->Visible()) ShowWindow(f->Handle(), SW_MINIMIZE);
  }
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  for (TCustomForm* f : Screen->forms_) {
    if (f->HandleAllocated() && f->Visible()) ShowWindow(f->Handle(), SW_RESTORE);
  }
  if (OnRestore) OnRestore(this);
}

int TApplication::MessageBox(const char* text, const char* caption, int flags) {
  TCustomForm* f = Screen->ActiveForm();
  HWND owner = f && f->HandleAllocated() ? f->Handle() : nullptr;
  return MessageBoxA(owner, text, caption ? caption : title_.c_str(), static_cast<UINT>(flags));
}

void TApplication::ShowException(Exception* E) {
  MessageBox(E ? E->Message.c_str() : "", title_.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject* Sender) {
  try {
    throw;
  } catch (Exception& e) {
    if (OnException) OnException(Sender, &e); else ShowException(&e);
  } catch (std::exception& e) {
    Exception wrapped(e.what());
    if (OnException) OnException(Sender, &wrapped); else ShowException(&wrapped);
  } catch (...) {
    Exception wrapped("unknown exception");
    if (OnException) OnException(Sender, &wrapped); else ShowException(&wrapped);
  }
}

// ---- TScreen ----

int TScreen::Width() const { return kvcl::ScreenRect(false).Width(); }
int TScreen::Height() const { return kvcl::ScreenRect(false).Height(); }
TRect TScreen::WorkAreaRect() const { return kvcl::ScreenRect(true); }

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  kvcl::ApplyScreenCursor(cursor);
}

TCustomForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) return nullptr;
  return forms_[static_cast<size_t>(index)];
}
