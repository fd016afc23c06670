/*
 * Ties control objects to Win32 windows and gives them layout, painting, focus and input,
 * including windowless controls that live on their parent's surface. A window message enters
 * through ObjectWndProc, which finds the object by its HWND and calls WndProc; what is left over
 * ends in DefaultHandler and the window's underlying procedure. Many property setters store the
 * value and then send a CM_ message through Perform, so subclasses can react in WndProc and
 * parents can pass fonts, colours and hint settings down. Windows are made on demand by Handle and
 * CreateWnd. Bounds changes and AlignControls call each other, and placing_, alignLock_ and a
 * depth counter keep that recursion finite.
 */
#include "platform/vcl/controls.h"

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/form_focus.h"
#include "platform/vcl/forms.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/log.h"
#include "platform/win32/text.h"

// Called on a right-button release over a control that has a popup menu; while it is empty that
// step is skipped.
std::function<void(TControl*, TPopupMenu*, TPoint)> TControl::PopupHandler;

namespace {

// The map is allocated once and never freed, so a control destroyed during static teardown can
// still look up and erase its handle.
std::unordered_map<HWND, TWinControl*>& Registry() {
  static auto* map = new std::unordered_map<HWND, TWinControl*>;
  return *map;
}

// The control whose CreateWindowExA call is running on this thread. Creation messages arrive
// before that call returns the handle, so InitWndProc needs another way to learn the owner.
thread_local TWinControl* t_creating = nullptr;
// Source of child window ids. They have to differ between siblings, because WM_MEASUREITEM names
// its control by id alone.
int g_nextId = 100;

// Tells whether the class brings its own window procedure, which CreateWnd must then subclass
// instead of registering the name. The comparison ignores case, as Win32 does for class names.
bool IsPredefined(const AnsiString& name) {
  static const char* kNames[] = {"EDIT", "BUTTON", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR"};
  for (const char* n : kNames) {
    if (_stricmp(name.c_str(), n) == 0) return true;
  }
  static const char* kViews[] = {WC_LISTVIEWA, WC_HEADERA, WC_TREEVIEWA};
  for (const char* n : kViews) {
    if (_stricmp(name.c_str(), n) == 0) return true;
  }
  return false;
}

// Windows of these classes start in InitWndProc, which replaces itself per window. No background
// brush is set, so WM_ERASEBKGND has to do the filling. As a repeat registration changes nothing,
// the first style used for a name stays in force.
void EnsureClass(const AnsiString& name, UINT style) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = &InitWndProc;
  wc.lpszClassName = name.c_str();
  RegisterClassA(&wc);  // a second registration of the name fails harmlessly
}

// The margin the layer will give a window of these styles (before it exists).
int EstimateMargin(DWORD style, DWORD ex, bool child, int* top) {
  // A top-level window counts as having no margin, except a popup without a full caption.
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so it must be compared against the
  // whole mask.
  bool desktop = !child && !((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION);
  if (desktop) {
    *top = 0;
    return 0;
  }
  int b = ((style & WS_BORDER) ? 1 : 0) + ((ex & WS_EX_STATICEDGE) ? 1 : 0) +
          ((ex & WS_EX_CLIENTEDGE) ? 2 : 0);
  *top = b + ((style & WS_CAPTION) == WS_CAPTION ? KWIN_CAPTION_HEIGHT : 0);
  return b;
}

}  // namespace

// Binds the new window to the control in t_creating on the first message it receives, then
// forwards that same message. The object thus sees creation messages in its own WndProc instead of
// only those sent after CreateWindowExA has returned.
LRESULT CALLBACK InitWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = t_creating;
  if (!c || TWinControl::FindControl(hwnd)) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Cleared before the message is forwarded: a handler may create further windows, and those must
  // not be bound to this control.
  t_creating = nullptr;
  Registry()[hwnd] = c;
  c->handle_ = hwnd;
  c->defWndProc_ = &DefWindowProcA;
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ObjectWndProc));
  return ObjectWndProc(hwnd, msg, wParam, lParam);
}

TShiftState KeyboardShiftState() {
  TShiftState s;
  // GetKeyState sets the high bit for a pressed key, which makes the SHORT negative.
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

TShiftState MouseShiftState(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s << ssShift;
  if (keys & MK_CONTROL) s << ssCtrl;
  if (keys & MK_LBUTTON) s << ssLeft;
  if (keys & MK_RBUTTON) s << ssRight;
  if (keys & MK_MBUTTON) s << ssMiddle;
  // The key flags of a mouse message carry Shift and Ctrl but not Alt, so Alt is read from the
  // keyboard state.
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

LRESULT CALLBACK ObjectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* c = TWinControl::FindControl(hwnd);
  if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  // Exceptions are stopped here because they must not unwind through the system code that called
  // the window procedure. The result then stays at whatever the handler had set, 0 if nothing.
  try {
    c->WndProc(m);
  } catch (...) {
    if (Application) {
      Application->HandleException(c);
    } else {
      kwin::Log("an event handler raised an exception");
    }
  }
  return m.Result;
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>()) {
  // Edits made directly on the font object arrive here as well, so they repaint the control and
  // detach it from the parent's font just as an assignment would.
  font_->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl() {
  if (Application) Application->HintControlLeft(this);
  // Takes the control out of the parent's child, tab and mouse-tracking state, so nothing there
  // keeps pointing at a destroyed object.
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_ || parent == this) return;
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (!parent_) return;
  if (parentFont_) {
    // Assign triggers FontChanged. Without this flag the copy would look like a font of the
    // control's own and would clear parentFont_.
    fontSync_ = true;
    font_->Assign(parent_->Font());
    fontSync_ = false;
  }
  if (parentColor_) {
    color_ = parent_->Color();
    // A window paints and answers WM_CTLCOLOR* with its brush: it takes the colour too.
    if (IsWindowed()) static_cast<TWinControl*>(this)->brush_->SetColor(color_);
  }
  if (parentShowHint_) showHint_ = parent_->ShowHint();
  parent_->AddControl(this);
  // Measured after AddControl, since joining the parent may already have moved an aligned control.
  UpdateAnchorRules();
}

// Records the present bounds and the parent's client size as the reference for anchoring.
// AlignControls computes from this snapshot and not from its previous result, so halved offsets
// don't add up rounding errors over many resizes.
void TControl::UpdateAnchorRules() {
  anchorBounds_ = BoundsRect();
  if (parent_) {
    TRect r = parent_->ClientRect();
    anchorParent_ = TSize(r.Width(), r.Height());
  }
}

// Moves a control on behalf of the layout. With placing_ set, SetBounds neither takes a new anchor
// reference nor asks the parent to align again; otherwise each placement would overwrite the
// reference and re-enter AlignControls.
void TControl::PlaceBy(int left, int top, int width, int height) {
  placing_ = true;
  SetBounds(left, top, width, height);
  placing_ = false;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Unchanged bounds end here, which also stops layout passes from triggering each other once
  // positions have settled.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool sized = width != width_ || height != height_;
  TRect old = BoundsRect();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (!placing_) UpdateAnchorRules();
  // A windowless control is drawn by its parent, so both the area it leaves and the area it now
  // covers need repainting there.
  if (!IsWindowed() && parent_ && parent_->HandleAllocated()) {
    InvalidateRect(parent_->Handle(), &old, TRUE);
    TRect now = BoundsRect();
    InvalidateRect(parent_->Handle(), &now, TRUE);
  }
  // BoundsChanged comes before Resize, so OnResize handlers find the children already laid out.
  BoundsChanged(sized);
  if (sized) Resize();
  // An aligned control that is moved by hand is put back into its slot, and its siblings adapt to
  // its new size.
  if (parent_ && align_ != alNone && !placing_) parent_->AlignControls();
  if (parent_) parent_->ControlBoundsChanged(this);
}

TRect TControl::ClientRect() { return TRect(0, 0, width_, height_); }

// Adds the control's offset and asks the parent, repeating until a windowed ancestor can convert.
// A windowless control at (10, 20) turns its point (3, 4) into (13, 24) in the parent. With no
// parent the point is returned unconverted.
TPoint TControl::ClientToScreen(const TPoint& p) {
  TPoint q = p;
  if (IsWindowed()) {
    ::ClientToScreen(static_cast<TWinControl*>(this)->Handle(), &q);
    return q;
  }
  if (!parent_) return q;
  return parent_->ClientToScreen(TPoint(p.x + left_, p.y + top_));
}

TPoint TControl::ScreenToClient(const TPoint& p) {
  TPoint o = ClientToScreen(TPoint(0, 0));
  return TPoint(p.x - o.x, p.y - o.y);
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->AlignControls();
}

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  // Takes a fresh reference, so the new anchors act from the current position and the next layout
  // pass doesn't make the control jump.
  UpdateAnchorRules();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (parent_ && parent_->HandleAllocated()) {
    TRect r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
  // Hidden controls take no space in AlignControls, so the siblings have to close or reopen the
  // gap.
  if (parent_ && align_ != alNone) parent_->AlignControls();
  if (parent_) parent_->ControlBoundsChanged(this);
}

// Every ancestor must be visible too. The topmost control asks the real window, reading handle_
// directly so that the query never creates one.
bool TControl::Showing() const {
  if (!visible_) return false;
  if (parent_) return parent_->Showing();
  if (!IsWindowed()) return false;
  HWND h = static_cast<const TWinControl*>(this)->handle_;
  return h && IsWindowVisible(h);
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Perform(CM_ENABLEDCHANGED);
}

AnsiString TControl::GetText() { return text_; }

void TControl::SetText(const AnsiString& text) {
  if (text == text_) return;
  text_ = text;
  Perform(CM_TEXTCHANGED);
}

void TControl::SetParentFont(bool on) {
  parentFont_ = on;
  if (on && parent_) {
    fontSync_ = true;
    font_->Assign(parent_->Font());
    fontSync_ = false;
  }
}

// A change made outside a fontSync_ section is the control's own choice, so it stops following the
// parent's font.
void TControl::FontChanged() {
  if (!fontSync_) parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetColor(TColor color) {
  // Cleared even if the colour is the same: explicitly setting the parent's current colour pins
  // it, and later changes of the parent no longer apply. SetShowHint treats its own flag likewise.
  parentColor_ = false;
  if (color == color_) return;
  color_ = color;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool on) {
  parentColor_ = on;
  if (on && parent_ && color_ != parent_->Color()) {
    color_ = parent_->Color();
    Perform(CM_COLORCHANGED);
  }
}

void TControl::SetShowHint(bool on) {
  parentShowHint_ = false;
  if (on == showHint_) return;
  showHint_ = on;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  Perform(CM_CURSORCHANGED);
}

// Calls WndProc directly without the message system, so it also works for windowless controls and
// before a window exists.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::DefaultHandler(TMessage& m) { m.Result = 0; }

void TControl::MouseMessage(TMessage& m) {
  // The signed macros matter: during capture the pointer can be left of or above the control,
  // giving negative coordinates.
  int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  TShiftState s = MouseShiftState(m.WParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: MouseDown(mbLeft, s, x, y); break;
    case WM_RBUTTONDOWN: MouseDown(mbRight, s, x, y); break;
    case WM_MBUTTONDOWN: MouseDown(mbMiddle, s, x, y); break;
    // Windows sends this in place of the second press, so it is reported as a press with ssDouble
    // added. The release that follows takes the WM_LBUTTONUP path like any other.
    case WM_LBUTTONDBLCLK:
      MouseDown(mbLeft, s << ssDouble, x, y);
      DblClick();
      break;
    case WM_RBUTTONDBLCLK: MouseDown(mbRight, s << ssDouble, x, y); break;
    case WM_LBUTTONUP: {
      MouseUp(mbLeft, s, x, y);
      // Click is raised here for windowless controls and for windows backed by DefWindowProcA, not
      // for subclassed system classes. The release must lie inside: on an 80 wide control, letting
      // go at x = 90 raises MouseUp but no Click.
      if (!IsWindowed() || static_cast<TWinControl*>(this)->defWndProc_ == &DefWindowProcA) {
        if (TRect(0, 0, width_, height_).Contains(TPoint(x, y))) Click();
      }
      break;
    }
    case WM_RBUTTONUP: {
      MouseUp(mbRight, s, x, y);
      if (popupMenu_ && PopupHandler) PopupHandler(this, popupMenu_, ClientToScreen(TPoint(x, y)));
      break;
    }
    case WM_MBUTTONUP: MouseUp(mbMiddle, s, x, y); break;
    case WM_MOUSEMOVE:
      if (!mouseInside_) {
        mouseInside_ = true;
        if (IsWindowed()) {
          // Leave tracking is a one-shot request. Leaving clears mouseInside_, so the next move
          // into the window arms it again. Windowless controls get their enter and leave from the
          // parent's hover tracking instead.
          TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, static_cast<TWinControl*>(this)->Handle(), 0};
          TrackMouseEvent(&t);
        }
        Perform(CM_MOUSEENTER);
      }
      MouseMove(s, x, y);
      break;
    default: break;
  }
}

void TControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
      mouseInside_ = true;
      if (showHint_ && Application) Application->SetHint(hint_);
      if (OnMouseEnter) OnMouseEnter(this);
      return;
    case CM_MOUSELEAVE:
      mouseInside_ = false;
      if (Application) Application->HintControlLeft(this);
      if (showHint_ && Application) Application->SetHint("");
      if (OnMouseLeave) OnMouseLeave(this);
      return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_VISIBLECHANGED:
      Invalidate();
      return;
    case CM_PARENTFONTCHANGED:
      if (parentFont_ && parent_) {
        fontSync_ = true;
        font_->Assign(parent_->Font());
        fontSync_ = false;
      }
      return;
    case CM_PARENTCOLORCHANGED:
      // Comparing first ends the cascade at controls whose colour already matches.
      if (parentColor_ && parent_ && color_ != parent_->Color()) {
        color_ = parent_->Color();
        Perform(CM_COLORCHANGED);
      }
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (parentShowHint_ && parent_) showHint_ = parent_->ShowHint();
      return;
    default:
      break;
  }
  // The On... mouse events run before DefaultHandler, so a native control carries out its own
  // reaction after the handlers.
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST) {
    MouseMessage(m);
  } else if (m.Msg == WM_MOUSELEAVE) {
    mouseInside_ = false;
    Perform(CM_MOUSELEAVE);
  }
  DefaultHandler(m);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}
void TControl::MouseMove(TShiftState s, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, s, x, y);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::Invalidate() {
  if (parent_ && parent_->HandleAllocated()) {
    TRect r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

// The end of controls_ is the top: PaintControls draws it last and ControlAtPos tests it first.
// The tab order is kept separately and doesn't change.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  v.push_back(this);
  if (IsWindowed() && static_cast<TWinControl*>(this)->HandleAllocated()) {
    SetWindowPos(static_cast<TWinControl*>(this)->Handle(), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  Invalidate();
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // The front of the list is painted first and hit last, which puts the control behind its
  // siblings.
  v.insert(v.begin(), this);
  if (IsWindowed() && static_cast<TWinControl*>(this)->HandleAllocated()) {
    SetWindowPos(static_cast<TWinControl*>(this)->Handle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  Invalidate();
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner), brush_(std::make_unique<TBrush>()) {
  // The brush has to match color_, because erasing the window uses the brush and not the colour
  // field.
  brush_->SetColor(color_);
}

TWinControl::~TWinControl() {
  // Children go first, as the VCL frees the controls a windowed control holds.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    // Detached before deletion, so the child's destructor finds no parent to call back into, and
    // the list shrinks on each round.
    RemoveControl(c);
    delete c;
  }
  DestroyHandle();
}

TWinControl* TWinControl::FindControl(HWND hwnd) {
  auto it = Registry().find(hwnd);
  return it == Registry().end() ? nullptr : it->second;
}

// Creates the window on first use. During creation it returns what exists so far, possibly null,
// so a handler that asks for the handle can't start a second window. After a failed attempt the
// next call tries again.
HWND TWinControl::Handle() {
  if (!handle_ && !creating_) {
    if (parent_) parent_->Handle();  // making the parent's window makes its children's
    // Checked again because creating the parent's window may already have created this one.
    if (!handle_) CreateWnd();
  }
  return handle_;
}

// Runs not only for creation but also whenever ClientRect has to estimate before a window exists,
// so overrides should fill in the record and have no side effects.
void TWinControl::CreateParams(TCreateParams& p) {
  p.Caption = text_;
  p.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (parent_) p.Style |= WS_CHILD;
  if (visible_) p.Style |= WS_VISIBLE;
  if (tabStop_) p.Style |= WS_TABSTOP;
  if (!enabled_) p.Style |= WS_DISABLED;
  p.X = left_;
  p.Y = top_;
  p.Width = width_;
  p.Height = height_;
  // Uses the field and not Handle(), so merely collecting parameters doesn't create the parent's
  // window.
  p.WndParent = parent_ ? parent_->handle_ : nullptr;
  p.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  bool own = !IsPredefined(p.WinClassName);
  if (own) EnsureClass(p.WinClassName, p.ClassStyle);
  bool show = (p.Style & WS_VISIBLE) != 0;
  creating_ = true;
  // Creations can nest, so the outer control is put back afterwards. For predefined classes the
  // slot is empty, as their windows don't start in InitWndProc.
  TWinControl* before = t_creating;
  t_creating = own ? this : nullptr;
  // For a child window the menu argument of CreateWindowExA carries the control id.
  HMENU id = (p.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<intptr_t>(g_nextId++)) : nullptr;
  // Created without WS_VISIBLE and shown at the end, so the window first appears with its font,
  // children and layout in place.
  HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(),
                           p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width, p.Height, p.WndParent, id,
                           nullptr, p.Param);
  t_creating = before;
  if (!h) {
    creating_ = false;
    kwin::Log("cannot create the window of %s", ClassName().c_str());
    return;
  }
  handle_ = h;
  // A system class handles its creation messages itself and is subclassed only now. The procedure
  // it had is kept in defWndProc_, so DefaultHandler can pass messages on to it.
  if (!own) {
    Registry()[h] = this;
    defWndProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ObjectWndProc)));
  } else {
    defWndProc_ = &DefWindowProcA;
  }
  SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), 0);
  // The system may have given the window another size than requested, so the fields are read back
  // before the children are laid out.
  UpdateBoundsFromWindow();
  // Loops over a copy, since handlers running during creation may add or remove controls.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (c->IsWindowed()) {
      auto* w = static_cast<TWinControl*>(c);
      if (!w->handle_) w->CreateWnd();
    }
  }
  creating_ = false;
  CreateHandleDone();
  AlignControls();
  if (show) ShowWindow(h, (p.Style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
}

// Forgets the handle before destroying the window, so messages sent by DestroyWindow no longer
// find this object. Child controls are still registered and clear their own handles on
// WM_NCDESTROY.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  HWND h = handle_;
  handle_ = nullptr;
  Registry().erase(h);
  if (IsWindow(h)) DestroyWindow(h);
}

void TWinControl::RecreateWnd() {
  if (!handle_) return;
  std::vector<TWinControl*> kids;
  DestroyHandle();
  // The child windows die with this one. CreateWnd only creates children whose handle_ is null, so
  // stale values would leave them without a window.
  for (TControl* c : controls_) {
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->handle_ = nullptr;
  }
  CreateWnd();
}

// Changes styles on a live window; without one it does nothing. A bit present in both masks ends
// up cleared.
void TWinControl::ApplyStyle(DWORD setBits, DWORD clearBits, bool ex) {
  if (!handle_) return;
  int index = ex ? GWL_EXSTYLE : GWL_STYLE;
  DWORD s = static_cast<DWORD>(GetWindowLongPtrA(handle_, index));
  SetWindowLongPtrA(handle_, index, static_cast<LONG_PTR>((s | setBits) & ~clearBits));
  // Windows caches frame data, so changed style bits need SWP_FRAMECHANGED to take effect on the
  // border and client area.
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  InvalidateRect(handle_, nullptr, TRUE);
}

// Carries geometry from the window to the fields, for sizes and moves made by the user or the
// system. SetBounds goes the other way.
void TWinControl::UpdateBoundsFromWindow() {
  if (!handle_) return;
  RECT r;
  GetWindowRect(handle_, &r);
  HWND above = parent_ ? parent_->handle_ : nullptr;
  // A child window without a parent control (an MDI child) keeps coordinates in its window's parent.
  if (!above && (GetWindowLongPtrA(handle_, GWL_STYLE) & WS_CHILD)) above = GetParent(handle_);
  // GetWindowRect gives screen coordinates while child bounds are relative to the parent's client
  // area, so both corners are mapped. A top-level window keeps screen coordinates.
  if (above) MapWindowPoints(nullptr, above, reinterpret_cast<POINT*>(&r), 2);
  int w = r.right - r.left, h = r.bottom - r.top;
  bool sized = w != width_ || h != height_;
  bool moved = r.left != left_ || r.top != top_;
  if (!sized && !moved) return;
  left_ = r.left;
  top_ = r.top;
  width_ = w;
  height_ = h;
  if (!placing_ && sized) UpdateAnchorRules();
  if (sized) {
    AlignControls();
    Resize();
  }
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  TControl::SetParent(parent);
  // The lists are already updated; now the window follows. A control without a window gets one
  // only if the new parent has one. An existing window is moved to the new parent's, or destroyed
  // if there is none, and Handle can create it again later.
  if (!handle_) {
    if (parent && parent->handle_) CreateWnd();
    return;
  }
  if (parent && parent->handle_) {
    ::SetParent(handle_, parent->handle_);
  } else {
    DestroyHandle();
  }
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (handle_ && (left != left_ || top != top_ || width != width_ || height != height_)) {
    bool sized = width != width_ || height != height_;
    // The fields must be stored before SetWindowPos, which sends WM_SIZE and WM_MOVE before it
    // returns. UpdateBoundsFromWindow then finds nothing changed and doesn't lay out and raise
    // Resize a second time.
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (!placing_) UpdateAnchorRules();
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    BoundsChanged(sized);
    if (sized) Resize();
    if (parent_ && align_ != alNone && !placing_) parent_->AlignControls();
    if (parent_) parent_->ControlBoundsChanged(this);
    return;
  }
  TControl::SetBounds(left, top, width, height);
}

void TWinControl::BoundsChanged(bool sized) {
  if (!sized) return;
  if (!handle_) {
    // Before the window exists the layout is still being built: anchors are measured anew.
    for (TControl* c : controls_) {
      if (c->align_ == alNone) c->UpdateAnchorRules();
    }
  }
  // Once the window exists the old anchor references are kept, so this pass shifts anchored
  // children by the difference in size.
  AlignControls();
}

TRect TWinControl::ClientRect() {
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r;
  }
  TCreateParams p;
  CreateParams(p);
  int top = 0;
  // For a 100 by 50 child with WS_BORDER and WS_EX_CLIENTEDGE the margin is 1 + 2 = 3 on each
  // side, giving a client area of 94 by 44. A full caption adds its height at the top only.
  int side = EstimateMargin(p.Style, p.ExStyle, (p.Style & WS_CHILD) != 0, &top);
  return TRect(0, 0, std::max(width_ - 2 * side, 0), std::max(height_ - top - side, 0));
}

void TWinControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // A child is shown without activation, so making it visible doesn't take activation from the
  // window in use.
  if (handle_) ShowWindow(handle_, visible ? ((parent_) ? SW_SHOWNA : SW_SHOW) : SW_HIDE);
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
  if (parent_ && align_ != alNone) parent_->AlignControls();
  if (parent_) parent_->ControlBoundsChanged(this);
}

void TWinControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (handle_) EnableWindow(handle_, enabled ? TRUE : FALSE);
  Perform(CM_ENABLEDCHANGED);
}

// The live window is asked because the user may have edited its text, which text_ doesn't reflect.
// SetText compares against this value for the same reason.
AnsiString TWinControl::GetText() {
  if (handle_) return kvcl::WindowText(handle_);
  return text_;
}

void TWinControl::SetText(const AnsiString& text) {
  if (text == GetText()) return;
  text_ = text;
  if (handle_) SetWindowTextA(handle_, text.c_str());
  Perform(CM_TEXTCHANGED);
}

void TWinControl::SetCursor(TCursor cursor) {
  TControl::SetCursor(cursor);
  if (handle_) kvcl::ApplyCursor(handle_, cursor);
}

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) return nullptr;
  return controls_[static_cast<size_t>(index)];
}

// A new control goes on top of its siblings and last in the tab order.
void TWinControl::AddControl(TControl* c) {
  controls_.push_back(c);
  if (c->IsWindowed()) tabList_.push_back(static_cast<TWinControl*>(c));
  if (c->align_ != alNone) AlignControls();
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), TRUE);
  if (!c->IsWindowed()) c->Invalidate();
  ControlBoundsChanged(c);
}

void TWinControl::RemoveControl(TControl* c) {
  // These pointers are dropped first, or the next mouse message would be sent to a control that
  // may be gone.
  if (mouseControl_ == c) mouseControl_ = nullptr;
  if (hoverControl_ == c) hoverControl_ = nullptr;
  // Has to come before parent_ is cleared, because a windowless control invalidates through its
  // parent.
  if (!c->IsWindowed()) c->Invalidate();
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
  tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), c), tabList_.end());
  c->parent_ = nullptr;
  if (TCustomForm* f = GetParentForm(this)) f->ControlRemoved(c);
  // Runs after the control has left the list, so the siblings take over its space.
  if (c->align_ != alNone) AlignControls();
  ControlBoundsChanged(c);
}

// Searches from the top of the stacking order down. Hidden controls are skipped, and so are
// disabled ones unless allowed, so the point falls through to whatever lies beneath.
TControl* TWinControl::ControlAtPos(const TPoint& p, bool allowDisabled) {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!c->visible_ || (!allowDisabled && !c->enabled_)) continue;
    if (c->BoundsRect().Contains(p)) return c;
  }
  return nullptr;
}

// A control counts as containing itself; null gives false.
bool TWinControl::ContainsControl(TControl* control) const {
  for (TControl* c = control; c; c = c->parent_) {
    if (c == this) return true;
  }
  return false;
}

void TWinControl::SetTabStop(bool on) {
  if (on == tabStop_) return;
  tabStop_ = on;
  if (on) {
    ApplyStyle(WS_TABSTOP, 0);
  } else {
    ApplyStyle(0, WS_TABSTOP);
  }
  Perform(CM_TABSTOPCHANGED);
}

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  auto& v = parent_->tabList_;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!parent_) return;
  auto& v = parent_->tabList_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  // Clamped after the control was taken out, so the size is a valid insert position: with four
  // siblings three remain, and an order of 9 becomes 3, the last place.
  order = std::clamp(order, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + order, this);
}

// Lists each control directly before its own descendants, giving one flat tab sequence for the
// whole subtree.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                                          bool checkParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // If current isn't in the list, the start is chosen so that the first step lands on the first
  // entry going forward or the last going backward.
  int start = it == list.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - list.begin());
  for (int step = 1; step <= n; ++step) {
    // The remainder can be negative in C++, hence the added n. With n = 5, one step back from 0
    // gives -1, then 4.
    int i = ((start + (forward ? step : -step)) % n + n) % n;
    TWinControl* c = list[static_cast<size_t>(i)];
    // Back at the start after a full circle: no other control qualifies.
    if (c == current) break;
    if ((!checkTabStop || c->tabStop_) && (!checkParent || c->parent_ == this) && c->CanFocus()) {
      return c;
    }
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  // When tab stops are ignored, the search is limited to direct children instead.
  if (TWinControl* c = FindNextControl(current, forward, checkTabStop, !checkTabStop)) c->SetFocus();
}

bool TWinControl::Focused() { return handle_ && GetFocus() == handle_; }

// One hidden or disabled ancestor is enough to refuse the focus.
bool TWinControl::CanFocus() {
  for (TControl* c = this; c; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
  }
  return true;
}

void TWinControl::SetFocus() {
  // The form makes the change so that its active control stays in step; only the form itself, or a
  // control without one, sets the Win32 focus directly.
  if (TCustomForm* f = GetParentForm(this); f && f != this) {
    f->SetActiveControl(this);
    return;
  }
  ::SetFocus(Handle());
}

// Locks nest, and only the release of the last one runs the postponed layout. A surplus call does
// nothing.
void TWinControl::EnableAlign() {
  if (alignLock_ > 0 && --alignLock_ == 0) AlignControls();
}

// Offers the message to the children in list order and stops at the first one that leaves a
// nonzero result.
void TWinControl::Broadcast(TMessage& message) {
  for (TControl* c : std::vector<TControl*>(controls_)) {
    c->WndProc(message);
    if (message.Result != 0) return;
  }
}

// First hands out strips along the edges to aligned controls, then moves the anchored ones. The
// depth counter is shared by the nested passes of all controls on the thread: nine levels run, and
// a tenth returns at once.
void TWinControl::AlignControls() {
  static thread_local int depth = 0;
  if (alignLock_ > 0 || depth > 8) return;
  ++depth;
  TRect r = ClientRect();
  TSize size(r.Width(), r.Height());
  auto place = [&](TAlign kind) {
    std::vector<TControl*> list;
    for (TControl* c : controls_) {
      if (c->visible_ && c->align_ == kind) list.push_back(c);
    }
    // Sorted by current position, nearest to the edge first, so moving one aligned control past
    // another swaps them. The stable sort keeps list order for ties.
    std::stable_sort(list.begin(), list.end(), [kind](TControl* a, TControl* b) {
      switch (kind) {
        case alTop: return a->top_ < b->top_;
        case alBottom: return a->top_ + a->height_ > b->top_ + b->height_;
        case alLeft: return a->left_ < b->left_;
        case alRight: return a->left_ + a->width_ > b->left_ + b->width_;
        default: return false;
      }
    });
    for (TControl* c : list) {
      switch (kind) {
        case alTop:
          c->PlaceBy(r.left, r.top, r.Width(), c->height_);
          // Reads the height after placement, so the strip taken is the size the control ended up
          // with.
          r.top += c->height_;
          break;
        case alBottom:
          c->PlaceBy(r.left, r.bottom - c->height_, r.Width(), c->height_);
          r.bottom -= c->height_;
          break;
        case alLeft:
          c->PlaceBy(r.left, r.top, c->width_, r.Height());
          r.left += c->width_;
          break;
        case alRight:
          c->PlaceBy(r.right - c->width_, r.top, c->width_, r.Height());
          r.right -= c->width_;
          break;
        // Doesn't shrink the rectangle, so several alClient controls overlap in the same remaining
        // area.
        case alClient:
          c->PlaceBy(r.left, r.top, r.Width(), r.Height());
          break;
        default: break;
      }
    }
  };
  // The order decides who owns the corners. In a 200 by 100 area, a 20 high alTop control gets the
  // full width, a 50 wide alLeft one then gets 50 by 80 below it, and alClient the remaining 150
  // by 80.
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) place(kind);
  if (handle_) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
      // A zero reference size means the anchors have no usable measurement, so the control is left
      // where it is.
      if (c->align_ != alNone || (c->anchorParent_.cx == 0 && c->anchorParent_.cy == 0)) continue;
      int dx = size.cx - c->anchorParent_.cx, dy = size.cy - c->anchorParent_.cy;
      const TRect& b = c->anchorBounds_;
      int l = b.left, t = b.top, w = b.Width(), h = b.Height();
      // If the parent grew from 200 to 260 wide, dx is 60: anchored left and right, the control
      // widens by 60; right only, it moves by 60; neither, it moves by 30; left only, it stays.
      // The vertical case works the same way.
      if (c->anchors_.Contains(akRight)) {
        if (c->anchors_.Contains(akLeft)) w += dx; else l += dx;
      } else if (!c->anchors_.Contains(akLeft)) {
        l += dx / 2;
      }
      if (c->anchors_.Contains(akBottom)) {
        if (c->anchors_.Contains(akTop)) h += dy; else t += dy;
      } else if (!c->anchors_.Contains(akTop)) {
        t += dy / 2;
      }
      c->PlaceBy(l, t, w, h);
    }
  }
  --depth;
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC dc) {
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (c->IsWindowed() || !c->visible_) continue;
    // The cast relies on every windowless control deriving from TGraphicControl; any other kind
    // must not be put into controls_.
    auto* g = static_cast<TGraphicControl*>(c);
    SaveDC(dc);
    POINT org;
    GetViewportOrgEx(dc, &org);
    // Added to the existing origin, so the control draws from (0, 0) even if the DC was already
    // shifted. SaveDC and RestoreDC keep the shift and clipping from reaching the next sibling.
    SetViewportOrgEx(dc, org.x + g->left_, org.y + g->top_, nullptr);
    // A graphic control draws on its parent's DC: only inside its own bounds.
    if (IntersectClipRect(dc, 0, 0, g->width_, g->height_) == NULLREGION) {
      RestoreDC(dc, -1);
      continue;
    }
    g->canvas_->SetHandle(dc);
    g->canvas_->SetFont(g->font_.get());
    g->Paint();
    // The DC is only valid during this paint, so the canvas must not hold on to it.
    g->canvas_->SetHandle(nullptr);
    RestoreDC(dc, -1);
  }
}

// A form with KeyPreview sees the key before the control does. A handler swallows the key by
// setting it to 0, which ends the chain; any other new value is passed on. DoKeyUp and DoKeyPress
// follow the same scheme.
bool TWinControl::DoKeyDown(WORD& key, TShiftState shift) {
  TCustomForm* f = GetParentForm(this);
  if (f && f != this && f->KeyPreview() && f->OnKeyDown) {
    f->OnKeyDown(f, key, shift);
    if (key == 0) return true;
  }
  if (OnKeyDown) {
    OnKeyDown(this, key, shift);
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(WORD& key, TShiftState shift) {
  TCustomForm* f = GetParentForm(this);
  if (f && f != this && f->KeyPreview() && f->OnKeyUp) {
    f->OnKeyUp(f, key, shift);
    if (key == 0) return true;
  }
  if (OnKeyUp) {
    OnKeyUp(this, key, shift);
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(char& key) {
  TCustomForm* f = GetParentForm(this);
  if (f && f != this && f->KeyPreview() && f->OnKeyPress) {
    f->OnKeyPress(f, key);
    if (key == 0) return true;
  }
  if (OnKeyPress) {
    OnKeyPress(this, key);
    if (key == 0) return true;
  }
  return false;
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// Win32 sends a control's notifications to its parent window. This finds the control they came
// from and returns them to it as CN_BASE plus the message, so a control can handle its own events.
bool TWinControl::ReflectToChild(TMessage& m) {
  HWND child = nullptr;
  switch (m.Msg) {
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Menu commands and the window's own scroll bars carry no control handle here, so no child
      // is found and the message gets default handling.
      child = reinterpret_cast<HWND>(m.LParam);
      break;
    case WM_DRAWITEM:
      if (m.LParam) child = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)->hwndItem;
      break;
    case WM_MEASUREITEM:
      // The record names the control by its id only.
      if (!m.LParam) break;
      for (TControl* k : controls_) {
        auto* w = k->IsWindowed() ? static_cast<TWinControl*>(k) : nullptr;
        if (w && w->handle_ &&
            GetWindowLongPtrA(w->handle_, GWLP_ID) == static_cast<LONG_PTR>(reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam)->CtlID)) {
          child = w->handle_;
        }
      }
      break;
    case WM_NOTIFY:
      if (m.LParam) child = reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom;
      break;
    default: return false;
  }
  TWinControl* c = FindControl(child);
  if (!c || c == this) return false;
  m.Result = c->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SETFOCUS:
      // The native procedure goes first, so the window has finished taking the focus before the
      // form is told.
      DefaultHandler(m);
      if (TCustomForm* f = GetParentForm(this); f && f != this) f->FocusChanged(this);
      NoteFocusWithinForm(handle_);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Navigation keys are offered to the form before any key event; a nonzero answer means it
      // used the key, and OnKeyDown isn't raised.
      if (Perform(CN_KEYDOWN, m.WParam, m.LParam) != 0) {
        m.Result = 0;
        return;
      }
      WORD key = static_cast<WORD>(m.WParam);
      if (DoKeyDown(key, KeyboardShiftState())) {
        m.Result = 0;
        return;
      }
      // Passes on the key as the handlers left it, so a replaced key reaches the native control.
      m.WParam = key;
      DefaultHandler(m);
      return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      WORD key = static_cast<WORD>(m.WParam);
      if (DoKeyUp(key, KeyboardShiftState())) {
        m.Result = 0;
        return;
      }
      m.WParam = key;
      DefaultHandler(m);
      return;
    }
    case WM_CHAR: {
      char key = static_cast<char>(m.WParam);
      if (DoKeyPress(key)) {
        m.Result = 0;
        return;
      }
      // Goes through unsigned char to avoid sign extension: where char is signed, 0xE9 would
      // otherwise become a huge WPARAM instead of 233.
      m.WParam = static_cast<unsigned char>(key);
      DefaultHandler(m);
      return;
    }
    case WM_SYSCHAR:
      if (TCustomForm* f = GetParentForm(this)) {
        if (f->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) return;
      }
      DefaultHandler(m);
      return;
    case CN_KEYDOWN: {
      // The mask is the dialog code with which a control claims this key for itself. If it claims
      // it neither that way nor through CM_WANTSPECIALKEY, the form gets it as CM_DIALOGKEY. Tab
      // thus stays in a control that answers DLGC_WANTTAB.
      DWORD mask = 0;
      switch (m.WParam) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN: case VK_ESCAPE: mask = DLGC_WANTALLKEYS; break;
        default: break;
      }
      m.Result = 0;
      if (mask && Perform(CM_WANTSPECIALKEY, m.WParam) == 0 &&
          (Perform(WM_GETDLGCODE) & mask) == 0) {
        if (TCustomForm* f = GetParentForm(this)) {
          if (f->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) m.Result = 1;
        }
      }
      return;
    }
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
      // Windowed children broadcast in turn, so the key travels down the tree until some control
      // answers nonzero.
      Broadcast(m);
      return;
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_NOTIFY:
      if (ReflectToChild(m)) return;
      DefaultHandler(m);
      return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
    case CN_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      SetTextColor(dc, ColorToRGB(font_->Color()));
      SetBkColor(dc, ColorToRGB(color_));
      // The returned brush fills the control's background, while SetBkColor covers the area behind
      // the characters; both use the same colour so no seams show.
      m.Result = reinterpret_cast<LRESULT>(brush_->Handle());
      return;
    }
    case WM_ERASEBKGND:
      // Only windows backed by DefWindowProcA are erased and painted here; subclassed system
      // controls draw themselves.
      if (defWndProc_ == &DefWindowProcA) {
        RECT r;
        GetClientRect(handle_, &r);
        FillRect(reinterpret_cast<HDC>(m.WParam), &r, brush_->Handle());
        m.Result = 1;
        return;
      }
      DefaultHandler(m);
      return;
    case WM_PAINT:
      if (defWndProc_ == &DefWindowProcA) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        if (dc) {
          PaintWindow(dc);
          // Windowless children come after the window's own drawing, so they appear on top of it.
          PaintControls(dc);
          EndPaint(handle_, &ps);
        }
        return;
      }
      DefaultHandler(m);
      return;
    case WM_SIZE:
    case WM_MOVE:
      DefaultHandler(m);
      UpdateBoundsFromWindow();
      return;
    case WM_NCDESTROY: {
      // DefaultHandler needs handle_, so it runs before the handle is dropped. The control object
      // outlives its window, and Handle can create a new one.
      DefaultHandler(m);
      Registry().erase(handle_);
      handle_ = nullptr;
      return;
    }
    case WM_SETCURSOR:
      DefaultHandler(m);
      return;
    case CM_FONTCHANGED: {
      if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), TRUE);
      TMessage n{CM_PARENTFONTCHANGED, 0, 0, 0};
      // Children with parentFont_ set copy the font, which raises CM_FONTCHANGED in them and
      // carries the change further down.
      for (TControl* c : std::vector<TControl*>(controls_)) c->WndProc(n);
      Invalidate();
      return;
    }
    case CM_COLORCHANGED: {
      brush_->SetColor(color_);
      TMessage n{CM_PARENTCOLORCHANGED, 0, 0, 0};
      for (TControl* c : std::vector<TControl*>(controls_)) c->WndProc(n);
      Invalidate();
      return;
    }
    case CM_SHOWHINTCHANGED: {
      TMessage n{CM_PARENTSHOWHINTCHANGED, 0, 0, 0};
      for (TControl* c : std::vector<TControl*>(controls_)) c->WndProc(n);
      return;
    }
    case CM_CURSORCHANGED:
      if (handle_) kvcl::ApplyCursor(handle_, cursor_);
      return;
    case WM_CAPTURECHANGED:
      // Whoever took the capture (a system move, a menu) takes the button's release too: the
      // next press must go to the child under it, not to the one pressed before.
      mouseControl_ = nullptr;
      break;
    default:
      break;
  }
  // Windowless children get no messages from the system, so the parent passes them on. The wheel
  // is left out because its coordinates are relative to the screen, not the client area.
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
    TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    // A control that received the press keeps getting the mouse until the release, even when the
    // pointer is outside its bounds.
    TControl* target = mouseControl_;
    if (!target) {
      TControl* under = ControlAtPos(p);
      // A windowed child receives its own mouse messages, so it is not treated as a target here.
      if (under && under->IsWindowed()) under = nullptr;
      if (m.Msg == WM_MOUSEMOVE && under != hoverControl_) {
        if (hoverControl_) hoverControl_->Perform(CM_MOUSELEAVE);
        hoverControl_ = under;
        if (under) under->Perform(CM_MOUSEENTER);
      }
      target = under;
    }
    if (target) {
      bool down = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN ||
                  m.Msg == WM_LBUTTONDBLCLK;
      bool up = m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP || m.Msg == WM_MBUTTONUP;
      if (down) {
        mouseControl_ = target;
        // Capture makes the release arrive even if it happens outside the window.
        SetCapture(handle_);
      }
      // Converts to the child's coordinates: (60, 45) over a child at (50, 40) becomes (10, 5).
      // The casts keep negative values intact, so dragging to x = 45 arrives as -5.
      target->Perform(m.Msg, m.WParam,
                      MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x - target->left_)),
                                 static_cast<WORD>(static_cast<SHORT>(p.y - target->top_))));
      if (up && mouseControl_) {
        mouseControl_ = nullptr;
        // Released only if this window still holds it, as a handler may have given the capture to
        // another.
        if (GetCapture() == handle_) ReleaseCapture();
      }
      m.Result = 0;
      return;
    }
  }
  if (m.Msg == WM_MOUSELEAVE && hoverControl_) {
    hoverControl_->Perform(CM_MOUSELEAVE);
    hoverControl_ = nullptr;
  }
  TControl::WndProc(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (!handle_) {
    m.Result = 0;
    return;
  }
  // CallWindowProcA is required because the value SetWindowLongPtrA returned may be a special
  // handle and not a callable address.
  m.Result = CallWindowProcA(defWndProc_ ? defWndProc_ : &DefWindowProcA, handle_, m.Msg,
                             m.WParam, m.LParam);
}

// ---- TCustomControl and TGraphicControl ----

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), canvas_(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

// The canvas is attached to the DC only while Paint runs, so Paint overrides can draw without
// handling the DC themselves.
void TCustomControl::PaintWindow(HDC dc) {
  canvas_->SetHandle(dc);
  canvas_->SetFont(font_.get());
  Paint();
  canvas_->SetHandle(nullptr);
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), canvas_(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::WndProc(TMessage& m) {
  // The canvas takes the new font before the base class requests the repaint.
  if (m.Msg == CM_FONTCHANGED) canvas_->SetFont(font_.get());
  TControl::WndProc(m);
}

AnsiString kvcl::WindowText(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  if (n <= 0) return AnsiString();
  // The length excludes the terminator, hence the extra byte. It may also exceed the real text
  // length, so the count actually copied decides the result.
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowTextA(hwnd, buffer.data(), n + 1);
  return AnsiString(buffer.data(), got);
}
