/*
 * Wraps a system edit in a flat-framed control. The edit is made on WM_CREATE, after the base
 * class has handled it, and destroyed on WM_DESTROY before the base class sees that. In between,
 * the picker passes on focus and key messages, while EditProcNew filters typed characters and
 * hands the rest to the edit's own procedure. The edit takes its size from the picker at creation,
 * so the bounds should be set before the window exists.
 */
#include "client/controls/xp_date_time_picker.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

TXPDateTimePicker::TXPDateTimePicker(TComponent* AOwner) : TCustomControl(AOwner) {}

TXPDateTimePicker::~TXPDateTimePicker() {
  // While this class still answers WM_DESTROY, so the inner edit goes before its font.
  if (HandleAllocated()) DestroyHandle();
  if (editFont_) DeleteObject(editFont_);
}

void TXPDateTimePicker::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  xpc::FlatFrameParams(Params);
  Params.Style |= WS_TABSTOP;
}

void TXPDateTimePicker::CreateEdit(HWND self) {
  // A picker of 120 x 24 gets an edit of 108 x 20 at (2, 2), which leaves 10 pixels free on the
  // right.
  edit_ = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 2, 2, Width() - 12,
                          Height() - 4, self, reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)),
                          nullptr, nullptr);
  if (!edit_) return;
  // Set before the procedure is replaced, because EditProcNew finds its picker through this value.
  SetWindowLongPtrA(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  editProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProcNew)));
  TFont* f = Font();
  TFontStyles st = f->Style();
  // A recreated window comes through here again, so the font made for the earlier edit is released
  // first.
  if (editFont_) DeleteObject(editFont_);
  editFont_ = CreateFontA(f->Height(), 0, 0, 0, st.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                          st.Contains(fsItalic), st.Contains(fsUnderline), st.Contains(fsStrikeOut),
                          DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, f->Name().c_str());
  SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(editFont_), 0);
}

void TXPDateTimePicker::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      Message.Result = edit_ ? SendMessageA(edit_, Message.Msg, Message.WParam, Message.LParam) : 0;
      return;
    case WM_DESTROY:
      if (edit_) DestroyWindow(edit_);
      // Cleared so that later key and focus messages find no edit instead of a dead handle.
      edit_ = nullptr;
      editProc_ = nullptr;
      break;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
  switch (Message.Msg) {
    case WM_CREATE:
      CreateEdit(Handle());
      break;
    case WM_SETFOCUS:
      if (edit_) {
        SendMessageA(edit_, EM_SETSEL, 0, -1);
        ::SetFocus(edit_);
      }
      break;
    case WM_NCPAINT:
      xpc::PaintFlatFrame(Handle());
      break;
    default:
      break;
  }
}

// Only WM_CHAR is filtered: a separator is rewritten to a dash and passed on, digits and backspace
// pass unchanged, and other characters are swallowed by returning 0. Typing 2024/05.06 therefore
// shows 2024-05-06.
LRESULT CALLBACK TXPDateTimePicker::EditProcNew(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TXPDateTimePicker*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  WNDPROC next = self ? self->editProc_ : nullptr;
  if (msg == WM_CHAR) {
    auto c = static_cast<unsigned char>(wParam);
    switch (c) {
      case ',': case '-': case '.': case '/': case '\\':
        wParam = '-';
        break;
      default:
        if (c != '\b' && !(c >= '0' && c <= '9')) return 0;
    }
  }
  return next ? CallWindowProcA(next, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterXPDateTimePicker() {
  xpc::RegisterComponents(xpc::kPalettePage, {"TXPDateTimePicker"});
}
