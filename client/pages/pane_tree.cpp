/*
 * Keeps a page as a binary tree of rectangles: inner nodes split their area between two children
 * by ratio, and leaves hold panes. LayoutAll turns ratios into pixels from the root down, and
 * windows are touched through the host alone. A border drag runs BeginDrag, DragSplitter, EndDrag:
 * moves change ratios and node rectangles, and the windows follow at the end. Nodes belong to the
 * tree, panes to the host, and a step that deletes a node must also keep dragNode_ valid.
 */
#include "client/pages/pane_tree.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool AlongX(int edge) { return edge == kEdgeLeft || edge == kEdgeRight; }
int Size(const PaneNode* n, bool alongX) { return alongX ? n->width : n->height; }

int OppositePlace(int place) {
  switch (place) {
    case kPlaceLeft: return kPlaceRight;
    case kPlaceRight: return kPlaceLeft;
    case kPlaceTop: return kPlaceBottom;
    default: return kPlaceTop;
  }
}

// A node is tested before its children, so where borders coincide the outer one is reported, and
// the page's own edge gives the root. The band is two pixels inside each side: a node at x 0, 200
// wide, has 0..1 as left and 198..199 as right. Corners count as left or right because those are
// tested first.
PaneNode* HitNode(PaneNode* node, int px, int py, int* edge) {
  if (!node) return nullptr;
  const int x = node->x, y = node->y, w = node->width, h = node->height;
  const bool inRows = y <= py && py < y + h;
  const bool inCols = x <= px && px < x + w;
  if (x <= px && px < x + 2 && inRows) *edge = kEdgeLeft;
  else if (x + w - 2 <= px && px <= x + w - 1 && inRows) *edge = kEdgeRight;
  else if (y <= py && py < y + 2 && inCols) *edge = kEdgeTop;
  else if (y + h - 2 <= py && py <= y + h - 1 && inCols) *edge = kEdgeBottom;
  else *edge = kEdgeNone;
  if (*edge != kEdgeNone) return node;
  if (PaneNode* hit = HitNode(node->first, px, py, edge)) return hit;
  return HitNode(node->second, px, py, edge);
}

template <class F>
void ForEachLeafPane(PaneNode* node, F f) {
  if (!node) return;
  if (node->pane) f(node->pane);
  ForEachLeafPane(node->first, f);
  ForEachLeafPane(node->second, f);
}

}  // namespace

PaneTree::PaneTree(PaneTreeHost* host, const EArray<TMultiViewChild*>* panes)
    : host_(host), panes_(panes) {
  root_ = NewRoot();
}

PaneTree::~PaneTree() { FreeSubtree(root_, false); }

PaneNode* PaneTree::NewRoot() {
  PaneNode* root = new PaneNode;
  root->width = root->height = 1;
  return root;
}

void PaneTree::FreeSubtree(PaneNode* node, bool destroyPanes) {
  if (!node) return;
  FreeSubtree(node->first, destroyPanes);
  FreeSubtree(node->second, destroyPanes);
  if (node->pane && destroyPanes) host_->DestroyPane(node->pane);
  delete node;
}

void PaneTree::Reset(bool destroyPanes) {
  // The new root is in place before the old nodes go, so a host called through DestroyPane finds
  // an empty tree instead of half-freed nodes.
  PaneNode* old = root_;
  root_ = NewRoot();
  activePane_ = zoomedPane_ = nullptr;
  dragging_ = false;
  dragEdge_ = kEdgeNone;
  dragNode_ = nullptr;
  dragLastX_ = dragLastY_ = 0;
  FreeSubtree(old, destroyPanes);
}

// The node keeps its own parent, place, ratio and rectangle and receives the content of from,
// which is deleted. The caller must deal with the other child itself, as both child links are
// overwritten.
void PaneTree::TakeOver(PaneNode* node, PaneNode* from) {
  node->pane = from->pane;
  node->first = from->first;
  node->second = from->second;
  if (node->pane) host_->LinkPane(node->pane, node);
  if (node->first) node->first->parent = node;
  if (node->second) node->second->parent = node;
  if (dragNode_ == from) dragNode_ = node;
  delete from;
}

void PaneTree::LayoutRect(PaneNode* node) {
  const PaneNode* p = node->parent;
  if (!p) return;
  switch (node->place) {
    case kPlaceLeft:
      node->x = p->x;
      node->y = p->y;
      node->width = RoundedShare(p->width, node->ratio);
      node->height = p->height;
      break;
    case kPlaceRight:
      node->width = RoundedShare(p->width, node->ratio);
      // Measured back from the parent's far edge, so that rounding leaves no gap there: with the
      // parent at 0, 400 wide, and ratio 0.625, the width is 250 and x is 150.
      node->x = p->x + p->width - node->width;
      node->y = p->y;
      node->height = p->height;
      break;
    case kPlaceTop:
      node->x = p->x;
      node->y = p->y;
      node->width = p->width;
      node->height = RoundedShare(p->height, node->ratio);
      break;
    default:
      node->height = RoundedShare(p->height, node->ratio);
      node->y = p->y + p->height - node->height;
      node->x = p->x;
      node->width = p->width;
      break;
  }
}

// With apply the windows are placed; with fix the empty leaves below node are given a pane or
// removed. A removal changes what node holds, so the loop then lays it out again.
void PaneTree::LayoutNode(PaneNode* node, bool apply, bool fix) {
  for (;;) {
    LayoutRect(node);
    if (apply && !zoomedPane_ && node->pane) {
      host_->PlacePane(node->pane, node->x + 2, node->y + 2, node->width - 5, node->height - 5);
      host_->EnsureShown(node->pane);
    }
    PaneNode* kids[2] = {node->second, node->first};
    bool laidOut[2] = {false, false};
    bool again = false;
    for (int i = 0; i < 2 && !again; ++i) {
      PaneNode* c = kids[i];
      if (!c) continue;
      if (!c->IsEmptyLeaf() || !fix) {
        LayoutNode(c, apply, fix);
        laidOut[i] = true;
        continue;
      }
      const bool alongX = c->place == kPlaceLeft || c->place == kPlaceRight;
      const int minimum = alongX ? kMinPaneWidth : kMinPaneHeight;
      const int s = alongX ? node->width : node->height;
      PaneNode* other = kids[1 - i];
      if (static_cast<int>(static_cast<double>(s) * c->ratio) < minimum && other) {
        if (s < 2 * minimum) {
          // Too small to keep: the node becomes what the other side holds.
          if (dragNode_ == c) dragNode_ = node;
          delete c;
          node->first = node->second = nullptr;
          TakeOver(node, other);
          again = true;
          break;
        }
        // The leaf gets just the minimum: if s is three times the minimum, the ratios become 1/3
        // and 2/3. The check above ensures that the other side keeps at least the minimum too.
        c->ratio = static_cast<float>(minimum) / static_cast<float>(s);
        other->ratio = 1.0f - c->ratio;
        // The second child is handled first, so it may already be laid out with its old ratio.
        if (laidOut[1 - i]) LayoutNode(other, apply, fix);
      }
      TMultiViewChild* pane = host_->CreateEmptyPane(c);
      if (pane) {
        c->pane = pane;
        host_->LinkPane(pane, c);
      }
      LayoutNode(c, apply, fix);
      if (pane) host_->EnsureShown(pane);
      laidOut[i] = true;
    }
    if (!again) return;
  }
}

void PaneTree::LayoutAll(int clientRight, int clientBottom) {
  root_->width = clientRight + 1;
  root_->height = clientBottom + 1;
  if (root_->first) LayoutNode(root_->first, true, true);
  if (root_->second) LayoutNode(root_->second, true, true);
  // LayoutNode places no pane while one is zoomed, so the zoomed one is placed here; a clientRight
  // of 399 gives width 395, the same inset as in a node 400 wide.
  if (zoomedPane_) {
    host_->PlacePane(zoomedPane_, 2, 2, clientRight - 4, clientBottom - 4);
    host_->EnsureShown(zoomedPane_);
  }
}

PaneNode* PaneTree::FindNode(const TMultiViewChild* pane) const {
  PaneNode* found = nullptr;
  auto walk = [&](auto&& self, PaneNode* n) -> void {
    if (!n || found) return;
    if (n->pane == pane) {
      found = n;
      return;
    }
    self(self, n->first);
    self(self, n->second);
  };
  if (pane) walk(walk, root_);
  return found;
}

void PaneTree::MoveZoom(TMultiViewChild* from, TMultiViewChild* to) {
  if (zoomedPane_ != from || !to) return;
  host_->SetPaneZoomed(from, false);
  zoomedPane_ = to;
  host_->SetPaneZoomed(to, true);
}

void PaneTree::ForgetPane(TMultiViewChild* pane) {
  if (activePane_ == pane) activePane_ = nullptr;
  if (zoomedPane_ == pane) zoomedPane_ = nullptr;
}

bool PaneTree::ClosePane(TMultiViewChild* pane, PaneNode* n) {
  if (!pane || !n || n->pane != pane) return false;
  PaneNode* p = n->parent;
  if (!p || p == root_) return false;
  PaneNode* s = p->first == n ? p->second : p->first;
  // A successor is activated while the old pane and its node still exist, since a SetActiveChild
  // that results from it calls the host for the old pane and looks up its node.
  if (pane == activePane_ && panes_) {
    const int count = panes_->GetCount();
    TMultiViewChild* next = nullptr;
    if (count > 0) next = panes_->GetData()[0];
    if (next == pane) next = count > 1 ? panes_->GetData()[1] : nullptr;
    if (next) host_->ActivatePane(next);
  }
  p->first = p->second = nullptr;
  if (s) TakeOver(p, s);
  if (dragNode_ == n) dragNode_ = nullptr;
  n->pane = nullptr;
  delete n;
  ForgetPane(pane);
  host_->DestroyPane(pane);
  LayoutNode(p, true, true);
  host_->Repaint();
  return true;
}

void PaneTree::ShowOtherPanes(bool show) {
  if (!zoomedPane_) return;
  ForEachLeafPane(root_, [&](TMultiViewChild* p) {
    if (p != zoomedPane_) host_->ShowPane(p, show);
  });
}

void PaneTree::ZoomPane(TMultiViewChild* pane, PaneNode* node, bool on) {
  if (!pane) return;
  const int clientRight = root_->width - 1, clientBottom = root_->height - 1;
  if (on) {
    if (zoomedPane_ == pane) return;
    if (zoomedPane_) host_->SetPaneZoomed(zoomedPane_, false);
    zoomedPane_ = pane;
    host_->SetPaneZoomed(pane, true);
    ShowOtherPanes(false);
    host_->PlacePane(pane, 2, 2, clientRight - 4, clientBottom - 4);
    host_->EnsureShown(pane);
    if (pane != activePane_) host_->ActivatePane(pane);
  } else {
    if (zoomedPane_ != pane) return;
    host_->SetPaneZoomed(pane, false);
    // Must be null before LayoutAll, which otherwise would place just this pane; EnsureShown then
    // also reaches the panes hidden while it was zoomed.
    zoomedPane_ = nullptr;
    LayoutAll(clientRight, clientBottom);
  }
  host_->Repaint();
}

void PaneTree::SetActiveChild(TMultiViewChild* pane, PaneNode* node) {
  if (!pane || pane == activePane_) return;
  if (activePane_) {
    TMultiViewChild* old = activePane_;
    host_->SetPaneActive(old, false);
    if (!zoomedPane_) {
      if (PaneNode* oldNode = FindNode(old)) host_->DrawPaneFrame(oldNode, false);
    }
  }
  activePane_ = pane;
  host_->SetPaneActive(pane, true);
  if (zoomedPane_) host_->DrawZoomedFrame();
  else if (node) host_->DrawPaneFrame(node, true);
  host_->FocusPane(pane);
}

PaneNode* PaneTree::HitTestBorder(int px, int py, int* edge) const {
  int e = kEdgeNone;
  PaneNode* hit = HitNode(root_, px, py, &e);
  if (edge) *edge = e;
  return hit;
}

// Direction 1 counts across the width, other values down the height: children lying in that
// direction add up, otherwise the larger count holds. One pane beside two stacked ones gives 1 +
// max(1, 1) = 2 across and max(1, 2) = 2 down.
int PaneTree::CountPanesAlong(const PaneNode* node, int direction) {
  if (!node) return 0;
  if (!node->first && !node->second) return node->pane ? 1 : 0;
  const bool sideBySide = node->first && node->first->place <= kPlaceRight;
  const int a = CountPanesAlong(node->first, direction);
  const int b = CountPanesAlong(node->second, direction);
  return (direction == 1) == sideBySide ? a + b : std::max(a, b);
}

// Returns false when *size had to be raised. An empty leaf has no minimum here, because LayoutNode
// settles it.
bool PaneTree::ClampToMinimum(int* size, const PaneNode* node, int direction) {
  if (node->IsEmptyLeaf()) return true;
  const int unit = direction == 1 ? kMinPaneWidth : kMinPaneHeight;
  const int minimum = node->pane ? unit : CountPanesAlong(node, direction) * unit;
  if (*size >= minimum) return true;
  *size = minimum;
  return false;
}

bool PaneTree::BeginDrag(int px, int py) {
  if (zoomedPane_ || dragging_) return false;
  int edge = kEdgeNone;
  PaneNode* hit = HitTestBorder(px, py, &edge);
  if (!hit) return false;
  dragging_ = true;
  dragEdge_ = edge;
  dragNode_ = hit;
  dragLastX_ = px;
  dragLastY_ = py;
  host_->XorDragLine(hit, edge, AlongX(edge) ? px : py);
  return true;
}

bool PaneTree::DragSplitter(int px, int py) {
  if (!dragging_ || dragEdge_ == kEdgeNone || !dragNode_ || zoomedPane_) return false;
  const bool alongX = AlongX(dragEdge_);
  const int last = alongX ? dragLastX_ : dragLastY_;
  int d = (alongX ? px : py) - last;
  if (d == 0) return false;
  if (dragNode_ == root_) return DragPageBorder(px, py);
  PaneNode* n = dragNode_;
  PaneNode* p = n->parent;
  if (!p || !p->first || !p->second) return false;
  // HitNode gives outer borders to the parent, so a left or top edge here is the one facing the
  // first child.
  const bool nIsSecond = dragEdge_ == kEdgeLeft || dragEdge_ == kEdgeTop;
  PaneNode* s = nIsSecond ? p->first : p->second;
  // The part that shrinks, and whether its new size is size + d or size - d.
  const PaneNode* shrinking;
  bool grows;
  if (nIsSecond) {
    shrinking = d <= 0 ? s : n;
    grows = d <= 0;
  } else {
    shrinking = d <= 0 ? n : s;
    grows = d <= 0;
  }
  const int before = Size(shrinking, alongX);
  int proposed = grows ? before + d : before - d;
  // If the minimum were 100, a part of 120 moved by -50 would be proposed at 70 and raised to 100,
  // which cuts d to -20. A part already at 80 would give +20, against the mouse, and d becomes 0.
  if (!PaneTree::ClampToMinimum(&proposed, shrinking, alongX ? 1 : 2)) {
    const int clamped = grows ? proposed - before : before - proposed;
    // Never against the mouse: a part already below its minimum just stops.
    d = (clamped > 0) == (d > 0) ? clamped : 0;
    if (d == 0) return false;
  }
  const int parentSize = Size(p, alongX);
  if (parentSize <= 0) return false;
  p->first->ratio =
      static_cast<float>(Size(p->first, alongX) + d) / static_cast<float>(parentSize);
  p->second->ratio = 1.0f - p->first->ratio;
  // The first call removes the line at its old place, the second draws it at the new one; last
  // must be the position it was drawn at.
  host_->XorDragLine(n, dragEdge_, last);
  host_->XorDragLine(n, dragEdge_, last + d);
  LayoutNode(p->first, false, true);
  LayoutNode(p->second, false, true);
  (alongX ? dragLastX_ : dragLastY_) = last + d;
  return true;
}

// Pulling the page's own edge inward makes the former content and an empty leaf the two children
// of a new node under root_. A move outward, or a page without content, does nothing.
bool PaneTree::DragPageBorder(int px, int py) {
  const int edge = dragEdge_;
  const bool alongX = AlongX(edge);
  const int last = alongX ? dragLastX_ : dragLastY_;
  const int pos = alongX ? px : py;
  const int d = pos - last;
  const bool inward = (edge == kEdgeLeft || edge == kEdgeTop) ? d > 0 : d < 0;
  PaneNode* old = root_->first;
  if (!inward || !old) return false;
  const int pageSize = Size(root_, alongX);
  if (pageSize <= 0) return false;
  PaneNode* leaf = new PaneNode;
  // Edge constants are used as places and OppositePlace results as edges, so both sets must keep
  // matching numbers.
  leaf->place = edge;
  leaf->ratio = static_cast<float>(std::abs(d) / pageSize);
  PaneNode* top = new PaneNode;
  top->parent = root_;
  top->x = old->x;
  top->y = old->y;
  top->width = old->width;
  top->height = old->height;
  top->place = kPlaceLeft;
  top->ratio = 1.0f;
  const bool leafFirst = edge == kEdgeLeft || edge == kEdgeTop;
  top->first = leafFirst ? leaf : old;
  top->second = leafFirst ? old : leaf;
  old->place = OppositePlace(edge);
  old->ratio = 1.0f - leaf->ratio;
  old->parent = top;
  leaf->parent = top;
  root_->first = top;
  // The drag goes on as the new pane's inner border.
  host_->XorDragLine(root_, edge, last);
  dragNode_ = leaf;
  dragEdge_ = OppositePlace(edge);
  // Without fix the leaf stays empty during the drag; LayoutAll in EndDrag gives it a pane or
  // removes it.
  LayoutNode(top, false, false);
  host_->XorDragLine(leaf, dragEdge_, pos);
  dragLastX_ = px;
  dragLastY_ = py;
  return true;
}

void PaneTree::EndDrag(int clientRight, int clientBottom) {
  if (!dragging_) return;
  // ClosePane may have cleared dragNode_ during the drag.
  if (dragNode_)
    host_->XorDragLine(dragNode_, dragEdge_, AlongX(dragEdge_) ? dragLastX_ : dragLastY_);
  host_->HideDragOverlay();
  LayoutAll(clientRight, clientBottom);
  dragging_ = false;
  dragEdge_ = kEdgeNone;
  dragNode_ = nullptr;
  dragLastX_ = dragLastY_ = 0;
}
