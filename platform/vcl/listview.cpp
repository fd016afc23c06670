/*
 * Keeps a list's columns and items as C++ objects and mirrors them into a Win32 list-view window
 * while one exists. Each row holds its TListItem pointer as lParam and a text callback, so the
 * window's notifications come back through WndProc to Notify, which finds the item and supplies
 * its strings. Before there is a window, selection, focus and check marks rest in state_, and
 * CreateHandleDone replays columns and rows into the new window; after that the window is asked
 * for them. Items and rows are addressed by position, so both must stay in the same order.
 */
#include "platform/vcl/listview.h"

#include <algorithm>

#include "platform/vcl/sysutils.h"

namespace {

UINT DisplayCodeToLvir(TDisplayCode code) {
  switch (code) {
    case drIcon: return LVIR_ICON;
    case drLabel: return LVIR_LABEL;
    case drSelectBounds: return LVIR_SELECTBOUNDS;
    default: return LVIR_BOUNDS;
  }
}

int AlignmentToFormat(TAlignment a) {
  return a == taRightJustify ? LVCFMT_RIGHT : a == taCenter ? LVCFMT_CENTER : LVCFMT_LEFT;
}

// The flags are tested one by one because several can be set at once: a selected row with the
// focus yields both cdsSelected and cdsFocused. Flags without a test here are dropped.
TCustomDrawState DrawState(UINT s) {
  TCustomDrawState r;
  if (s & CDIS_SELECTED) r << cdsSelected;
  if (s & CDIS_GRAYED) r << cdsGrayed;
  if (s & CDIS_DISABLED) r << cdsDisabled;
  if (s & CDIS_CHECKED) r << cdsChecked;
  if (s & CDIS_FOCUS) r << cdsFocused;
  return r;
}

// Row comparison for LVM_SORTITEMS, which passes the two rows' lParam values. The items must
// already be numbered in their new order, as Reorder sees to; indexes are never negative, so the
// subtraction cannot overflow.
int CALLBACK ByIndex(LPARAM a, LPARAM b, LPARAM) {
  return reinterpret_cast<TListItem*>(a)->Index() - reinterpret_cast<TListItem*>(b)->Index();
}

}  // namespace

// ---- TListColumn ----

void TListColumn::Push(bool insert) {
  // Without a window the fields alone keep the values, and CreateHandleDone pushes them later.
  // Format, width and text travel together, so width_ must be current before a call, or an
  // outdated width is written back.
  if (!owner_ || !owner_->HandleAllocated()) return;
  LVCOLUMNA c{};
  c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  c.fmt = AlignmentToFormat(alignment_);
  c.cx = width_;
  c.pszText = const_cast<char*>(caption_.c_str());
  SendMessageA(owner_->Handle(), insert ? LVM_INSERTCOLUMNA : LVM_SETCOLUMNA, static_cast<WPARAM>(index_),
               reinterpret_cast<LPARAM>(&c));
}

void TListColumn::SetCaption(const AnsiString& s) {
  caption_ = s;
  // Picks up a width the user dragged before Push sends width_ again: with 50 in the field and 120
  // in the header, 120 is sent and the column does not jump.
  width_ = Width();
  Push(false);
}

int TListColumn::Width() {
  if (owner_ && owner_->HandleAllocated()) {
    width_ = static_cast<int>(SendMessageA(owner_->Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index_), 0));
  }
  return width_;
}

void TListColumn::SetWidth(int w) {
  // Negative values become 0, so the list view's special negative widths, such as auto-size,
  // cannot be requested here.
  width_ = std::max(w, 0);
  Push(false);
}

void TListColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  width_ = Width();
  Push(false);
}

// ---- TListColumns ----

TListColumn* TListColumns::Add() {
  auto c = std::unique_ptr<TListColumn>(new TListColumn);
  c->owner_ = owner_;
  // Read before push_back, so the count is the new column's position: with two columns present it
  // gets 2. Push needs both owner_ and index_ set.
  c->index_ = Count();
  TListColumn* raw = c.get();
  columns_.push_back(std::move(c));
  raw->Push(true);
  return raw;
}

TListColumn* TListColumns::Items(int index) const {
  return index >= 0 && index < Count() ? columns_[static_cast<size_t>(index)].get() : nullptr;
}

void TListColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  if (owner_->HandleAllocated()) SendMessageA(owner_->Handle(), LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0);
  columns_.erase(columns_.begin() + index);
  // index_ is what Push and Width send to the window, so the columns after the gap must move down
  // with the window's own.
  for (int i = 0; i < Count(); ++i) columns_[static_cast<size_t>(i)]->index_ = i;
}

// Deletes from the back, so no remaining column shifts.
void TListColumns::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

// ---- TListItem ----

TListItem::TListItem(TListItems* owner) : owner_(owner), subItems_(new TStringList) {
  // Any edit of the sub-item strings asks for a repaint. The lambda holds a bare this, which works
  // because the item owns the list.
  subItems_->OnChange = [this](TObject*) { Update(); };
}

TListItem::~TListItem() = default;

TListView* TListItem::ListView() const { return owner_->owner_; }

void TListItem::SetCaption(const AnsiString& s) {
  caption_ = s;
  Update();
}

// Unlike texts, the image index is stored in the window's row, so a change has to be sent.
void TListItem::SetImageIndex(int i) {
  imageIndex_ = i;
  TListView* lv = ListView();
  if (!lv->HandleAllocated()) return;
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = Index();
  it.iImage = i;
  SendMessageA(lv->Handle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

// Numbers are made on demand: inserts and deletes away from the end only clear numbered_, and the
// first Index() afterwards renumbers the whole list once.
int TListItem::Index() {
  if (!owner_->numbered_) owner_->Renumber();
  return index_;
}

// While a window exists it holds the true state, since the user changes it there; state_ is not
// consulted.
UINT TListItem::State() {
  TListView* lv = ListView();
  if (!lv->HandleAllocated()) return state_;
  return static_cast<UINT>(SendMessageA(lv->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(Index()), 0xFFFFFFFF));
}

void TListItem::SetState(UINT state, UINT mask) {
  TListView* lv = ListView();
  if (!lv->HandleAllocated()) {
    // Only bits in mask change: with state_ 3 (focused and selected), mask LVIS_SELECTED and state
    // 0, the result is 1, focused alone.
    state_ = (state_ & ~mask) | (state & mask);
    return;
  }
  LVITEMA it{};
  it.stateMask = mask;
  it.state = state;
  SendMessageA(lv->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&it));
}

bool TListItem::Selected() { return (State() & LVIS_SELECTED) != 0; }
void TListItem::SetSelected(bool on) { SetState(on ? LVIS_SELECTED : 0, LVIS_SELECTED); }
bool TListItem::Focused() { return (State() & LVIS_FOCUSED) != 0; }
void TListItem::SetFocused(bool on) { SetState(on ? LVIS_FOCUSED : 0, LVIS_FOCUSED); }
// The check mark is a state image number kept in the bits of LVIS_STATEIMAGEMASK: 1 is unchecked,
// 2 is checked, and 0 means no box, which also reads as not checked.
bool TListItem::Checked() { return (State() & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2); }
void TListItem::SetChecked(bool on) { SetState(INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK); }

TRect TListItem::DisplayRect(TDisplayCode code) {
  TListView* lv = ListView();
  // LVM_GETITEMRECT takes the wanted part of the item in left and then overwrites the whole
  // rectangle.
  RECT r{static_cast<LONG>(DisplayCodeToLvir(code)), 0, 0, 0};
  if (!SendMessageA(lv->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&r))) {
    return TRect(0, 0, 0, 0);
  }
  return TRect(r.left, r.top, r.right, r.bottom);
}

void TListItem::MakeVisible(bool partialOK) {
  SendMessageA(ListView()->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index()), partialOK ? TRUE : FALSE);
}

void TListItem::Update() { ListView()->Repaint(this); }

// Destroys this item, so neither the caller nor code here may touch it afterwards.
void TListItem::Delete() { owner_->Delete(Index()); }

// ---- TListItems ----

TListItems::~TListItems() = default;

void TListItems::Renumber() {
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
  numbered_ = true;
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
  // Out-of-range positions are pulled in: with three items, -5 becomes 0 and 99 becomes 3, an
  // append.
  index = std::clamp(index, 0, Count());
  auto item = std::unique_ptr<TListItem>(new TListItem(this));
  TListItem* raw = item.get();
  items_.insert(items_.begin() + index, std::move(item));
  // An append leaves the existing numbers valid, so only the new item needs one. Anywhere else the
  // later items have shifted, and numbering is put off until Index() is called.
  if (index == Count() - 1 && numbered_) {
    raw->index_ = index;
  } else {
    numbered_ = false;
  }
  // The item must be in items_ first, because InsertRow can call back into Index().
  owner_->InsertRow(raw, index);
  return raw;
}

// Copies caption, sub-items, Data and image into a new item; selection, focus and check mark are
// not carried over. A negative index appends, and a null item gives an empty row.
TListItem* TListItems::AddItem(TListItem* item, int index) {
  TListItem* added = Insert(index < 0 ? Count() : index);
  if (item) {
    added->caption_ = item->caption_;
    added->subItems_->Assign(item->subItems_.get());
    added->Data = item->Data;
    added->SetImageIndex(item->imageIndex_);
  }
  return added;
}

TListItem* TListItems::Item(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void TListItems::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // The row goes before the object, as the row still holds the item's pointer and the window may
  // send notifications with it while deleting.
  if (owner_->HandleAllocated()) SendMessageA(owner_->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  items_.erase(items_.begin() + index);
  // Count() is already one lower here, so equality means the last item was removed and the other
  // numbers still hold. With four items, deleting index 3 leaves a count of 3 and keeps the
  // numbering.
  numbered_ = index == Count() && numbered_;
}

void TListItems::Clear() {
  // Rows go first for the same reason as in Delete. An empty list counts as numbered.
  if (owner_->HandleAllocated()) SendMessageA(owner_->Handle(), LVM_DELETEALLITEMS, 0, 0);
  items_.clear();
  numbered_ = true;
}

void TListItems::BeginUpdate() {
  // Only the outermost call reaches the window; after two BeginUpdate calls the first EndUpdate
  // just lowers the count to 1.
  if (updates_++ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate() {
  if (updates_ == 0) return;
  if (--updates_ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->Handle(), WM_SETREDRAW, TRUE, 0);
}

int TListItems::IndexOf(TListItem* item) {
  // An item of another list gives -1 rather than its position there. The pointer is read, so it
  // must still be alive.
  if (!item || item->owner_ != this) return -1;
  return item->Index();
}

// ---- TListView ----

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner),
      columns_(new TListColumns(this)),
      items_(new TListItems(this)),
      canvas_(new TCanvas) {
  width_ = 250;
  height_ = 150;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
  // Setting the same list again rereads its width and height and hands it to the window once more,
  // without registering the link twice.
  imageLink_.OnChange = [this](TObject*) { SetSmallImages(smallImages_); };
  smallList_.owner = this;
  smallList_.draw = [](void* owner, HDC dc, int index, int x, int y) {
    auto* lv = static_cast<TListView*>(owner);
    // Nothing is drawn once the link has no sender, even if smallImages_ is still set.
    if (!lv->smallImages_ || !lv->imageLink_.Sender()) return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    lv->smallImages_->Draw(&canvas, x, y, index);
    canvas.SetHandle(nullptr);
  };
}

TListView::~TListView() {
  // The link is a member of this object, so the image list must drop its pointer to it before the
  // object goes.
  if (smallImages_ && imageLink_.Sender()) smallImages_->UnRegisterChanges(&imageLink_);
  // The window goes first: its last notifications must not find the items gone.
  DestroyHandle();
}

void TListView::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = WC_LISTVIEWA;
  // Indexed by TViewStyle, so the entries must keep the enum's order; SetViewStyle has the same
  // table.
  static const DWORD kView[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  p.Style |= kView[viewStyle_];
  if (!multiSelect_) p.Style |= LVS_SINGLESEL;
  if (!hideSelection_) p.Style |= LVS_SHOWSELALWAYS;
  if (!readOnly_) p.Style |= LVS_EDITLABELS;
  if (!showColumnHeaders_) p.Style |= LVS_NOCOLUMNHEADER;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListView::CreateHandleDone() {
  HWND h = handle_;
  SendMessageA(h, WM_SETREDRAW, FALSE, 0);
  // A mask of 0 makes the window take ex_ as its complete extended style, whereas SetEx names a
  // single bit.
  SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex_));
  SendMessageA(h, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
  SendMessageA(h, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(font_->Color())));
  if (smallImages_) SendMessageA(h, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(&smallList_));
  for (auto& c : columns_->columns_) c->Push(true);
  for (int i = 0; i < items_->Count(); ++i) InsertRow(items_->Item(i), i);
  // BeginUpdate sends nothing while there is no window, so a window created inside an open update
  // stays frozen until the matching EndUpdate.
  if (items_->updates_ == 0) SendMessageA(h, WM_SETREDRAW, TRUE, 0);
}

void TListView::InsertRow(TListItem* item, int index) {
  if (!HandleAllocated()) return;
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
  it.iItem = index;
  // The window stores no text and asks through LVN_GETDISPINFO whenever it needs one. That is why
  // caption changes only need a repaint.
  it.pszText = LPSTR_TEXTCALLBACKA;
  it.iImage = item->imageIndex_;
  it.lParam = reinterpret_cast<LPARAM>(item);
  it.stateMask = LVIS_SELECTED | LVIS_STATEIMAGEMASK;
  it.state = item->state_;
  SendMessageA(handle_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  // Focus is left out of stateMask above and set once the row exists; by now a window is present,
  // so the call goes to it.
  if (item->state_ & LVIS_FOCUSED) item->SetFocused(true);
}

void TListView::Repaint(TListItem*) {
  // The item is not used: the whole client area is invalidated, and nothing at all during an
  // update.
  if (HandleAllocated() && items_->updates_ == 0) InvalidateRect(handle_, nullptr, FALSE);
}

TListItem* TListView::Selected() { return GetNextItem(nullptr, TItemStates{isSelected}); }

void TListView::SetSelected(TListItem* item) {
  ClearSelection();
  if (!item) return;
  item->SetSelected(true);
  item->SetFocused(true);
}

TListItem* TListView::ItemFocused() { return GetNextItem(nullptr, TItemStates{isFocused}); }

void TListView::SetItemFocused(TListItem* item) {
  if (item) {
    item->SetFocused(true);
  } else if (TListItem* f = ItemFocused()) {
    f->SetFocused(false);
  }
}

int TListView::SelCount() {
  if (HandleAllocated()) return static_cast<int>(SendMessageA(handle_, LVM_GETSELECTEDCOUNT, 0, 0));
  int n = 0;
  for (auto& i : items_->items_) n += (i->state_ & LVIS_SELECTED) ? 1 : 0;
  return n;
}

void TListView::ClearSelection() {
  if (!HandleAllocated()) {
    for (auto& i : items_->items_) i->state_ &= ~LVIS_SELECTED;
    return;
  }
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED;
  // Index -1 applies the change to all rows; state stays 0, so only the selected bit is cleared.
  SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

void TListView::SelectAll() {
  // A single-selection list is left unchanged.
  if (!multiSelect_) return;
  if (!HandleAllocated()) {
    for (auto& i : items_->items_) i->state_ |= LVIS_SELECTED;
    return;
  }
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED;
  it.state = LVIS_SELECTED;
  SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

TListItem* TListView::GetNextItem(TListItem* start, TItemStates states) {
  // Only isSelected and isFocused count, and with both given an item must have both. With neither,
  // the item right after start is returned.
  UINT flags = (states.Contains(isSelected) ? LVNI_SELECTED : 0) | (states.Contains(isFocused) ? LVNI_FOCUSED : 0);
  int from = start ? start->Index() : -1;
  if (!HandleAllocated()) {
    UINT want = (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
    for (int i = from + 1; i < items_->Count(); ++i) {
      if ((items_->Item(i)->state_ & want) == want) return items_->Item(i);
    }
    return nullptr;
  }
  int i = static_cast<int>(SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(from), static_cast<LPARAM>(flags)));
  // The window answers -1 when nothing matches, which Item turns into nullptr.
  return items_->Item(i);
}

TListItem* TListView::GetItemAt(int x, int y) {
  LVHITTESTINFO info{};
  info.pt = POINT{x, y};
  int i = static_cast<int>(SendMessageA(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  return (info.flags & LVHT_ONITEM) ? items_->Item(i) : nullptr;
}

TListItem* TListView::TopItem() {
  return items_->Item(static_cast<int>(SendMessageA(Handle(), LVM_GETTOPINDEX, 0, 0)));
}

int TListView::VisibleRowCount() { return static_cast<int>(SendMessageA(Handle(), LVM_GETCOUNTPERPAGE, 0, 0)); }

void TListView::Scroll(int dx, int dy) {
  SendMessageA(Handle(), LVM_SCROLL, static_cast<WPARAM>(dx), static_cast<LPARAM>(dy));
}

void TListView::SetMultiSelect(bool on) {
  multiSelect_ = on;
  if (on) {
    ApplyStyle(0, LVS_SINGLESEL);
  } else {
    ApplyStyle(LVS_SINGLESEL, 0);
  }
}

void TListView::SetReadOnly(bool on) {
  readOnly_ = on;
  if (on) {
    ApplyStyle(0, LVS_EDITLABELS);
  } else {
    ApplyStyle(LVS_EDITLABELS, 0);
  }
}

void TListView::SetHideSelection(bool on) {
  hideSelection_ = on;
  if (on) {
    ApplyStyle(0, LVS_SHOWSELALWAYS);
  } else {
    ApplyStyle(LVS_SHOWSELALWAYS, 0);
  }
  Invalidate();
}

void TListView::SetShowColumnHeaders(bool on) {
  showColumnHeaders_ = on;
  if (on) {
    ApplyStyle(0, LVS_NOCOLUMNHEADER);
  } else {
    ApplyStyle(LVS_NOCOLUMNHEADER, 0);
  }
  if (HandleAllocated()) SendMessageA(handle_, WM_SIZE, 0, 0);
}

void TListView::SetViewStyle(TViewStyle s) {
  viewStyle_ = s;
  static const DWORD kView[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  // The view is a number in the LVS_TYPEMASK bits, not a set of flags, so leftover bits must be
  // cleared: vsReport sets 1 and clears 2.
  ApplyStyle(kView[s], LVS_TYPEMASK & ~kView[s]);
}

void TListView::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  if (s == bsSingle) {
    ApplyStyle(WS_EX_CLIENTEDGE, 0, true);
  } else {
    ApplyStyle(0, WS_EX_CLIENTEDGE, true);
  }
}

void TListView::SetEx(DWORD bit, bool on) {
  // ex_ is updated with or without a window, so a window created later starts with the same bits.
  ex_ = on ? (ex_ | bit) : (ex_ & ~bit);
  if (HandleAllocated()) SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? static_cast<LPARAM>(bit) : 0);
}

void TListView::SetSmallImages(TImageList* images) {
  // The old list is touched only while the link still has a sender. The same list set again skips
  // this and keeps its registration.
  if (smallImages_ && smallImages_ != images && imageLink_.Sender()) smallImages_->UnRegisterChanges(&imageLink_);
  smallImages_ = images;
  if (images && imageLink_.Sender() != images) images->RegisterChanges(&imageLink_);
  if (images) {
    smallList_.width = images->Width();
    smallList_.height = images->Height();
  }
  if (HandleAllocated()) {
    SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_SMALL, images ? reinterpret_cast<LPARAM>(&smallList_) : 0);
  }
}

void TListView::Reorder() {
  // Called outright because sorting moves the items without clearing numbered_, so Index() would
  // still return the old numbers and ByIndex would undo the sort. The window moves its rows along
  // with their state, so the selection follows its items.
  items_->Renumber();
  if (HandleAllocated()) SendMessageA(handle_, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&ByIndex));
}

bool TListView::AlphaSort() {
  // Equal items keep their present order, so sorting by one key and then another leaves the first
  // as tie-breaker. An OnCompare that leaves its result at 0 declares the two equal.
  std::stable_sort(items_->items_.begin(), items_->items_.end(),
                   [this](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                     int c = 0;
                     if (OnCompare) {
                       OnCompare(this, a.get(), b.get(), 0, c);
                     } else {
                       c = CompareText(a->caption_, b->caption_);
                     }
                     return c < 0;
                   });
  Reorder();
  return true;
}

bool TListView::CustomSort(TLVCompare compare, LPARAM data) {
  if (!compare) return AlphaSort();
  std::stable_sort(items_->items_.begin(), items_->items_.end(),
                   [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
                     return compare(reinterpret_cast<LPARAM>(a.get()), reinterpret_cast<LPARAM>(b.get()), data) < 0;
                   });
  Reorder();
  return true;
}

LRESULT TListView::CustomDraw(NMLVCUSTOMDRAW* cd) {
  DWORD stage = cd->nmcd.dwDrawStage;
  // Item stages are requested only if a handler is set, so an ordinary list draws without these
  // extra calls.
  if (stage == CDDS_PREPAINT) return (OnCustomDrawItem || OnCustomDrawSubItem) ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
  // The second test is needed because the item bit is shared: CDDS_ITEMPOSTPAINT also overlaps
  // CDDS_ITEMPREPAINT and would pass the first.
  if (!(stage & CDDS_ITEMPREPAINT) || (stage & CDDS_POSTPAINT)) return CDRF_DODEFAULT;
  bool sub = (stage & CDDS_SUBITEM) != 0;
  if (sub && !OnCustomDrawSubItem) return CDRF_DODEFAULT;
  TListItem* item = ItemOf(cd->nmcd.lItemlParam);
  HDC dc = cd->nmcd.hdc;
  // The canvas has the DC only while a handler runs, so Canvas() is usable for drawing there and
  // is detached again below.
  canvas_->SetHandle(dc);
  canvas_->SetFont(font_.get());
  canvas_->Brush()->SetColor(color_);
  if (sub) {
    // A cell starts from the colours its row was given.
    canvas_->Font()->SetColor(static_cast<TColor>(cd->clrText));
    if (cd->clrTextBk != 0xFF000000u) canvas_->Brush()->SetColor(static_cast<TColor>(cd->clrTextBk));
  }
  bool def = true;
  if (sub) {
    OnCustomDrawSubItem(this, item, cd->iSubItem, DrawState(cd->nmcd.uItemState), def);
  } else if (OnCustomDrawItem) {
    OnCustomDrawItem(this, item, DrawState(cd->nmcd.uItemState), def);
  }
  COLORREF fore = ColorToRGB(canvas_->Font()->Color()), back = ColorToRGB(canvas_->Brush()->Color());
  canvas_->SetHandle(nullptr);
  // The handler has painted everything itself. For a row this also means that no cell stages are
  // requested.
  if (!def) return CDRF_SKIPDEFAULT;
  cd->clrText = fore;
  cd->clrTextBk = back;
  // Selected after the canvas has let go of the DC, so the list's own drawing uses the handler's
  // font; CDRF_NEWFONT tells the list of the change.
  SelectObject(dc, canvas_->Font()->Handle());
  LRESULT r = CDRF_NEWFONT;
  // Reached even when only OnCustomDrawSubItem is set; without this flag its cells would never be
  // announced.
  if (!sub && OnCustomDrawSubItem) r |= CDRF_NOTIFYSUBITEMDRAW;
  return r;
}

LRESULT TListView::Notify(NMHDR* hdr) {
  switch (hdr->code) {
    case LVN_GETDISPINFOA: {
      auto* nm = reinterpret_cast<NMLVDISPINFOA*>(hdr);
      TListItem* item = ItemOf(nm->item.lParam);
      if (!item || !(nm->item.mask & LVIF_TEXT)) return 0;
      int sub = nm->item.iSubItem;
      if (sub == 0) {
        // Points straight into caption_, which belongs to the item and outlives this call. The
        // sub-item text below is a local copy and has to be written into the window's buffer.
        nm->item.pszText = const_cast<char*>(item->caption_.c_str());
      } else if (sub - 1 < item->subItems_->Count()) {
        AnsiString s = item->subItems_->Strings(sub - 1);
        // Leaves room for the terminator: with six characters and cchTextMax 4, three are copied
        // and the zero goes to position 3. A cchTextMax of 0 gives -1 and nothing is written.
        int n = std::min(s.Length(), nm->item.cchTextMax - 1);
        if (n >= 0 && nm->item.pszText) {
          std::copy(s.c_str(), s.c_str() + n, nm->item.pszText);
          nm->item.pszText[n] = '\0';
        }
      } else if (nm->item.pszText && nm->item.cchTextMax > 0) {
        nm->item.pszText[0] = '\0';
      }
      return 0;
    }
    case NM_CUSTOMDRAW:
      return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
    case LVN_ITEMCHANGED: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
      // The exclusive-or keeps only changes of the selected bit, so a move of focus or a check
      // mark raises no event.
      if ((nm->uChanged & LVIF_STATE) && ((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED) && OnSelectItem) {
        OnSelectItem(this, ItemOf(nm->lParam), (nm->uNewState & LVIS_SELECTED) != 0);
      }
      return 0;
    }
    case LVN_COLUMNCLICK: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
      if (OnColumnClick) OnColumnClick(this, columns_->Items(nm->iSubItem));
      return 0;
    }
    case LVN_BEGINLABELEDITA: {
      auto* nm = reinterpret_cast<NMLVDISPINFOA*>(hdr);
      // The handler starts from the read-only setting and may reverse it. The reply is inverted
      // because TRUE tells the window to cancel the edit.
      bool allow = !readOnly_;
      if (OnEditing) OnEditing(this, ItemOf(nm->item.lParam), allow);
      return allow ? FALSE : TRUE;
    }
    case LVN_ENDLABELEDITA: {
      auto* nm = reinterpret_cast<NMLVDISPINFOA*>(hdr);
      TListItem* item = ItemOf(nm->item.lParam);
      // A null text means the user cancelled the edit, so the caption stays.
      if (!item || !nm->item.pszText) return FALSE;
      AnsiString s = nm->item.pszText;
      if (OnEdited) OnEdited(this, item, s);
      item->SetCaption(s);
      // The window need not keep the new text: SetCaption has stored it, with any change OnEdited
      // made, and the row asks for it when drawn.
      return FALSE;
    }
    default:
      return 0;
  }
}

void TListView::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY:
      m.Result = Notify(reinterpret_cast<NMHDR*>(m.LParam));
      return;
    case CM_COLORCHANGED:
      // The window keeps its own copy of the colour, so it must be told before the base class
      // handles the message.
      if (HandleAllocated()) SendMessageA(handle_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
      break;
    case CM_FONTCHANGED:
      if (HandleAllocated()) SendMessageA(handle_, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(font_->Color())));
      break;
    default:
      break;
  }
  TWinControl::WndProc(m);
}
