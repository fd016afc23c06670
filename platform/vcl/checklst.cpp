/*
 * Keeps a check state and an enabled flag for each list item in boxes_ and paints the box left of
 * the item. The ItemInserted, ItemDeleted and ItemsCleared overrides keep boxes_ parallel to the
 * items, so one index serves both. Clicks on the box and the space key go through Toggle, which
 * raises OnClickCheck; SetState changes a box without it.
 */
#include "platform/vcl/checklst.h"

#include <algorithm>

#include "platform/vcl/string_list.h"
#include "platform/win32/gdi.h"

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) { style_ = lbOwnerDrawFixed; }

void TCheckListBox::CreateParams(TCreateParams& p) {
  // Corrected before the base call, so that the window is created with the owner-drawn style.
  if (style_ == lbStandard) style_ = lbOwnerDrawFixed;  // the boxes are drawn here
  TCustomListBox::CreateParams(p);
}

const TCheckListBox::Box& TCheckListBox::BoxAt(int index) const {
  if (index < 0 || index >= static_cast<int>(boxes_.size())) {
    throw EStringListError(AnsiString().sprintf("List index out of bounds (%d)", index));
  }
  return boxes_[static_cast<size_t>(index)];
}

TCheckBoxState TCheckListBox::State(int index) const { return BoxAt(index).state; }
bool TCheckListBox::ItemEnabled(int index) const { return BoxAt(index).enabled; }

void TCheckListBox::SetState(int index, TCheckBoxState state) {
  // Called only for its range check, which throws before anything is written; the reference it
  // returns is const.
  BoxAt(index);
  boxes_[static_cast<size_t>(index)].state = state;
  Invalidate();
}

void TCheckListBox::SetItemEnabled(int index, bool on) {
  BoxAt(index);
  boxes_[static_cast<size_t>(index)].enabled = on;
  Invalidate();
}

void TCheckListBox::ItemInserted(int index) { boxes_.insert(boxes_.begin() + index, Box{}); }
void TCheckListBox::ItemDeleted(int index) { boxes_.erase(boxes_.begin() + index); }
void TCheckListBox::ItemsCleared() { boxes_.clear(); }

void TCheckListBox::Toggle(int index) {
  // Also covers a space typed with no item selected, when the index is -1.
  if (index < 0 || index >= Count() || !ItemEnabled(index) || !enabled_) return;
  Box& b = boxes_[static_cast<size_t>(index)];
  switch (b.state) {
    // With graying allowed the cycle is unchecked, grayed, checked, unchecked; otherwise the gray
    // step is skipped.
    case cbUnchecked: b.state = allowGrayed_ ? cbGrayed : cbChecked; break;
    case cbGrayed: b.state = cbChecked; break;
    case cbChecked: b.state = cbUnchecked; break;
  }
  Invalidate();
  // Raised last, so the handler already reads the new state.
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  const Box& b = BoxAt(index);
  TCanvas* c = canvas_.get();
  // The box sits on the list's colour, whatever the item's highlight.
  TRect cell(rect.left, rect.top, rect.left + kBoxWidth, rect.bottom);
  // These are the colours set for the item, highlight included; they are kept so the base drawing
  // gets them back after the box is painted.
  TColor itemBrush = c->Brush()->Color(), itemFont = c->Font()->Color();
  c->Brush()->SetColor(color_);
  c->FillRect(cell);
  int size = 13;
  int x = cell.left + (kBoxWidth - size) / 2, y = cell.top + (cell.Height() - size) / 2;
  TRect box(x, y, x + size, y + size);
  bool live = b.enabled && enabled_;
  c->Brush()->SetColor(b.state == cbGrayed || !live ? clBtnFace : clWindow);
  c->FillRect(box);
  c->Brush()->SetColor(live ? clWindowText : clGrayText);
  c->FrameRect(box);
  if (b.state != cbUnchecked) {
    // A check mark, three pixels thick.
    c->Pen()->SetColor(b.state == cbGrayed || !live ? clGrayText : clWindowText);
    // Three copies of the same stroke, each one pixel lower. LineTo leaves out its end point, so
    // the mark covers columns x+3 to x+9.
    for (int t = 0; t < 3; ++t) {
      c->MoveTo(x + 3, y + 5 + t);
      c->LineTo(x + 5, y + 7 + t);
      c->LineTo(x + 10, y + 2 + t);
    }
  }
  c->Brush()->SetColor(itemBrush);
  c->Font()->SetColor(live ? itemFont : clGrayText);
  TCustomListBox::DrawItem(index, TRect(cell.right, rect.top, rect.right, rect.bottom), state);
}

void TCheckListBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The list handles the click first, so its selection is up to date when OnClickCheck runs.
      TCustomListBox::WndProc(m);
      int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
      int i = ItemAtPos(TPoint(x, y), true);
      if (i >= 0 && x < kBoxWidth) Toggle(i);
      return;
    }
    case WM_CHAR:
      if (m.WParam == ' ') {
        Toggle(ItemIndex());
        m.Result = 0;
        return;
      }
      TCustomListBox::WndProc(m);
      return;
    default:
      TCustomListBox::WndProc(m);
  }
}
