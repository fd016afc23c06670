// The pane tree of a page: a binary tree of splits whose leaves hold the panes. It computes the
// layout, splits, closes, zooms, activates and drags borders; everything that touches a pane's
// window goes through PaneTreeHost, so the tree runs without windows in tests.
#pragma once

#include <cstdint>

#include "client/foundation/earray.h"

class TMultiViewChild;

// Where a node lies in its parent.
enum : int32_t { kPlaceLeft = 1, kPlaceRight = 2, kPlaceTop = 3, kPlaceBottom = 4 };
// A node's share of its parent's size: the product in floating point, rounded half up.
inline int32_t RoundedShare(int32_t size, float ratio) {
  return static_cast<int32_t>(static_cast<double>(size) * ratio + 0.5);
}

// Dragged edges.
enum : int { kEdgeNone = 0, kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 3, kEdgeBottom = 4 };

// Minimum pane size kept by the layout and by border drags.
constexpr int kMinPaneWidth = 100;
constexpr int kMinPaneHeight = 50;

struct PaneNode {
  PaneNode* parent = nullptr;
  PaneNode* first = nullptr;   // left or top part
  PaneNode* second = nullptr;  // right or bottom part
  TMultiViewChild* pane = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t place = kPlaceLeft;
  float ratio = 1.0f;

  bool IsEmptyLeaf() const { return !pane && !first && !second; }
};

// What the tree asks of the page and its panes.
class PaneTreeHost {
 public:
  virtual ~PaneTreeHost() = default;
  // A new empty pane for an empty leaf; not activated.
  virtual TMultiViewChild* CreateEmptyPane(PaneNode* node) = 0;
  // The pane now lives at node (its node link).
  virtual void LinkPane(TMultiViewChild* pane, PaneNode* node) = 0;
  // Places the pane's window, shown without activation or z-order change.
  virtual void PlacePane(TMultiViewChild* pane, int x, int y, int width, int height) = 0;
  // Posts the first-show message unless the pane had it.
  virtual void EnsureShown(TMultiViewChild* pane) = 0;
  virtual void ShowPane(TMultiViewChild* pane, bool show) = 0;
  // Destroys a closed pane with its history and pane data.
  virtual void DestroyPane(TMultiViewChild* pane) = 0;
  // Active flag and the pane's own activate/deactivate calls.
  virtual void SetPaneActive(TMultiViewChild* pane, bool active) = 0;
  // The pane's zoom flag and its command box's zoom or restore button.
  virtual void SetPaneZoomed(TMultiViewChild* pane, bool zoomed) = 0;
  // Makes the pane active through its own activation (which ends in SetActiveChild).
  virtual void ActivatePane(TMultiViewChild* pane) = 0;
  // Frames: a pane's frame drawn active or inactive, or the whole page's zoomed frame.
  virtual void DrawPaneFrame(PaneNode* node, bool active) = 0;
  virtual void DrawZoomedFrame() = 0;
  // Keyboard focus and visibility for the newly active pane.
  virtual void FocusPane(TMultiViewChild* pane) = 0;
  virtual void Repaint() = 0;
  // The XOR line of a border drag: drawn or erased (XOR) across the node at pos on the edge's axis.
  virtual void XorDragLine(PaneNode* node, int edge, int pos) = 0;
  // Takes the drag overlay away at the end of a drag, after the line on it was erased.
  virtual void HideDragOverlay() {}
};

class PaneTree {
 public:
  // panes: the page's pane list in creation order (not owned).
  PaneTree(PaneTreeHost* host, const EArray<TMultiViewChild*>* panes);
  ~PaneTree();
  PaneTree(const PaneTree&) = delete;
  PaneTree& operator=(const PaneTree&) = delete;

  PaneNode* Root() const { return root_; }
  PaneNode* TopNode() const { return root_->first; }
  TMultiViewChild* ActivePane() const { return activePane_; }
  TMultiViewChild* ZoomedPane() const { return zoomedPane_; }

  // Frees every node and forgets the panes (destroying each through the host when asked); a
  // fresh root afterwards.
  void Reset(bool destroyPanes);

  // Rectangle of node from its parent and its ratio; moves the pane when apply and nothing is
  // zoomed; lays out the children (second first), filling or dropping empty leaves when fix.
  void LayoutNode(PaneNode* node, bool apply, bool fix);
  // The whole page for a client rectangle of (0, 0, right, bottom).
  void LayoutAll(int clientRight, int clientBottom);

  // Puts the pane made by make(node) into node: splits a node holding a pane (direction 1 top and
  // bottom, else left and right; the new pane takes ratio on the right or bottom), or gives an
  // empty node its first pane. Null, and the tree unchanged, when make gives none.
  template <class Make>
  TMultiViewChild* SplitPane(PaneNode* node, int direction, float ratio, Make make);

  // Removes the pane of a node; false for the only pane of the page.
  bool ClosePane(TMultiViewChild* pane, PaneNode* node);
  // Zooms a pane over the page or restores it.
  void ZoomPane(TMultiViewChild* pane, PaneNode* node, bool on);
  void ShowOtherPanes(bool show);
  void SetActiveChild(TMultiViewChild* pane, PaneNode* node);
  // The zoom goes from a pane to the view that replaced it.
  void MoveZoom(TMultiViewChild* from, TMultiViewChild* to);
  // Forgets a pane that left the page (active or zoomed).
  void ForgetPane(TMultiViewChild* pane);
  // The leaf holding a pane, or null.
  PaneNode* FindNode(const TMultiViewChild* pane) const;

  // Border hit under a point; null when none.
  PaneNode* HitTestBorder(int px, int py, int* edge) const;
  // Panes side by side (direction 1) or stacked in a subtree.
  static int CountPanesAlong(const PaneNode* node, int direction);
  // True when size is at least the node's minimum (or the node is an empty leaf); else size is
  // raised to the minimum and the result is false.
  static bool ClampToMinimum(int* size, const PaneNode* node, int direction);

  // Border drags in page client coordinates. Begin answers whether a drag started.
  bool BeginDrag(int px, int py);
  // One step; whether it changed anything.
  bool DragSplitter(int px, int py);
  // Ends the drag: the line erased, the overlay hidden, the page laid out (clientRight,
  // clientBottom as for LayoutAll).
  void EndDrag(int clientRight, int clientBottom);
  bool Dragging() const { return dragging_; }
  int DragEdge() const { return dragEdge_; }
  PaneNode* DragNode() const { return dragNode_; }

 private:
  PaneNode* NewRoot();
  void FreeSubtree(PaneNode* node, bool destroyPanes);
  // node takes over the content of from (its pane or its children); from is freed.
  void TakeOver(PaneNode* node, PaneNode* from);
  void LayoutRect(PaneNode* node);
  bool DragPageBorder(int px, int py);

  PaneTreeHost* host_;
  const EArray<TMultiViewChild*>* panes_;
  PaneNode* root_ = nullptr;
  TMultiViewChild* activePane_ = nullptr;
  TMultiViewChild* zoomedPane_ = nullptr;
  bool dragging_ = false;
  int dragEdge_ = kEdgeNone;
  PaneNode* dragNode_ = nullptr;
  int dragLastX_ = 0, dragLastY_ = 0;
};

template <class Make>
TMultiViewChild* PaneTree::SplitPane(PaneNode* node, int direction, float ratio, Make make) {
  PaneNode* fresh = new PaneNode;
  fresh->parent = node;
  TMultiViewChild* view = make(fresh);
  if (!view) {
    delete fresh;
    return nullptr;
  }
  fresh->pane = view;
  host_->LinkPane(view, fresh);
  if (!node->pane) {
    fresh->x = node->x;
    fresh->y = node->y;
    fresh->width = node->width;
    fresh->height = node->height;
    fresh->place = kPlaceLeft;
    fresh->ratio = 1.0f;
    node->first = fresh;
    return view;
  }
  PaneNode* old = new PaneNode;
  old->parent = node;
  old->pane = node->pane;
  host_->LinkPane(old->pane, old);
  node->pane = nullptr;
  fresh->ratio = ratio;
  old->ratio = 1.0f - ratio;
  old->x = node->x;
  old->y = node->y;
  if (direction == 1) {
    fresh->place = kPlaceBottom;
    old->place = kPlaceTop;
    fresh->height = RoundedShare(node->height, ratio);
    fresh->x = node->x;
    fresh->width = node->width;
    fresh->y = node->y + node->height - fresh->height;
    old->width = node->width;
    old->height = node->height - fresh->height;
  } else {
    fresh->place = kPlaceRight;
    old->place = kPlaceLeft;
    fresh->width = RoundedShare(node->width, ratio);
    fresh->y = node->y;
    fresh->height = node->height;
    fresh->x = node->x + node->width - fresh->width;
    old->height = node->height;
    old->width = node->width - fresh->width;
  }
  node->first = old;
  node->second = fresh;
  host_->Repaint();
  return view;
}
