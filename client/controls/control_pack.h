// The controls room: the owner-drawn buttons, edits, lists, grids and tabs that every form of the
// terminal is built from.
//
// What the terminal's owner-drawn controls share: the colours of their flat look, repainting at
// once, leave tracking, the hover and press states of the button family, the owner-draw takeover
// of the system's buttons, the one-pixel flat frame and the image-list link. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"

namespace xpc {

// Colours shared by several controls (0x00BBGGRR).
constexpr COLORREF kFlatFrame = RGB(127, 157, 185);      // frames, header and button separators
constexpr COLORREF kButtonBorder = RGB(0, 60, 116);      // drawn push buttons
constexpr COLORREF kCheckBorder = RGB(28, 81, 128);      // check box and radio circle
constexpr COLORREF kDisabledText = RGB(161, 161, 146);
constexpr COLORREF kChevron = RGB(77, 97, 133);          // combo box and up-down arrows
constexpr COLORREF kSpinFace = RGB(183, 207, 251);       // combo drop button and up-down
constexpr COLORREF kSpinHotFace = RGB(221, 239, 253);
constexpr COLORREF kSpinPressedFace = RGB(138, 165, 244);

// The RGB of a colour reference: with the top bit set it names system colour n (the low byte),
// spelt 0x80000000 + n or as the layer's clSystemColor | n.
COLORREF ToRGB(TColor color);

// The palette page every control of the pack is registered on.
constexpr const char* kPalettePage = "QX Controls";

// Records a class on a palette page; the registrations are kept for a form designer to read.
void RegisterComponents(const char* page, std::initializer_list<const char*> classNames);
// The classes registered on a page, in registration order.
std::vector<std::string> RegisteredClasses(const char* page);

// Invalidates the whole window without erasing and paints it now.
void RepaintNow(HWND hwnd);
// WM_PAINT done by paint between BeginPaint and EndPaint; the message's result.
LRESULT PaintBetween(HWND hwnd, const std::function<void(HDC dc)>& paint);
// Asks for one WM_MOUSELEAVE when the mouse leaves the window (default hover time).
void TrackLeave(HWND hwnd);
// Whether a client point given by a mouse message's lParam lies inside width x height (the
// right and bottom edges are outside).
bool PointInside(LPARAM lParam, int width, int height);

// Hover and press states of the drawn buttons, check boxes and radio buttons. Handle runs after
// the inherited handling of each message and repaints the control when its look changes.
struct HoverPress {
  bool Hot = false;
  bool Pressed = false;
  void Handle(TWinControl* control, const TMessage& m);
};

// The system never draws these buttons itself: WM_CREATE and BM_SETSTYLE get the owner-draw
// style, WM_PAINT goes to paint between BeginPaint and EndPaint, WM_ERASEBKGND is answered, and
// the notices that change the look invalidate the control. Runs before the inherited handling;
// true when the message is answered and must not go on.
struct OwnerDrawNotices {
  bool changed = false;     // CM_CHANGED (check state)
  bool tabStop = false;     // CM_TABSTOPCHANGED (radio buttons)
};
bool OwnerDrawButtonMessage(TWinControl* control, TMessage& m, OwnerDrawNotices notices,
                            const std::function<void(HDC dc)>& paint);
// The low five style bits replaced by BS_OWNERDRAW.
constexpr DWORD OwnerDrawStyle(DWORD style) { return (style & ~DWORD{0x1F}) | DWORD{0x0B}; }

// The focused look of a drawn button or check box: set or cleared, raising OnEnter or OnExit
// once per change. True when it changed.
bool SetFocusLook(TWinControl* control, bool& look, bool on);

// Fills the control's client area with the brush its parent answers to WM_CTLCOLORBTN, so the
// corners of a drawn face show the parent's background.
void FillWithParentBrush(HWND hwnd, HDC dc, const RECT& r);

// The flat frame: creation parameters without the system's edges but a one-pixel static edge,
// and the edge painted over in the frame colour after the inherited WM_NCPAINT.
void FlatFrameParams(TCreateParams& Params);
void PaintFlatFrame(HWND hwnd);
// The edit variant keeps its two-pixel sunken edge: the outer ring in the frame colour, the inner
// one in the control's colour.
void PaintEditFrame(HWND hwnd, TColor inner);

// A control's link to its image list: follows changes (doing nothing with them), is told when the
// list is destroyed, and invalidates the control when the list is set.
class ImageListLink {
 public:
  explicit ImageListLink(TWinControl* control);
  ~ImageListLink();
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* list);
  // From the control's Notification: the list went away.
  void Notification(TComponent* component, TOperation operation);

 private:
  TWinControl* control_;
  TImageList* images_ = nullptr;
  TChangeLink link_;
};

// A control of the dialogs laid out in code: made, placed, then put on its parent.
template <class T>
T* Place(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetBounds(left, top, width, height);
  c->SetParent(parent);
  return c;
}

// An auto-sized caption at a point of its parent.
inline TLabel* MakeLabel(TWinControl* parent, int left, int top, const char* caption) {
  auto* l = new TLabel(parent);
  l->SetParent(parent);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(caption);
  return l;
}

}  // namespace xpc
