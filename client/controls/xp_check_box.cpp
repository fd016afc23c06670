/*
 * Paints a check box entirely by itself. WndProc offers messages to the shared owner-draw helper
 * first; when a paint is due, OnPaint picks one of four looks and DrawState lays down the parent's
 * background, the picture or pixel-drawn box, the check mark and the caption. Messages the helper
 * does not take go to the base class and then to state_, whose Hot and Pressed flags, together
 * with focusLook_, decide the next paint.
 */
#include "client/controls/xp_check_box.h"

#include <algorithm>

#include "client/controls/xp_button.h"
#include "platform/win32/gdi.h"

namespace xpc {

// Walks the text character by character and measures the line with the candidate added. With room
// for four equal characters, "ab cd" overflows at d: the line is cut at 3, after the blank, "ab"
// goes out and "cd" starts the next line.
std::string WrapText(HDC dc, const std::string& gbk, int width) {
  auto measure = [dc](const std::string& s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  std::string out, line;
  size_t breakAt = std::string::npos;  // in line: where it may end
  for (size_t i = 0; i < gbk.size();) {
    auto lead = static_cast<unsigned char>(gbk[i]);
    // A byte from 0x81 up takes the next byte with it, so a double-byte character is never split;
    // a lone lead byte at the end counts as one.
    size_t n = lead >= 0x81 && i + 1 < gbk.size() ? 2 : 1;
    std::string ch = gbk.substr(i, n);
    i += n;
    if (ch == "\n") {
      out += line + "\n";
      line.clear();
      breakAt = std::string::npos;
      continue;
    }
    // An empty line takes its character whatever the width, so a width too small for one character
    // still moves forward.
    if (!line.empty() && measure(line + ch) > width) {
      // Before a double-byte character the line may end right where it is; a single-byte word with
      // no earlier break point is cut at the same place.
      if (n == 2 || breakAt == std::string::npos) breakAt = line.size();
      std::string rest = line.substr(breakAt);
      line.resize(breakAt);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
      line = ch == " " ? rest : rest + ch;
      breakAt = std::string::npos;
      continue;
    }
    line += ch;
    if (ch == " " || n == 2) breakAt = line.size();
  }
  return out + line;
}

}  // namespace xpc

namespace {

// Step 0 gives a and step == steps gives b, with integer division between: 220 to 255 at step 10
// of 20 is 220 + 350 / 20 = 237.
COLORREF Mix(COLORREF a, COLORREF b, int step, int steps) {
  auto ch = [&](int x, int y) { return x + (y - x) * step / steps; };
  return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
             ch(GetBValue(a), GetBValue(b)));
}

enum class BoxLook { Normal, Hot, Pressed };

// The box's colour at (i, j) inside its 13 x 13 square: the border ring, then a diagonal
// gradient over the 11 x 11 inside (21 steps of i + j); the hot box has an orange ring.
COLORREF BoxColour(BoxLook look, int i, int j) {
  if (i == 0 || j == 0 || i == 12 || j == 12) return xpc::kCheckBorder;
  // a and b run from 0 to 10 inside the border, so s runs from 0 to 20 and reaches both ends of
  // the gradient.
  int a = i - 1, b = j - 1, s = a + b;
  switch (look) {
    case BoxLook::Normal: return Mix(RGB(220, 220, 215), RGB(255, 255, 255), s, 20);
    case BoxLook::Pressed: return Mix(RGB(176, 176, 167), RGB(241, 239, 223), s, 20);
    case BoxLook::Hot:
      // The smallest distance to an inner edge is 0 or 1 here, which makes the ring two pixels
      // wide around a flat 7 x 7 centre.
      if (std::min({a, b, 10 - a, 10 - b}) < 2) return Mix(RGB(255, 240, 207), RGB(248, 179, 48), s, 20);
      return RGB(231, 231, 227);
  }
  return 0;
}

void DrawBox(HDC dc, int top, BoxLook look) {
  for (int j = 0; j < 13; ++j) {
    for (int i = 0; i < 13; ++i) SetPixel(dc, 1 + i, top + j, BoxColour(look, i, j));
  }
}

}  // namespace

TXPCheckBox::TXPCheckBox(TComponent* AOwner) : TCheckBox(AOwner), images_(this) {}

TXPCheckBox::~TXPCheckBox() = default;

void TXPCheckBox::SetImages(TImageList* list) {
  if (list == images_.Images()) return;
  images_.SetImages(list);
}

void TXPCheckBox::SetImage(int slot, int index) {
  images[slot] = index;
  if (HandleAllocated()) xpc::RepaintNow(Handle());
}

void TXPCheckBox::Notification(TComponent* AComponent, TOperation Operation) {
  TCheckBox::Notification(AComponent, Operation);
  images_.Notification(AComponent, Operation);
}

void TXPCheckBox::DrawImage(HDC dc, int index) {
  TImageList* list = images_.Images();
  if (!list) return;
  TCanvas canvas;
  // The canvas borrows the caller's DC, so it is detached again before the canvas goes out of
  // scope.
  canvas.SetHandle(dc);
  list->Draw(&canvas, 0, 0, index, true);
  canvas.SetHandle(nullptr);
}

// The rows hold x positions in the control, from the tip of the long stroke down to the foot. The
// top offset is computed as in DrawState, which keeps the mark inside the box: at height 17 the
// box starts at 2 and the mark covers rows 5 to 11.
void TXPCheckBox::DrawCheckMarker(HDC dc) {
  static const std::initializer_list<int> rows[] = {
      {10}, {9, 10}, {4, 8, 9, 10}, {4, 5, 7, 8, 9}, {4, 5, 6, 7, 8}, {5, 6, 7}, {6}};
  COLORREF c = Enabled() ? RGB(33, 161, 33) : RGB(202, 199, 187);
  int t = (Height() - 13) >> 1;
  for (int r = 0; r < 7; ++r) {
    for (int x : rows[r]) SetPixel(dc, x, t + 3 + r, c);
  }
}

void TXPCheckBox::DrawCaption(HDC dc) {
  int W = Width(), H = Height();
  if (W > 17 && H > 0) {
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour =
        SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : xpc::kDisabledText);
    // The box ends at x 13, so the caption starts at 19 and is wrapped to what remains of the
    // width.
    RECT r{19, 0, W, H};
    std::string text = xpc::WrapText(dc, Caption().c_str(), W - 19);
    DrawTextA(dc, text.c_str(), -1, &r, DT_LEFT | DT_TOP);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
  }
  if (images_.Images()) {
    OnFocusChange(GetFocus() == Handle());
    return;
  }
  LRESULT button = SendMessageA(Handle(), BM_GETSTATE, 0, 0);
  // The result is dropped here, unlike in OnFocusChange, so this path does not ask for another
  // paint while painting.
  xpc::SetFocusLook(this, focusLook_, state_.Pressed || (button & BST_FOCUS));
}

void TXPCheckBox::DrawState(HDC dc, int slot) {
  RECT all{0, 0, Width(), Height()};
  xpc::FillWithParentBrush(Handle(), dc, all);
  bool checked = Checked();
  if (images_.Images()) {
    // Checked pictures sit four places after the unchecked ones: checked and hot is 4 + 1 = 5.
    DrawImage(dc, images[(checked ? kChecked : 0) + slot]);
  } else {
    int t = (Height() - 13) >> 1;
    // The disabled box is just a frame, so the parent's background shows through its inside.
    if (slot == kDisable) {
      HBRUSH frame = CreateSolidBrush(RGB(202, 199, 187));
      RECT box{1, t, 14, t + 13};
      FrameRect(dc, &box, frame);
      DeleteObject(frame);
    } else {
      DrawBox(dc, t, slot == kHover ? BoxLook::Hot : slot == kDown ? BoxLook::Pressed : BoxLook::Normal);
    }
    if (checked) DrawCheckMarker(dc);
  }
  DrawCaption(dc);
}

void TXPCheckBox::DrawNormal(HDC dc) { DrawState(dc, kNormal); }
void TXPCheckBox::DrawHot(HDC dc) { DrawState(dc, kHover); }
void TXPCheckBox::DrawPressed(HDC dc) { DrawState(dc, kDown); }
void TXPCheckBox::DrawDisabled(HDC dc) { DrawState(dc, kDisable); }

void TXPCheckBox::CreateHandleDone() {
  TCheckBox::CreateHandleDone();
  xpc::TakeOverDrawing(this);
}

// The order is the precedence: disabled beats pressed, and pressed beats hot. Focus alone gives
// the hot look.
void TXPCheckBox::OnPaint(HDC dc) {
  if (!Enabled()) {
    DrawDisabled(dc);
  } else if (state_.Pressed) {
    DrawPressed(dc);
  } else if (state_.Hot || focusLook_) {
    DrawHot(dc);
  } else {
    DrawNormal(dc);
  }
}

void TXPCheckBox::OnFocusChange(bool focused) {
  if (xpc::SetFocusLook(this, focusLook_, focused)) Invalidate();
}

void TXPCheckBox::WndProc(TMessage& m) {
  xpc::OwnerDrawNotices notices;
  notices.changed = true;
  if (xpc::OwnerDrawButtonMessage(this, m, notices, [this](HDC dc) { OnPaint(dc); })) return;
  TCheckBox::WndProc(m);
  // Runs after the base class, so the flags change once the default handling of the message is
  // done.
  state_.Handle(this, m);
  if (m.Msg == WM_SETFOCUS) OnFocusChange(true);
  if (m.Msg == WM_KILLFOCUS) OnFocusChange(false);
}

void RegisterXPCheckBox() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPCheckBox"}); }
