/*
 * Keeps a tree of node objects and mirrors it into a tree control window for as long as that
 * window exists. The node objects are the master copy: without a window, changes stay in their
 * fields, and CreateHandleDone later inserts the whole tree from them. Each inserted node holds
 * its item in id_, and the item's lParam points back to the node, which is how notifications, hit
 * tests and the selection find nodes again. Removal tells the control first and frees the nodes
 * afterwards, because the control's delete notification still reaches into them.
 */
#include "platform/vcl/treeview.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads back the node pointer that InsertItem stored in the item's lParam. A null item, or one the
// control does not know, gives null.
TTreeNode* NodeFromId(HWND tree, HTREEITEM id) {
  if (!id) return nullptr;
  TVITEMA it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = id;
  if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<TTreeNode*>(it.lParam);
}

}  // namespace

// ---- TTreeNode ----

TTreeNode::~TTreeNode() = default;

TTreeView* TTreeNode::TreeView() const { return owner_->owner_; }

// All values are filled in, but the control takes only those named by the mask. Setters store
// their field before calling this, so a node without an item loses nothing: InsertItem reads the
// same fields later.
void TTreeNode::PushItem(UINT mask) {
  TTreeView* tv = TreeView();
  if (!tv->HandleAllocated() || !id_) return;
  TVITEMA it{};
  it.mask = mask | TVIF_HANDLE;
  it.hItem = id_;
  it.iImage = imageIndex_;
  it.iSelectedImage = selectedIndex_;
  it.cChildren = hasChildren_ ? 1 : 0;
  SendMessageA(tv->Handle(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

void TTreeNode::SetText(const AnsiString& s) {
  text_ = s;
  TTreeView* tv = TreeView();
  // The text itself is not sent. Items are inserted with a text callback, so a repaint makes the
  // control ask for the new text; between BeginUpdate and EndUpdate even that is left out.
  if (tv->HandleAllocated() && owner_->updates_ == 0) InvalidateRect(tv->Handle(), nullptr, FALSE);
}

void TTreeNode::SetImageIndex(int i) {
  imageIndex_ = i;
  PushItem(TVIF_IMAGE);
}

void TTreeNode::SetSelectedIndex(int i) {
  selectedIndex_ = i;
  PushItem(TVIF_SELECTEDIMAGE);
}

void TTreeNode::SetHasChildren(bool on) {
  hasChildren_ = on;
  PushItem(TVIF_CHILDREN);
}

int TTreeNode::Level() const {
  int n = 0;
  for (TTreeNode* p = parent_; p; p = p->parent_) ++n;
  return n;
}

// A linear search among the siblings, or among the roots for a node without a parent. The sibling
// functions go through it too, so each step along a wide level costs a search.
int TTreeNode::Index() const {
  const auto& s = parent_ ? parent_->children_ : owner_->roots_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// Counts in GetNext order, children of collapsed nodes included: with root A holding B and C, and
// a second root D, D has index 3.
int TTreeNode::AbsoluteIndex() const {
  int i = 0;
  for (TTreeNode* n = owner_->GetFirstNode(); n; n = n->GetNext(), ++i) {
    if (n == this) return i;
  }
  return -1;
}

TTreeNode* TTreeNode::Item(int index) const {
  return index >= 0 && index < Count() ? children_[static_cast<size_t>(index)] : nullptr;
}

TTreeNode* TTreeNode::getNextSibling() const {
  const auto& s = parent_ ? parent_->children_ : owner_->roots_;
  int i = Index() + 1;
  return i < static_cast<int>(s.size()) ? s[static_cast<size_t>(i)] : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const {
  const auto& s = parent_ ? parent_->children_ : owner_->roots_;
  int i = Index() - 1;
  return i >= 0 ? s[static_cast<size_t>(i)] : nullptr;
}

// Depth first: the first child, else the next sibling of the node or of its nearest ancestor that
// has one. With A holding B and C, then D, the walk is A, B, C, D, and null after D.
TTreeNode* TTreeNode::GetNext() const {
  if (!children_.empty()) return children_.front();
  for (const TTreeNode* n = this; n; n = n->parent_) {
    if (TTreeNode* s = n->getNextSibling()) return s;
  }
  return nullptr;
}

// While the item exists the control's own state is the answer; expanded_ stands in for it before
// that.
bool TTreeNode::Expanded() const {
  TTreeView* tv = TreeView();
  if (!tv->HandleAllocated() || !id_) return expanded_;
  TVITEMA it{};
  it.mask = TVIF_STATE | TVIF_HANDLE;
  it.hItem = id_;
  it.stateMask = TVIS_EXPANDED;
  SendMessageA(tv->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return (it.state & TVIS_EXPANDED) != 0;
}

void TTreeNode::SetExpanded(bool on) {
  TTreeView* tv = TreeView();
  if (!tv->HandleAllocated() || !id_) {
    // Without an item, only a node with children is remembered as expanded; InsertItem hands the
    // flag to the control.
    expanded_ = on && HasChildren();
    return;
  }
  SendMessageA(tv->Handle(), TVM_EXPAND, on ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(id_));
}

void TTreeNode::Expand(bool recurse) {
  SetExpanded(true);
  if (recurse) {
    // The copy is made after the node itself has expanded, so children added by an OnExpanding
    // handler are included, and later additions do not upset the loop. A handler must not delete
    // nodes of the copy still to be visited.
    for (TTreeNode* c : std::vector<TTreeNode*>(children_)) c->Expand(true);
  }
}

// Works from the deepest level up, the reverse of Expand, so the node itself closes last.
void TTreeNode::Collapse(bool recurse) {
  if (recurse) {
    for (TTreeNode* c : std::vector<TTreeNode*>(children_)) c->Collapse(true);
  }
  SetExpanded(false);
}

bool TTreeNode::Selected() const { return TreeView()->Selected() == this; }

// Switching off clears the selection only when this node holds it; another node's selection stays.
void TTreeNode::SetSelected(bool on) {
  TTreeView* tv = TreeView();
  if (on) {
    tv->SetSelected(this);
  } else if (Selected()) {
    tv->SetSelected(nullptr);
  }
}

// True when no ancestor is collapsed. The node may still be scrolled out of view, and a root
// always counts as visible.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = parent_; p; p = p->parent_) {
    if (!p->Expanded()) return false;
  }
  return true;
}

// Gives an empty rectangle when there is no item or the control has no place for it, as under a
// collapsed parent.
TRect TTreeNode::DisplayRect(bool textOnly) const {
  TTreeView* tv = TreeView();
  RECT r{};
  if (!tv->HandleAllocated() || !id_) return TRect(0, 0, 0, 0);
  // The item goes in the rectangle's first bytes; copied, as a RECT is not an HTREEITEM.
  std::memcpy(&r, &id_, sizeof id_);
  if (!SendMessageA(tv->Handle(), TVM_GETITEMRECT, textOnly ? TRUE : FALSE, reinterpret_cast<LPARAM>(&r))) {
    return TRect(0, 0, 0, 0);
  }
  return TRect(r.left, r.top, r.right, r.bottom);
}

void TTreeNode::MakeVisible() {
  TTreeView* tv = TreeView();
  if (tv->HandleAllocated() && id_) SendMessageA(tv->Handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(id_));
}

void TTreeNode::Delete() { owner_->Delete(this); }

// Delete removes the node from children_, so the loop ends by itself, and taking the last one
// first avoids shifting the rest.
void TTreeNode::DeleteChildren() {
  while (!children_.empty()) owner_->Delete(children_.back());
}

// ---- TTreeNodes ----

TTreeNodes::~TTreeNodes() {
  // Sends nothing to the control, so the window must be gone by now; ~TTreeView destroys it in its
  // body.
  for (TTreeNode* n : roots_) Free(n);
  roots_.clear();
}

// Frees a whole branch but does not unlink it: the caller takes the node out of its sibling list.
void TTreeNodes::Free(TTreeNode* node) {
  for (TTreeNode* c : node->children_) Free(c);
  delete node;
}

// Every way of adding a node ends here. The position is clamped, so 0 means first and anything
// past the end means last.
TTreeNode* TTreeNodes::Place(TTreeNode* parent, int at, const AnsiString& s, void* data) {
  auto* n = new TTreeNode(this);
  n->parent_ = parent;
  n->text_ = s;
  n->Data = data;
  auto& sib = SiblingsOf(parent);
  at = std::clamp(at, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + at, n);
  // The node must already be in the sibling list, as InsertItem looks up its predecessor there. If
  // the parent has no item yet, the node waits to be inserted along with it.
  if (owner_->HandleAllocated() && (!parent || parent->id_)) owner_->InsertItem(n, false);
  return n;
}

// The sibling only names the level: the new node goes to the end of it, not next to the sibling.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& s, void* data) {
  TTreeNode* parent = sibling ? sibling->parent_ : nullptr;
  return Place(parent, static_cast<int>(SiblingsOf(parent).size()), s, data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const AnsiString& s) {
  return Place(sibling ? sibling->parent_ : nullptr, 0, s, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& s, void* data) {
  return Place(parent, static_cast<int>(SiblingsOf(parent).size()), s, data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const AnsiString& s) { return Place(parent, 0, s, nullptr); }

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const AnsiString& s) {
  if (!sibling) return AddObject(nullptr, s, nullptr);
  // Taking the sibling's own index puts the new node right before it.
  return Place(sibling->parent_, sibling->Index(), s, nullptr);
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node || node->owner_ != this) return;
  if (owner_->pendingSelection_) {
    // A pending selection anywhere in the deleted branch is dropped, not just on the node itself,
    // or CreateHandleDone would later use a freed node.
    for (TTreeNode* p = owner_->pendingSelection_; p; p = p->parent_) {
      if (p == node) owner_->pendingSelection_ = nullptr;
    }
  }
  // Must come before the nodes are freed: the control reports each item it removes, and Notify
  // then raises OnDeletion and clears id_ on the node.
  if (owner_->HandleAllocated() && node->id_) {
    SendMessageA(owner_->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->id_));
  }
  auto& sib = SiblingsOf(node->parent_);
  sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
  Free(node);
}

void TTreeNodes::Clear() {
  owner_->pendingSelection_ = nullptr;
  if (owner_->HandleAllocated()) {
    SendMessageA(owner_->Handle(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  }
  for (TTreeNode* n : roots_) Free(n);
  roots_.clear();
}

int TTreeNodes::Count() const {
  int n = 0;
  for (TTreeNode* p = GetFirstNode(); p; p = p->GetNext()) ++n;
  return n;
}

// Walks from the first node each time, so a loop over all indices takes quadratic time; GetNext is
// the cheaper way through. An index past the end gives null.
TTreeNode* TTreeNodes::Item(int index) const {
  if (index < 0) return nullptr;
  TTreeNode* p = GetFirstNode();
  for (int i = 0; p && i < index; ++i) p = p->GetNext();
  return p;
}

// Calls nest: only the outermost pair switches redrawing off and on, and a surplus EndUpdate does
// nothing.
void TTreeNodes::BeginUpdate() {
  if (updates_++ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  if (updates_ == 0) return;
  if (--updates_ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->Handle(), WM_SETREDRAW, TRUE, 0);
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* AOwner) : TWinControl(AOwner), items_(new TTreeNodes(this)) {
  width_ = 121;
  height_ = 97;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
  // Setting the same list again looks idle, but it reads the image size anew and hands the list to
  // the control once more.
  imageLink_.OnChange = [this](TObject*) { SetImages(images_); };
  imageList_.owner = this;
  imageList_.draw = [](void* owner, HDC dc, int index, int x, int y) {
    auto* tv = static_cast<TTreeView*>(owner);
    if (!tv->images_ || !tv->imageLink_.Sender()) return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    tv->images_->Draw(&canvas, x, y, index);
    // Takes the DC back from the canvas before the canvas is destroyed, as the DC belongs to the
    // caller.
    canvas.SetHandle(nullptr);
  };
}

TTreeView::~TTreeView() {
  // Set before the window goes, so that the notifications it causes still clear the nodes' id_ but
  // no longer call the selection and deletion handlers.
  destroying_ = true;
  if (images_ && imageLink_.Sender()) images_->UnRegisterChanges(&imageLink_);
  DestroyHandle();
}

void TTreeView::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.WinClassName = WC_TREEVIEWA;
  if (showButtons_) p.Style |= TVS_HASBUTTONS;
  if (showLines_) p.Style |= TVS_HASLINES;
  if (showRoot_) p.Style |= TVS_LINESATROOT;
  if (showSelAlways_) p.Style |= TVS_SHOWSELALWAYS;
  if (rowSelect_) p.Style |= TVS_FULLROWSELECT;
  // Keeps the control from sending drag notifications, which Notify does not handle.
  p.Style |= TVS_DISABLEDRAGDROP;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

// The parent must have its item already, which is why children are inserted only after node->id_
// is set. They go in list order, so each finds its predecessor's item to stand behind.
void TTreeView::InsertItem(TTreeNode* node, bool withChildren) {
  TVINSERTSTRUCTA in{};
  in.hParent = node->parent_ ? node->parent_->id_ : TVI_ROOT;
  TTreeNode* prev = node->getPrevSibling();
  // A predecessor without an item cannot be named to the control, so the node then goes first.
  in.hInsertAfter = prev && prev->id_ ? prev->id_ : TVI_FIRST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
  in.item.pszText = LPSTR_TEXTCALLBACKA;
  in.item.lParam = reinterpret_cast<LPARAM>(node);
  in.item.iImage = node->imageIndex_;
  in.item.iSelectedImage = node->selectedIndex_;
  in.item.cChildren = node->hasChildren_ ? 1 : 0;
  in.item.stateMask = TVIS_EXPANDED;
  in.item.state = node->expanded_ ? TVIS_EXPANDED : 0;
  node->id_ = reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
  if (withChildren) {
    for (TTreeNode* c : node->children_) InsertItem(c, true);
  }
}

void TTreeView::CreateHandleDone() {
  HWND h = handle_;
  SendMessageA(h, WM_SETREDRAW, FALSE, 0);
  SendMessageA(h, TVM_SETINDENT, static_cast<WPARAM>(indent_), 0);
  if (images_) SendMessageA(h, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(&imageList_));
  for (TTreeNode* n : items_->roots_) InsertItem(n, true);
  // If BeginUpdate was called before the window existed, redrawing stays off until the matching
  // EndUpdate.
  if (items_->updates_ == 0) SendMessageA(h, WM_SETREDRAW, TRUE, 0);
  // Comes after the inserts, since the selected node has no item before them.
  if (TTreeNode* s = pendingSelection_) {
    pendingSelection_ = nullptr;
    SendMessageA(h, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(s->id_));
  }
}

// The field serves CreateParams when a window is made later; the style change reaches the one that
// exists now.
void TTreeView::SetStyleBit(bool& field, bool on, DWORD bit) {
  field = on;
  if (on) {
    ApplyStyle(bit, 0);
  } else {
    ApplyStyle(0, bit);
  }
  Invalidate();
}

TTreeNode* TTreeView::Selected() {
  if (!HandleAllocated()) return pendingSelection_;
  return NodeFromId(handle_, reinterpret_cast<HTREEITEM>(SendMessageA(handle_, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (!HandleAllocated()) {
    pendingSelection_ = node;
    return;
  }
  SendMessageA(handle_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node ? node->id_ : nullptr));
}

// Handle() creates the window if need be, so handle_ may be used after it. Points on the indent,
// the button or right of the text count as on the node; empty space below the items gives null.
TTreeNode* TTreeView::GetNodeAt(int x, int y) {
  TVHITTESTINFO info{};
  info.pt = POINT{x, y};
  auto id = reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  return (info.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT)) ? NodeFromId(handle_, id)
                                                                                                 : nullptr;
}

TTreeNode* TTreeView::TopItem() {
  return NodeFromId(Handle(), reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

void TTreeView::FullExpand() {
  items_->BeginUpdate();
  for (TTreeNode* n : std::vector<TTreeNode*>(items_->roots_)) n->Expand(true);
  items_->EndUpdate();
}

void TTreeView::FullCollapse() {
  items_->BeginUpdate();
  for (TTreeNode* n : std::vector<TTreeNode*>(items_->roots_)) n->Collapse(true);
  items_->EndUpdate();
}

void TTreeView::SetImages(TImageList* images) {
  if (images_ && images_ != images && imageLink_.Sender()) images_->UnRegisterChanges(&imageLink_);
  images_ = images;
  // OnChange leads back here with the list already registered, so the link is added only when it
  // is not yet on this list.
  if (images && imageLink_.Sender() != images) images->RegisterChanges(&imageLink_);
  if (images) {
    imageList_.width = images->Width();
    imageList_.height = images->Height();
  }
  if (HandleAllocated()) {
    SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_NORMAL, images ? reinterpret_cast<LPARAM>(&imageList_) : 0);
  }
}

int TTreeView::Indent() {
  // The control may settle on another indent than the one asked for, so its value is read back and
  // kept for a later window.
  if (HandleAllocated()) indent_ = static_cast<int>(SendMessageA(handle_, TVM_GETINDENT, 0, 0));
  return indent_;
}

void TTreeView::SetIndent(int indent) {
  indent_ = indent;
  if (HandleAllocated()) SendMessageA(handle_, TVM_SETINDENT, static_cast<WPARAM>(indent), 0);
}

LRESULT TTreeView::Notify(NMHDR* hdr) {
  switch (hdr->code) {
    case TVN_GETDISPINFOA: {
      auto* nm = reinterpret_cast<NMTVDISPINFOA*>(hdr);
      TTreeNode* n = NodeOf(nm->item.lParam);
      // The control gets a pointer into the node's own text, without a copy; it holds only until
      // the text changes or the node is freed.
      if (n && (nm->item.mask & TVIF_TEXT)) nm->item.pszText = const_cast<char*>(n->text_.c_str());
      return 0;
    }
    case TVN_SELCHANGINGA: {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
      bool allow = true;
      if (OnChanging && !destroying_) OnChanging(this, NodeOf(nm->itemNew.lParam), allow);
      // The control takes a nonzero answer as a refusal, so the handler's flag is turned round;
      // without a handler the change is allowed. Expanding and collapsing answer the same way.
      return allow ? FALSE : TRUE;
    }
    case TVN_SELCHANGEDA: {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
      // No new item means the selection was cleared, and the handler is given null.
      if (OnChange && !destroying_) OnChange(this, nm->itemNew.hItem ? NodeOf(nm->itemNew.lParam) : nullptr);
      return 0;
    }
    case TVN_ITEMEXPANDINGA: {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
      TTreeNode* n = NodeOf(nm->itemNew.lParam);
      bool allow = true;
      if (nm->action == TVE_EXPAND && OnExpanding) OnExpanding(this, n, allow);
      if (nm->action == TVE_COLLAPSE && OnCollapsing) OnCollapsing(this, n, allow);
      return allow ? FALSE : TRUE;
    }
    case TVN_ITEMEXPANDEDA: {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
      TTreeNode* n = NodeOf(nm->itemNew.lParam);
      // Recorded here, so it also follows the user's clicks, and a window made again later opens
      // with the same nodes expanded.
      if (n) n->expanded_ = nm->action == TVE_EXPAND;
      if (nm->action == TVE_EXPAND && OnExpanded) OnExpanded(this, n);
      if (nm->action == TVE_COLLAPSE && OnCollapsed) OnCollapsed(this, n);
      return 0;
    }
    case TVN_DELETEITEMA: {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
      TTreeNode* n = NodeOf(nm->itemOld.lParam);
      if (n && OnDeletion && !destroying_) OnDeletion(this, n);
      // Cleared after OnDeletion, so the handler can still use the item; from here on the node
      // acts as one without a window.
      if (n) n->id_ = nullptr;
      return 0;
    }
    default:
      return 0;
  }
}

void TTreeView::WndProc(TMessage& m) {
  // The control notifies its parent, and the notification comes back to this window as CN_NOTIFY;
  // the result set here is the control's answer, so the message must not go on to the base class.
  if (m.Msg == CN_NOTIFY) {
    m.Result = Notify(reinterpret_cast<NMHDR*>(m.LParam));
    return;
  }
  TWinControl::WndProc(m);
}
